#pragma once

namespace tevpng::host {

// Closes the semaphores the C++ runtime made for itself while the DLL loaded: library
// unload, after everything else, when no other thread can be in our code.
void ReleaseRuntimeSemaphores();

}  // namespace tevpng::host
