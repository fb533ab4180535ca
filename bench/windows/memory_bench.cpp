// What each command costs in memory, through the exports under Wine: the peak of the
// process's resident memory while the command runs, above what it held just before, as a
// multiple of the image's pixel memory (a 4000 x 4000 photo with alpha: 48 MB of DIB and
// 16 MB of alpha plane); and what the plug-in holds in all at that peak (above the process
// before any image was loaded: the image, the backup copy and the command's own memory).
// Every page a command touches is resident, so the peak is what the command had to have.
// The peak is Linux's high-water mark of the process (VmHWM), reset before each command
// through /proc, which Wine shows under drive Z:. Usage: tevpng_memory_bench [path of a DLL].
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_host.h"
#include "dib_surface.h"
#include "files.h"
#include "host_page.h"
#include "message_box_catcher.h"
#include "plugin_dll.h"
#include "synthetic_images.h"

using namespace tevtest;

namespace {

constexpr int kSide = 4000;
constexpr double kPixelMemory = 4.0 * kSide * kSide;  // 3 bytes of DIB and 1 of alpha a pixel

// This process's directory in /proc. Wine opens files in its server process, so
// /proc/self would be the server's: the process is found by its command line instead.
std::string ProcDirectory() {
    static std::string directory;
    if (!directory.empty()) return directory;
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string name = module;
    name = name.substr(name.find_last_of("\\/") + 1);
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA("Z:\\proc\\*", &entry);
    if (find == INVALID_HANDLE_VALUE) return directory;
    do {
        if (!std::isdigit(static_cast<unsigned char>(entry.cFileName[0]))) continue;
        const std::string candidate = std::string("Z:\\proc\\") + entry.cFileName;
        // Its first argument is the program itself (a script that started it names it later).
        const std::string commandLine = ReadFileBytes(candidate + "\\cmdline");
        const std::string program = commandLine.substr(0, commandLine.find('\0'));
        if (program.size() >= name.size() &&
            program.compare(program.size() - name.size(), name.size(), name) == 0) {
            directory = candidate;
            break;
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return directory;
}

// A field of the process's status in KB, or -1.
long StatusKb(const char* field) {
    const std::string status = ReadFileBytes(ProcDirectory() + "\\status");
    const std::size_t at = status.find(std::string(field) + ":");
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + std::char_traits<char>::length(field) + 1, nullptr, 10);
}

// Sets the high-water mark back to what is resident now.
bool ResetPeak() {
    HANDLE file = CreateFileA((ProcDirectory() + "\\clear_refs").c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool done = WriteFile(file, "5", 1, &written, nullptr) && written == 1;
    CloseHandle(file);
    return done;
}

long startKb = 0;  // resident before any image was loaded

// Runs the command and prints its peak above what was resident before it, and the whole
// plug-in's memory at that peak.
template <typename Command>
void Measure(const char* what, Command command) {
    PumpMessagesFor(5);
    ResetPeak();
    const long beforeKb = StatusKb("VmRSS");
    command();
    const long peakKb = StatusKb("VmHWM");
    const double above = (peakKb - beforeKb) * 1024.0;
    const double total = (peakKb - startKb) * 1024.0;
    // One number a line, so that the two widths' outputs join side by side.
    std::printf("  %-56s %9.3f\n", (std::string(what) + ": MB above its start").c_str(), above / 1048576);
    std::printf("  %-56s %9.3f\n", (std::string(what) + ": the same, x pixel memory").c_str(),
                above / kPixelMemory);
    std::printf("  %-56s %9.3f\n", (std::string(what) + ": plug-in in all, x pixel memory").c_str(),
                total / kPixelMemory);
}

// A host page of that size, its memory the host's own.
std::unique_ptr<DibSurface> Page(int width, int height) {
    auto page = std::make_unique<DibSurface>(width, height);
    page->Fill(
        [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 0x10101 + y * 0x30001); });
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    PluginDll dll(argc > 1 ? argv[1] : PluginDll::DefaultPath());
    MessageBoxCatcher boxes;  // savescaled shows the file name; never wait on it
    const auto page = tevbench::BindToNewPage(dll);
    if (!page) return 1;
    if (!ResetPeak() || StatusKb("VmHWM") < 0) {
        std::printf("needs Wine's view of this process in /proc (under Z:\\proc) to measure peaks\n");
        return 1;
    }
    const std::string dir = TempDirectory();
    const std::string photo = dir + "tevpng-memory-bench.png";
    const std::string saved = dir + "tevpng-memory-bench-saved.png";
    {
        const Bytes png = PhotoLikePng(kSide, kSide, 4, 3, 1);
        WriteFileBytes(photo, std::string(png.begin(), png.end()));
    }
    // Every command once on a small picture first, so that code and the system's own
    // buffers are in place before anything is measured.
    const std::string small = dir + "tevpng-memory-bench-small.png";
    {
        const Bytes png = PhotoLikePng(64, 64, 4, 4);
        WriteFileBytes(small, std::string(png.begin(), png.end()));
    }
    const std::string smallList = small + "#" + small + "#";
    dll.SetFile(small.c_str());
    dll.loadpng();
    dll.SetData(70);
    dll.SetData(70);
    dll.resizepng();
    dll.restorepng();
    const auto vga = Page(640, 480);
    const auto fullHd = Page(1920, 1080);
    dll.Draw(vga->Dc(), 0, 0, kSide, kSide);
    dll.SetFile(saved.c_str());
    dll.savescaled();
    dll.SetFile(smallList.c_str());
    dll.SetData(2);
    dll.makesprite();
    PumpMessagesFor(20);
    startKb = StatusKb("VmRSS");

    std::printf("%s\n", dll.Path().c_str());
    std::printf("peak memory of each command, %dx%d photo RGBA (pixel memory %.1f MB)\n", kSide, kSide,
                kPixelMemory / 1048576);
    dll.SetFile(photo.c_str());
    Measure("loadpng", [&] { dll.loadpng(); });
    Measure("restorepng", [&] { dll.restorepng(); });
    dll.SetData(6000);
    dll.SetData(6000);
    Measure("resizepng to 6000x6000", [&] { dll.resizepng(); });
    Measure("restorepng after it", [&] { dll.restorepng(); });
    dll.SetData(1000);
    dll.SetData(1000);
    Measure("resizepng to 1000x1000", [&] { dll.resizepng(); });
    Measure("restorepng after it", [&] { dll.restorepng(); });
    dll.SetFile(saved.c_str());
    Measure("savescaled", [&] { dll.savescaled(); });
    Measure("Draw into a 640x480 page", [&] { dll.Draw(vga->Dc(), 0, 0, kSide, kSide); });
    Measure("Draw into a 1920x1080 page", [&] { dll.Draw(fullHd->Dc(), 0, 0, kSide, kSide); });
    Measure("Draw into it again", [&] { dll.Draw(fullHd->Dc(), 0, 0, kSide, kSide); });
    const std::string list = photo + "#" + photo + "#" + photo + "#";
    dll.SetFile(list.c_str());
    dll.SetData(3);
    Measure("makesprite of three such frames", [&] { dll.makesprite(); });
    dll.SetData(1);
    dll.spriteanim();
    dll.SetData(2);
    dll.setcurframe();
    Measure("Draw of a frame into a 640x480 page", [&] { dll.Draw(vga->Dc(), 0, 0, kSide, kSide); });
    std::printf("message boxes: %zu\n", boxes.Boxes().size());

    DeleteFileA(photo.c_str());
    DeleteFileA(saved.c_str());
    DeleteFileA(small.c_str());
    return 0;
}
