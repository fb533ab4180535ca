// tevhost: the reference host of the tevpng plug-in.
//
//   tevhost [--dll PATH] [--script FILE] [FILES...]
//
// Without --script it is an interactive host (GUI mode); FILES open at start. With
// --script it runs a scenario file and exits: 0 when every expectation held, 1 when
// one failed, 2 when the scenario file or the plug-in cannot be used.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui_commands.h"
#include "main_window.h"
#include "plugin_library.h"
#include "resource_ids.h"
#include "scenario_file.h"
#include "scenario_runner.h"

namespace tevhost {

namespace {

// A non-empty error means parsing stopped at that argument; Main then exits with 2 before it looks
// at help.
struct Options {
    std::string dll;
    std::string script;
    std::vector<std::string> files;
    bool help = false;
    std::string error;
};

std::string ProgramDirectory() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path);
    // Keeps everything up to and including the last separator: C:\tools\tevhost.exe gives
    // C:\tools\. With no separator, npos + 1 wraps to 0 and the result is empty.
    return directory.substr(0, directory.find_last_of("\\/") + 1);
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    // Set before the loop so that --dll overrides it; a later --dll or --script replaces an
    // earlier one.
    options.dll = ProgramDirectory() + "tevpng.dll";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help only sets a flag and parsing goes on, so an error later on the line still wins.
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            options.help = true;
        } else if (arg == "--dll" || arg == "--script") {
            if (i + 1 == args.size()) {
                options.error = arg + " needs a value";
                return options;
            }
            (arg == "--dll" ? options.dll : options.script) = args[++i];
        } else if (arg.rfind("--", 0) == 0) {
            options.error = "unknown option " + arg;
            return options;
        } else {
            options.files.push_back(arg);
        }
    }
    return options;
}

// A GUI program started from a console writes to it too.
void UseParentConsole() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    // Output that is already valid, such as a redirect to a file or pipe, is kept. Otherwise the
    // process attaches to the console it was started from, and stays silent when there is none.
    if (output != nullptr && output != INVALID_HANDLE_VALUE) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}

void PrintUsage() {
    std::printf(
        "tevhost: reference host of the tevpng plug-in\n\n"
        "  tevhost [--dll PATH] [--script FILE] [FILES...]\n\n"
        "  --dll PATH     the plug-in to load (default: tevpng.dll beside tevhost.exe)\n"
        "  --script FILE  run the scenario FILE and exit: 0 when every expectation held,\n"
        "                 1 when one failed, 2 when the file or the plug-in cannot be used\n"
        "  FILES          GUI mode: open the first PNG; several, or an animated PNG, also\n"
        "                 make a sprite (an animated one plays at its own frame delays)\n\n"
        "Scenario steps, one per line ('#' starts a comment):\n%s",
        ScenarioStepHelp().c_str());
}

int RunScenario(PluginLibrary& plugin, const std::string& path) {
    // Read whole and in binary, so the parser sees the bytes and line endings unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read the scenario file\n", path.c_str());
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const Scenario scenario = ParseScenario(text.str(), path);
    if (!scenario.errors.empty()) {
        for (const std::string& error : scenario.errors) std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    MainWindow window(plugin, true);
    if (!window.Valid()) {
        std::fprintf(stderr, "cannot create the host windows\n");
        return 2;
    }
    int failures = 0;
    {
        ScenarioRunner runner(window, plugin, path);
        failures = runner.Run(scenario);
    }
    window.Log(failures == 0 ? path + ": every expectation held"
                             : path + ": " + std::to_string(failures) + " expectation(s) failed");
    return failures == 0 ? 0 : 1;
}

int RunGui(PluginLibrary& plugin, const std::vector<std::string>& files) {
    MainWindow window(plugin, false);
    if (!window.Valid()) return 2;
    GuiCommands commands(window, plugin);
    // The lambdas capture commands by reference; it outlives them because the message loop runs
    // inside this function.
    window.OnCommand([&commands](int command) { commands.Handle(command); });
    window.OnTimer([&commands](UINT_PTR timer) { commands.Tick(timer); });
    window.Log(std::string("loaded ") + plugin.Path() + ": " + plugin.GetShortInfo());
    // Bound before any file opens, so the first commands reach a plug-in that already has its
    // parent window.
    window.Page().Bind();
    window.Log("SetParentWindow(page); the page calls Draw whenever it paints");
    commands.OpenAtStart(files);
    window.Page().Repaint();

    HACCEL keys = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_ACCELERATORS));
    MSG msg;
    // GetMessageA returns 0 on WM_QUIT, which the frame's WM_DESTROY posts, and -1 on error; both
    // end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // A message that the accelerator table turned into a command has already been sent, so it
        // is not dispatched again.
        if (keys && TranslateAcceleratorA(window.Frame(), keys, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

}  // namespace

int Main(const std::vector<std::string>& args) {
    UseParentConsole();
    const Options options = ParseOptions(args);
    if (!options.error.empty()) {
        std::fprintf(stderr, "tevhost: %s (--help lists the options)\n", options.error.c_str());
        return 2;
    }
    if (options.help) {
        PrintUsage();
        return 0;
    }
    PluginLibrary plugin(options.dll);
    if (!plugin.Ready()) {
        const std::string problem = plugin.Problem();
        std::fprintf(stderr, "tevhost: %s\n", problem.c_str());
        // Script mode reports only on stderr and never opens a box that would wait for a click.
        if (options.script.empty()) MessageBoxA(nullptr, problem.c_str(), "tevhost", MB_OK | MB_ICONERROR);
        return 2;
    }
    return options.script.empty() ? RunGui(plugin, options.files) : RunScenario(plugin, options.script);
}

}  // namespace tevhost

int main(int argc, char** argv) {
    // Skips argv[0], the program's own name.
    return tevhost::Main(std::vector<std::string>(argv + 1, argv + argc));
}
