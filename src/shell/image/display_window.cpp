/*
 * Builds a hidden, borderless, disabled form under the given applet and ties it to the plug-in's
 * host window. A window timer rebuilds the hotspot script and posts it to the host. A one-shot
 * multimedia timer moves the form into the host window and posts a capture message. CommandHook
 * answers that message by copying the host's pixels under DrawRect into a 32-bit bitmap and
 * blitting it onto the form. The same hook rereads settings on request, and DestroyHook drops the
 * plug-in's sprite frames, display applet and draw surface when the form is destroyed.
 */
#include "image/display_window.h"

#include <algorithm>
#include <cstdint>

#include "codec/png_image.h"
#include "model/hotspot_script.h"
#include "settings/settings_file.h"
#include "ui/application.h"
#include "ui/dib_bitmap.h"
#include "ui/message_pump.h"
#include "win32/handles.h"

namespace tevpng::image {

namespace {

// Period of the script timer; WindowTimer replaces only values of 0 or less with 1000, so 70 ms is
// used as given.
constexpr int kScriptTimerMs = 70;
// Delay of the reparent timer; Build makes it one-shot, so it ticks once, 100 ms after each
// enabling.
constexpr int kReparentTimerMs = 100;

// Handle values of 32 or less count as "no handle".
bool IsRealHandle(const void* handle) { return reinterpret_cast<std::uintptr_t>(handle) > 32; }

}  // namespace

// Only modes 0 and 1 are posted and any other is dropped. PostMessageA passes the pointer itself,
// so the text must outlive the host's handling of the message.
void PostScriptToHost(HWND hostWindow, const char* text, int mode) {
    if (mode != 0 && mode != 1) return;
    PostMessageA(hostWindow, kScriptMessage, static_cast<WPARAM>(mode), reinterpret_cast<LPARAM>(text));
}

HostBinding::HostBinding() = default;
HostBinding::~HostBinding() = default;
HostBinding::HostBinding(HostBinding&&) noexcept = default;
HostBinding& HostBinding::operator=(HostBinding&&) noexcept = default;

std::shared_ptr<DisplayWindow> DisplayWindow::Create(const std::shared_ptr<ui::AppWindow>& applet,
                                                     Plugin& plugin) {
    // Build runs only after the shared_ptr owns the object, so the handlers that capture this
    // point at the object the caller keeps.
    std::shared_ptr<DisplayWindow> display(new DisplayWindow(plugin));
    display->Build(applet);
    return display;
}

// Destroy stops both timers before the window goes, so neither tick handler, which captures this,
// is started afterwards.
DisplayWindow::~DisplayWindow() { Destroy(); }

// Each member is null-checked, so this also works after a Build that stopped part-way.
void DisplayWindow::Destroy() {
    if (scriptTimer_) scriptTimer_->SetEnabled(false);
    if (reparentTimer_) reparentTimer_->SetEnabled(false);
    if (window_) window_->Destroy();
}

void DisplayWindow::Build(const std::shared_ptr<ui::AppWindow>& applet) {
    window_ = ui::Form::Create(applet, "");
    window_->SetLeft(327);
    window_->SetTop(144);
    window_->SetVisible(false);
    window_->SetEnabled(false);
    window_->SetWindowAlpha(1);
    window_->RemoveBorder();
    window_->SetClientSize(478, 104);
    window_->SetFontFace("MS Sans Serif");
    window_->RemoveCloseCommand();
    window_->SetClickHandler([this] { ShowMouseMessage(); });
    window_->SetPaintHandler([](HDC) {});  // the window paints nothing of its own

    scriptTimer_ = window_->ReleaseWithWindow(
        std::make_shared<ui::WindowTimer>(kScriptTimerMs, [this] { ScriptStep(); }));
    reparentTimer_ = window_->ReleaseWithWindow(
        std::make_shared<ui::MultimediaTimer>(kReparentTimerMs, [this] { ReparentStep(); }));
    // As a one-shot it counts as disabled once it has fired, and each later enabling schedules
    // exactly one more tick.
    reparentTimer_->SetPeriodic(false);

    statusLabel_ = ui::Label::Create(window_, "", 112, 16);
    secondLabel_ = ui::Label::Create(window_, "", 224, 24);

    window_->Perform(WM_INITMENU, 0, 0);
    // Both hooks get this as their context and return false for every message.
    window_->AttachHook(&DisplayWindow::DestroyHook, this);
    window_->AttachHook(&DisplayWindow::CommandHook, this);

    plugin_.State.Images.CurrentImage = std::make_unique<PngImage>();
}

void DisplayWindow::ScriptStep() {
    PluginState& state = plugin_.State;
    if (!state.Settings.UseHotspot) return;  // keep ticking: a settings reload may switch it on
    // The script is rebuilt from the current hotspot name and draw rectangle on every tick where
    // UseHotspot is on.
    state.ScriptText = BuildHotspotScript(state.Settings.HotspotName, state.DrawRect);
    PostScriptToHost(plugin_.Binding.HostWindow, state.ScriptText.c_str(), 1);
    // Once a script has been posted the timer stops, so each enabling posts at most one script.
    scriptTimer_->SetEnabled(false);
}

// Nothing starts this timer; it stays for a host page that wants the display
// window inside it. It runs on the multimedia timer's thread, so it only makes
// calls that are safe from there.
void DisplayWindow::ReparentStep() {
    // Releases the fired one-shot's system id; the timer header allows disabling from the timer's
    // own tick.
    reparentTimer_->SetEnabled(false);
    HWND window = window_->HandleIfMade();
    if (IsRealHandle(window)) {
        SetParent(window, plugin_.Binding.HostWindow);
        // The capture is posted rather than called, so CaptureBackground runs through CommandHook
        // on the window's thread, not on the timer thread.
        PostMessageA(window, kCaptureBackgroundMessage, 0, 0);
    } else {
        ui::ShowMessage("noform");
    }
}

void DisplayWindow::CaptureBackground() {
    if (!IsRealHandle(window_->HandleIfMade())) {
        ui::ShowMessage("form no");
        return;
    }
    window_->SetVisible(false);
    ui::ProcessMessages();  // let the host repaint what the window covered

    HostBinding& binding = plugin_.Binding;
    const DrawRectangle& rect = plugin_.State.DrawRect;
    // The capture is DrawRect's width by height; for example, a 478×104 rectangle gives a 478×104
    // bitmap filled from the host at (x, y).
    auto capture = std::make_unique<ui::DibBitmap>(rect.width, rect.height, ui::DibFormat::Bits32);
    {
        const win32::WindowDc host = win32::GetWindowDc(binding.HostWindow);
        // Without a host DC the new bitmap is left unfilled, yet it still replaces the previous
        // one below.
        if (host)
            BitBlt(capture->Canvas(), 0, 0, rect.width, rect.height, host.Get().dc, rect.x, rect.y, SRCCOPY);
    }
    // The previous background bitmap is released here, even if the new one turns out to have no
    // real handle.
    binding.BackgroundBitmap = std::move(capture);
    if (!IsRealHandle(binding.BackgroundBitmap->Handle())) return;

    window_->SetVisible(true);
    ui::ProcessMessages();
    ui::Canvas canvas = window_->GetCanvas();
    // Copies the window's own width and height from the capture's origin, whatever DrawRect's size
    // is.
    BitBlt(canvas.Dc(), 0, 0, window_->Width(), window_->Height(), binding.BackgroundBitmap->Canvas(), 0, 0,
           SRCCOPY);
}

void DisplayWindow::ShowMouseMessage() { ui::ShowMessage("hhh"); }

bool DisplayWindow::DestroyHook(void* context, ui::Message& message) {
    if (message.id == WM_DESTROY) {
        Plugin& plugin = static_cast<DisplayWindow*>(context)->plugin_;
        plugin.State.Images.SpriteFrames.clear();
        plugin.Binding.DisplayApplet.reset();
        plugin.Binding.DrawSurface.Release();
    }
    return false;
}

bool DisplayWindow::CommandHook(void* context, ui::Message& message) {
    auto* display = static_cast<DisplayWindow*>(context);
    if (message.id == kCaptureBackgroundMessage) display->CaptureBackground();
    // Settings are reread in place; ScriptStep picks up a changed UseHotspot or HotspotName on its
    // next tick.
    if (message.id == kReloadSettingsMessage) host::ReadSettings(display->plugin_.State.Settings);
    return false;
}

}  // namespace tevpng::image
