// Names a host hands in keep their bytes through every command, whatever the ANSI code page
// of the run: Cyrillic file names (loaded, saved, made into sprites and shown in the
// plug-in's messages), a Cyrillic temporary folder (where the settings file lives) and a
// Cyrillic hotspot name (posted in the script byte for byte). The suite runs these on a
// Russian system, where the bytes below are Cyrillic, and on a Western one, where the same
// bytes are Latin letters and the Russian around them must still read as Russian.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_pages.h"
#include "dialog_driver.h"
#include "plugin_session.h"

namespace tevtest {
namespace {

// Windows-1251 bytes: "Картинка", "Кадр", "Кнопка", "Временные".
constexpr char kPicture[] = "\xCA\xE0\xF0\xF2\xE8\xED\xEA\xE0";
constexpr char kFrame[] = "\xCA\xE0\xE4\xF0";
constexpr char kHotspot[] = "\xCA\xED\xEE\xEF\xEA\xE0";
constexpr char kTempFolder[] = "\xC2\xF0\xE5\xEC\xE5\xED\xED\xFB\xE5";

// The same names as a Russian system shows them.
constexpr wchar_t kPictureShown[] = L"Картинка";

const Rgb kPictureColour{200, 30, 40};
const Rgb kFrameColours[] = {{10, 180, 20}, {20, 30, 190}};
constexpr std::uint32_t kPage = 0x00102030;

// While alive, TEMP and TMP name a folder of the Cyrillic name under the temporary
// folder: the plug-in's settings file lives there. The folder goes with it.
class CyrillicTemp {
public:
    CyrillicTemp() : outer_(TempDirectory()), path_(outer_ + kTempFolder + "\\") {
        CreateDirectoryA(path_.c_str(), nullptr);
        for (const char* name : {"TEMP", "TMP"}) {
            char old[MAX_PATH] = {};
            GetEnvironmentVariableA(name, old, MAX_PATH);
            saved_.push_back(old);
            SetEnvironmentVariableA(name, path_.c_str());
        }
    }
    ~CyrillicTemp() {
        RemoveFile(path_ + "tevpng.ini");
        RemoveDirectoryA(path_.c_str());
        SetEnvironmentVariableA("TEMP", saved_[0].c_str());
        SetEnvironmentVariableA("TMP", saved_[1].c_str());
    }
    CyrillicTemp(const CyrillicTemp&) = delete;
    CyrillicTemp& operator=(const CyrillicTemp&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string outer_;
    std::string path_;
    std::vector<std::string> saved_;
};

class Texts : public PluginSession {
protected:
    std::uint32_t Painted() { return DrawOnto(10, 10, 2, 2, kPage)->Pixel(3, 3) & 0xFFFFFF; }
};

TEST_F(Texts, RunsInTheTemporaryFolderOfACyrillicName) {
    CyrillicTemp temp;
    EXPECT_EQ(TempDirectory(), temp.Path());
    EXPECT_NE(GetFileAttributesA(temp.Path().c_str()), INVALID_FILE_ATTRIBUTES);
    if (RunsInCodePage(kRussianCodePage)) {
        // A Russian system stores the name as Cyrillic, not as what its bytes would be elsewhere.
        wchar_t wide[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, wide);
        EXPECT_NE(std::wstring(wide).find(L"\\Временные\\"), std::wstring::npos);
    }
}

TEST_F(Texts, CyrillicFileNamesLoadSaveAndMakeSprites) {
    CyrillicTemp temp;
    ScratchDirectory folder(kPicture);
    const std::string picture = folder.Write(std::string(kPicture) + ".png", SolidPng(6, 6, kPictureColour));
    LoadPng(picture);
    EXPECT_EQ(Painted(), Xrgb(kPictureColour)) << "loaded";

    const std::string saved = folder.Name(std::string(kPicture) + "-2.png");
    dll.SetFile(saved.c_str());
    dll.savescaled();
    ASSERT_EQ(boxes.Texts(), std::vector<std::wstring>{HostText(saved)}) << "the path as the host's text";
    if (RunsInCodePage(kRussianCodePage)) {
        EXPECT_NE(boxes.Texts()[0].find(std::wstring(kPictureShown) + L"-2.png"), std::wstring::npos);
    }
    const Decoded written = DecodeFile(saved);
    ASSERT_TRUE(written.loaded) << "saved under its Cyrillic name";
    EXPECT_EQ(written.width, 6);

    std::string list;
    for (int i = 0; i < 2; ++i)
        list += folder.Write(kFrame + std::to_string(i) + ".png", SolidPng(6, 6, kFrameColours[i])) + "#";
    dll.SetFile(list.c_str());
    dll.SetData(2);
    boxes.Clear();
    dll.makesprite();
    EXPECT_TRUE(boxes.Boxes().empty());
    dll.SetData(1);
    dll.spriteanim();
    dll.SetData(1);
    dll.setcurframe();
    EXPECT_EQ(Painted(), Xrgb(kFrameColours[1])) << "frames of Cyrillic names";
}

// The message joins the plug-in's Russian and the host's name, each from its own code page.
TEST_F(Texts, SpriteMessagesShowTheirRussianAndTheHostsNameEachAsItIs) {
    const std::string missing = scratch.Path() + kPicture + ".png";
    dll.SetFile((missing + "#").c_str());
    dll.SetData(1);
    dll.makesprite();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const std::wstring shown = boxes.Boxes()[0].text;
    EXPECT_EQ(shown, L"Ненайден файл спрайта - " + HostText(missing) + L"\r\nзагрука прекращена");
    const std::wstring name = RunsInCodePage(kRussianCodePage)   ? L"Картинка.png"
                              : RunsInCodePage(kWesternCodePage) ? L"Êàðòèíêà.png"
                                                                 : HostText(std::string(kPicture) + ".png");
    EXPECT_NE(shown.find(L"\\" + name + L"\r\n"), std::wstring::npos);
}

TEST_F(Texts, ACyrillicHotspotNameIsReadShownPostedAndSavedByteForByte) {
    CyrillicTemp temp;
    const std::string ini = temp.Path() + "tevpng.ini";
    const std::string settings = std::string("[setting]\r\nusehot=1\r\nhot=") + kHotspot + "\r\n";
    WriteFileBytes(ini, settings);
    dll.SetParentWindow(page->Window());  // an embedded page reads the file in the temporary folder

    boxes.Clear();
    dll.test();
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::wstring>{L"hotspotname " + HostText(kHotspot), HostText(ini)}));
    if (RunsInCodePage(kRussianCodePage)) {
        EXPECT_EQ(boxes.Texts()[0], L"hotspotname Кнопка");
    }

    page->ClearReceived();
    dll.Draw(nullptr, 10, 20, 300, 200);
    ASSERT_TRUE(PumpMessagesUntil([&] { return page->Count(kScriptMessage) > 0; }, 3000));
    const std::string script = page->ReceivedOf(kScriptMessage)[0].text;
    EXPECT_NE(script.find(std::string("MoveObject(\"") + kHotspot + "\",\"10,20,300,200\")"),
              std::string::npos)
        << "the name's bytes, unconverted";

    // OK in the dialog writes the name back into the Cyrillic folder, the same bytes.
    RemoveFile(ini);
    DialogDriver ok([](const DialogWindows& dialog) {
        Click(dialog.ok);
        return true;
    });
    dll.Interface();
    EXPECT_TRUE(ok.Finished());
    EXPECT_EQ(ReadFileBytes(ini), settings);
}

}  // namespace
}  // namespace tevtest
