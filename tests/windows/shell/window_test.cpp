// Window objects of the layer: cached properties, style setters, hooks,
// handlers, controls, and objects released with their window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_page.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/layer.h"

namespace tevpng::ui {
namespace {

// Each test gets a fresh application window named "tarnwick". TearDown drops the fixture's
// reference before calling Shutdown, so the layer shuts down only after that window has been let
// go.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { app_ = AppWindow::Create("tarnwick"); }
    void TearDown() override {
        app_.reset();
        Shutdown();
    }

    std::shared_ptr<AppWindow> app_;
};

// Reads the registered class name into a zero-filled buffer. If GetClassNameA fails, the result is
// an empty string; a name longer than 63 characters is cut to fit.
std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Counts the messages a style change sends, to see whether Win32 was called at all.
struct StyleCallCounter {
    int styleChanging = 0;
    int frameChanges = 0;
    // Returns false so the form's own processing still runs after the count. Otherwise the style
    // change would be swallowed and the window's style never checked.
    static bool Hook(void* context, Message& message) {
        auto* self = static_cast<StyleCallCounter*>(context);
        if (message.id == WM_STYLECHANGING) ++self->styleChanging;
        // A frame refresh sends either of these messages, so both count as a frame change.
        if (message.id == WM_NCCALCSIZE || message.id == WM_WINDOWPOSCHANGING) ++self->frameChanges;
        return false;
    }
};

// Setters called before any Handle call only cache their values. Handle then creates the window
// with every cached value applied: an owner equal to the application window, no visibility unless
// it was asked for, and the edited style word.
TEST_F(WindowTest, CachedPropertiesAreAppliedWhenTheHandleIsMade) {
    auto form = Form::Create(app_, "cached caption");
    form->SetBounds(10, 20, 300, 200);
    form->SetEnabled(false);
    form->SetStyle(form->Style() & ~static_cast<DWORD>(WS_MAXIMIZEBOX));
    // HandleIfMade only reports, unlike Handle, so asking here does not create the window.
    EXPECT_EQ(form->HandleIfMade(), nullptr);

    HWND window = form->Handle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ClassOf(window), "Form");
    EXPECT_EQ(GetWindow(window, GW_OWNER), app_->HandleIfMade());
    char text[64] = {};
    GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ(text, "cached caption");
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_EQ(rect.bottom - rect.top, 200);
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & WS_MAXIMIZEBOX, 0);
    // A second Handle call returns the same HWND instead of creating another window.
    EXPECT_EQ(form->Handle(), window);  // made once
}

// Writing a style word that matches the cache must not reach Win32. Writing a different one must
// send exactly one WM_STYLECHANGING, plus the frame-refresh messages.
TEST_F(WindowTest, AStyleEqualToTheCachedOneMakesNoCall) {
    auto form = Form::Create(app_, "");
    StyleCallCounter counter;
    form->AttachHook(&StyleCallCounter::Hook, &counter);
    ASSERT_NE(form->Handle(), nullptr);
    // Resetting after creation keeps the messages sent while the window was being built out of the
    // counts.
    counter = {};

    form->SetStyle(form->Style());
    form->SetExStyle(form->ExStyle());
    EXPECT_EQ(counter.styleChanging, 0);
    EXPECT_EQ(counter.frameChanges, 0);

    // Clearing both box bits gives a value that differs from the cache, so this write takes the
    // Win32 path.
    const DWORD changed = form->Style() & ~static_cast<DWORD>(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    form->SetStyle(changed);
    EXPECT_EQ(counter.styleChanging, 1);
    EXPECT_GT(counter.frameChanges, 0);  // the frame refresh
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(form->HandleIfMade(), GWL_STYLE)), changed);
}

