// Load, binding, Draw and unload, driven through the exports as a host drives them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "code_pages.h"
#include "dib_surface.h"
#include "files.h"
#include "host_page.h"
#include "message_box_catcher.h"
#include "plugin_dll.h"
#include "plugin_session.h"
#include "thread_windows.h"

namespace tevtest {
namespace {

constexpr char kScript[] =
    "CreateScript(\"SCRIPT\",\"msrp$\")\r\n"
    "Param$='SCRIPT:1='+'MoveObject(\"Hot1\",\"10,20,300,200\")'\r\n"
    "SetObjectParam(\"msrp$\",\"Param$\")\r\n"
    "RunScript(\"msrp$\")\r\n";

// Each test starts without settings files and leaves none behind.
class Lifecycle : public testing::Test {
protected:
    // Each test starts and ends with no settings files, so a file left by one test cannot change
    // which hotspot name the next one reads.
    void SetUp() override { RemoveSettingsFiles(); }
    void TearDown() override { RemoveSettingsFiles(); }

    // The settings file in the temporary directory, named after the module; the default "tevpng"
    // is the usual DLL's name, and "a" is used by the test that loads a copy named a.b.dll.
    static std::string TempIni(const std::string& module = "tevpng") {
        return TempDirectory() + module + ".ini";
    }
    // The settings file next to the test program, the one the tests treat as the host's.
    static std::string HostIni(const std::string& module = "tevpng") {
        return PluginDll::TestProgramDirectory() + module + ".ini";
    }
    // Only the module names "tevpng" and "a" are cleaned up, because those are the only names the
    // tests write.
    static void RemoveSettingsFiles() {
        for (const char* module : {"tevpng", "a"}) {
            RemoveFile(TempIni(module));
            RemoveFile(HostIni(module));
        }
    }
    // For example, SettingsText("Hot1", 1) gives "[setting]\r\nusehot=1\r\nhot=Hot1\r\n", which
    // makes Draw post kScript for hotspot Hot1.
    static std::string SettingsText(const std::string& hot, int useHot) {
        return "[setting]\r\nusehot=" + std::to_string(useHot) + "\r\nhot=" + hot + "\r\n";
    }
    // What the `test` command shows: the hotspot name line and the settings path.
    static std::vector<std::wstring> TestBoxes(PluginDll& dll) {
        // The catcher has to exist before dll.test() runs so that it captures the boxes; Texts()
        // returns them in the order they were shown.
        MessageBoxCatcher catcher;
        dll.test();
        return catcher.Texts();
    }
};

// Loading alone creates one hidden "App" window titled tarnwick, which owns the boxes that test
// shows; resetting the pointer unloads the DLL, and the window must be gone afterwards.
TEST_F(Lifecycle, LoadMakesTheTarnwickWindowAndUnloadTakesItAway) {
    auto dll = std::make_unique<PluginDll>();
    ASSERT_TRUE(dll->Loaded());
    auto apps = ThreadWindows("App");
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(TextOf(apps[0]), "tarnwick");
    EXPECT_FALSE(IsWindowVisible(apps[0]));

    MessageBoxCatcher catcher;
    dll->test();
    ASSERT_EQ(catcher.Boxes().size(), 2u);
    EXPECT_EQ(catcher.Boxes()[0].owner, apps[0]);
    EXPECT_EQ(catcher.Boxes()[0].title, L"tarnwick");

    dll.reset();
    EXPECT_TRUE(ThreadWindows("App").empty());
}

// The style and extended style are compared as whole words, so any flag added or dropped fails the
// test, not just a missing child flag.
TEST_F(Lifecycle, BindingMakesOneHiddenChildStyleDisplayWindow) {
    PluginDll dll;
    auto page = HostPage::ChildOfParent();
    dll.SetParentWindow(page->Window());
    dll.SetParentWindow(page->Window());
    auto forms = ThreadWindows("Form");
    ASSERT_EQ(forms.size(), 1u) << "a second SetParentWindow keeps the display window";
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(forms[0], GWL_STYLE)), 0x46000000u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(forms[0], GWL_EXSTYLE)), 0x00010000u);
    EXPECT_FALSE(IsWindowVisible(forms[0]));
    // Binding adds a second "App" window and two STATIC labels beside tarnwick.
    EXPECT_EQ(ThreadWindows("App").size(), 2u) << "tarnwick and the display window's applet";
    EXPECT_EQ(ThreadWindows("STATIC").size(), 2u) << "the two labels";
}

