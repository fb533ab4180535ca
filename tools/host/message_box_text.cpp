/*
 * Reads a message box's caption through the window-text calls. Its message comes from the first
 * child Static control that has text, found by enumerating the box's children. Each buffer is
 * sized from the reported length plus a terminator, then cut to what the copy actually returned.
 */
#include "message_box_text.h"

namespace tevhost {

namespace {

// Enumeration callbacks are stdcall on 32-bit Windows, which a lambda cannot be.
BOOL CALLBACK TakeStaticText(HWND child, LPARAM found) {
    char name[16] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Static") != 0 || GetWindowTextLengthW(child) == 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    // Returning FALSE stops EnumChildWindows at the first match.
    return FALSE;
}

HWND MessageTextWindow(HWND box) {
    HWND found = nullptr;
    EnumChildWindows(box, TakeStaticText, reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthA(window);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), length + 1)));
    return text;
}

std::wstring WideWindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

bool IsDialogClass(HWND window) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    return lstrcmpA(name, "#32770") == 0;
}

std::string MessageText(HWND box) {
    HWND text = MessageTextWindow(box);
    return text ? WindowText(text) : std::string();
}

std::wstring WideMessageText(HWND box) {
    HWND text = MessageTextWindow(box);
    return text ? WideWindowText(text) : std::wstring();
}

}  // namespace tevhost
