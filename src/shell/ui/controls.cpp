/*
 * Implements the window kinds of controls.h. Each constructor hands Window a class name, style and
 * extended-style bits, a starting rectangle and a background brush. Each Create builds its object
 * in a shared_ptr through MakeWindow, and the child controls then pass through AdoptControl.
 * Buttons and check boxes turn BN_CLICKED into their click handler. A check box keeps its state in
 * checked_ while it has no handle, a label resizes to its text, an edit box picks its colours and
 * a panel paints its own face.
 */
#include "ui/controls.h"

#include "ui/application.h"
#include "ui/wide_text.h"

namespace tevpng::ui {

namespace {

// The kinds keep their constructors protected; this makes one in a shared_ptr.
template <typename T, typename... Args>
std::shared_ptr<T> MakeWindow(Args&&... args) {
    // Made derives from T only to reach T's protected constructor from make_shared, forwarding the
    // same argument types a second time.
    struct Made : T {
        explicit Made(Args&&... forwarded) : T(std::forward<Args>(forwarded)...) {}
    };
    return std::make_shared<Made>(std::forward<Args>(args)...);
}

// Every child control here is made visible inside its parent.
constexpr DWORD kControl = WS_CHILD | WS_VISIBLE;

// Win32 accepts a system colour index plus one as a class brush, so COLOR_BTNFACE becomes the
// brush value COLOR_BTNFACE + 1.
HBRUSH SystemBrush(int colorIndex) { return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(colorIndex + 1)); }

}  // namespace

// ---- application window and form -----------------------------------------

AppWindow::AppWindow(const std::string& caption)
    : Window(nullptr, {L"App",
                       false,
                       false,
                       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                       0,
                       {0, 0, 0, 0},
                       nullptr}) {
    SetText(caption);
}

std::shared_ptr<AppWindow> AppWindow::Create(const std::string& caption) {
    auto window = MakeWindow<AppWindow>(caption);
    // Makes the handle at once, unlike a Form, whose handle is made on first request.
    window->Handle();
    // The first application window becomes the library-wide one, and every later one is hidden.
    if (!ApplicationWindow())
        AdoptApplicationWindow(window);
    else
        window->SetVisible(false);
    return window;
}

Form::Form(const std::shared_ptr<Window>& owner, const std::string& caption)
    : Window(owner, {L"Form",
                     false,
                     false,
                     WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                     WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE,
                     {0, 0, 320, 240},
                     SystemBrush(COLOR_BTNFACE)}) {
    SetText(caption);
}

std::shared_ptr<Form> Form::Create(const std::shared_ptr<Window>& owner, const std::string& caption) {
    return MakeWindow<Form>(owner, caption);
}

// ---- label ---------------------------------------------------------------

Label::Label(const std::shared_ptr<Window>& parent, const std::wstring& text, int left, int top)
    : Window(parent, {L"STATIC",
                      true,
                      true,
                      kControl | SS_LEFT | SS_NOPREFIX,
                      0,
                      {left, top, left + 65, top + 17},
                      nullptr}) {
    SetText(text);
}

std::shared_ptr<Label> Label::Create(const std::shared_ptr<Window>& parent, const std::string& text, int left,
                                     int top) {
    // The text is converted from the host's ANSI code page and then goes through the wide
    // overload.
    return Create(parent, WideFromHostText(text), left, top);
}

std::shared_ptr<Label> Label::Create(const std::shared_ptr<Window>& parent, const std::wstring& text,
                                     int left, int top) {
    auto label = MakeWindow<Label>(parent, text, left, top);
    AdoptControl(label);
    return label;
}

void Label::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    // Switching auto size on resizes at once; switching it off keeps the current size.
    AdjustSize();
}

void Label::AdjustSize() {
    if (!autoSize_) return;
    // Measured on the screen, so a label can be sized before its window exists.
    const win32::WindowDc screen = win32::GetWindowDc(nullptr);
    // Without a screen DC the label keeps its current size.
    if (!screen) return;
    const HDC dc = screen.Get().dc;
    const win32::Selection font = win32::SelectInto(dc, FontObject());
    const std::wstring text = WideText();
    RECT extent{0, 0, 0, 0};
    // An empty label keeps the height of one line of its font.
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &extent,
              DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS);
    // An empty label gets width 0 but the height of " ", one line of its font; any other text gets
    // the measured width and height of its lines.
    SetSize(text.empty() ? 0 : extent.right, extent.bottom);
}

// ---- buttons -------------------------------------------------------------

