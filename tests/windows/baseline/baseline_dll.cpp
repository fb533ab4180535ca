// A DLL built exactly as the plug-in is (the same compiler, options and statically linked
// C++ runtime) that does next to nothing: what loading and unloading any DLL made this way
// leaves behind in a host, for the unload test to hold the plug-in against.
#include <windows.h>

#include <stdexcept>
#include <string>

// Uses strings and exceptions, so that the C++ runtime comes in as it does in the plug-in.
extern "C" __declspec(dllexport) int __cdecl TextLength(const char* text) {
    try {
        const std::string copy(text ? text : "");
        if (copy.empty()) throw std::invalid_argument("no text");
        return static_cast<int>(copy.size());
    } catch (const std::exception&) {
        return -1;
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
