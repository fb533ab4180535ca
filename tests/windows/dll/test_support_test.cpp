// The shared test support itself: later suites rely on it to see message
// boxes, host messages and drawn pixels.
#include <gtest/gtest.h>

#include "dib_surface.h"
#include "host_page.h"
#include "message_box_catcher.h"

namespace tevtest {
namespace {

// The catcher records each box's owner, title and text and closes it, so MessageBoxA returns IDOK
// without anyone clicking.
TEST(TestSupport, MessageBoxesAreRecordedAndClosed) {
    auto page = HostPage::TopLevel();
    MessageBoxCatcher catcher;
    int result = MessageBoxA(page->Window(), "the text", "the title", MB_SETFOREGROUND);
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    EXPECT_EQ(catcher.Boxes()[0].owner, page->Window());
    EXPECT_EQ(catcher.Boxes()[0].title, L"the title");
    EXPECT_EQ(catcher.Boxes()[0].text, L"the text");
}

TEST(TestSupport, HostPagesRecordPostedScriptText) {
    // A top-level page and a child page are both checked, each against the parent it reports.
    for (auto& page : {HostPage::TopLevel(), HostPage::ChildOfParent()}) {
        ASSERT_NE(page->Window(), nullptr);
        EXPECT_EQ(GetParent(page->Window()), page->Parent());
        page->ClearReceived();
        static const char script[] = "line\r\n";
        // The script text is passed by pointer in lParam, so the array is static to stay alive
        // while the page reads it.
        PostMessageA(page->Window(), kScriptMessage, 1, reinterpret_cast<LPARAM>(script));
        PostMessageA(page->Window(), WM_SIZE, 0, 0);
        // Posted messages to one window arrive in order, so once WM_SIZE is seen the script
        // message was handled too.
        ASSERT_TRUE(PumpMessagesUntil([&] { return page->Count(WM_SIZE) > 0; }, 2000));
        EXPECT_EQ(page->ReceivedOf(WM_SIZE)[0].lParam, 0);
        auto scripts = page->ReceivedOf(kScriptMessage);
        ASSERT_EQ(scripts.size(), 1u);
        EXPECT_EQ(scripts[0].wParam, 1u);
        EXPECT_EQ(scripts[0].text, script);
    }
}

TEST(TestSupport, DibSurfaceReadsBackWhatGdiDrew) {
    DibSurface surface(8, 4);
    ASSERT_TRUE(surface.Valid());
    // Bits 8–15 hold x and the low byte holds y under an 0xAA top byte, so (3, 2) reads
    // 0xAA000302.
    surface.Fill([](int x, int y) { return 0xAA000000u | (x << 8) | y; });
    EXPECT_EQ(surface.Pixel(3, 2), 0xAA000302u);
    // RECT right and bottom are exclusive: the fill covers x 2–3 and y 1–2, leaving (0, 0) as
    // filled.
    RECT box{2, 1, 4, 3};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(surface.Dc(), &box, red);
    DeleteObject(red);
    EXPECT_EQ(surface.Pixel(2, 1) & 0xFFFFFF, 0xFF0000u);  // top-down: row 1 is the second row
    EXPECT_EQ(surface.Pixel(0, 0), 0xAA000000u);
}

}  // namespace
}  // namespace tevtest
