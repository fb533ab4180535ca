// The backup restorepng gives back: exactly the image that writing the loaded image as a
// PNG at its own compression level and reading that back gives, for every kind of file,
// at the cost of a copy of the pixels.
#include "codec/image_backup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/memory_stream.h"
#include "large_allocations.h"
#include "libpng_reference.h"
#include "png_builder.h"
#include "png_memory.h"
#include "synthetic_images.h"

namespace tevpng {
namespace {

using tevtest::Bytes;
using tevtest::LoadPng;

// Root of the PngSuite files, set at build time; both the parameter list of SuiteBackup and each
// case's file path are taken from it.
const std::string kSuite = TEVPNG_PNGSUITE_DIR;

// Everything of an image the commands, the drawing and the writer can see, as bytes.
Bytes Everything(const PngImage& image) {
    // The gamma tables and the image-wide settings come first, with IdatLimit and VerifyCrc cut to
    // one byte each, so two images compare equal only when their settings agree as well as their
    // chunks.
    Bytes bytes(image.Gamma.begin(), image.Gamma.end());
    bytes.insert(bytes.end(), image.InverseGamma.begin(), image.InverseGamma.end());
    bytes.insert(bytes.end(),
                 {image.FilterSet, image.CompressionLevel, image.Interlace,
                  static_cast<std::uint8_t>(image.IdatLimit), static_cast<std::uint8_t>(image.VerifyCrc)});
    // Appends the raw bytes of any object, so multi-byte fields go in as they lie in memory;
    // results are only ever compared inside one run, so the layout is the same on both sides.
    auto add = [&](const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    // Chunks go in their list order: name, kind byte, the chunk's own data, then fields of its
    // type. An image with the same chunks in another order therefore compares unequal.
    for (const auto& chunk : image.Chunks()) {
        add(chunk->Name().data(), chunk->Name().size());
        bytes.push_back(static_cast<std::uint8_t>(chunk->Kind()));
        add(chunk->Data(), static_cast<std::size_t>(chunk->DataSize()));
        // Pixel and alpha contents are added, never their addresses, so a copy held in other
        // memory compares equal; a null buffer adds nothing. The alpha plane counts as one byte
        // per pixel, Width*Height.
        if (const auto* h = chunk->As<HeaderChunk>()) {
            add(&h->Width, sizeof h->Width);
            add(&h->Height, sizeof h->Height);
            bytes.insert(bytes.end(), {h->BitDepth, h->ColorType, h->CompressionMethod, h->FilterMethod,
                                       h->InterlaceMethod, static_cast<std::uint8_t>(h->HasPalette)});
            add(&h->BitmapInfo, sizeof h->BitmapInfo);
            add(&h->RowStride, sizeof h->RowStride);
            if (h->PixelBits()) add(h->PixelBits(), h->PixelBytes());
            if (h->AlphaPlane()) add(h->AlphaPlane(), static_cast<std::size_t>(h->Width) * h->Height);
        } else if (const auto* p = chunk->As<PaletteChunk>()) {
            add(&p->Count, sizeof p->Count);
        } else if (const auto* g = chunk->As<GammaChunk>()) {
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(g->PrecedesPalette),
                                       static_cast<std::uint8_t>(g->PrecedesImageData)});
        } else if (const auto* a = chunk->As<AlphaChunk>()) {
            bytes.push_back(static_cast<std::uint8_t>(a->SingleKey));
            add(a->AlphaTable.data(), a->AlphaTable.size());
        } else if (const auto* t = chunk->As<TextChunk>()) {
            add(t->Keyword.data(), t->Keyword.size());
            // The zero byte keeps the keyword and the text apart, so keyword "ab" with text "c"
            // differs from keyword "a" with text "bc".
            bytes.push_back(0);
            add(t->Text.data(), t->Text.size());
        } else if (const auto* t = chunk->As<TimeChunk>()) {
            bytes.insert(bytes.end(),
                         {t->Year[0], t->Year[1], t->Month, t->Day, t->Hour, t->Minute, t->Second});
        }
    }
    return bytes;
}

// What the PNG backup of the loaded image gave back: the image written at level 7 into a
// stream that is then read again. `loaded` is left as writing it leaves it.
Bytes RestoredThroughAPngBackup(PngImage& loaded) {
    // The stream is rewound before it is read, because writing leaves the position at its end and
    // a load from there would find no bytes.
    MemoryStream backup;
    loaded.SaveStream(backup);
    backup.Seek(0, SeekOrigin::Begin);
    PngImage restored;
    restored.LoadStream(backup);
    return Everything(restored);
}

// Loads the same file twice. One image goes through a real save and load to give the expected
// bytes; the other is kept in an ImageBackup. The check is that Keep changes the image as saving
// does, and that two restores in a row both give the expected image, so restoring does not use the
// backup up.
void ExpectRestoredAsThroughAPngBackup(const Bytes& png, const std::string& what) {
    PngImage reference;
    LoadPng(reference, png);
    const Bytes expected = RestoredThroughAPngBackup(reference);

    PngImage current;
    LoadPng(current, png);
    ImageBackup backup;
    backup.Keep(current);
    EXPECT_EQ(Everything(current), Everything(reference))
        << what << ": keeping leaves the image as saving does";
    PngImage restored;
    backup.RestoreInto(restored);
    EXPECT_TRUE(Everything(restored) == expected) << what;
    // A second restore gives the same again.
    PngImage again;
    backup.RestoreInto(again);
    EXPECT_TRUE(Everything(again) == expected) << what;
}

// The parameter is a file name relative to kSuite.
class SuiteBackup : public testing::TestWithParam<std::string> {};

TEST_P(SuiteBackup, RestoresWhatAPngBackupRestored) {
    ExpectRestoredAsThroughAPngBackup(tevtest::ReadFileBytes(kSuite + "/" + GetParam()), GetParam());
}

// Test names are the file name up to the first dot, with every character that is not a letter or
// digit turned into '_', because gtest names allow only those; "basn6a08.png" gives "basn6a08".
INSTANTIATE_TEST_SUITE_P(PngSuite, SuiteBackup, testing::ValuesIn(tevtest::PngSuiteFiles(kSuite, false)),
                         [](const auto& info) {
                             std::string name = info.param.substr(0, info.param.find('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(ImageBackup, RestoresWhatAPngBackupRestoredForTheUsersKindsOfPicture) {
    using namespace tevtest;
    Bytes gammaValue;
    // The gAMA value is written big-endian as PNG stores it. gAMA and tEXt come before the image
    // data and tIME after it, so the gamma chunk's position flags and a chunk after IDAT both
    // reach the backup.
    AppendBigEndian32(gammaValue, 45455);
    Bytes withChunks = PngBytes::Start(3, 2, 8, 6)
                           .Chunk("gAMA", gammaValue)
                           .Chunk("tEXt", {'k', 0, 'v'})
                           .Chunk("prVt", {1, 2, 3})
                           .Idat(Zlib(FilteredRows(PhotoLikeRows(3, 2, 4))))
                           .Chunk("tIME", {7, 234, 12, 10, 20, 55, 1})
                           .Iend()
                           .bytes();
    const std::pair<const char*, Bytes> files[] = {
        {"photo RGBA", PhotoLikePng(300, 200, 4)},
        {"photo RGB", PhotoLikePng(301, 77, 3)},
        {"interface graphic", EncodePicture(FlatGraphic(240, 160))},
        {"palette sprite", EncodePicture(PaletteSprite(61, 47))},
        {"gamma and ancillary chunks", withChunks},
    };
    // Each file gets a fresh backup in the helper, so no case depends on another.
    for (const auto& [what, png] : files) ExpectRestoredAsThroughAPngBackup(png, what);
}

TEST(ImageBackup, KeptAgainRestoresTheLatestImageWhateverItHeldBefore) {
    using namespace tevtest;
    // Each step keeps the next image in the backup the step before left; the memory of an
    // earlier copy is reused where the sizes allow, which must never show in what comes back.
    const std::pair<const char*, Bytes> steps[] = {
        {"photo RGBA 300x200", PhotoLikePng(300, 200, 4, 1)},
        {"another photo RGBA 300x200", PhotoLikePng(300, 200, 4, 2)},
        {"photo RGBA 200x300: the same byte counts, other rows", PhotoLikePng(200, 300, 4, 3)},
        {"photo RGB 200x300: the pixels' size, no alpha plane", PhotoLikePng(200, 300, 3, 4)},
        {"photo RGBA 200x300 again: an alpha plane once more", PhotoLikePng(200, 300, 4, 5)},
        {"palette sprite 61x47", EncodePicture(PaletteSprite(61, 47))},
        {"photo RGBA 301x77", PhotoLikePng(301, 77, 4, 6)},
        {"photo RGBA 301x77 again", PhotoLikePng(301, 77, 4, 7)},
    };
    // A single backup for every step, so each Keep lands on memory the step before left behind.
    ImageBackup backup;
    for (const auto& [what, png] : steps) {
        PngImage reference;
        LoadPng(reference, png);
        const Bytes expected = RestoredThroughAPngBackup(reference);
        PngImage current;
        LoadPng(current, png);
        backup.Keep(current);
        PngImage restored;
        // RestoreInto returns true here because each step has just kept an image that can be
        // written.
        EXPECT_TRUE(backup.RestoreInto(restored)) << what;
        EXPECT_TRUE(Everything(restored) == expected) << what;
    }
}

// Pixel memory is lent when the byte counts match, even for another shape: 64x32 and 32x64 RGBA
// both need 8,192 pixel bytes. An RGB lender has no alpha plane to lend, and 64x33 matches neither
// buffer.
TEST(PngImageCopy, TakesPlainMemoryOfTheSizesNeededFromTheLenderAndNoOther) {
    using tevtest::PhotoLikePng;
    PngImage source;
    ASSERT_TRUE(LoadPng(source, PhotoLikePng(64, 32, 4, 1)));
    struct Case {
        const char* what;
        tevtest::Bytes lenderPng;
        bool pixelsLent;
        bool alphaLent;
    };
    const Case cases[] = {
        {"same size and kind", PhotoLikePng(64, 32, 4, 2), true, true},
        {"same byte counts, other shape", PhotoLikePng(32, 64, 4, 3), true, true},
        {"no alpha plane to lend", PhotoLikePng(64, 32, 3, 4), true, false},
        {"other size", PhotoLikePng(64, 33, 4, 5), false, false},
    };
    for (const Case& c : cases) {
        PngImage lender;
        ASSERT_TRUE(LoadPng(lender, c.lenderPng));
        PngImage lenderCopy;  // the lender's memory is plain only once copied undrawn
        ASSERT_TRUE(lenderCopy.CopyFrom(lender, HeaderChunk::Drawn::No));
        // The lender's buffer addresses are read before the copy so they can be compared with
        // those the copy ends up with.
        const std::uint8_t* lenderPixels = lenderCopy.ImageHeader()->PixelBits();
        const std::uint8_t* lenderAlpha = lenderCopy.ImageHeader()->AlphaPlane();

        PngImage copy;
        ASSERT_TRUE(copy.CopyFrom(source, HeaderChunk::Drawn::No, &lenderCopy)) << c.what;
        const HeaderChunk& header = *copy.ImageHeader();
        EXPECT_EQ(header.PixelBits() == lenderPixels, c.pixelsLent) << c.what;
        EXPECT_EQ(header.AlphaPlane() == lenderAlpha, c.alphaLent) << c.what;
        // A lent pixel buffer leaves the lender, whose pixel pointer becomes null; one that is not
        // lent stays with it.
        EXPECT_EQ(lenderCopy.ImageHeader()->PixelBits() == nullptr, c.pixelsLent) << c.what;
        // Whether memory was lent or not, the copy's contents equal the source.
        EXPECT_TRUE(Everything(copy) == Everything(source)) << c.what;
    }
}

TEST(ImageBackup, HoldsThePixelsAndTheChunksAndNoMore) {
    const Bytes png = tevtest::PhotoLikePng(1920, 1080, 4);
    PngImage image;
    ASSERT_TRUE(LoadPng(image, png));
    ImageBackup backup;
    backup.Keep(image);
    const HeaderChunk& header = *image.ImageHeader();
    // The alpha plane of 1920x1080 is 2,073,600 bytes. The held size must cover it and the pixel
    // bytes and exceed them by at most 64 bytes.
    const std::size_t pixels = header.PixelBytes() + static_cast<std::size_t>(header.Width) * header.Height;
    EXPECT_GE(backup.HeldBytes(), pixels);
    EXPECT_LE(backup.HeldBytes(), pixels + 64) << "beyond the pixels only the chunks' own small data";
}

// Keeping an image that cannot be written leaves the earlier copy in place.
TEST(ImageBackup, AnImageThatCannotBeWrittenLeavesTheEarlierBackup) {
    const Bytes good = tevtest::PhotoLikePng(20, 10, 4);
    PngImage image;
    ASSERT_TRUE(LoadPng(image, good));
    ImageBackup backup;
    backup.Keep(image);

    PngImage empty;  // what a file that cannot be opened leaves
    backup.Keep(empty);
    PngImage headerOnly;  // a load that failed before the image data
    // The first 33 bytes are the 8-byte PNG signature and the 25-byte IHDR chunk (length, type, 13
    // data bytes, CRC), so the load stops with a header chunk and no image data.
    LoadPng(headerOnly, Bytes(good.begin(), good.begin() + 33));
    ASSERT_FALSE(headerOnly.Chunks().empty());
    backup.Keep(headerOnly);

    PngImage restored;
    EXPECT_TRUE(backup.RestoreInto(restored));
    // Width 20 shows the first image came back, not either of the later ones.
    EXPECT_EQ(restored.Width(), 20);
    PngImage reference;
    LoadPng(reference, good);
    EXPECT_TRUE(Everything(restored) == RestoredThroughAPngBackup(reference));
}

TEST(ImageBackup, NothingKeptRestoresAnEmptyImage) {
    PngImage image;
    ASSERT_TRUE(LoadPng(image, tevtest::PhotoLikePng(5, 5, 4)));
    ImageBackup backup;
    // With nothing kept, RestoreInto reports false yet still leaves the target with no chunks.
    EXPECT_FALSE(backup.RestoreInto(image));
    EXPECT_TRUE(image.Chunks().empty());
    EXPECT_EQ(backup.HeldBytes(), 0u);
}

// ---- Whole or not at all, in the image's own memory

TEST(ImageBackup, RestoresIntoTheImagesOwnPixelsWhereTheyHaveTheFormatNeeded) {
    using namespace tevtest;
    // Every case keeps this same image in a fresh backup, then reloads the image with its own file
    // before restoring.
    const Bytes kept = PhotoLikePng(300, 200, 4, 1);
    PngImage reference;
    LoadPng(reference, kept);
    const Bytes expected = RestoredThroughAPngBackup(reference);
    struct Case {
        const char* what;
        Bytes current;  // what the image holds when it is restored
        bool samePixels;
    };
    const Case cases[] = {
        {"the image kept", kept, true},
        {"another picture of that format", PhotoLikePng(300, 200, 4, 9), true},
        {"the same size without alpha", PhotoLikePng(300, 200, 3, 1), false},
        {"another size", PhotoLikePng(200, 300, 4, 1), false},
        {"a palette image", EncodePicture(PaletteSprite(61, 47)), false},
    };
    for (const Case& c : cases) {
        PngImage image;
        LoadPng(image, kept);
        ImageBackup backup;
        backup.Keep(image);
        ASSERT_TRUE(LoadPng(image, c.current)) << c.what;
        // The pixel address is taken before the restore. It stays the same only when the current
        // image has the kept format, 300x200 RGBA; any other size or kind needs new pixels.
        const std::uint8_t* pixels = image.ImageHeader()->PixelBits();
        EXPECT_TRUE(backup.RestoreInto(image)) << c.what;
        EXPECT_EQ(image.ImageHeader()->PixelBits() == pixels, c.samePixels) << c.what;
        EXPECT_TRUE(Everything(image) == expected) << c.what;
        // A successful restore leaves no load error, whatever the image last loaded.
        EXPECT_EQ(image.LastError, LoadError::None) << c.what;
    }
}

TEST(ImageBackup, WithoutMemoryForTheRestoredPixelsTheImageStaysAsItWas) {
    // When the allocator cannot be limited, no allocation can be made to fail, so the cases would
    // prove nothing.
    if (!tevtest::LargeAllocationsFail::Available()) GTEST_SKIP() << "the sanitizer owns the allocator";
    using namespace tevtest;
    const Bytes kept = PhotoLikePng(1000, 600, 4, 1);
    PngImage image;
    ASSERT_TRUE(LoadPng(image, kept));
    ImageBackup backup;
    backup.Keep(image);
    PngImage expected;  // restoring with memory to spare gives the right image (tests above)
    ASSERT_TRUE(backup.RestoreInto(expected));

    // No block as large as the alpha plane (600,000 bytes), let alone the DIB: a restore
    // that needs new pixels cannot have them, one into pixels of the same format needs none.
    const std::size_t largest = 500'000;
    struct Case {
        const char* what;
        Bytes current;
        bool restores;
    };
    const Case cases[] = {
        {"another size needs new pixels", PhotoLikePng(1000, 599, 4, 2), false},
        {"no alpha plane to take needs a new one", PhotoLikePng(1000, 600, 3, 2), false},
        {"the format of the copy restores in the image's own pixels", PhotoLikePng(1000, 600, 4, 3), true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh load, and its bytes are recorded to check that a failed
        // restore changes nothing.
        ASSERT_TRUE(LoadPng(image, c.current)) << c.what;
        const Bytes before = Everything(image);
        bool restored = false;
        std::size_t refused = 0;
        {
            // The limit lives only in this block, so the expectations below allocate freely; the
            // refusal count is read before the limit ends.
            LargeAllocationsFail fail(largest);
            restored = backup.RestoreInto(image);
            refused = fail.Refused();
        }
        EXPECT_EQ(restored, c.restores) << c.what;
        if (c.restores) {
            EXPECT_TRUE(Everything(image) == Everything(expected)) << c.what;
            // A count of zero shows that restoring into pixels of the same format asked for no
            // large block at all.
            EXPECT_EQ(refused, 0u) << c.what << ": nothing large was asked for";
        } else {
            // A restore that cannot get its pixels leaves the image byte for byte as it was, never
            // half restored.
            EXPECT_TRUE(Everything(image) == before) << c.what << ": the image stays exactly as it was";
            EXPECT_GT(refused, 0u) << c.what;
        }
    }
}

// A 64x64 image is kept first. Keeping the 1000x600 one under the limit then fails, because its
// 600,000-byte alpha plane cannot be allocated.
TEST(ImageBackup, ACopyThatCannotBeMadeRestoresNothingAndNeverAnOlderImage) {
    if (!tevtest::LargeAllocationsFail::Available()) GTEST_SKIP() << "the sanitizer owns the allocator";
    using namespace tevtest;
    PngImage image;
    ASSERT_TRUE(LoadPng(image, PhotoLikePng(64, 64, 4, 1)));
    ImageBackup backup;
    backup.Keep(image);
    ASSERT_TRUE(LoadPng(image, PhotoLikePng(1000, 600, 4, 2)));
    const Bytes loaded = Everything(image);
    {
        LargeAllocationsFail fail(500'000);
        backup.Keep(image);
    }
    // Unlike an image that cannot be written, a copy that fails drops the earlier one too, so a
    // later restore can never bring back the stale 64x64 image.
    EXPECT_EQ(backup.HeldBytes(), 0u) << "the older copy is gone with the failed one";
    EXPECT_FALSE(backup.RestoreInto(image));
    // The failed Keep and the refused restore leave the loaded image untouched.
    EXPECT_TRUE(Everything(image) == loaded);
    // The next image that can be kept is restored again.
    backup.Keep(image);
    PngImage restored;
    EXPECT_TRUE(backup.RestoreInto(restored));
    EXPECT_EQ(restored.Width(), 1000);
}

}  // namespace
}  // namespace tevpng