// With a child page only the temporary file is read, and the host file must stay byte for byte the
// same.
TEST_F(Lifecycle, EmbeddedPageReadsTheTemporarySettingsFile) {
    WriteFileBytes(TempIni(), SettingsText("FromTemp", 1));
    WriteFileBytes(HostIni(), SettingsText("FromHost", 1));
    PluginDll dll;
    auto page = HostPage::ChildOfParent();
    dll.SetParentWindow(page->Window());
    EXPECT_EQ(TestBoxes(dll), (std::vector<std::wstring>{L"hotspotname FromTemp", HostText(TempIni())}));
    EXPECT_EQ(ReadFileBytes(HostIni()), SettingsText("FromHost", 1)) << "host file untouched";
}

// The comment line in the temporary file proves that the copy over the host file is byte for byte,
// not rewritten from the parsed keys.
TEST_F(Lifecycle, TopLevelPageCopiesTheTemporaryFileNextToTheHostFirst) {
    const std::string temp = SettingsText("FromTemp", 0) + "; a comment kept byte for byte\r\n";
    WriteFileBytes(TempIni(), temp);
    WriteFileBytes(HostIni(), SettingsText("FromHost", 1));
    PluginDll dll;
    auto page = HostPage::TopLevel();
    dll.SetParentWindow(page->Window());
    EXPECT_EQ(ReadFileBytes(HostIni()), temp);
    EXPECT_EQ(TestBoxes(dll), (std::vector<std::wstring>{L"hotspotname FromTemp", HostText(HostIni())}));
}

TEST_F(Lifecycle, TopLevelPageWithoutTemporaryFileReadsTheHostFileUnchanged) {
    WriteFileBytes(HostIni(), SettingsText("FromHost", 1));
    PluginDll dll;
    auto page = HostPage::TopLevel();
    dll.SetParentWindow(page->Window());
    EXPECT_EQ(ReadFileBytes(HostIni()), SettingsText("FromHost", 1));
    EXPECT_EQ(TestBoxes(dll), (std::vector<std::wstring>{L"hotspotname FromHost", HostText(HostIni())}));
}

// Rebinding to a page of the other kind switches the settings path without creating a second
// display window.
TEST_F(Lifecycle, SecondBindingSwitchesTheSettingsFileWithTheNewPage) {
    WriteFileBytes(TempIni(), SettingsText("FromTemp", 1));
    PluginDll dll;
    auto child = HostPage::ChildOfParent();
    auto topLevel = HostPage::TopLevel();
    dll.SetParentWindow(child->Window());
    EXPECT_EQ(TestBoxes(dll)[1], HostText(TempIni()));
    dll.SetParentWindow(topLevel->Window());
    EXPECT_EQ(TestBoxes(dll)[1], HostText(HostIni()));
    EXPECT_EQ(ThreadWindows("Form").size(), 1u);
}

// With two dots the module name is cut at the first dot, so a.b.dll reads a.ini.
TEST_F(Lifecycle, DllNamedWithTwoDotsUsesTheNameBeforeTheFirstDot) {
    const std::string copy = PluginDll::TestProgramDirectory() + "a.b.dll";
    ASSERT_TRUE(CopyFileA(PluginDll::DefaultPath().c_str(), copy.c_str(), FALSE));
    WriteFileBytes(TempIni("a"), SettingsText("FromA", 1));
    {
        PluginDll dll(copy);
        ASSERT_TRUE(dll.Loaded());
        auto page = HostPage::ChildOfParent();
        dll.SetParentWindow(page->Window());
        EXPECT_EQ(TestBoxes(dll), (std::vector<std::wstring>{L"hotspotname FromA", HostText(TempIni("a"))}));
    }
    // The copy is deleted only after the inner scope has unloaded the DLL, since Windows does not
    // let a loaded module's file be deleted.
    DeleteFileA(copy.c_str());
}

