/*
 * Holds the library-wide application window in one function-local static, which AppWindow::Create
 * fills with the first window and shutdown clears. ShowMessage owns and titles its message box by
 * that window whenever one exists.
 */
#include "ui/application.h"

#include "base/floating_point.h"
#include "ui/controls.h"
#include "ui/wide_text.h"

namespace tevpng::ui {

namespace {

// Made on first use, so it exists before any caller asks for it.
std::shared_ptr<AppWindow>& LibraryWindow() {
    static std::shared_ptr<AppWindow> window;
    return window;
}

}  // namespace

std::shared_ptr<AppWindow> ApplicationWindow() { return LibraryWindow(); }

void AdoptApplicationWindow(std::shared_ptr<AppWindow> window) { LibraryWindow() = std::move(window); }

void ReleaseApplicationWindow() { LibraryWindow().reset(); }

std::shared_ptr<AppWindow> CreateLibraryApplicationWindow() { return AppWindow::Create(kLibraryCaption); }

int ShowMessage(const ShownText& text) {
    const auto application = ApplicationWindow();
    // With no application window the box has a null owner and an empty title.
    HWND owner = application ? application->HandleIfMade() : nullptr;
    const std::wstring title = application ? application->WideText() : std::wstring();
    const std::wstring shown = WideFromShownText(text);
    // The box's modal loop repaints the host's windows.
    CallerFloatingPoint hostState;
    return MessageBoxW(owner, shown.c_str(), title.c_str(), kMessageBoxStyle);
}

int ShowMessage(const char* ownText) { return ShowMessage(ShownText::Own(ownText)); }

}  // namespace tevpng::ui
