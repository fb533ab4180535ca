/*
 * Checks the PNG row-decoding pieces against fixed expected bytes and against scalar references.
 * It covers row geometry, Adam7 pass widths, the Paeth predictor, in-place unfiltering of one, two
 * or four rows, row converters into DIB and alpha buffers, and the grey palette. Golden cases pin
 * exact outputs. Randomized tests use fixed mt19937 seeds, so every run repeats; they compare each
 * vector level from simd::UnfilterLevels, plus the dispatching entry, with UnfilterRowScalar, and
 * each shortcut converter with FindReferenceRowConverter. Buffers carry 64 extra bytes that the
 * comparisons include, so a write beyond the row end fails.
 */
#include "codec/row_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/row_simd.h"

namespace tevpng {
namespace {

using Bytes = std::vector<std::uint8_t>;

// RowBytesFor rounds the bit count up to whole bytes: 9 one-bit pixels are 9 bits, so 2 bytes,
// while 3 RGB 16-bit pixels are 3*3*2 = 18. PixelStepFor is the bytes of one whole pixel, and 1
// for depths below 8. Colour types 1 and 5 give 0 bytes and step 1.
TEST(RowGeometry, RowBytesAndPixelStep) {
    struct Case {
        int colorType, bitDepth;
        std::uint32_t pixels;
        std::size_t rowBytes;
        int step;
    };
    for (const Case& c :
         {Case{0, 1, 9, 2, 1}, Case{0, 2, 5, 2, 1}, Case{0, 4, 3, 2, 1}, Case{0, 8, 3, 3, 1},
          Case{0, 16, 3, 6, 2}, Case{3, 1, 8, 1, 1}, Case{3, 2, 1, 1, 1}, Case{3, 8, 7, 7, 1},
          Case{2, 8, 3, 9, 3}, Case{2, 16, 3, 18, 6}, Case{4, 8, 3, 6, 2}, Case{4, 16, 3, 12, 4},
          Case{6, 8, 3, 12, 4}, Case{6, 16, 3, 24, 8}, Case{1, 8, 3, 0, 1}, Case{5, 8, 3, 0, 1}}) {
        EXPECT_EQ(RowBytesFor(c.pixels, c.colorType, c.bitDepth), c.rowBytes)
            << c.colorType << "/" << c.bitDepth;
        EXPECT_EQ(PixelStepFor(c.colorType, c.bitDepth), c.step) << c.colorType << "/" << c.bitDepth;
    }
}

// Each pass covers columns start, start+stride and so on below the width, with the Adam7 starts
// 0,4,0,2,0,1,0 and strides 8,8,4,4,2,2,1. Width 5 gives pass 2 only column 4 and pass 6 columns 1
// and 3. A width not past a pass's start gives 0.
TEST(RowGeometry, Adam7PassWidthsOfNarrowImages) {
    struct Case {
        std::uint32_t width;
        std::array<std::uint32_t, 7> widths;
    };
    for (const Case& c :
         {Case{1, {1, 0, 1, 0, 1, 0, 1}}, Case{2, {1, 0, 1, 0, 1, 1, 2}}, Case{4, {1, 0, 1, 1, 2, 2, 4}},
          Case{5, {1, 1, 2, 1, 3, 2, 5}}, Case{8, {1, 1, 2, 2, 4, 4, 8}}, Case{9, {2, 1, 3, 2, 5, 4, 9}}}) {
        for (int p = 0; p < 7; ++p)
            EXPECT_EQ(Adam7PassWidth(kAdam7Passes[p], c.width), c.widths[p]) << c.width << " pass " << p;
    }
}

// With p = a + b - c the distances reduce to pa = |b - c|, pb = |a - c| and pc = |a + b - 2c|,
// which is how the expected values in the trailing notes are reached.
TEST(Paeth, TiesPickAThenBThenC) {
    struct Case {
        std::uint8_t a, b, c, expected;
    };
    for (const Case& c : {Case{7, 7, 7, 7},           // all equal: a
                          Case{5, 20, 10, 20},        // pa 10 > pb 5 = pc 5: b
                          Case{0, 0, 10, 0},          // pa 10 = pb 10 < pc 20: a
                          Case{0, 20, 10, 10},        // pc 0 is least: c
                          Case{15, 20, 10, 20},       // pb least: b
                          Case{255, 0, 255, 0},       // pa 255, pb 0, pc 255: b
                          Case{200, 100, 0, 200}}) {  // pa 100 < pb 200 < pc 300: a
        EXPECT_EQ(PaethPredictor(c.a, c.b, c.c), c.expected)
            << int(c.a) << "," << int(c.b) << "," << int(c.c);
    }
}

// step is the bytes per pixel, previous is the already reconstructed row above, and expected is
// the row after unfiltering in place.
struct FilterCase {
    const char* name;
    std::uint8_t filter;
    int step;
    Bytes row;
    Bytes previous;
    Bytes expected;
};

class FilterGolden : public testing::TestWithParam<FilterCase> {};

// Both the dispatching UnfilterRow and the scalar reference must reach the same golden bytes. Each
// starts from a fresh copy because unfiltering rewrites the row in place.
TEST_P(FilterGolden, ReconstructsTheRow) {
    const FilterCase& c = GetParam();
    for (auto unfilter : {UnfilterRow, UnfilterRowScalar}) {
        Bytes row = c.row;
        unfilter(c.filter, row.data(), c.previous.data(), row.size(), c.step);
        EXPECT_EQ(row, c.expected);
    }
}

// SubStep3Wraps: byte 6 is 255 plus reconstructed byte 3 (11), so 266 wraps to 10, and previous is
// ignored. AverageStep1: byte 0 has no left neighbour, so 10 + 100/2 = 60, then 20 + (60+50)/2 =
// 75. AverageSumDoesNotOverflow: (127 + 255)/2 = 191 needs the sum held wider than 8 bits, else it
// would be 126/2 = 63. PaethStep1: byte 0 has a = c = 0, b = 10, so b wins and 5 + 10 = 15. Types
// 5, 7 and 255 leave the row unchanged.
INSTANTIATE_TEST_SUITE_P(
    Filters, FilterGolden,
    testing::Values(
        FilterCase{"None", 0, 1, {1, 2, 3}, {9, 9, 9}, {1, 2, 3}},
        FilterCase{"SubStep1", 1, 1, {1, 2, 3, 4}, {9, 9, 9, 9}, {1, 3, 6, 10}},
        FilterCase{"SubStep3Wraps",
                   1,
                   3,
                   {10, 20, 30, 1, 2, 3, 255, 1, 0},
                   Bytes(9, 50),
                   {10, 20, 30, 11, 22, 33, 10, 23, 33}},
        FilterCase{"SubStep4", 1, 4, {1, 2, 3, 4, 1, 1, 1, 1}, Bytes(8, 0), {1, 2, 3, 4, 2, 3, 4, 5}},
        FilterCase{"UpWraps", 2, 1, {1, 2, 3}, {255, 10, 0}, {0, 12, 3}},
        FilterCase{"AverageStep1", 3, 1, {10, 20, 30}, {100, 50, 7}, {60, 75, 71}},
        FilterCase{"AverageSumDoesNotOverflow", 3, 1, {0, 0}, {255, 255}, {127, 191}},
        FilterCase{"AverageStep3", 3, 3, {1, 1, 1, 0, 0, 0}, {2, 4, 6, 8, 10, 12}, {2, 3, 4, 5, 6, 8}},
        FilterCase{"PaethStep1", 4, 1, {5, 0, 0}, {10, 20, 30}, {15, 20, 30}},
        FilterCase{
            "PaethStep4TiesPickA", 4, 4, {1, 2, 3, 4, 1, 1, 1, 1}, Bytes(8, 0), {1, 2, 3, 4, 2, 3, 4, 5}},
        FilterCase{"Type5IsNone", 5, 1, {1, 2, 3}, {9, 9, 9}, {1, 2, 3}},
        FilterCase{"Type7IsNone", 7, 1, {1, 2, 3}, {9, 9, 9}, {1, 2, 3}},
        FilterCase{"Type255IsNone", 255, 1, {1, 2, 3}, {9, 9, 9}, {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// The vector paths against the byte-by-byte reference: every instruction set this processor
// runs, over every filter, the steps of every format and every row length up to several vector
// groups, then a few long rows. Besides random bytes, rows of a few values near 0, 128 and 255,
// where Paeth's ties and the sums' wrap-arounds are common.

std::vector<simd::UnfilterLevel> LevelsUnderTest() {
    // Each level has a name and row, pair and quad entries returning bool; the tests skip any call
    // that returns false. The dispatched entry always returns true, so it is checked at every
    // size.
    std::vector<simd::UnfilterLevel> levels = simd::UnfilterLevels();
    // The dispatching entry, whatever level it chose, is held to the reference as well.
    levels.push_back(
        {"dispatched",
         [](std::uint8_t f, std::uint8_t* r, const std::uint8_t* p, std::size_t n, int s) {
             UnfilterRow(f, r, p, n, s);
             return true;
         },
         [](std::uint8_t f, std::uint8_t* a, const std::uint8_t* p, std::uint8_t* b, std::size_t n, int s) {
             UnfilterRowPair(f, a, p, b, n, s);
             return true;
         },
         [](std::uint8_t f, std::uint8_t* const rows[4], const std::uint8_t* p, std::size_t n, int s) {
             UnfilterRowQuad(f, rows, p, n, s);
             return true;
         }});
    return levels;
}

// Every length from 1 to 40 pixels, then lengths either side of 64 and a few long rows. Multiplied
// by the step, n reaches 1921 * 8 = 15368 bytes.
std::vector<std::size_t> PixelCounts() {
    std::vector<std::size_t> counts;
    for (std::size_t pixels = 1; pixels <= 40; ++pixels) counts.push_back(pixels);
    for (std::size_t pixels : {63, 64, 65, 100, 641, 1921}) counts.push_back(pixels);
    return counts;
}

// Trial 1 (trial % 3 == 1) draws only from nine values near 0, 128 and 255. Other trials take full
// random bytes. The shared generator advances across calls, so previous and row differ.
void FillRow(Bytes& bytes, std::mt19937& random, int trial) {
    static constexpr std::uint8_t kFew[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
    for (auto& b : bytes) {
        b = trial % 3 == 1 ? kFew[random() % std::size(kFew)] : static_cast<std::uint8_t>(random());
    }
}

// Filters 0 to 5 are run, so type 5 must also match the scalar result. Each level gets its own
// copy of the same input row.
TEST(FilterVectors, EveryLevelAgreesWithTheScalarReference) {
    std::mt19937 random(1234);
    const auto levels = LevelsUnderTest();
    for (int step : {1, 2, 3, 4, 6, 8}) {
        for (std::size_t pixels : PixelCounts()) {
            const std::size_t n = pixels * step;
            for (std::uint8_t filter = 0; filter <= 5; ++filter) {
                for (int trial = 0; trial < 3; ++trial) {
                    // The 64 spare bytes get random values too. ASSERT_EQ compares whole vectors,
                    // so a level that changes a byte past n, which the scalar reference leaves
                    // alone, fails.
                    Bytes previous(n + 64), row(n + 64);
                    FillRow(previous, random, trial);
                    FillRow(row, random, trial);
                    // A zero previous row makes Up a plain copy and turns Paeth into Sub, since b
                    // = c = 0 always picks a.
                    if (trial == 2) std::fill(previous.begin(), previous.end(), 0);
                    Bytes expected = row;
                    UnfilterRowScalar(filter, expected.data(), previous.data(), n, step);
                    for (const simd::UnfilterLevel& level : levels) {
                        Bytes actual = row;
                        // A level that returns false for this call is skipped, not failed.
                        if (!level.row(filter, actual.data(), previous.data(), n, step)) continue;
                        ASSERT_EQ(actual, expected) << level.name << ": filter " << int(filter) << " step "
                                                    << step << " n " << n << " trial " << trial;
                    }
                }
            }
        }
    }
}

// Two or four rows with one filter type at once equal the rows one after the other.
bool UnfilterTogether(const simd::UnfilterLevel& level, std::uint8_t filter, std::vector<Bytes>& rows,
                      const Bytes& previous, std::size_t n, int step) {
    // Callers pass only 2 or 4 rows, and any size other than 2 is read as four. Pair takes the
    // first row, the row above, then the second row, which uses the first as its previous.
    if (rows.size() == 2) return level.pair(filter, rows[0].data(), previous.data(), rows[1].data(), n, step);
    std::uint8_t* const pointers[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
    return level.quad(filter, pointers, previous.data(), n, step);
}

TEST(FilterVectors, RowsTakenTogetherAtEveryLevelAgreeWithTheScalarReference) {
    std::mt19937 random(4321);
    const auto levels = LevelsUnderTest();
    for (std::size_t together : {2, 4}) {
        for (int step : {1, 2, 3, 4, 6, 8}) {
            for (std::size_t pixels : PixelCounts()) {
                const std::size_t n = pixels * step;
                for (std::uint8_t filter = 0; filter <= 5; ++filter) {
                    for (int trial = 0; trial < 2; ++trial) {
                        Bytes previous(n + 64);
                        FillRow(previous, random, trial);
                        std::vector<Bytes> rows(together, Bytes(n + 64));
                        for (Bytes& row : rows) FillRow(row, random, trial);
                        std::vector<Bytes> expected = rows;
                        // The reference chains the rows: row 0 unfilters against previous, and
                        // each later row against the reconstructed row before it. This is what one
                        // pair or quad call must reproduce.
                        for (std::size_t r = 0; r < together; ++r)
                            UnfilterRowScalar(filter, expected[r].data(),
                                              r == 0 ? previous.data() : expected[r - 1].data(), n, step);
                        for (const simd::UnfilterLevel& level : levels) {
                            std::vector<Bytes> actual = rows;
                            if (!UnfilterTogether(level, filter, actual, previous, n, step)) continue;
                            for (std::size_t r = 0; r < together; ++r)
                                ASSERT_EQ(actual[r], expected[r])
                                    << level.name << ": " << together << " rows, row " << r << ", filter "
                                    << int(filter) << " step " << step << " n " << n << " trial " << trial;
                        }
                    }
                }
            }
        }
    }
}

// Only simd::UnfilterLevels is listed, so the dispatched entry is not printed. On x86 builds the
// first level must be named "sse2".
TEST(FilterVectors, LevelsUnderTestIncludeTheBaseline) {
    // On x86 the SSE2 level always runs; the log says which others this machine held to the
    // reference.
    const auto levels = simd::UnfilterLevels();
#if defined(__i386__) || defined(__x86_64__)
    ASSERT_FALSE(levels.empty());
    EXPECT_STREQ(levels.front().name, "sse2");
#endif
    std::printf("[ unfilter ] tested:");
    for (const simd::UnfilterLevel& level : levels) std::printf(" %s", level.name);
    std::printf("\n");
}

// A header with pixel memory for converter and grey-ramp tests.
struct TestImage {
    PngImage image;
    HeaderChunk* header;
    // Adds an IHDR chunk, sets colour type, depth and size, and allocates pixel memory. Allocation
    // must report LoadError::None; EXPECT lets the test go on if it fails.
    TestImage(int colorType, int bitDepth, int width, int height = 1) {
        header = image.AddChunk("IHDR")->As<HeaderChunk>();
        header->ColorType = static_cast<std::uint8_t>(colorType);
        header->BitDepth = static_cast<std::uint8_t>(bitDepth);
        header->Width = width;
        header->Height = height;
        EXPECT_EQ(header->CreatePixelMemory(), LoadError::None);
    }
};

// Identity maps each level to itself.
PngImage::GammaTable IdentityTable() {
    PngImage::GammaTable table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
    return table;
}

// Maps v to 255 - v, so a converter that applies gamma shows it: 1 becomes 254.
PngImage::GammaTable Reversed() {
    PngImage::GammaTable table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(255 - i);
    return table;
}

struct ConvertCase {
    const char* name;
    int colorType, bitDepth;
    std::uint32_t width;
    Bytes source;
    Bytes dib;    // the first bytes of the DIB row
    Bytes alpha;  // empty when there is no alpha
    bool reversedGamma = false;
};

class ConverterGolden : public testing::TestWithParam<ConvertCase> {};

// FindRowConverter's third argument is true exactly when the identity table is in use. Both
// converters run. dib and alpha are prefilled with 0xEE, so the byte just past the expected output
// must still be 0xEE. The source is padded with 64 zero bytes.
TEST_P(ConverterGolden, WritesTheDibRow) {
    const ConvertCase& c = GetParam();
    const auto gamma = c.reversedGamma ? Reversed() : IdentityTable();
    for (RowConverter convert : {FindRowConverter(c.colorType, c.bitDepth, !c.reversedGamma),
                                 FindReferenceRowConverter(c.colorType, c.bitDepth)}) {
        ASSERT_NE(convert, nullptr);
        Bytes source = c.source;
        source.resize(source.size() + 64);
        Bytes dib(c.dib.size() + 64, 0xEE), alpha(c.alpha.size() + 64, 0xEE);
        convert(source.data(), dib.data(), alpha.data(), c.width, gamma.data());
        EXPECT_EQ(Bytes(dib.begin(), dib.begin() + c.dib.size()), c.dib);
        EXPECT_EQ(dib[c.dib.size()], 0xEE) << "wrote past the row";
        if (!c.alpha.empty()) {
            EXPECT_EQ(Bytes(alpha.begin(), alpha.begin() + c.alpha.size()), c.alpha);
            EXPECT_EQ(alpha[c.alpha.size()], 0xEE);
        }
    }
}

// 0x1B packs 2-bit greys 0,1,2,3, and each becomes the 4-bit nibble 5v, giving 0x05 0xAF. Palette
// indices keep their values: 0x01 0x23. With width 3, 0xE4 gives 3,2,1, so 0xFA 0x50 with an empty
// last nibble. 16-bit samples keep their high byte, and RGB is written B,G,R. Alpha goes to its
// own buffer without gamma. Reversed gamma turns 10,20,30 into 245,235,225, stored as 225,235,245.
INSTANTIATE_TEST_SUITE_P(
    Converters, ConverterGolden,
    testing::Values(
        ConvertCase{"Grey2BecomesFiveTimesV", 0, 2, 4, {0x1B}, {0x05, 0xAF}, {}},
        ConvertCase{"Palette2KeepsIndices", 3, 2, 4, {0x1B}, {0x01, 0x23}, {}},
        ConvertCase{"Grey2OddWidth", 0, 2, 3, {0xE4}, {0xFA, 0x50}, {}},
        ConvertCase{"Grey1Copied", 0, 1, 9, {0xA5, 0x80}, {0xA5, 0x80}, {}},
        ConvertCase{"Palette8Copied", 3, 8, 3, {1, 2, 3}, {1, 2, 3}, {}},
        ConvertCase{"Grey16HighBytes", 0, 16, 2, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x56}, {}},
        ConvertCase{"GreyAlpha8ThreePixels", 4, 8, 3, {10, 11, 20, 21, 30, 31}, {10, 20, 30}, {11, 21, 31}},
        ConvertCase{"GreyAlpha16", 4, 16, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 5}, {3, 7}},
        ConvertCase{"Rgb8ToBgr", 2, 8, 2, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}, {}},
        ConvertCase{"Rgb8ThroughGamma", 2, 8, 1, {1, 2, 3}, {252, 253, 254}, {}, true},
        ConvertCase{"Rgb16HighBytes", 2, 16, 1, {1, 9, 2, 9, 3, 9}, {3, 2, 1}, {}},
        ConvertCase{"Rgba8OnePixel", 6, 8, 1, {10, 20, 30, 40}, {30, 20, 10}, {40}},
        ConvertCase{
            "Rgba8ThroughGammaAlphaUntouched", 6, 8, 1, {10, 20, 30, 40}, {225, 235, 245}, {40}, true},
        ConvertCase{"Rgba16TwoPixels",
                    6,
                    16,
                    2,
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                    {4, 2, 0, 12, 10, 8},
                    {6, 14}}),
    [](const auto& info) { return std::string(info.param.name); });

// Shortcut converters against the references on random rows of many widths.
TEST(ConverterVectors, AgreeWithTheReferences) {
    // Widths 1 to 79 run over each of the fifteen formats. The dib buffers allow three bytes a
    // pixel, the widest output here. All buffers start zeroed and are compared whole, padding
    // included.
    std::mt19937 random(99);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto gamma = IdentityTable();
    const std::pair<int, int> formats[] = {{0, 1}, {0, 2}, {0, 4},  {0, 8}, {0, 16}, {3, 1}, {3, 2}, {3, 4},
                                           {3, 8}, {4, 8}, {4, 16}, {2, 8}, {2, 16}, {6, 8}, {6, 16}};
    for (auto [colorType, bitDepth] : formats) {
        for (std::uint32_t width = 1; width < 80; ++width) {
            // The source is random past the row end as well, so reading it must not change the
            // output.
            Bytes source(RowBytesFor(width, colorType, bitDepth) + 64);
            for (auto& b : source) b = static_cast<std::uint8_t>(byte(random));
            Bytes expectedDib(width * 3 + 64, 0), actualDib(width * 3 + 64, 0);
            Bytes expectedAlpha(width + 64, 0), actualAlpha(width + 64, 0);
            FindReferenceRowConverter(colorType, bitDepth)(source.data(), expectedDib.data(),
                                                           expectedAlpha.data(), width, gamma.data());
            FindRowConverter(colorType, bitDepth, true)(source.data(), actualDib.data(), actualAlpha.data(),
                                                        width, gamma.data());
            ASSERT_EQ(actualDib, expectedDib) << colorType << "/" << bitDepth << " width " << width;
            ASSERT_EQ(actualAlpha, expectedAlpha) << colorType << "/" << bitDepth << " width " << width;
        }
    }
}

// Entry i must be gamma[i * step] in red, green and blue, with reserved 0. One bit uses levels 0
// and 255. Two and four bits use 16 entries 17 apart, matching the 4-bit values 5v made from 2-bit
// greys (index 5 gives level 85). Eight and sixteen bits, with or without alpha, use all 256.
TEST(GreyPalette, RampsThroughGamma) {
    struct Case {
        int colorType, bitDepth, entries, step;
    };
    for (const Case& c : {Case{0, 1, 2, 255}, Case{0, 2, 16, 17}, Case{0, 4, 16, 17}, Case{0, 8, 256, 1},
                          Case{0, 16, 256, 1}, Case{4, 8, 256, 1}, Case{4, 16, 256, 1}}) {
        for (const auto& gamma : {IdentityTable(), Reversed()}) {
            TestImage t(c.colorType, c.bitDepth, 4);
            BuildGreyPalette(*t.header, gamma);
            for (int i = 0; i < c.entries; ++i) {
                const RgbQuad q = t.header->BitmapInfo.bmiColors[i];
                const std::uint8_t level = gamma[i * c.step];
                ASSERT_EQ(q.rgbRed, level);
                ASSERT_EQ(q.rgbGreen, level);
                ASSERT_EQ(q.rgbBlue, level);
                ASSERT_EQ(q.rgbReserved, 0);
            }
        }
    }
}

// RgbQuad{1,2,3,0} sets rgbRed to 3, so the fields run blue, green, red, reserved. For colour type
// 3, entry 1 keeps its 3, and entry 0 stays 0 instead of the reversed table's 255.
TEST(GreyPalette, LeavesPaletteImagesAlone) {
    TestImage t(3, 8, 4);
    t.header->BitmapInfo.bmiColors[1] = RgbQuad{1, 2, 3, 0};
    BuildGreyPalette(*t.header, Reversed());
    EXPECT_EQ(t.header->BitmapInfo.bmiColors[1].rgbRed, 3);
    EXPECT_EQ(t.header->BitmapInfo.bmiColors[0].rgbRed, 0);
}

}  // namespace
}  // namespace tevpng