// The test expects SetClientSize to have made the window, since it reads HandleIfMade without
// calling Handle. The outer size is the requested client size plus whatever frame the current
// style has.
TEST_F(WindowTest, ClientSizeIsRequestedSizePlusTheCurrentFrame) {
    auto form = Form::Create(app_, "Form2");
    form->SetClientSize(316, 384);
    RECT client{};
    GetClientRect(form->HandleIfMade(), &client);
    EXPECT_EQ(client.right, 316);
    EXPECT_EQ(client.bottom, 384);
    EXPECT_GT(form->Width(), 316);  // a captioned window has a frame

    // With no border the frame adds nothing, so the client 478x104 and the outer size are the same
    // numbers.
    form->RemoveBorder();
    form->SetClientWidth(478);
    form->SetClientHeight(104);
    GetClientRect(form->HandleIfMade(), &client);
    EXPECT_EQ(client.right, 478);
    EXPECT_EQ(client.bottom, 104);
    EXPECT_EQ(form->Width(), 478);
    EXPECT_EQ(form->Height(), 104);
}

// The handle is made first so that the setters move a live window. Each setter changes one
// coordinate and keeps the 200x100 size.
TEST_F(WindowTest, LeftAndTopMoveWithoutResizing) {
    auto form = Form::Create(app_, "");
    form->SetBounds(0, 0, 200, 100);
    form->Handle();
    form->SetLeft(327);
    form->SetTop(144);
    EXPECT_EQ(form->Left(), 327);
    EXPECT_EQ(form->Top(), 144);
    EXPECT_EQ(form->Width(), 200);
    EXPECT_EQ(form->Height(), 100);
}

// The display window's creation order: disabled and layered first, then the
// border goes; replacing the whole styles afterwards drops both.
TEST_F(WindowTest, RemoveBorderKeepsDisabledAndLayeredUntilWholeStylesAreWritten) {
    // No Handle call follows these setters, yet the test expects HandleIfMade to be non-null at
    // this point.
    auto form = Form::Create(app_, "");
    form->SetLeft(327);
    form->SetTop(144);
    form->SetVisible(false);
    form->SetEnabled(false);
    form->SetWindowAlpha(1);
    HWND window = form->HandleIfMade();
    ASSERT_NE(window, nullptr);
    BYTE alpha = 0;
    DWORD flags = 0;
    // An alpha of 1 must be stored with LWA_ALPHA alone, not together with a colour key.
    ASSERT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 1);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));

    // RemoveBorder clears the caption and frame bits and sets WS_POPUP. It leaves WS_DISABLED and
    // WS_EX_LAYERED as they were, so the window stays disabled and see-through.
    form->RemoveBorder();
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_NE(style & WS_POPUP, 0);
    EXPECT_NE(style & WS_DISABLED, 0);
    EXPECT_NE(exStyle & WS_EX_LAYERED, 0);
    EXPECT_EQ(exStyle & (WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME), 0);

    // Whole words are written exactly as given. Enabled() and Visible() then follow these words
    // rather than the earlier SetEnabled and SetVisible calls.
    form->SetStyle(0x46000000);
    form->SetExStyle(0x00010000);
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE), 0x46000000);
    EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE), 0x00010000);
    EXPECT_TRUE(form->Enabled());
    EXPECT_FALSE(form->Visible());
}

