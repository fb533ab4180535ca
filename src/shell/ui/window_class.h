#pragma once

#include <windows.h>

namespace tevpng::ui {

// Registers a Unicode window class of this module unless it is registered already
// (GetClassInfoW, then RegisterClassW): `procedure` gets the wide forms of messages.
// Every class registered here is unregistered again by UnregisterWindowClasses.
bool EnsureWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background);

// Unregisters the classes EnsureWindowClass registered. Windows of those
// classes must be gone first, or the class stays registered.
void UnregisterWindowClasses();

}  // namespace tevpng::ui
