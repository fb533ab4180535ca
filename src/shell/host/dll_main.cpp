// Library load and unload.
#include <windows.h>

#include "host/export_guard.h"
#include "host/lifecycle.h"
#include "host/module_state.h"
#include "host/runtime_locks.h"

namespace __gnu_cxx {
// The C++ runtime's release of what it allocated for itself (the exception memory pool).
void __freeres() noexcept;
}  // namespace __gnu_cxx

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            DisableThreadLibraryCalls(instance);
            tevpng::Guarded([] { tevpng::host::OnLibraryLoad(); });
            break;
        case DLL_PROCESS_DETACH:
            // At process exit (reserved set) the windows go with the process and other
            // threads are gone; only FreeLibrary needs the library to clean up after itself.
            if (!reserved) {
                tevpng::Guarded([] { tevpng::host::OnLibraryUnload(tevpng::host::ThePlugin()); });
                // The runtime linked into the DLL keeps its pool for exceptions thrown without
                // memory until the process ends; a host that loads us per page would lose it
                // at every unload. Nothing throws after this point.
                __gnu_cxx::__freeres();
                tevpng::host::ReleaseRuntimeSemaphores();
            }
            break;
        default:
            break;
    }
    return TRUE;
}
