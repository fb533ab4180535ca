/*
 * Implements the window object layer. Each object caches styles, bounds, text and font until
 * Handle makes the native window on demand: the parent first, then the window itself, then its
 * child controls. Attach links handle and object through a window property and a global list.
 * WindowProc finds the object there and keeps it alive, and Dispatch runs the hooks, then the
 * built-in handling, then the class or default procedure. WM_NCDESTROY detaches the object and
 * releases what it holds. Geometry, style and font setters update the cache, and also the window
 * once it exists.
 */
#include "ui/window.h"

#include <algorithm>
#include <cstdio>

#include "base/floating_point.h"
#include "base/immortal.h"
#include "ui/module_instance.h"
#include "ui/wide_text.h"
#include "ui/window_class.h"

namespace tevpng::ui {

namespace {

// Every object with a handle, in the order the handles were made: a parent's
// or owner's handle is always made before those of its children and owned windows.
std::vector<Window*>& LiveWindows() {
    static Immortal<std::vector<Window*>> windows;
    return windows.Get();
}

void Forget(Window* window) {
    auto& windows = LiveWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    // Swapping with an empty vector frees the buffer itself once the last window is gone, not only
    // the elements.
    if (windows.empty()) std::vector<Window*>().swap(windows);
}

// The window property that leads from a handle to its object. Named after the
// module so that two loaded copies of the plug-in never take each other's windows.
const char* PropertyName() {
    static char name[64];  // trivially destructible: still there for late window objects
    // Built on the first call. The name embeds ModuleInstance() printed as a pointer, so modules
    // with different instance handles use different properties.
    if (!name[0]) std::snprintf(name, sizeof name, "tevpng.window.%p", static_cast<void*>(ModuleInstance()));
    return name;
}

HFONT BuildFont(const FontSpec& font) {
    // A width of 0 lets the system pick the width from the height; only weight and face vary, and
    // every other attribute stays at its default.
    return CreateFontA(font.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, font.face.c_str());
}

UINT_PTR NextControlId() {
    static UINT_PTR next = 0;
    // Cycles through 1..0xFFFF and never gives 0. After 0xFFFF, 0xFFFF % 0xFFFF + 1 yields 1
    // again, so the id always fits the 16-bit word that WM_COMMAND carries.
    next = next % 0xFFFF + 1;
    return next;
}

// Presses and double clicks only; button releases do not count as clicks.
bool IsMouseClick(UINT id) {
    switch (id) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            return true;
        default:
            return false;
    }
}

}  // namespace

Window::Window(const std::shared_ptr<Window>& parent, const Kind& kind)
    : parent_(parent), kind_(kind), style_(kind.style), exStyle_(kind.exStyle), bounds_(kind.bounds) {
    // Only the spec is inherited; each window builds its own font object in FontObject.
    if (parent) font_ = parent->font_;
}

Window::~Window() {
    // An object that never got a handle, or that was already detached, has nothing to destroy.
    if (!handle_) return;
    // Detached first, so the destruction below reaches no half-destroyed object.
    win32::WindowHandle doomed(handle_.load());
    // Read before Detach: true when WM_DESTROY for this window is already being handled.
    const bool alreadyGoing = destroying_;
    Detach();
    // In that case `doomed` gives up the handle instead of keeping it.
    if (alreadyGoing) doomed.Release();
}

// ---- handle ----------------------------------------------------------------

