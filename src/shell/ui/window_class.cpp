/*
 * Registers window classes for this module on demand and keeps each successful registration in one
 * shared vector. UnregisterWindowClasses then drops them in reverse order of registration.
 */
#include "ui/window_class.h"

#include <utility>
#include <vector>

#include "ui/module_instance.h"
#include "win32/handles.h"

namespace tevpng::ui {

namespace {

// Built on first use, so the vector exists before the first registration, whatever the order of
// static initialisation.
std::vector<win32::WindowClassRegistration>& Registrations() {
    static std::vector<win32::WindowClassRegistration> registrations;
    return registrations;
}

}  // namespace

bool EnsureWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background) {
    HINSTANCE instance = ModuleInstance();
    WNDCLASSW existing{};
    // A class already known under this name for the module instance counts as success. It is not
    // recorded, so UnregisterWindowClasses leaves it alone.
    if (GetClassInfoW(instance, name, &existing)) return true;
    WNDCLASSW windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    win32::WindowClassRegistration registration = win32::RegisterWindowClass(windowClass);
    // A failed registration reports false and adds nothing to the vector.
    if (!registration) return false;
    Registrations().push_back(std::move(registration));
    return true;
}

void UnregisterWindowClasses() {
    auto& registrations = Registrations();
    while (!registrations.empty()) registrations.pop_back();
}

}  // namespace tevpng::ui