// An alpha of 128 turns WS_EX_LAYERED on. An alpha of 255 turns it off in both the live window and
// the cached ex-style.
TEST_F(WindowTest, WindowAlphaOf255RemovesTheLayering) {
    auto form = Form::Create(app_, "");
    form->SetWindowAlpha(128);
    EXPECT_NE(GetWindowLongA(form->HandleIfMade(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    EXPECT_EQ(form->WindowAlpha(), 128);
    form->SetWindowAlpha(255);
    EXPECT_EQ(GetWindowLongA(form->HandleIfMade(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    EXPECT_EQ(form->ExStyle() & WS_EX_LAYERED, 0u);
}

// Before the handle exists, SetVisible only flips the cached flag; Handle then shows the window.
// Once the window exists, SetVisible(false) hides it at once.
TEST_F(WindowTest, VisibleFlagChangesAtOnceAndShowsTheWindow) {
    auto form = Form::Create(app_, "");
    form->SetVisible(true);
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->HandleIfMade(), nullptr);  // cached only
    form->Handle();
    EXPECT_TRUE(IsWindowVisible(form->HandleIfMade()));
    form->SetVisible(false);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(IsWindowVisible(form->HandleIfMade()));
}

// Hooks record the order they ran in; `handles` says which one handles the message.
struct RecordingHook {
    // Shared log; each hook appends its name when it runs.
    std::vector<int>* calls;
    int name;
    bool handles;
    // Only WM_SETTEXT and WM_APP + 1 are recorded, so any other message passing through the chain
    // leaves the log untouched.
    static bool Hook(void* context, Message& message) {
        auto* self = static_cast<RecordingHook*>(context);
        if (message.id != WM_SETTEXT && message.id != WM_APP + 1) return false;
        self->calls->push_back(self->name);
        // Perform returns 42 only when a hook has handled the message.
        if (self->handles) message.result = 42;
        return self->handles;
    }
};

// Hooks are attached as 1, 2, 3 and run newest first. Hook 3 passes, hook 2 handles, and the chain
// stops, so hook 1 never runs and calls is {3, 2}.
TEST_F(WindowTest, HooksRunNewestFirstAndAHandledMessageEndsTheChain) {
    auto form = Form::Create(app_, "before");
    std::vector<int> calls;
    RecordingHook first{&calls, 1, false};
    RecordingHook second{&calls, 2, true};
    RecordingHook third{&calls, 3, false};
    form->AttachHook(&RecordingHook::Hook, &first);
    form->AttachHook(&RecordingHook::Hook, &second);
    form->AttachHook(&RecordingHook::Hook, &third);
    // A second attach of the same hook and context pair adds nothing. If it did, the log would
    // read {3, 3, 2}.
    form->AttachHook(&RecordingHook::Hook, &third);  // attached once

    EXPECT_EQ(form->Perform(WM_APP + 1), 42);
    EXPECT_EQ(calls, (std::vector<int>{3, 2}));

    // Handled: the default processing (which would change the caption) is skipped.
    calls.clear();
    // Hook 2 handles WM_SETTEXT, so the default processing is skipped and the caption stays
    // "before".
    form->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("after"));
    EXPECT_EQ(calls, (std::vector<int>{3, 2}));
    char text[32] = {};
    GetWindowTextA(form->HandleIfMade(), text, sizeof text);
    EXPECT_STREQ(text, "before");

    // Not handled by anyone: every hook runs and the default processing too.
    form->DetachHook(&RecordingHook::Hook, &second);
    // With hook 2 gone the chain is 3 then 1. Neither handles the message, so the default window
    // procedure sets the caption.
    calls.clear();
    form->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("after"));
    EXPECT_EQ(calls, (std::vector<int>{3, 1}));
    GetWindowTextA(form->HandleIfMade(), text, sizeof text);
    EXPECT_STREQ(text, "after");
}

// The down and double-click messages of the left, right and middle buttons make six presses, and
// each one calls the handler once. Button-up messages and mouse moves do not.
TEST_F(WindowTest, ClickHandlerRunsOnTheSixButtonPresses) {
    auto form = Form::Create(app_, "");
    int clicks = 0;
    form->SetClickHandler([&] { ++clicks; });
    const UINT presses[] = {WM_LBUTTONDOWN,   WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                            WM_RBUTTONDBLCLK, WM_MBUTTONDOWN,   WM_MBUTTONDBLCLK};
    for (UINT message : presses) form->Perform(message);
    EXPECT_EQ(clicks, 6);
    const UINT others[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP, WM_MOUSEMOVE};
    for (UINT message : others) form->Perform(message);
    EXPECT_EQ(clicks, 6);
}

// The handler runs between BeginPaint and EndPaint. While it runs, GetCanvas must return the paint
// DC that the handler was given.
TEST_F(WindowTest, PaintHandlerGetsThePaintDcAndConsumesThePaint) {
    auto form = Form::Create(app_, "");
    form->SetBounds(50, 50, 200, 150);
    form->SetVisible(true);
    int paints = 0;
    bool canvasWasPaintDc = false;
    form->SetPaintHandler([&](HDC dc) {
        ++paints;
        canvasWasPaintDc = form->GetCanvas().Dc() == dc;
    });
    HWND window = form->Handle();
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    EXPECT_GE(paints, 1);
    EXPECT_TRUE(canvasWasPaintDc);
    // An empty update region after UpdateWindow shows that the paint was validated, not left
    // pending.
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));  // validated by BeginPaint/EndPaint
    // Outside painting the canvas is a DC of its own.
    Canvas canvas = form->GetCanvas();
    EXPECT_NE(canvas.Dc(), nullptr);
    EXPECT_EQ(WindowFromDC(canvas.Dc()), window);
}

// ReleaseWithWindow keeps the int alive until Destroy. After label.reset, the label's only
// remaining reference is the form's, so both objects must outlive the handle and expire when the
// form is destroyed.
TEST_F(WindowTest, ObjectsRegisteredWithAWindowAreReleasedWithIt) {
    auto form = Form::Create(app_, "");
    auto tracked = std::make_shared<int>(7);
    std::weak_ptr<int> watch = tracked;
    form->ReleaseWithWindow(std::move(tracked));
    auto label = Label::Create(form, "label");
    std::weak_ptr<Label> labelWatch = label;
    label.reset();
    form->Handle();
    EXPECT_FALSE(watch.expired());
    EXPECT_FALSE(labelWatch.expired());

    form->Destroy();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(labelWatch.expired());
    EXPECT_TRUE(form->Destroyed());
    // After Destroy, Handle does not make a new window; it returns null.
    EXPECT_EQ(form->Handle(), nullptr);  // not made again
}

// The display window's WM_DESTROY hook releases its hidden parent window.
TEST_F(WindowTest, AWindowMayReleaseItsOwnerWhileBeingDestroyed) {
    // Uses its own application window, so the fixture's app_ is not released by the hook.
    auto applet = AppWindow::Create("applet");
    auto form = Form::Create(applet, "");
    struct Releaser {
        std::shared_ptr<AppWindow>* applet;
        static bool Hook(void* context, Message& message) {
            // Resets the only shared_ptr to the owner while the form is still handling WM_DESTROY.
            // Destroy must tolerate its owner going away partway through.
            if (message.id == WM_DESTROY) static_cast<Releaser*>(context)->applet->reset();
            return false;
        }
    } releaser{&applet};
    form->AttachHook(&Releaser::Hook, &releaser);
    HWND formWindow = form->Handle();
    HWND appletWindow = applet->HandleIfMade();

    form->Destroy();
    EXPECT_EQ(applet, nullptr);
    EXPECT_FALSE(IsWindow(formWindow));
    EXPECT_FALSE(IsWindow(appletWindow));
}

// The font is set on the form before any child exists. A label created under a panel that has no
// window yet gets no handle, but it already inherits the font spec.
TEST_F(WindowTest, ControlsAreMadeWithTheirParentAndTakeItsFont) {
    auto form = Form::Create(app_, "");
    form->SetFont({"Arial", 14, true});
    auto panel = Panel::Create(form);
    auto label = Label::Create(panel, "text", 5, 77);
    EXPECT_EQ(label->HandleIfMade(), nullptr);
    EXPECT_EQ(label->Font(), (FontSpec{"Arial", 14, true}));

    // One Handle call on the form creates the whole tree: form, then panel, then label.
    form->Handle();
    HWND labelWindow = label->HandleIfMade();
    ASSERT_NE(labelWindow, nullptr);
    EXPECT_EQ(GetParent(labelWindow), panel->HandleIfMade());
    EXPECT_EQ(GetParent(panel->HandleIfMade()), form->HandleIfMade());
    EXPECT_EQ(ClassOf(labelWindow), "Static");
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(labelWindow, WM_GETFONT, 0, 0)), label->FontObject());
    LOGFONTA font{};
    GetObjectA(label->FontObject(), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, "Arial");
    // The spec's height of 14 goes into lfHeight unchanged, and the true flag becomes FW_BOLD.
    EXPECT_EQ(font.lfHeight, 14);
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_EQ(label->Left(), 5);
    EXPECT_EQ(label->Top(), 77);

    // Made at once under a parent that already exists.
    auto button = Button::Create(panel, "OK");
    EXPECT_NE(button->HandleIfMade(), nullptr);
    EXPECT_EQ(button->Height(), 22);
}

