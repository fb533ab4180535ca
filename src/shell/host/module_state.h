#pragma once

#include "image/plugin.h"

namespace tevpng::host {

// The plug-in of the loaded library; one per process, made on first use.
image::Plugin& ThePlugin();

// Library unload: forgets all of the plug-in's state (its windows must be gone already).
void ResetModuleState();
// Destroys the state, giving back even what a fresh state holds: library unload, last.
void DestroyModuleState();

}  // namespace tevpng::host
