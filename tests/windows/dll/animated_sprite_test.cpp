// Animated PNG files as sprites through the exports: makesprite of one animated file with
// its frame count gives its frames, and Draw paints each one pixel for pixel as the blend
// of the frame an independent decoder composed (tests/fixtures/apng) over the page; lists
// whose names make the count load as they always did; failures show the usual messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_pages.h"
#include "plugin_session.h"

namespace tevtest {
namespace {

const std::string kApng = TEVPNG_FIXTURES_DIR "/apng/";

// The messages as users read them, the file names in them the host's text.
const std::wstring kCountMismatch = L"Количество кадров спрайта не соответствует указанному";
std::wstring LoadFailed(const std::string& name) {
    return L"Неудача загрузки файла спрайта - " + HostText(name) + L"\r\nзагрука прекращена";
}

// A page that is not one colour, so that every alpha shows in the blend.
std::uint32_t PagePixel(int x, int y) {
    return static_cast<std::uint32_t>((x * 37 + y * 11) & 255) << 16 | ((y * 23) & 255) << 8 |
           ((x ^ y) * 9 & 255);
}

constexpr int kLeft = 3;
constexpr int kTop = 2;

class AnimatedSprites : public PluginSession {
protected:
    void SetUp() override {
        PluginSession::SetUp();
        dll.SetData(1);
        dll.spriteanim();
    }

    // The page after Draw at (kLeft, kTop).
    std::unique_ptr<DibSurface> Painted(int width, int height) {
        auto surface = std::make_unique<DibSurface>(width + kLeft + 2, height + kTop + 2);
        surface->Fill(PagePixel);
        dll.Draw(surface->Dc(), kLeft, kTop, surface->Width(), surface->Height());
        return surface;
    }
    // Frame `i` of a stack of frames drawn over the page, pixel for pixel, the page around it untouched.
    void ExpectDrawn(const DibSurface& page, const Decoded& frames, int i, int height,
                     const std::string& what) {
        for (int y = 0; y < page.Height(); ++y) {
            for (int x = 0; x < page.Width(); ++x) {
                const bool inside = x >= kLeft && x < kLeft + frames.width && y >= kTop && y < kTop + height;
                const std::uint32_t expected =
                    inside ? BlendOver(frames.At(x - kLeft, i * height + y - kTop), PagePixel(x, y))
                           : PagePixel(x, y);
                ASSERT_EQ(page.Pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF)
                    << what << " frame " << i << " at " << x << "," << y;
            }
        }
    }
};

struct OneFileCase {
    const char* name;
    int frames;
    int height;
};

class OneAnimatedFile : public AnimatedSprites, public testing::WithParamInterface<OneFileCase> {};

// makesprite of the one file with its frame count; every frame through setcurframe and Draw.
TEST_P(OneAnimatedFile, EveryFrameDrawsAsTheIndependentDecoderComposedIt) {
    const OneFileCase& c = GetParam();
    const std::string file = kApng + c.name + ".png";
    const Decoded frames = DecodeFile(kApng + c.name + ".frames.png");
    ASSERT_TRUE(frames.loaded);
    ASSERT_EQ(frames.height, c.frames * c.height);
    MakeSprite(file + "#", c.frames);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().size() << " message boxes";
    EXPECT_STREQ(dll.GetFile(), "");
    for (int i = 0; i < c.frames; ++i) {
        SetCurFrame(i);
        ExpectDrawn(*Painted(frames.width, c.height), frames, i, c.height, c.name);
    }
    SetCurFrame(c.frames);  // at the count: frame 0, as for any sprite
    ExpectDrawn(*Painted(frames.width, c.height), frames, 0, c.height, c.name);
}

INSTANTIATE_TEST_SUITE_P(Files, OneAnimatedFile,
                         testing::Values(OneFileCase{"dispose-previous-blend-over", 5, 20},
                                         OneFileCase{"dispose-background-blend-source", 5, 20},
                                         OneFileCase{"default-image-outside", 3, 12},
                                         OneFileCase{"palette8-trns", 5, 17},
                                         OneFileCase{"grey16-key", 5, 17},
                                         OneFileCase{"apngasm-made", 6, 24}),
                         [](const testing::TestParamInfo<OneFileCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// One name per frame decides as it always did: the animated file is its default image.
TEST_F(AnimatedSprites, OneNameForOneFrameGivesTheDefaultImage) {
    const std::string file = kApng + "default-image-outside.png";
    MakeSprite(file + "#", 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    const Decoded still = DecodeFile(file);
    ASSERT_TRUE(still.loaded);
    ExpectDrawn(*Painted(still.width, still.height), still, 0, still.height, "default image");
}

// A still file and an animated one: the still file is frame 0, the animation's frames follow.
TEST_F(AnimatedSprites, StillAndAnimatedFilesInOneList) {
    const Bytes red = RgbaPng(5, 4, [](int, int) { return RgbaPixel{200, 0, 0, 255}; });
    const std::string still = scratch.Write("still.png", red);
    const Decoded frames = DecodeFile(kApng + "first-frame-previous.frames.png");
    MakeSprite(still + "#" + kApng + "first-frame-previous.png#", 3);
    EXPECT_TRUE(boxes.Boxes().empty());
    SetCurFrame(0);
    EXPECT_EQ(Painted(5, 4)->Pixel(kLeft, kTop) & 0xFFFFFF, 0xC80000u);
    for (int i = 0; i < 2; ++i) {
        SetCurFrame(1 + i);
        ExpectDrawn(*Painted(frames.width, 10), frames, i, 10, "after a still frame");
    }
}

TEST_F(AnimatedSprites, ATotalThatMissesTheCountShowsTheCountMessage) {
    const std::string list = kApng + "first-frame-previous.png#" + kApng + "apngasm-made.png#";
    for (std::int32_t count : {7, 9, 3}) {  // 2 + 6 frames, or the two names, make it
        MakeSprite(list, count);
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{kCountMismatch}) << count;
        EXPECT_EQ(Painted(2, 2)->Pixel(kLeft, kTop) & 0xFFFFFF, PagePixel(kLeft, kTop))
            << "no sprite, no image";
    }
    MakeSprite(list, 8);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// An animated file whose acTL declares a frame it does not have: its load fails as a whole.
TEST_F(AnimatedSprites, AnAnimationThatDoesNotLoadIsNamed) {
    std::string bytes = ReadFileBytes(kApng + "dispose-none-blend-over.png");
    const std::size_t at = bytes.find("acTL") + 7;
    bytes[at] = static_cast<char>(bytes[at] + 1);  // 6 frames declared, 5 present
    const std::string broken = scratch.Write("broken.png", bytes);
    MakeSprite(kApng + "apngasm-made.png#" + broken + "#", 12);
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{LoadFailed(broken)});
    EXPECT_EQ(Painted(2, 2)->Pixel(kLeft, kTop) & 0xFFFFFF, PagePixel(kLeft, kTop));
}

}  // namespace
}  // namespace tevtest