Button::Button(const std::shared_ptr<Window>& parent, const std::string& caption)
    : Window(parent,
             {L"BUTTON", true, true, kControl | WS_TABSTOP | BS_PUSHBUTTON, 0, {0, 0, 75, 22}, nullptr}) {
    SetText(caption);
}

std::shared_ptr<Button> Button::Create(const std::shared_ptr<Window>& parent, const std::string& caption) {
    auto button = MakeWindow<Button>(parent, caption);
    AdoptControl(button);
    return button;
}

bool Button::HandleNotification(WORD code) {
    // Returns true only for BN_CLICKED; every other code gets false.
    if (code != BN_CLICKED) return false;
    RunClickHandler();
    return true;
}

CheckBox::CheckBox(const std::shared_ptr<Window>& parent, const std::string& caption)
    : Window(parent,
             {L"BUTTON", true, true, kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 0, {0, 0, 97, 17}, nullptr}) {
    SetText(caption);
}

std::shared_ptr<CheckBox> CheckBox::Create(const std::shared_ptr<Window>& parent,
                                           const std::string& caption) {
    auto box = MakeWindow<CheckBox>(parent, caption);
    AdoptControl(box);
    return box;
}

bool CheckBox::Checked() const {
    // With a handle the live control is asked; without one the cached checked_ answers.
    if (HWND window = HandleIfMade()) return SendMessageA(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return checked_;
}

void CheckBox::SetChecked(bool checked) {
    // Cached first, so a state set before the handle exists is kept for HandleMade.
    checked_ = checked;
    if (HWND window = HandleIfMade())
        SendMessageA(window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CheckBox::HandleNotification(WORD code) {
    if (code != BN_CLICKED) return false;
    RunClickHandler();
    return true;
}

// Applies a state set while no handle existed, once the control is made.
void CheckBox::HandleMade() { SetChecked(checked_); }

void CheckBox::HandleDestroying() {
    Window::HandleDestroying();
    // Saves the control's last state into checked_, so a remade handle gets it back through
    // HandleMade.
    checked_ = Checked();
}

// ---- edit box ------------------------------------------------------------

EditBox::EditBox(const std::shared_ptr<Window>& parent, const std::string& text)
    : Window(parent, {L"EDIT",
                      true,
                      true,
                      kControl | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL,
                      WS_EX_CLIENTEDGE,
                      {0, 0, 121, 22},
                      nullptr}) {
    SetText(text);
}

std::shared_ptr<EditBox> EditBox::Create(const std::shared_ptr<Window>& parent, const std::string& text) {
    auto edit = MakeWindow<EditBox>(parent, text);
    AdoptControl(edit);
    return edit;
}

void EditBox::SetReadOnly(bool readOnly) {
    // The style bit keeps ReadOnly() and any later handle right; EM_SETREADONLY is what changes an
    // edit control that already exists.
    SetStyleBit(ES_READONLY, readOnly);
    if (HWND window = HandleIfMade()) SendMessageA(window, EM_SETREADONLY, readOnly, 0);
}

// Returns true with the window brush for every edit box, read-only or not.
bool EditBox::HandleControlColor(HDC dc, LRESULT& brush) {
    // Read-only edit boxes would otherwise take the dialog colour.
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    brush = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    return true;
}

// ---- panel ---------------------------------------------------------------

Panel::Panel(const std::shared_ptr<Window>& parent)
    : Window(parent, {L"STATIC",
                      true,
                      true,
                      kControl | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                      0,
                      {0, 0, 185, 41},
                      nullptr}) {}

std::shared_ptr<Panel> Panel::Create(const std::shared_ptr<Window>& parent) {
    auto panel = MakeWindow<Panel>(parent);
    AdoptControl(panel);
    return panel;
}

bool Panel::HandleMessage(Message& message) {
    // Messages other than WM_PAINT, and any paint once a paint handler is set, go to Window's
    // handling.
    if (message.id != WM_PAINT || HasPaintHandler()) return Window::HandleMessage(message);
    const win32::PaintDc paint = win32::BeginPaintDc(HandleIfMade());
    RECT client{};
    GetClientRect(HandleIfMade(), &client);
    if (paint) {
        FillRect(paint.Get().paint.hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(paint.Get().paint.hdc, &client, BDR_RAISEDINNER, BF_RECT);
    }
    // WM_PAINT counts as handled with result 0 even when no paint DC was obtained.
    message.result = 0;
    return true;
}

}  // namespace tevpng::ui