// LF_FACESIZE includes the terminating null, so a 40-character face is cut to LF_FACESIZE - 1
// characters.
TEST_F(WindowTest, FontFaceIsKeptToWhatAFontCanHold) {
    auto form = Form::Create(app_, "");
    form->SetFontFace(std::string(40, 'f'));
    EXPECT_EQ(form->Font().face, std::string(LF_FACESIZE - 1, 'f'));
}

// Measures the text on the screen DC with the font selected. DT_CALCRECT starts from a zero rect,
// so right and bottom are the width and height. DT_NOPREFIX keeps '&' from being taken as a
// mnemonic. The old object is selected back before the DC is released.
SIZE TextExtent(HFONT font, const std::string& text) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, font);
    RECT rect{};
    DrawTextA(screen, text.c_str(), -1, &rect, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return {rect.right, rect.bottom};
}

// A label with empty text has width 0. Each SetText resizes the label to the measured extent of
// its font and keeps its left edge. A taller font makes the label taller.
TEST_F(WindowTest, LabelsResizeToTheirTextWhenTheTextChanges) {
    auto form = Form::Create(app_, "");
    auto label = Label::Create(form, "", 112, 16);
    form->Handle();
    EXPECT_EQ(label->Width(), 0);

    label->SetText("load png");
    const SIZE extent = TextExtent(label->FontObject(), "load png");
    EXPECT_GT(extent.cx, 0);
    EXPECT_EQ(label->Width(), extent.cx);
    EXPECT_EQ(label->Height(), extent.cy);
    EXPECT_EQ(label->Left(), 112);
    char text[32] = {};
    GetWindowTextA(label->HandleIfMade(), text, sizeof text);
    EXPECT_STREQ(text, "load png");

    const int shortWidth = label->Width();
    label->SetText("load png, and then a much longer text");
    EXPECT_GT(label->Width(), shortWidth);
    const int lineHeight = label->Height();
    // Changing the font height remeasures the text, so the height grows without a new SetText.
    label->SetFontHeight(30);
    EXPECT_GT(label->Height(), lineHeight);
}