// The commands that need the binding do nothing before it (makesprite and test,
// which need none, work); afterwards everything works as usual.
TEST_F(Lifecycle, EverythingBeforeBindingIsHarmless) {
    PluginDll dll;
    DibSurface surface(64, 64);
    constexpr std::uint32_t kPage = 0x00102030;
    surface.Fill([](int, int) { return kPage; });
    MessageBoxCatcher catcher;
    const std::string solid = TempDirectory() + "tevpng-unbound.png";
    WriteFileBytes(solid, AsString(SolidPng(8, 8, {200, 100, 50})));
    const std::string saved = TempDirectory() + "tevpng-unbound-saved.png";
    dll.SetFile(solid.c_str());
    dll.SetData(10);
    dll.SetData(10);
    // Each of these exports runs once with the file and data set above, before any window is
    // bound.
    for (auto command : {dll.loadpng, dll.restorepng, dll.resizepng, dll.loadalpha, dll.setalphacolor,
                         dll.shide, dll.makesprite, dll.spriteanim, dll.setcurframe})
        command();
    // This is the only box in the whole run, so any other command that shows a box fails here.
    EXPECT_EQ(catcher.Boxes().size(), 1u) << "only makesprite's, on a list without its final #";
    dll.SetFile(saved.c_str());
    dll.savescaled();
    EXPECT_FALSE(FileExists(saved)) << "nothing to save, and no box";
    EXPECT_EQ(catcher.Boxes().size(), 1u);
    // An unbound Draw returns 0 and leaves the page pixel inside its rectangle untouched, whether
    // the DC is real or null.
    EXPECT_EQ(dll.Draw(surface.Dc(), 10, 20, 30, 40), 0);
    EXPECT_EQ(dll.Draw(nullptr, -1, -1, -1, -1), 0);
    EXPECT_EQ(surface.Pixel(12, 22), kPage);
    EXPECT_TRUE(ThreadWindows("Form").empty()) << "no command makes the display window";
    // The wait gives a script timer time to fire if one had wrongly been started.
    PumpMessagesFor(150);  // no script timer was started either

    auto page = HostPage::ChildOfParent();
    dll.SetParentWindow(page->Window());
    PumpMessagesFor(50);
    // A layout request queued before binding would have reached the page during the 50 ms pump.
    EXPECT_EQ(LayoutRequests(*page), 0u) << "restorepng before binding posted nothing";
    // Data 0 makes black the key colour, which keeps the solid image opaque; (12, 22) lies inside
    // the rectangle drawn at (10, 20), and 200, 100, 50 gives 0xC86432 once the top byte is masked
    // off.
    dll.SetData(0);
    dll.setalphacolor();
    dll.SetFile(solid.c_str());
    dll.loadpng();
    dll.Draw(surface.Dc(), 10, 20, 30, 40);
    EXPECT_EQ(surface.Pixel(12, 22) & 0xFFFFFF, 0xC86432u);
    RemoveFile(solid);
}

// A null DC and a fake DC both make Draw return 0 without painting, yet the rectangle 10, 20, 300,
// 200 is kept and ends up in the posted script.
TEST_F(Lifecycle, DrawRecordsTheRectangleAndStartsTheScriptTimer) {
    WriteFileBytes(TempIni(), SettingsText("Hot1", 1));
    PluginDll dll;
    auto page = HostPage::ChildOfParent();
    dll.SetParentWindow(page->Window());
    // No image yet, and DCs that are no DCs: nothing is painted, but the
    // rectangle is recorded and the script still goes out.
    EXPECT_EQ(dll.Draw(nullptr, 1, 2, 3, 4), 0);
    EXPECT_EQ(dll.Draw(reinterpret_cast<HDC>(0x1234), 10, 20, 300, 200), 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return page->Count(kScriptMessage) > 0; }, 2000));
    auto scripts = page->ReceivedOf(kScriptMessage);
    ASSERT_EQ(scripts.size(), 1u);
    // The script message carries wParam 1 together with the exact kScript text.
    EXPECT_EQ(scripts[0].wParam, 1u);
    EXPECT_EQ(scripts[0].text, kScript);
}

// Unloading while a script tick is pending must cancel the timer; reloading with the same page
// must then post the script as usual.
TEST_F(Lifecycle, UnloadWithAPendingScriptTickThenLoadAgain) {
    WriteFileBytes(TempIni(), SettingsText("Hot1", 1));
    auto page = HostPage::ChildOfParent();
    {
        PluginDll dll;
        dll.SetParentWindow(page->Window());
        dll.Draw(nullptr, 10, 20, 300, 200);  // the tick is due in 70 ms
    }
    PumpMessagesFor(250);  // a tick into unloaded code would crash here
    EXPECT_EQ(page->Count(kScriptMessage), 0u);
    EXPECT_TRUE(ThreadWindows("Form").empty());
    EXPECT_TRUE(ThreadWindows("App").empty());

    // A fresh load after the unload binds to the same page and posts the same script, so no state
    // from the first load is left in the way.
    PluginDll again;
    again.SetParentWindow(page->Window());
    again.Draw(nullptr, 10, 20, 300, 200);
    ASSERT_TRUE(PumpMessagesUntil([&] { return page->Count(kScriptMessage) > 0; }, 2000));
    EXPECT_EQ(page->ReceivedOf(kScriptMessage)[0].text, kScript);
}

}  // namespace
}  // namespace tevtest