HWND Window::Handle() {
    // Once destroyed_ is set this returns null for good, so a window is never made twice.
    if (handle_ || destroyed_) return handle_;
    HWND parentHandle = nullptr;
    if (auto parent = parent_.lock()) {
        // Making the parent also makes its controls through MakeControlHandles, and these may
        // include this window.
        parentHandle = parent->Handle();
        if (handle_ || destroyed_) return handle_;  // made together with the parent's controls
    }
    // A child control cannot exist without its parent's window, so it waits until the parent is
    // made.
    if (kind_.childControl && !parentHandle) return nullptr;
    if (!kind_.systemClass && !EnsureWindowClass(kind_.className, &WindowProc, kind_.classBackground))
        return nullptr;

    // Only child controls get an id, passed in the menu slot; top-level windows pass null, meaning
    // no menu.
    HMENU id = kind_.childControl ? reinterpret_cast<HMENU>(NextControlId()) : nullptr;
    // Own classes get this object as the create parameter, which WindowProc reads on WM_NCCREATE.
    // System classes know nothing of it and are attached after the call.
    HWND window = CreateWindowExW(exStyle_, kind_.className, text_.c_str(), style_, bounds_.left, bounds_.top,
                                  bounds_.right - bounds_.left, bounds_.bottom - bounds_.top, parentHandle,
                                  id, ModuleInstance(), kind_.systemClass ? nullptr : this);
    if (!window) return nullptr;
    if (kind_.systemClass) Attach(window);  // own classes attach on WM_NCCREATE
    if (handle_ != window) return handle_;  // destroyed while it was being made
    // The system adds bits of its own (clip siblings, window edge); the cache follows the window.
    style_ = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    exStyle_ = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
    // FALSE asks for no redraw, since the window has just been made.
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(FontObject()), FALSE);
    HandleMade();
    // Controls come last, so each one finds its parent's handle already made.
    MakeControlHandles();
    return handle_;
}

void Window::Destroy() {
    // The object's cleanup is not done here; it runs from the WM_DESTROY and WM_NCDESTROY messages
    // this call produces.
    if (handle_) DestroyWindow(handle_);
}

std::shared_ptr<Window> Window::FromHandle(HWND window) {
    if (!window) return nullptr;
    auto* object = static_cast<Window*>(GetPropA(window, PropertyName()));
    // weak_from_this locks to null once the last shared_ptr is gone. A property still set on an
    // object being destroyed therefore yields null, not a dangling object.
    return object ? object->weak_from_this().lock() : nullptr;
}

void Window::AdoptControl(const std::shared_ptr<Window>& control) {
    auto parent = control->parent_.lock();
    if (!parent) return;
    // ReleaseWithWindow holds the strong reference and controls_ only a weak one, so the parent
    // keeps the control until its own window is destroyed.
    parent->ReleaseWithWindow(control);
    parent->controls_.push_back(control);
    // Without a parent handle the control is made later, when the parent's Handle calls
    // MakeControlHandles.
    if (parent->handle_) control->Handle();
}

void Window::MakeControlHandles() {
    // A copy: messages sent while a control is being made can adopt further controls and grow
    // controls_ during the loop.
    const auto controls = controls_;
    for (const auto& weak : controls)
        if (auto control = weak.lock()) control->Handle();
}

void Window::Attach(HWND window) {
    handle_ = window;
    // WindowProc and FromHandle find the object through this property, so it is set before the
    // subclassing below routes messages to WindowProc.
    SetPropA(window, PropertyName(), this);
    LiveWindows().push_back(this);
    // Subclassed through the wide call, so the control stays a Unicode window.
    if (kind_.systemClass)
        originalProc_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
}

void Window::Detach() {
    if (!handle_) return;
    // The exchange clears the atomic first, so HandleIfMade returns null from here on.
    HWND window = handle_.exchange(nullptr);
    RemovePropA(window, PropertyName());
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    // The class procedure is put back only if WindowProc is still the current one; if another
    // procedure was installed over it later, it is left in place.
    if (originalProc_ && current == &WindowProc)
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(originalProc_));
    originalProc_ = nullptr;
    Forget(this);
}

void Window::HandleDestroyed() {
    Detach();
    destroying_ = false;
    destroyed_ = true;
    // These are weak references only; the strong ones to the controls sit in releasedWithWindow_
    // and are dropped just below.
    controls_.clear();
    // Newest first, like the hooks; objects may still look at the window object.
    auto released = std::move(releasedWithWindow_);
    // A moved-from vector is valid but not guaranteed empty, hence the explicit clear.
    releasedWithWindow_.clear();
    while (!released.empty()) released.pop_back();
    // Dropped only after WM_NCDESTROY, when the window no longer draws with this font.
    fontObject_.Reset();
}

