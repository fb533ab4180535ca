// Animated PNG files: every composed frame of the fixtures against the frames an
// independent decoder composed (tests/fixtures/apng, made by tools/apng/make_apng_fixtures.py),
// the files the loader must refuse as a whole, the frame budget, and the OVER blend's rounding.
#include "codec/animation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apng_builder.h"
#include "dib_pixels.h"
#include "io/memory_stream.h"

namespace tevpng {
namespace {

using tevtest::Bytes;
using tevtest::FrameRegion;
using tevtest::PngBytes;

// TEVPNG_FIXTURES_DIR is a string literal, so the path is joined at compile time. The trailing
// slash lets fixture names be appended directly.
const std::string kApngDir = TEVPNG_FIXTURES_DIR "/apng/";

// ---- The fixtures against the independent decoders

struct Fixture {
    std::string name;
    // Also fixes the size of the .frames.png strip: frame i starts at i x width x height x 4 bytes
    // of its RGBA.
    std::size_t frames = 0;
    int width = 0;
    int height = 0;
    // There must be at least `frames` entries, because the test indexes the list by frame number.
    std::vector<std::uint32_t> delaysMs;
    std::string pillow;  // whether Pillow composes the same frames as apngdis
};

// Reads one fixture per line: name, frames, width, height, a comma-separated delay list and the
// Pillow field, split on whitespace. Blank lines and lines starting with '#' are skipped. A
// missing manifest gives an empty list, which TheFixturesCoverEveryCase then reports.
std::vector<Fixture> ReadManifest() {
    std::vector<Fixture> fixtures;
    std::ifstream file(kApngDir + "manifest.txt");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Fixture f;
        std::string delays;
        fields >> f.name >> f.frames >> f.width >> f.height >> delays >> f.pillow;
        std::istringstream list(delays);
        // For example, "100,50" gives {100, 50}. An empty item such as in "100,,50" makes
        // std::stoul throw.
        for (std::string delay; std::getline(list, delay, ',');) f.delaysMs.push_back(std::stoul(delay));
        fixtures.push_back(f);
    }
    return fixtures;
}

class ComposedFrames : public testing::TestWithParam<Fixture> {};

TEST_P(ComposedFrames, MatchTheIndependentDecoderByteForByte) {
    const Fixture& f = GetParam();
    FrameBudget budget;
    AnimationFrames animation;
    // A default budget starts at kAnimationFrameLimit frames, and the check at the end relies on
    // that.
    ASSERT_EQ(LoadAnimationFile(kApngDir + f.name + ".png", budget, animation), AnimationError::None);
    PngImage strip;
    ASSERT_TRUE(strip.LoadFile(kApngDir + f.name + ".frames.png"));
    const std::vector<std::uint8_t> expected = tevtest::DibToRgba(*strip.ImageHeader());
    ASSERT_EQ(animation.Frames.size(), f.frames);
    // For example, a 16 x 16 fixture gives 1024 bytes per composed frame.
    const std::size_t frameBytes = static_cast<std::size_t>(f.width) * f.height * 4;
    // Checked before indexing, so a strip of the wrong size cannot be read past its end.
    ASSERT_EQ(expected.size(), frameBytes * f.frames);
    for (std::size_t i = 0; i < f.frames; ++i) {
        const PngImage& frame = *animation.Frames[i];
        const HeaderChunk& header = *frame.ImageHeader();
        ASSERT_EQ(header.Width, f.width);
        ASSERT_EQ(header.Height, f.height);
        EXPECT_EQ(header.ColorType, 6);
        EXPECT_EQ(header.BitDepth, 8);
        const std::vector<std::uint8_t> got = tevtest::DibToRgba(header);
        // The comparison goes pixel by pixel so the message can name coordinates. The ASSERT stops
        // at the first bad pixel instead of flooding the log.
        for (std::size_t at = 0; at < frameBytes; at += 4) {
            // x is pixel % width and y is pixel / width. For example, pixel 19 of a 16-wide frame
            // is at 3,1.
            const std::size_t pixel = at / 4;
            ASSERT_TRUE(
                std::equal(got.begin() + at, got.begin() + at + 4, expected.begin() + i * frameBytes + at))
                << "frame " << i << " pixel " << pixel % f.width << "," << pixel / f.width << ": got "
                << int(got[at]) << " " << int(got[at + 1]) << " " << int(got[at + 2]) << " "
                << int(got[at + 3]) << ", the independent decoder has " << int(expected[i * frameBytes + at])
                << " " << int(expected[i * frameBytes + at + 1]) << " "
                << int(expected[i * frameBytes + at + 2]) << " " << int(expected[i * frameBytes + at + 3]);
        }
        EXPECT_EQ(animation.Delays[i].Milliseconds(), f.delaysMs[i]) << "frame " << i;
    }
    // Each composed frame takes one unit of the frame budget.
    EXPECT_EQ(budget.frames, kAnimationFrameLimit - f.frames);
}

// GoogleTest parameter names allow only letters, digits and underscores, so hyphens become
// underscores. For example, dispose-none-blend-over becomes dispose_none_blend_over.
INSTANTIATE_TEST_SUITE_P(Fixtures, ComposedFrames, testing::ValuesIn(ReadManifest()),
                         [](const testing::TestParamInfo<Fixture>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// The cases the fixtures must hold, so that a regenerated set cannot quietly lose one.
TEST(ComposedFrames, TheFixturesCoverEveryCase) {
    std::vector<std::string> names;
    for (const Fixture& f : ReadManifest()) names.push_back(f.name);
    // Six names, one for each pairing of the three dispose ops with the two blend ops.
    for (const char* dispose : {"none", "background", "previous"}) {
        for (const char* blend : {"source", "over"}) {
            const std::string name = std::string("dispose-") + dispose + "-blend-" + blend;
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        }
    }
    for (const char* name :
         {"default-image-outside", "first-frame-previous", "grey1-key", "grey16-key", "rgba16",
          "palette8-trns", "palette1-trns", "rgba8-interlaced", "apngasm-made"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
}

// ---- Files built here

constexpr int kSide = 4;

// A kSide x kSide RGBA frame of one colour, or a region of it.
Bytes RegionData(std::uint32_t width, std::uint32_t height, std::uint8_t shade) {
    // Each pixel is opaque RGBA with red set to `shade`, so a frame's first byte in RGBA shows
    // which frame's data lies there.
    std::vector<Bytes> rows(height);
    for (Bytes& row : rows)
        for (std::uint32_t x = 0; x < width; ++x) row.insert(row.end(), {shade, 100, 50, 255});
    // Gives the compressed payload that Idat or FrameData expect.
    return tevtest::Zlib(tevtest::FilteredRows(rows));
}

// The whole canvas at 0,0, with FrameRegion's defaults: dispose none, blend source, a delay of
// 1/10.
FrameRegion Whole() { return {kSide, kSide}; }

// An 8-bit RGBA header (colour type 6), then an acTL declaring `frames` frames with plays 0.
PngBytes Start(std::uint32_t frames) {
    PngBytes png = PngBytes::Start(kSide, kSide, 8, 6);
    png.Chunk("acTL", tevtest::AnimationControl(frames));
    return png;
}

// Two frames: the default image, then a 2 x 2 region at 1, 1 laid over it.
Bytes TwoFrames() {
    // The sequence numbers run fcTL 0, fcTL 1, fdAT 2, because the IDAT carries none. The default
    // image has shade 10 and the region has shade 20.
    return Start(2)
        .Chunk("fcTL", tevtest::FrameControl(0, Whole()))
        .Idat(RegionData(kSide, kSide, 10))
        .Chunk("fcTL", tevtest::FrameControl(1, {2, 2, 1, 1}))
        .Chunk("fdAT", tevtest::FrameData(2, RegionData(2, 2, 20)))
        .Iend()
        .bytes();
}

// The budget is taken by value, so each call starts from a fresh default and leaves the caller's
// budget alone.
AnimationError Load(const Bytes& file, AnimationFrames& frames, FrameBudget budget = {}) {
    MemoryStream stream(file.data(), file.size());
    return LoadAnimation(stream, budget, frames);
}

TEST(Animation, TwoFramesComposeTheRegionOnTheDefaultImage) {
    AnimationFrames animation;
    ASSERT_EQ(Load(TwoFrames(), animation), AnimationError::None);
    ASSERT_EQ(animation.Frames.size(), 2u);
    const auto second = tevtest::DibToRgba(*animation.Frames[1]->ImageHeader());
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // The fcTL puts the 2 x 2 region at offset 1,1, so it covers x and y from 1 to 2.
            const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(second[(y * kSide + x) * 4], inside ? 20 : 10) << x << "," << y;
        }
    }
    // The first frame is rebuilt as a plain PNG: the animation chunks of the file are not carried
    // into it.
    std::vector<std::string> names;
    for (const auto& chunk : animation.Frames[0]->Chunks()) names.push_back(chunk->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

// The label becomes the GoogleTest name, so it may hold only letters, digits and underscores.
struct RefusedCase {
    const char* label;
    Bytes file;
    AnimationError error;
};

// Serves both as a file that is no PNG and as frame data that does not inflate.
Bytes Garbage() { return Bytes(40, 0x5A); }

std::vector<RefusedCase> RefusedCases() {
    const Bytes whole = RegionData(kSide, kSide, 10);
    const Bytes small = RegionData(2, 2, 20);
    // A valid default image followed by one fcTL/fdAT pair from the case, so each case varies only
    // the second frame or the declared count.
    const auto withFrame = [&](std::uint32_t frames, const Bytes& control, const Bytes& data) {
        return Start(frames)
            .Chunk("fcTL", tevtest::FrameControl(0, Whole()))
            .Idat(whole)
            .Chunk("fcTL", control)
            .Chunk("fdAT", data)
            .Iend()
            .bytes();
    };
    // Half of the compressed region, so its zlib stream stops early.
    const Bytes cutData(small.begin(), small.begin() + small.size() / 2);
    // The pop drops the blend byte, leaving 25 bytes where fcTL has 26: five 4-byte fields, two
    // 2-byte delay parts, then dispose and blend.
    Bytes shortControl = tevtest::FrameControl(1, {2, 2});
    shortControl.pop_back();
    // In OffsetThatWrapsAround, x + width = 0xFFFFFFFF + 2 wraps to 1 in 32-bit arithmetic, so a
    // sum compared with the side of 4 would pass. In the sequence cases, numbers must rise by
    // exactly one across fcTL and fdAT. In SecondFrameDataChunkOutOfOrder, the split data goes 2
    // then 4.
    return {
        {"StillImage", PngBytes::Start(kSide, kSide, 8, 6).Idat(whole).Iend().bytes(),
         AnimationError::NotAnimated},
        {"AnimationControlAfterTheImageData",
         PngBytes::Start(kSide, kSide, 8, 6)
             .Idat(whole)
             .Chunk("acTL", tevtest::AnimationControl(1))
             .Chunk("fcTL", tevtest::FrameControl(0, Whole()))
             .Chunk("fdAT", tevtest::FrameData(1, whole))
             .Iend()
             .bytes(),
         AnimationError::NotAnimated},
        {"NoPng", Garbage(), AnimationError::ImageFailed},
        {"CountAboveTheFrames", withFrame(3, tevtest::FrameControl(1, {2, 2}), tevtest::FrameData(2, small)),
         AnimationError::CountMismatch},
        {"CountBelowTheFrames", withFrame(1, tevtest::FrameControl(1, {2, 2}), tevtest::FrameData(2, small)),
         AnimationError::CountMismatch},
        {"ZeroFrames", Start(0).Idat(whole).Iend().bytes(), AnimationError::BadControl},
        {"RegionBeyondTheRightEdge",
         withFrame(2, tevtest::FrameControl(1, {2, 2, 3, 0}), tevtest::FrameData(2, small)),
         AnimationError::RegionOutside},
        {"RegionBeyondTheBottomEdge",
         withFrame(2, tevtest::FrameControl(1, {2, 2, 0, 3}), tevtest::FrameData(2, small)),
         AnimationError::RegionOutside},
        {"OffsetThatWrapsAround",
         withFrame(2, tevtest::FrameControl(1, {2, 2, 0xFFFFFFFFu, 0}), tevtest::FrameData(2, small)),
         AnimationError::RegionOutside},
        {"EmptyRegion", withFrame(2, tevtest::FrameControl(1, {0, 2}), tevtest::FrameData(2, small)),
         AnimationError::RegionOutside},
        {"DefaultImageFrameSmallerThanTheCanvas",
         Start(1).Chunk("fcTL", tevtest::FrameControl(0, {2, 2})).Idat(small).Iend().bytes(),
         AnimationError::RegionOutside},
        {"FrameControlSequenceSkips",
         withFrame(2, tevtest::FrameControl(2, {2, 2}), tevtest::FrameData(3, small)),
         AnimationError::SequenceBroken},
        {"FrameDataSequenceRepeats",
         withFrame(2, tevtest::FrameControl(1, {2, 2}), tevtest::FrameData(1, small)),
         AnimationError::SequenceBroken},
        {"SecondFrameDataChunkOutOfOrder",
         Start(2)
             .Chunk("fcTL", tevtest::FrameControl(0, Whole()))
             .Idat(whole)
             .Chunk("fcTL", tevtest::FrameControl(1, {2, 2}))
             .Chunk("fdAT", tevtest::FrameData(2, Bytes(small.begin(), small.begin() + 5)))
             .Chunk("fdAT", tevtest::FrameData(4, Bytes(small.begin() + 5, small.end())))
             .Iend()
             .bytes(),
         AnimationError::SequenceBroken},
        {"FrameDataBeforeItsControl",
         Start(2)
             .Chunk("fcTL", tevtest::FrameControl(0, Whole()))
             .Idat(whole)
             .Chunk("fdAT", tevtest::FrameData(1, small))
             .Chunk("fcTL", tevtest::FrameControl(2, {2, 2}))
             .Iend()
             .bytes(),
         AnimationError::DataBeforeControl},
        {"FrameDataBeforeTheImageData",
         Start(2)
             .Chunk("fcTL", tevtest::FrameControl(0, Whole()))
             .Chunk("fdAT", tevtest::FrameData(1, whole))
             .Idat(whole)
             .Iend()
             .bytes(),
         AnimationError::DataBeforeControl},
        {"FrameControlWithoutData",
         Start(3)
             .Chunk("fcTL", tevtest::FrameControl(0, Whole()))
             .Idat(whole)
             .Chunk("fcTL", tevtest::FrameControl(1, {2, 2}))
             .Chunk("fcTL", tevtest::FrameControl(2, {2, 2}))
             .Chunk("fdAT", tevtest::FrameData(3, small))
             .Iend()
             .bytes(),
         AnimationError::DataBeforeControl},
        {"LastFrameWithoutData",
         Start(2)
             .Chunk("fcTL", tevtest::FrameControl(0, Whole()))
             .Idat(whole)
             .Chunk("fcTL", tevtest::FrameControl(1, {2, 2}))
             .Iend()
             .bytes(),
         AnimationError::DataBeforeControl},
        {"DisposeOpUnknown",
         withFrame(2, tevtest::FrameControl(1, {2, 2, 0, 0, 3}), tevtest::FrameData(2, small)),
         AnimationError::BadControl},
        {"BlendOpUnknown",
         withFrame(2, tevtest::FrameControl(1, {2, 2, 0, 0, 0, 2}), tevtest::FrameData(2, small)),
         AnimationError::BadControl},
        {"FrameControlTooShort", withFrame(2, shortControl, tevtest::FrameData(2, small)),
         AnimationError::BadControl},
        {"FrameDataCut", withFrame(2, tevtest::FrameControl(1, {2, 2}), tevtest::FrameData(2, cutData)),
         AnimationError::FrameDataBad},
        {"FrameDataCorrupt", withFrame(2, tevtest::FrameControl(1, {2, 2}), tevtest::FrameData(2, Garbage())),
         AnimationError::FrameDataBad},
        {"FrameDataChunkShorterThanItsSequenceNumber",
         withFrame(2, tevtest::FrameControl(1, {2, 2}), Bytes{0, 0}), AnimationError::FrameDataBad},
        {"DefaultImageDataCut",
         Start(1)
             .Chunk("fcTL", tevtest::FrameControl(0, Whole()))
             .Idat(Bytes(whole.begin(), whole.begin() + 12))
             .Iend()
             .bytes(),
         AnimationError::FrameDataBad},
        {"FileEndsInsideTheFrameData",
         [&] {
             // TwoFrames ends with the fdAT and then IEND.
             Bytes file = TwoFrames();
             // The 28 bytes are the 12-byte IEND plus the last 16 bytes of the fdAT before it, so
             // the file ends inside that chunk.
             file.resize(file.size() - 28);
             return file;
         }(),
         AnimationError::FrameDataBad},
    };
}

class RefusedAnimations : public testing::TestWithParam<RefusedCase> {};

// A file the format does not allow gives no frame at all, and takes nothing of the budget.
TEST_P(RefusedAnimations, GiveNoFrames) {
    // Besides the error, a refused file must leave both output lists empty and hand the budget
    // back exactly as it was.
    const RefusedCase& c = GetParam();
    FrameBudget budget;
    AnimationFrames animation;
    MemoryStream stream(c.file.data(), c.file.size());
    EXPECT_EQ(LoadAnimation(stream, budget, animation), c.error);
    EXPECT_TRUE(animation.Frames.empty());
    EXPECT_TRUE(animation.Delays.empty());
    EXPECT_EQ(budget.frames, kAnimationFrameLimit);
    EXPECT_EQ(budget.bytes, kAnimationMemoryLimit);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedAnimations, testing::ValuesIn(RefusedCases()),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.label; });

// ---- The budget

TEST(Animation, OneSpriteSharesTheBudget) {
    // Both streams read the same bytes, and a single budget is shared across the two loads.
    const Bytes file = TwoFrames();
    // 4 pixels x 3 bytes gives 12-byte rows that need no padding. Adding 4 alpha bytes per row
    // gives 16 x 4 rows = 64 bytes.
    const std::uint64_t frameBytes = (12 + 4) * 4;  // a 4 x 4 frame: 12-byte DIB rows and the alpha plane
    // The bytes come first, then the frames: 192 bytes and 100 frames.
    FrameBudget budget{3 * frameBytes, 100};
    AnimationFrames first, second;
    MemoryStream a(file.data(), file.size()), b(file.data(), file.size());
    ASSERT_EQ(LoadAnimation(a, budget, first), AnimationError::None);
    // Two frames of 64 bytes leave 192 - 128 = 64.
    EXPECT_EQ(budget.bytes, frameBytes);
    EXPECT_EQ(budget.frames, 98u);
    EXPECT_EQ(LoadAnimation(b, budget, second), AnimationError::TooLarge) << "two more frames would not fit";
    EXPECT_TRUE(second.Frames.empty());
    EXPECT_EQ(budget.bytes, frameBytes);
}

TEST(Animation, TheFrameCountAloneDecidesBeforeAnyFrameIsMade) {
    // 4096 frames declared, none present: refused at the acTL already, whatever follows.
    AnimationFrames animation;
    // No fcTL or fdAT follows, so only the declared count can cause the refusal.
    const Bytes file = Start(kAnimationFrameLimit + 1).Idat(RegionData(kSide, kSide, 1)).Iend().bytes();
    EXPECT_EQ(Load(file, animation), AnimationError::TooLarge);
    // A canvas of 8192 x 8192 takes the whole memory budget with one frame.
    const Bytes large = PngBytes::Start(8192, 8192, 8, 6)
                            .Chunk("acTL", tevtest::AnimationControl(2))
                            .Idat(tevtest::Zlib(Bytes(10, 0)))
                            .Iend()
                            .bytes();
    // The ten zero bytes are far too little data for the canvas. TooLarge rather than FrameDataBad
    // shows that the size check runs before any decoding. It also reuses `animation`, which the
    // first refusal left empty.
    EXPECT_EQ(Load(large, animation), AnimationError::TooLarge);
}

// ---- The OVER blend: the format's straight-alpha composition, rounded down

struct BlendCase {
    const char* label;
    // BlendOver writes its result into the target in place.
    std::array<std::uint8_t, 4> source, target, expected;  // blue, green, red, alpha
};

class OverBlend : public testing::TestWithParam<BlendCase> {};

TEST_P(OverBlend, RoundsDown) {
    const BlendCase& c = GetParam();
    std::array<std::uint8_t, 4> target = c.target;
    BlendOver(c.source.data(), target.data());
    EXPECT_EQ(target, c.expected);
}

// For OverNothingGivesTheSourceExactly: target alpha 0 makes v = 0. Each channel is then s x u / u
// = s, and alpha is u / 255 = 77.
INSTANTIATE_TEST_SUITE_P(
    Pixels, OverBlend,
    testing::Values(
        BlendCase{"OpaqueSourceReplaces", {1, 2, 3, 255}, {9, 9, 9, 9}, {1, 2, 3, 255}},
        BlendCase{"TransparentSourceLeavesTheTarget", {1, 2, 3, 0}, {9, 8, 7, 6}, {9, 8, 7, 6}},
        BlendCase{"OverNothingGivesTheSourceExactly", {200, 17, 99, 77}, {5, 5, 5, 0}, {200, 17, 99, 77}},
        // u = 128 x 255 = 32640, v = 127 x 255 = 32385, sum 65025:
        // (50 u + 30 v) / 65025 = 40.04, (100 u + 20 v) / 65025 = 60.16, (200 u + 10 v) / 65025 = 105.4
        BlendCase{"OverOpaqueStaysOpaque", {50, 100, 200, 128}, {30, 20, 10, 255}, {40, 60, 105, 255}},
        // v = 127 x 128 = 16256, sum 48896: blue 255 v / 48896 = 84.8, red 255 u / 48896 = 170.2,
        // alpha 48896 / 255 = 191.7
        BlendCase{"OverHalfTransparent", {0, 0, 255, 128}, {255, 0, 0, 128}, {84, 0, 170, 191}}),
    [](const testing::TestParamInfo<BlendCase>& info) { return info.param.label; });

// Against the plain quotients, for every pair of alphas and colours at the edges and in the middle.
TEST(OverBlendEverywhere, MatchesThePlainQuotients) {
    // The colour values span both ends and the middle of the range, including the values on either
    // side of 128.
    const int levels[] = {0, 1, 2, 64, 127, 128, 129, 200, 253, 254, 255};
    // sa = 0 is left out because with da = 0 the total would be 0 and the quotient undefined. The
    // named cases cover the ends.
    for (int sa = 1; sa < 255; ++sa) {
        for (int da = 0; da < 256; ++da) {
            // Both weights are on the scale 255 x 255, and total / 255 is the output alpha. For
            // example, sa 1 and da 0 give u 255, v 0 and alpha 1.
            const std::uint32_t u = sa * 255, v = (255 - sa) * da, total = u + v;
            for (int sc : levels) {
                for (int dc : levels) {
                    // Mixing sc, 255 - sc, dc and 255 - dc gives each channel a different pair.
                    // For example, sc 0 and dc 255 put source 0,255,0 over target 255,255,0.
                    std::array<std::uint8_t, 4> source{std::uint8_t(sc), std::uint8_t(255 - sc),
                                                       std::uint8_t(sc), std::uint8_t(sa)};
                    std::array<std::uint8_t, 4> target{std::uint8_t(dc), std::uint8_t(dc),
                                                       std::uint8_t(255 - dc), std::uint8_t(da)};
                    // Integer division truncates, which is the rounding down under test. The
                    // largest numerator, 255 x 65025, fits in 32 bits.
                    const std::array<std::uint8_t, 4> expected{
                        std::uint8_t((source[0] * u + target[0] * v) / total),
                        std::uint8_t((source[1] * u + target[1] * v) / total),
                        std::uint8_t((source[2] * u + target[2] * v) / total), std::uint8_t(total / 255)};
                    BlendOver(source.data(), target.data());
                    // Stops at the first mismatch, and the message gives sa, da, sc and dc so the
                    // case can be replayed.
                    ASSERT_EQ(target, expected) << sa << " " << da << " " << sc << " " << dc;
                }
            }
        }
    }
}

// ---- What a file declares

TEST(AnimationInfo, CountsDelaysAndPlaysWithoutDecoding) {
    // FrameRegion's fields in order: width, height, x, y, dispose, blend, delay numerator, delay
    // denominator. Frame 0 waits 3/0 and frame 1 waits 1/4.
    const Bytes file = Start(2)
                           .Chunk("fcTL", tevtest::FrameControl(0, {kSide, kSide, 0, 0, 0, 0, 3, 0}))
                           .Idat(RegionData(kSide, kSide, 10))
                           .Chunk("fcTL", tevtest::FrameControl(1, {2, 2, 1, 1, 0, 0, 1, 4}))
                           .Chunk("fdAT", Garbage())
                           .Iend()
                           .bytes();
    MemoryStream stream(file.data(), file.size());
    const AnimationInfo info = ReadAnimationInfo(stream);
    EXPECT_TRUE(info.Animated);
    EXPECT_EQ(info.FrameCount, 2u);
    ASSERT_EQ(info.Delays.size(), 2u);
    EXPECT_EQ(info.Delays[0].Milliseconds(), 30u) << "a denominator of 0 means hundredths";
    // 1/4 of a second is 250 ms.
    EXPECT_EQ(info.Delays[1].Milliseconds(), 250u);
}

TEST(AnimationInfo, StillImagesAndOtherBytesAreNotAnimated) {
    // The list covers a still PNG, bytes that are no PNG, and an empty stream. None of them may
    // report an animation.
    for (const Bytes& file :
         {PngBytes::Start(kSide, kSide, 8, 6).Idat(RegionData(kSide, kSide, 1)).Iend().bytes(), Garbage(),
          Bytes{}}) {
        MemoryStream stream(file.data(), file.size());
        EXPECT_FALSE(ReadAnimationInfo(stream).Animated);
    }
}

// Loading an animated file as an image is what it always was: its default image.
TEST(Animation, LoadingTheFileAsAnImageGivesTheDefaultImage) {
    PngImage image;
    // A plain image load reads only the default image, which in this fixture is not part of the
    // animation.
    ASSERT_TRUE(image.LoadFile(kApngDir + "default-image-outside.png"));
    FrameBudget budget;
    AnimationFrames animation;
    ASSERT_EQ(LoadAnimationFile(kApngDir + "default-image-outside.png", budget, animation),
              AnimationError::None);
    // Because the default image lies outside the animation, the first composed frame is not the
    // default image.
    EXPECT_NE(tevtest::DibToRgba(*image.ImageHeader()),
              tevtest::DibToRgba(*animation.Frames[0]->ImageHeader()));
    // The still image keeps its own width and colour type 6.
    EXPECT_EQ(image.Width(), 16);
    EXPECT_EQ(image.ImageHeader()->ColorType, 6);
}

}  // namespace
}  // namespace tevpng
