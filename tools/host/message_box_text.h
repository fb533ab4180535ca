#pragma once

// Reading the message boxes a plug-in shows, for the host's scripted mode and the tests
// alike: both answer every box themselves, so that nothing waits on a person.
#include <windows.h>

#include <string>

namespace tevhost {

// The window's text (its caption, for a top-level window), in the ANSI code page and as it is.
std::string WindowText(HWND window);
std::wstring WideWindowText(HWND window);
// Whether the window is of the system's dialog class, which message boxes are.
bool IsDialogClass(HWND window);
// A message box's text: its static control that has text (the icon's has none). In the
// ANSI code page, and as it is: a box may show what that code page cannot hold.
std::string MessageText(HWND box);
std::wstring WideMessageText(HWND box);

}  // namespace tevhost