void Window::DestroyEveryWindow() {
    auto& windows = LiveWindows();
    // Each turn re-reads the back, because destroying one window can also remove others, such as
    // its children, from the list through their WM_NCDESTROY.
    while (!windows.empty()) {
        Window* window = windows.back();
        // Keeps the object alive while DestroyWindow's messages run, since its handlers may drop
        // the last reference.
        auto keep = window->weak_from_this().lock();
        HWND handle = window->handle_;
        DestroyWindow(handle);
        // If the window has left the list, WM_NCDESTROY already detached it and there is nothing
        // more to do.
        if (std::find(windows.begin(), windows.end(), window) == windows.end()) continue;
        // Not destroyed (another thread's window): at least route none of its
        // messages into this module any more.
        window->Detach();
        window->destroyed_ = true;
        // Own classes get the default procedure so that later messages no longer enter WindowProc;
        // Detach already restored the class procedure of system controls.
        if (!window->kind_.systemClass)
            SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
    }
}

int Window::LiveWindowCount() { return static_cast<int>(LiveWindows().size()); }

// ---- messages --------------------------------------------------------------

LRESULT CALLBACK Window::WindowProc(HWND handle, UINT id, WPARAM wParam, LPARAM lParam) {
    // The host's message loop dispatches here in the host's floating-point state.
    FloatingPointGuard floatingPoint;
    if (id == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // Own classes attach here, with the object passed through CreateWindowExW, so this message
        // and later ones reach the object.
        if (auto* window = static_cast<Window*>(create->lpCreateParams)) window->Attach(handle);
    }
    auto* window = static_cast<Window*>(GetPropA(handle, PropertyName()));
    // Messages that arrive before attachment or after detachment get default handling.
    if (!window) return DefWindowProcW(handle, id, wParam, lParam);
    // Kept alive until the message is dispatched, whatever its handlers release.
    std::shared_ptr<Window> keep = window->weak_from_this().lock();
    Message message{id, wParam, lParam};
    try {
        return window->Dispatch(message);
    } catch (...) {
        // Nothing may unwind through the system's frames.
        return 0;
    }
}

LRESULT Window::Dispatch(Message& message) {
    // HandleDestroying saves the text before the hooks and handlers see WM_DESTROY.
    if (message.id == WM_DESTROY) {
        destroying_ = true;
        HandleDestroying();
    }
    bool handled = RunHooks(message);
    if (!handled) handled = HandleMessage(message);
    // The control's own clean-up on WM_NCDESTROY always runs.
    if (!handled || message.id == WM_NCDESTROY) {
        const LRESULT result = DefaultProcessing(message);
        // When a hook or handler took WM_NCDESTROY, its result is kept and the default result is
        // discarded.
        if (!handled) message.result = result;
    }
    // Runs last, after every hook and the class procedure, because it detaches the object and
    // releases what it holds.
    if (message.id == WM_NCDESTROY) HandleDestroyed();
    return message.result;
}

bool Window::RunHooks(Message& message) {
    if (hooks_.empty()) return false;
    const auto hooks = hooks_;  // a hook may attach or detach hooks
    // Newest first; the first hook that returns true ends the chain.
    for (auto entry = hooks.rbegin(); entry != hooks.rend(); ++entry)
        if (entry->hook(entry->context, message)) return true;
    return false;
}