// The wide-text version of TextExtent, using DrawTextW so the text is not converted through the
// ANSI code page.
SIZE WideTextExtent(HFONT font, const std::wstring& text) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, font);
    RECT rect{};
    DrawTextW(screen, text.c_str(), -1, &rect, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return {rect.right, rect.bottom};
}

// Windows of the layer are Unicode windows: a wide text shows as it is whatever the
// system's ANSI code page, and a label takes the size of that text.
TEST_F(WindowTest, WideTextsShowAsTheyAreOnEveryCodePage) {
    auto form = Form::Create(app_, "");
    auto label = Label::Create(form, std::wstring(L"Поддержка событий мышки"), 53, 5);
    form->Handle();
    HWND window = label->HandleIfMade();
    ASSERT_NE(window, nullptr);
    // The windows are Unicode, so the text does not pass through the ANSI code page on its way in
    // or out.
    EXPECT_TRUE(IsWindowUnicode(window));
    EXPECT_TRUE(IsWindowUnicode(form->HandleIfMade()));
    wchar_t shown[64] = {};
    GetWindowTextW(window, shown, 64);
    EXPECT_STREQ(shown, L"Поддержка событий мышки");
    EXPECT_EQ(label->WideText(), L"Поддержка событий мышки");
    const SIZE extent = WideTextExtent(label->FontObject(), L"Поддержка событий мышки");
    EXPECT_EQ(label->Width(), extent.cx);
    EXPECT_EQ(label->Height(), extent.cy);
}

// A host's text goes into a window and comes back in the host's ANSI code page byte for
// byte: every byte of the upper half as well as plain ASCII.
TEST_F(WindowTest, HostTextsComeBackWithTheirBytes) {
    auto form = Form::Create(app_, "");
    auto edit = EditBox::Create(form, "");
    form->Handle();
    std::string bytes;
    // The bytes from 0x20 to 0xFF are 224 characters: all printable ASCII and the whole upper
    // half.
    for (int byte = 0x20; byte <= 0xFF; ++byte) bytes += static_cast<char>(byte);
    edit->SetText(bytes);
    // Text() must convert back to the same bytes through the ANSI code page, not just to some text
    // that looks the same.
    EXPECT_EQ(edit->Text(), bytes) << "ANSI code page " << GetACP();
    // 512 bytes hold the 224 characters and the terminator with room to spare.
    char shown[512] = {};
    GetWindowTextA(edit->HandleIfMade(), shown, sizeof shown);
    EXPECT_EQ(std::string(shown), bytes) << "as the ANSI calls read it";
}

