// What the host guide tells host authors beyond the export table, held to the plug-in:
// files with a transparent colour of their own are drawn through the key colour that
// setalphacolor sets, resizepng turns every image into RGB with alpha (a colour key is
// lost until restorepng), a gamma chunk changes the colour that is blended, and a
// resizepng inside savescaled's message box changes what is saved.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin_session.h"

namespace tevtest {
namespace {

constexpr std::uint32_t kPage = 0x00406080;
const Rgb kMagenta{255, 0, 255};
const Rgb kBlack{0, 0, 0};
const Rgb kGreen{20, 200, 40};

// A 3 x 1 palette image: magenta, black, green, and a tRNS whose entries give their alphas.
Bytes PaletteWithTrns(const Bytes& trns) {
    const Bytes plte = {kMagenta.r, kMagenta.g, kMagenta.b, kBlack.r, kBlack.g,
                        kBlack.b,   kGreen.r,   kGreen.g,   kGreen.b};
    return PngBytes::Start(3, 1, 8, 3)
        .Chunk("PLTE", plte)
        .Chunk("tRNS", trns)
        .Idat(Zlib(FilteredRows({Bytes{0, 1, 2}})))
        .Iend()
        .bytes();
}

// A 3 x 1 RGB image of the same three colours whose tRNS names magenta as transparent.
Bytes RgbWithTrns() {
    return PngBytes::Start(3, 1, 8, 2)
        .Chunk("tRNS", Bytes{0, 255, 0, 0, 0, 255})
        .Idat(Zlib(FilteredRows({Bytes{255, 0, 255, 0, 0, 0, 20, 200, 40}})))
        .Iend()
        .bytes();
}

class HostGuide : public PluginSession {
protected:
    // The three pixels Draw leaves at (1, 1), (2, 1), (3, 1) of the page.
    std::vector<std::uint32_t> Drawn() {
        auto surface = DrawOnto(6, 3, 1, 1, kPage);
        return {surface->Pixel(1, 1) & 0xFFFFFF, surface->Pixel(2, 1) & 0xFFFFFF,
                surface->Pixel(3, 1) & 0xFFFFFF};
    }
    void SetKey(std::uint32_t colorref) {
        dll.SetData(static_cast<std::int32_t>(colorref));
        dll.setalphacolor();
    }
};

struct OwnTransparencyCase {
    const char* name;
    Bytes png;
};

class FilesWithTheirOwnTransparentColour : public HostGuide,
                                           public testing::WithParamInterface<OwnTransparencyCase> {};

// The file's "transparent" magenta shows, its black lets the page through (black is the key
// until setalphacolor), and pushing the file's key colour makes it draw as meant.
TEST_P(FilesWithTheirOwnTransparentColour, AreDrawnThroughTheKeyColourNotTheirOwn) {
    LoadPng(scratch.Write("keyed.png", GetParam().png));
    EXPECT_EQ(Drawn(), (std::vector<std::uint32_t>{Xrgb(kMagenta), kPage, Xrgb(kGreen)}));
    SetKey(RGB(255, 0, 255));
    EXPECT_EQ(Drawn(), (std::vector<std::uint32_t>{kPage, Xrgb(kBlack), Xrgb(kGreen)}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FilesWithTheirOwnTransparentColour,
    testing::Values(OwnTransparencyCase{"PaletteWithOneTransparentEntry", PaletteWithTrns({0})},
                    // One entry below 255 makes a colour key, whatever its alpha.
                    OwnTransparencyCase{"PaletteWithOneHalfTransparentEntry",
                                        PaletteWithTrns({128, 255, 255})},
                    OwnTransparencyCase{"RgbWithATransparencyChunk", RgbWithTrns()}),
    [](const testing::TestParamInfo<OwnTransparencyCase>& info) { return std::string(info.param.name); });

// Two entries below 255 make real alpha: blended, whatever the key colour.
TEST_F(HostGuide, APaletteWithTwoTransparentEntriesIsBlended) {
    LoadPng(scratch.Write("alpha.png", PaletteWithTrns({0, 128})));
    EXPECT_EQ(Drawn(), (std::vector<std::uint32_t>{kPage, BlendOver({0, 0, 0, 128}, kPage), Xrgb(kGreen)}));
}

// resizepng makes RGB with alpha: the key colour means nothing to the resized image, and
// restorepng brings the colour key back.
TEST_F(HostGuide, AResizedColourKeyedImageLosesItsKeyUntilRestored) {
    LoadPng(scratch.Write("keyed.png", SolidPng(4, 4, kBlack)));
    ASSERT_EQ(Drawn()[1], kPage) << "black is the key colour";
    Resize(4, 4);
    EXPECT_EQ(Drawn()[1], Xrgb(kBlack)) << "the hole is filled in";
    dll.restorepng();
    EXPECT_EQ(Drawn()[1], kPage);
}

// With a gamma chunk the blended colour is the corrected one: round((v / 255)^x * 255) with
// x = 1 / (gamma x 2.2), gamma being the chunk's value / 100000.
TEST_F(HostGuide, TheBlendedColourOfAFileWithGammaIsTheCorrectedOne) {
    constexpr std::uint32_t kGammaValue = 100000;  // gamma 1.0: x = 1 / 2.2
    Bytes gama;
    AppendBigEndian32(gama, kGammaValue);
    const RgbaPixel raw{64, 128, 192, 200};
    const Bytes png = PngBytes::Start(2, 2, 8, 6)
                          .Chunk("gAMA", gama)
                          .Idat(Zlib(FilteredRows({Bytes{64, 128, 192, 200, 64, 128, 192, 200},
                                                   Bytes{64, 128, 192, 200, 64, 128, 192, 200}})))
                          .Iend()
                          .bytes();
    LoadPng(scratch.Write("gamma.png", png));
    auto corrected = [](std::uint8_t v) {
        const double x = 1.0 / (kGammaValue / 100000.0 * 2.2);
        return static_cast<std::uint8_t>(std::lround(std::pow(v / 255.0, x) * 255.0));
    };
    const RgbaPixel s{corrected(raw[0]), corrected(raw[1]), corrected(raw[2]), raw[3]};
    EXPECT_EQ(Drawn()[0], BlendOver(s, kPage));
    EXPECT_NE(Drawn()[0], BlendOver(raw, kPage));
}

// savescaled's message box runs a message loop: a resizepng the host makes meanwhile is in
// the file it then writes.
TEST_F(HostGuide, AResizeWhileSavescaledShowsItsPathChangesWhatIsSaved) {
    LoadPng(scratch.Write("a.png", SolidPng(8, 6, kGreen)));
    const std::string path = scratch.Name("saved.png");
    boxes.OnBox([&](const CapturedBox&) { Resize(4, 3); });
    dll.SetFile(path.c_str());
    dll.savescaled();
    boxes.OnBox(nullptr);
    const Decoded saved = DecodeFile(path);
    EXPECT_EQ(saved.width, 4);
    EXPECT_EQ(saved.height, 3);
}

}  // namespace
}  // namespace tevtest