bool Window::HandleMessage(Message& message) {
    // Without a paint handler, WM_PAINT falls through to default processing.
    if (message.id == WM_PAINT && paintHandler_) {
        Paint();
        message.result = 0;
        return true;
    }
    if (IsMouseClick(message.id)) {
        if (ClicksOnMouseButtons()) RunClickHandler();
        // Returns false so the click still gets its default processing, such as a button's press.
        return false;
    }
    if (message.id == WM_COMMAND && message.lParam) {
        auto control = FromHandle(reinterpret_cast<HWND>(message.lParam));
        // Only this window's own controls are asked; a handle that belongs to another parent, or
        // that has no object of this layer, is left to default processing.
        if (control && control->Parent().get() == this &&
            control->HandleNotification(HIWORD(message.wParam))) {
            message.result = 0;
            return true;
        }
        return false;
    }
    if (message.id == WM_CTLCOLOREDIT || message.id == WM_CTLCOLORSTATIC || message.id == WM_CTLCOLORBTN) {
        auto control = FromHandle(reinterpret_cast<HWND>(message.lParam));
        // On true the control has stored its brush in message.result.
        return control && control->Parent().get() == this &&
               control->HandleControlColor(reinterpret_cast<HDC>(message.wParam), message.result);
    }
    return false;
}

// WideText still reads the live window here; the copy in text_ is what it returns once the handle
// is gone.
void Window::HandleDestroying() { text_ = WideText(); }

LRESULT Window::DefaultProcessing(const Message& message) {
    // Subclassed system controls pass to their class procedure, and own classes to DefWindowProcW.
    if (originalProc_)
        return CallWindowProcW(originalProc_, handle_, message.id, message.wParam, message.lParam);
    return DefWindowProcW(handle_, message.id, message.wParam, message.lParam);
}

void Window::Paint() {
    const win32::PaintDc paint = win32::BeginPaintDc(handle_);
    if (!paint) {
        ValidateRect(handle_, nullptr);  // or the system asks again at once
        return;
    }
    const HDC dc = paint.Get().paint.hdc;
    // A copy, so that a handler replacing itself does not destroy the function that is running.
    const auto handler = paintHandler_;
    // Saving and restoring the outer DC keeps nested paints correct; GetCanvas returns paintDc_
    // while the handler runs.
    const HDC outer = std::exchange(paintDc_, dc);
    handler(dc);
    paintDc_ = outer;
}

void Window::RunClickHandler() {
    const auto handler = clickHandler_;  // the handler may replace itself
    if (handler) handler();
}

void Window::AttachHook(MessageHook hook, void* context) {
    for (const HookEntry& entry : hooks_)
        if (entry.hook == hook && entry.context == context) return;
    hooks_.push_back({hook, context});
}

void Window::DetachHook(MessageHook hook, void* context) {
    std::erase_if(hooks_,
                  [&](const HookEntry& entry) { return entry.hook == hook && entry.context == context; });
}

void Window::SetClickHandler(std::function<void()> handler) { clickHandler_ = std::move(handler); }

void Window::SetPaintHandler(std::function<void(HDC)> handler) { paintHandler_ = std::move(handler); }

Canvas Window::GetCanvas() {
    // While painting, the paint DC is used instead of a new GetDC.
    if (paintDc_) return Canvas(paintDc_);
    HWND window = Handle();
    if (!window) return Canvas(static_cast<HDC>(nullptr));
    return Canvas(window);
}

LRESULT Window::Perform(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = Handle();
    // Returns 0 when the handle cannot be made.
    return window ? SendMessageA(window, message, wParam, lParam) : 0;
}

// ---- geometry --------------------------------------------------------------