// Counts WM_SETTEXT sent to one window on this thread, whoever's window procedure it has.
class SetTextCounter {
public:
    // A WH_CALLWNDPROC hook on this thread sees sent messages before any window procedure does. It
    // therefore counts messages even when the layer's own hooks handle them.
    explicit SetTextCounter(HWND window) {
        watched_ = window;
        count_ = 0;
        hook_ = SetWindowsHookExA(WH_CALLWNDPROC, &Seen, nullptr, GetCurrentThreadId());
    }
    // Unhooks at the end of the scope, so the count covers only the calls made inside it.
    ~SetTextCounter() { UnhookWindowsHookEx(hook_); }
    int Count() const { return count_; }

private:
    static LRESULT CALLBACK Seen(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // The hook callback has no context pointer, so the watched window and count are static.
        // Only one counter can be active at a time, and constructing a new one resets the count.
        if (code == HC_ACTION && call->hwnd == watched_ && call->message == WM_SETTEXT) ++count_;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline HWND watched_ = nullptr;
    static inline int count_ = 0;
    HHOOK hook_;
};

// Setting the same text a second time sends no WM_SETTEXT and leaves the width alone.
TEST_F(WindowTest, TextIsSentOnlyWhenItDiffersFromWhatTheWindowShows) {
    auto form = Form::Create(app_, "");
    auto label = Label::Create(form, "", 112, 16);
    auto edit = EditBox::Create(form, "typed by the program");
    form->Handle();
    label->SetText("load png");
    const int width = label->Width();
    {
        SetTextCounter counter(label->HandleIfMade());
        label->SetText("load png");
        EXPECT_EQ(counter.Count(), 0);
        EXPECT_EQ(label->Width(), width);
    }
    // What the user typed differs from the text last set: setting that text again must reach
    // the window.
    SetWindowTextA(edit->HandleIfMade(), "typed by the user");
    // SetText compares against the window's current text, not the text last set, so the program's
    // text is sent again.
    edit->SetText("typed by the program");
    EXPECT_EQ(edit->Text(), "typed by the program");
}

// BM_CLICK on a child button runs that button's handler only. The panel's click handler stays at
// 0, and the check box toggles to checked.
TEST_F(WindowTest, ButtonAndCheckBoxClicksReachTheirHandlers) {
    auto form = Form::Create(app_, "");
    form->SetBounds(100, 100, 320, 200);
    form->SetVisible(true);
    auto panel = Panel::Create(form);
    panel->SetBounds(0, 0, 313, 145);
    auto ok = Button::Create(panel, "OK");
    auto check = CheckBox::Create(panel, "");
    check->SetBounds(277, 5, 20, 18);
    ok->SetBounds(21, 101, 137, 22);
    int okClicks = 0;
    int checkClicks = 0;
    int panelClicks = 0;
    ok->SetClickHandler([&] { ++okClicks; });
    check->SetClickHandler([&] { ++checkClicks; });
    panel->SetClickHandler([&] { ++panelClicks; });
    form->Handle();

    SendMessageA(ok->HandleIfMade(), BM_CLICK, 0, 0);
    EXPECT_EQ(okClicks, 1);
    EXPECT_FALSE(check->Checked());
    SendMessageA(check->HandleIfMade(), BM_CLICK, 0, 0);
    EXPECT_EQ(checkClicks, 1);
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(panelClicks, 0);
}

// A check state set before creation is applied when the window is made. After Destroy, Checked()
// reports the state the window last had, here set directly with BM_SETCHECK.
TEST_F(WindowTest, CheckBoxStateIsCachedBeforeAndAfterTheWindow) {
    auto form = Form::Create(app_, "");
    auto check = CheckBox::Create(form, "");
    check->SetChecked(true);
    form->Handle();
    EXPECT_EQ(SendMessageA(check->HandleIfMade(), BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageA(check->HandleIfMade(), BM_SETCHECK, BST_UNCHECKED, 0);
    form->Destroy();
    EXPECT_FALSE(check->Checked());  // the last state of the window
}

// SetReadOnly before creation becomes ES_READONLY on the new window. The panel answers both colour
// messages with the system window brush and background colour.
TEST_F(WindowTest, EditBoxesShowTheWindowColourAndReadTheirTypedText) {
    auto form = Form::Create(app_, "");
    auto panel = Panel::Create(form);
    auto name = EditBox::Create(panel, "Hot1");
    auto plugin = EditBox::Create(panel, "tevpng");
    plugin->SetReadOnly(true);
    form->Handle();
    EXPECT_NE(GetWindowLongA(plugin->HandleIfMade(), GWL_STYLE) & ES_READONLY, 0);
    EXPECT_EQ(GetWindowLongA(name->HandleIfMade(), GWL_STYLE) & ES_READONLY, 0);

    HDC screen = GetDC(nullptr);
    // A read-only edit box asks with WM_CTLCOLORSTATIC, an editable one with WM_CTLCOLOREDIT.
    const auto readOnlyBrush =
        SendMessageA(panel->HandleIfMade(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(screen),
                     reinterpret_cast<LPARAM>(plugin->HandleIfMade()));
    const auto editableBrush =
        SendMessageA(panel->HandleIfMade(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(screen),
                     reinterpret_cast<LPARAM>(name->HandleIfMade()));
    // The background colour on the screen DC was set by the panel's answer to the colour message.
    EXPECT_EQ(GetBkColor(screen), GetSysColor(COLOR_WINDOW));
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(reinterpret_cast<HBRUSH>(readOnlyBrush), GetSysColorBrush(COLOR_WINDOW));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(editableBrush), GetSysColorBrush(COLOR_WINDOW));

    SetWindowTextA(name->HandleIfMade(), "typed");
    EXPECT_EQ(name->Text(), "typed");
    // Text typed into the window is kept after Destroy, so Text() still returns it.
    form->Destroy();
    EXPECT_EQ(name->Text(), "typed");
}

// GetMenuState returns -1 for an item that is not in the menu, so SC_CLOSE is gone. The test
// expects RemoveCloseCommand to have made the window.
TEST_F(WindowTest, SystemMenuLosesItsCloseCommand) {
    auto form = Form::Create(app_, "Form2");
    form->RemoveCloseCommand();
    HMENU menu = GetSystemMenu(form->HandleIfMade(), FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
}

// After button.reset, the button lives only through the form. The click handler destroys the form
// and so releases the button that is running the handler; the click must not crash.
TEST_F(WindowTest, AHandlerMayDestroyItsOwnForm) {
    auto form = Form::Create(app_, "");
    auto panel = Panel::Create(form);
    auto button = Button::Create(panel, "Cansel");
    std::weak_ptr<Button> watch = button;
    button->SetClickHandler([&] { form->Destroy(); });
    button.reset();
    form->Handle();
    // The shared_ptr from lock() is a temporary that lives until the end of this statement. It
    // keeps the button alive during SendMessageA, and only afterwards does watch expire.
    SendMessageA(watch.lock()->HandleIfMade(), BM_CLICK, 0, 0);
    EXPECT_TRUE(form->Destroyed());
    EXPECT_TRUE(watch.expired());
}

// Dropping the last references destroys the form's window and its child label's window. The one
// window left alive is the fixture's app_.
TEST_F(WindowTest, DroppingTheLastReferenceDestroysTheWindow) {
    auto form = Form::Create(app_, "");
    auto label = Label::Create(form, "x");
    HWND formWindow = form->Handle();
    HWND labelWindow = label->HandleIfMade();
    label.reset();
    form.reset();
    EXPECT_FALSE(IsWindow(formWindow));
    EXPECT_FALSE(IsWindow(labelWindow));
    EXPECT_EQ(Window::LiveWindowCount(), 1);  // the application window
}

}  // namespace
}  // namespace tevpng::ui
