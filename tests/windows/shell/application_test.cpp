// The library-wide application window, the message box, and the message pump.
#include "ui/application.h"

#include <gtest/gtest.h>

#include "code_pages.h"
#include "host_page.h"
#include "message_box_catcher.h"
#include "ui/controls.h"
#include "ui/layer.h"
#include "ui/message_pump.h"

namespace tevpng::ui {
namespace {

// Shutdown after each test leaves no application window behind; the test that expects none relies
// on this.
class ApplicationTest : public ::testing::Test {
protected:
    void TearDown() override { Shutdown(); }
};

TEST_F(ApplicationTest, TheFirstApplicationWindowOwnsAndTitlesMessageBoxes) {
    auto library = CreateLibraryApplicationWindow();
    ASSERT_NE(library->HandleIfMade(), nullptr);
    // The first application window made is the one ApplicationWindow returns.
    EXPECT_EQ(ApplicationWindow(), library);
    EXPECT_FALSE(IsWindowVisible(library->HandleIfMade()));
    char className[16] = {};
    GetClassNameA(library->HandleIfMade(), className, sizeof className);
    EXPECT_STREQ(className, "App");

    // A second window made afterwards does not replace the library's.
    auto applet = AppWindow::Create("formset");
    EXPECT_EQ(ApplicationWindow(), library);  // later ones are not the library's
    EXPECT_FALSE(IsWindowVisible(applet->HandleIfMade()));

    tevtest::MessageBoxCatcher catcher;
    EXPECT_EQ(ShowMessage("hhh"), IDOK);
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    EXPECT_EQ(catcher.Boxes()[0].owner, library->HandleIfMade());
    EXPECT_EQ(catcher.Boxes()[0].title, L"tarnwick");
    EXPECT_EQ(catcher.Boxes()[0].text, L"hhh");
    // This is MB_SETFOREGROUND.
    EXPECT_EQ(kMessageBoxStyle, 0x10000u);
}

TEST_F(ApplicationTest, WithoutTheApplicationWindowBoxesHaveNoOwnerAndNoTitle) {
    ASSERT_EQ(ApplicationWindow(), nullptr);
    tevtest::MessageBoxCatcher catcher;
    ShowMessage("form no");
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    EXPECT_EQ(catcher.Boxes()[0].owner, nullptr);
    EXPECT_EQ(catcher.Boxes()[0].title, L"");
    EXPECT_EQ(catcher.Boxes()[0].text, L"form no");
}

// The plug-in's own words are converted from Windows-1251 whatever the system's code page,
// the host's file name from the system's ANSI code page: the same bytes read differently.
TEST_F(ApplicationTest, BoxesShowEachPieceFromItsOwnCodePage) {
    auto library = CreateLibraryApplicationWindow();
    tevtest::MessageBoxCatcher catcher;
    const std::string bytes = "\xCA\xE0\xF0\xF2\xE8\xED\xEA\xE0";  // "Картинка" in Windows-1251
    ShowMessage(ShownText::Own(bytes + " - ").AddHost(bytes));
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    const std::wstring& shown = catcher.Boxes()[0].text;
    // HostText reads the bytes in the system's ANSI code page. The plug-in's own text is read as
    // Windows-1251 whichever code page the system runs.
    EXPECT_EQ(shown, L"Картинка - " + tevtest::HostText(bytes));
    if (tevtest::RunsInCodePage(tevtest::kRussianCodePage)) {
        EXPECT_EQ(shown, L"Картинка - Картинка");
    }
    if (tevtest::RunsInCodePage(tevtest::kWesternCodePage)) {
        EXPECT_EQ(shown, L"Картинка - Êàðòèíêà");
    }
}

struct Counter {
    int count = 0;
    static bool Hook(void* context, Message& message) {
        // Only WM_APP + 7 is counted, through the context pointer; false is returned for every
        // message.
        if (message.id == WM_APP + 7) ++static_cast<Counter*>(context)->count;
        return false;
    }
};

TEST_F(ApplicationTest, ProcessingDispatchesEveryWaitingMessage) {
    auto app = CreateLibraryApplicationWindow();
    Counter counter;
    app->AttachHook(&Counter::Hook, &counter);
    for (int i = 0; i < 5; ++i) PostMessageA(app->HandleIfMade(), WM_APP + 7, 0, 0);
    // No quit was seen, so nullopt. All five posted messages were dispatched, and the queue is
    // empty afterwards.
    EXPECT_EQ(ProcessMessages(), std::nullopt);
    EXPECT_EQ(counter.count, 5);
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(ApplicationTest, AQuitIsReportedAndLeftPendingNotDispatched) {
    auto app = CreateLibraryApplicationWindow();
    Counter counter;
    app->AttachHook(&Counter::Hook, &counter);
    PostMessageA(app->HandleIfMade(), WM_APP + 7, 0, 0);
    PostQuitMessage(7);
    // The quit's exit code is returned, and the message posted before it was still dispatched.
    EXPECT_EQ(ProcessMessages(), 7);
    EXPECT_EQ(counter.count, 1);
    // Still there for the host's own loop.
    MSG quit;
    ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 7u);
    // Exactly one WM_QUIT was left in the queue.
    EXPECT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// The settings dialog's modal loop: wait, then process, until a result is set.
TEST_F(ApplicationTest, AModalLoopOfWaitAndProcessEndsWhenItsFormCloses) {
    auto applet = AppWindow::Create("formset");
    auto form = Form::Create(applet, "Form2");
    auto button = Button::Create(form, "OK");
    int modalResult = 0;
    button->SetClickHandler([&] { modalResult = 10; });
    form->SetVisible(true);
    form->Handle();
    PostMessageA(button->HandleIfMade(), BM_CLICK, 0, 0);
    const DWORD start = GetTickCount();
    // The loop gives up after 2 seconds. Unsigned subtraction of tick counts stays right across a
    // wrap of the tick counter.
    while (modalResult == 0 && GetTickCount() - start < 2000) {
        WaitForMessage();
        // A returned quit ends the loop, whatever its code, 0 included.
        if (ProcessMessages()) break;
    }
    EXPECT_EQ(modalResult, 10);
}

}  // namespace
}  // namespace tevpng::ui