RECT Window::WindowRectInParent() const {
    RECT rect{};
    // The window rect comes in screen coordinates; its two corners are mapped into the parent's
    // client area. A window whose parent is the desktop keeps screen coordinates.
    GetWindowRect(handle_, &rect);
    HWND parent = GetAncestor(handle_, GA_PARENT);
    if (parent && parent != GetDesktopWindow())
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// With a handle the live window is asked; otherwise the cached bounds are used.
int Window::Left() const { return handle_ ? WindowRectInParent().left : bounds_.left; }
int Window::Top() const { return handle_ ? WindowRectInParent().top : bounds_.top; }

int Window::Width() const {
    const RECT rect = handle_ ? WindowRectInParent() : bounds_;
    return rect.right - rect.left;
}

int Window::Height() const {
    const RECT rect = handle_ ? WindowRectInParent() : bounds_;
    return rect.bottom - rect.top;
}

int Window::ClientWidth() const {
    if (handle_) {
        RECT client{};
        GetClientRect(handle_, &client);
        // The client rect always starts at 0,0, so right is the width.
        return client.right;
    }
    RECT frame{};
    // Without a handle, the frame the cached styles would add is subtracted. For example, a frame
    // that adjusts to -3..3 takes 6 from a 300-wide window, leaving 294.
    AdjustWindowRectEx(&frame, style_, FALSE, exStyle_);
    return Width() - (frame.right - frame.left);
}

int Window::ClientHeight() const {
    if (handle_) {
        RECT client{};
        GetClientRect(handle_, &client);
        return client.bottom;
    }
    RECT frame{};
    AdjustWindowRectEx(&frame, style_, FALSE, exStyle_);
    return Height() - (frame.bottom - frame.top);
}

void Window::SetLeft(int left) {
    const int top = Top();
    // Width and Height are read before bounds_ is overwritten, since without a handle they come
    // from bounds_ itself.
    bounds_ = {left, top, left + Width(), top + Height()};
    if (handle_) SetWindowPos(handle_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::SetTop(int top) {
    const int left = Left();
    bounds_ = {left, top, left + Width(), top + Height()};
    if (handle_) SetWindowPos(handle_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::SetSize(int width, int height) {
    const int left = Left();
    const int top = Top();
    bounds_ = {left, top, left + width, top + height};
    if (handle_)
        SetWindowPos(handle_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::SetBounds(int left, int top, int width, int height) {
    bounds_ = {left, top, left + width, top + height};
    if (handle_) SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::SetClientSize(int width, int height) {
    HWND window = Handle();
    if (!window) return;
    RECT outer{};
    RECT client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // The frame is the outer size minus the client size. With outer 310x240 and client 300x200, a
    // request of 400x300 sets 410x340.
    SetSize(width + (outer.right - outer.left) - client.right,
            height + (outer.bottom - outer.top) - client.bottom);
}

void Window::SetClientWidth(int width) {
    if (Handle()) SetClientSize(width, ClientHeight());
}

void Window::SetClientHeight(int height) {
    if (Handle()) SetClientSize(ClientWidth(), height);
}

// ---- flags and styles ------------------------------------------------------

void Window::SetStyleBit(DWORD bit, bool on) { style_ = on ? (style_ | bit) : (style_ & ~bit); }

void Window::SetVisible(bool visible) {
    // The style bit keeps Visible() correct both before the handle is made and after.
    SetStyleBit(WS_VISIBLE, visible);
    if (handle_) ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}

void Window::SetEnabled(bool enabled) {
    SetStyleBit(WS_DISABLED, !enabled);
    if (!handle_) return;
    EnableWindow(handle_, enabled);
    // Forces a repaint so that the change in the enabled state shows.
    InvalidateRect(handle_, nullptr, TRUE);
}

namespace {

// Makes the system recompute the frame after a style change, without moving,
// sizing, reordering or activating the window.
void RefreshFrame(HWND window) {
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

void Window::SetStyle(DWORD style) {
    if (style == style_) return;
    style_ = style;
    if (!handle_) return;
    // The frame only follows the new style after RefreshFrame.
    SetWindowLongA(handle_, GWL_STYLE, static_cast<LONG>(style));
    RefreshFrame(handle_);
}

void Window::SetExStyle(DWORD exStyle) {
    if (exStyle == exStyle_) return;
    exStyle_ = exStyle;
    if (!handle_) return;
    SetWindowLongA(handle_, GWL_EXSTYLE, static_cast<LONG>(exStyle));
    RefreshFrame(handle_);
}

void Window::RemoveBorder() {
    DWORD style = style_ & ~static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                                               WS_MAXIMIZEBOX);
    // A top-level window that loses its caption becomes a popup; children keep WS_CHILD.
    if (!(style & WS_CHILD)) style |= WS_POPUP;
    SetStyle(style);
    SetExStyle(exStyle_ & ~static_cast<DWORD>(WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE |
                                              WS_EX_DLGMODALFRAME));
}

void Window::SetWindowAlpha(int alpha) {
    // For example, 300 becomes 255 and -5 becomes 0.
    alpha = std::clamp(alpha, 0, 255);
    if (alpha == alpha_) return;
    // Looked up at run time: systems before Windows 2000 do not have it.
    using SetLayeredFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
    const auto setLayered = reinterpret_cast<SetLayeredFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("User32"), "SetLayeredWindowAttributes")));
    if (!setLayered) return;
    HWND window = Handle();
    if (!window) return;
    // Stored only after the function and the handle were found, so a failed attempt can be
    // repeated with the same value.
    alpha_ = alpha;
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    if (alpha < 255) {
        SetWindowLongA(window, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
        setLayered(window, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
    } else {
        SetWindowLongA(window, GWL_EXSTYLE, exStyle & ~WS_EX_LAYERED);
    }
    // Read back from the window so the cache matches the layered bit as the system now holds it.
    exStyle_ = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
}

void Window::SetTopmost() {
    // Without a handle, the cached bit applies when the window is made.
    exStyle_ |= WS_EX_TOPMOST;
    if (handle_) SetWindowPos(handle_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Window::RemoveCloseCommand() {
    if (HWND window = Handle()) DeleteMenu(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND);
}

// ---- text and font ---------------------------------------------------------

std::string Window::Text() const { return HostTextFromWide(WideText()); }

std::wstring Window::WideText() const {
    if (!handle_) return text_;
    const int length = GetWindowTextLengthW(handle_);
    // One extra for the terminating null that GetWindowTextW writes; the string is then cut to the
    // count the call returns.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(handle_, text.data(), length + 1)));
    return text;
}

void Window::SetText(const std::string& text) { SetText(WideFromHostText(text)); }

void Window::SetText(const std::wstring& text) {
    // Cached first, so a window made later, and WideText without a handle, both use the new text.
    text_ = text;
    if (handle_) {
        // The text a window already shows is not sent again: for a label a change is a round
        // of system calls (the text, its measure, the new size), which loadpng paid every load.
        if (WideText() == text) return;
        SendMessageW(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text_.c_str()));
    }
    // Runs even without a handle, but not when the window already showed this text.
    TextChanged();
}

HFONT Window::FontObject() {
    // Built on first use from font_, and reset after WM_NCDESTROY.
    if (!fontObject_) fontObject_.Reset(BuildFont(font_));
    return fontObject_.Get();
}

void Window::SetFont(const FontSpec& font) {
    FontSpec next = font;
    // Cut to the LF_FACESIZE - 1 characters that fit beside the null in a LOGFONT, so that a spec
    // equal after trimming counts as no change.
    if (next.face.size() > LF_FACESIZE - 1) next.face.resize(LF_FACESIZE - 1);
    if (next == font_) return;
    font_ = std::move(next);
    win32::FontHandle rebuilt(BuildFont(font_));
    if (handle_) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(rebuilt.Get()), TRUE);
    fontObject_ = std::move(rebuilt);  // the old font goes only after the window stopped using it
    FontChanged();
}

void Window::SetFontFace(const std::string& face) {
    FontSpec font = font_;
    font.face = face;
    SetFont(font);
}

void Window::SetFontHeight(int height) {
    FontSpec font = font_;
    font.height = height;
    SetFont(font);
}

void Window::SetFontBold(bool bold) {
    FontSpec font = font_;
    font.bold = bold;
    SetFont(font);
}

}  // namespace tevpng::ui
