// Draw works on the part of the image that can show: every pixel it leaves in the device
// context must be, byte for byte, what drawing the whole image gives. The whole drawing is
// done here as the plug-in did it before it looked at the clip box (a surface of the image's
// size, a device copy and masks of the target's size), on a twin of each device context.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/blend_row.h"
#include "codec/png_image.h"
#include "codec/transparency.h"
#include "gdi_accounting.h"
#include "io/memory_stream.h"
#include "plugin_session.h"
#include "synthetic_images.h"
#include "win32/handles.h"

namespace tevtest {
namespace {

using tevpng::HeaderChunk;
using tevpng::PngImage;
using tevpng::win32::BitmapHandle;
using tevpng::win32::MemoryDc;
using tevpng::win32::SelectInto;
using tevpng::win32::Selection;

// ---- The whole-image drawing

const BITMAPINFO* AsBitmapInfo(const tevpng::DibInfo& info) {
    // The cast lets GDI read the header's DibInfo as a BITMAPINFO: a BITMAPINFOHEADER followed in
    // place by its colour table.
    return reinterpret_cast<const BITMAPINFO*>(&info);
}

// Builds the blend kernels' palette from three sources: the DIB's colour table, the PLTE entry
// count and the tRNS alpha table. Without tRNS every entry gets alpha 255; without PLTE the count
// is 0.
tevpng::BlendPalette PaletteOf(const PngImage& image, const HeaderChunk& header) {
    const tevpng::PngChunk* plte = image.FindChunk("PLTE");
    const tevpng::PngChunk* trns = image.FindChunk("tRNS");
    std::array<std::uint8_t, 256> opaque;
    opaque.fill(255);
    const auto* palette = plte ? plte->As<tevpng::PaletteChunk>() : nullptr;
    const auto* alpha = trns ? trns->As<tevpng::AlphaChunk>() : nullptr;
    // The colours come from the header's DIB colour table, not from the PLTE bytes; PLTE only
    // gives how many entries there are.
    return tevpng::MakeBlendPalette(reinterpret_cast<const std::uint8_t*>(header.BitmapInfo.bmiColors),
                                    palette ? palette->Count : 0,
                                    alpha ? alpha->AlphaTable.data() : opaque.data());
}

// Blends the whole image at its own size, whatever limits Draw was given. The page under it is
// copied into a 32-bit DIB section, each row is blended there by the reference kernels, and the
// result is copied back. The DC's clip and origins apply to both copies.
void WholeWithAlpha(const PngImage& image, HDC dc, int left, int top) {
    const HeaderChunk& header = *image.ImageHeader();
    const int width = header.Width;
    const int height = header.Height;
    BITMAPINFO info{};
    // The negative height makes the section top-down. Row r then starts at r * width * 4 bytes,
    // with no padding, because 32-bit rows are always whole multiples of 4 bytes.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    MemoryDc surfaceDc(CreateCompatibleDC(nullptr));
    void* bits = nullptr;
    BitmapHandle surface(CreateDIBSection(surfaceDc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    ASSERT_NE(bits, nullptr);
    const Selection selected = SelectInto(surfaceDc.Get(), surface.Get());
    // The source and destination sizes are equal, so this is a plain copy of the page, read at
    // logical left, top.
    StretchBlt(surfaceDc.Get(), 0, 0, width, height, dc, left, top, width, height, SRCCOPY);
    // The batched blit must have landed in the bits before the CPU blends over them.
    GdiFlush();
    const tevpng::BlendRowKernels& kernels = tevpng::ReferenceBlendRows();
    // The bit count picks the kernel. 24 means BGR pixels with a separate alpha plane. Grey with
    // alpha gets its own kernel. Anything else is read as palette indices of dibBits bits each.
    const int dibBits = header.BitmapInfo.bmiHeader.biBitCount;
    const tevpng::BlendPalette palette = PaletteOf(image, header);
    for (int r = 0; r < height; ++r) {
        std::uint8_t* row = static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(r) * width * 4;
        // The alpha plane holds one byte per pixel, so each of its rows is width bytes.
        const std::uint8_t* alpha = header.AlphaPlane() + static_cast<std::size_t>(r) * width;
        if (dibBits == 24) {
            kernels.bgrAlpha(row, header.DibRow(r), alpha, width);
        } else if (header.ColorType == tevpng::kColorTypeGreyAlpha) {
            kernels.greyAlpha(row, header.DibRow(r), alpha, width);
        } else {
            kernels.palette(row, header.DibRow(r), dibBits, 0, palette, width);
        }
    }
    StretchBlt(dc, left, top, width, height, surfaceDc.Get(), 0, 0, width, height, SRCCOPY);
}

// Draws with a colour key using two monochrome masks, and stretches the image from sw x sh to the
// target's w x h. Where the image holds the key colour the page shows; everywhere else the image
// covers it. An image 59 x 43 with target 41 x 29 is therefore squeezed, not cropped.
void WholeWithColorKey(HDC dc, const HeaderChunk& header, const RECT& target, COLORREF key) {
    const int w = target.right - target.left;
    const int h = target.bottom - target.top;
    // An empty target draws nothing and makes no GDI object.
    if (w <= 0 || h <= 0) return;
    const int sw = header.Width;
    const int sh = header.Height;
    MemoryDc sourceDc(CreateCompatibleDC(dc));
    // A device-dependent bitmap compatible with dc, filled from the decoded pixel bits.
    BitmapHandle image(
        CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(&header.BitmapInfo.bmiHeader), CBM_INIT,
                       header.PixelBits(), AsBitmapInfo(header.BitmapInfo), DIB_RGB_COLORS));
    const Selection s1 = SelectInto(sourceDc.Get(), image.Get());
    MemoryDc inverseDc(CreateCompatibleDC(dc)), maskDc(CreateCompatibleDC(dc)),
        workDc(CreateCompatibleDC(dc));
    BitmapHandle inverse(CreateBitmap(w, h, 1, 1, nullptr)), mask(CreateBitmap(w, h, 1, 1, nullptr)),
        work(CreateCompatibleBitmap(dc, w, h));
    const Selection s2 = SelectInto(inverseDc.Get(), inverse.Get());
    const Selection s3 = SelectInto(maskDc.Get(), mask.Get());
    const Selection s4 = SelectInto(workDc.Get(), work.Get());
    // In a colour-to-monochrome blit, pixels equal to the source DC's background colour become
    // white and all others black. So the mask is white exactly where the key is. The old
    // background colour is put back right after.
    const COLORREF old = SetBkColor(sourceDc.Get(), key);
    StretchBlt(maskDc.Get(), 0, 0, w, h, sourceDc.Get(), 0, 0, sw, sh, SRCCOPY);
    SetBkColor(sourceDc.Get(), old);
    // The inverse is white wherever the image is not the key.
    BitBlt(inverseDc.Get(), 0, 0, w, h, maskDc.Get(), 0, 0, NOTSRCCOPY);
    // The work bitmap starts as the page under the target, read in logical coordinates.
    BitBlt(workDc.Get(), 0, 0, w, h, dc, target.left, target.top, SRCCOPY);
    // ANDing with the mask keeps the page only where the key was and blackens the rest.
    BitBlt(workDc.Get(), 0, 0, w, h, maskDc.Get(), 0, 0, SRCAND);
    // This changes the source bitmap itself: key pixels turn black. The inverse is stretched back
    // from w x h to the source's sw x sh.
    StretchBlt(sourceDc.Get(), 0, 0, sw, sh, inverseDc.Get(), 0, 0, w, h, SRCAND);
    // ORing the source into the work bitmap fills its black holes with the image and leaves the
    // page where the key was.
    StretchBlt(workDc.Get(), 0, 0, w, h, sourceDc.Get(), 0, 0, sw, sh, SRCPAINT);
    BitBlt(dc, target.left, target.top, w, h, workDc.Get(), 0, 0, SRCCOPY);
}

// Partly transparent images take the blended path, at their full size. Every other mode takes the
// keyed path, with the target cut to both the image size and the limits. Example: a 59 x 43 image
// at (8, 12) with limits 41 x 29 gives target {8, 12, 49, 41}. With limits of 500 the target is
// the image's own size.
void WholeImage(const PngImage& image, HDC dc, int x, int y, int width, int height, COLORREF key) {
    const HeaderChunk& header = *image.ImageHeader();
    if (tevpng::TransparencyModeOf(image) == tevpng::TransparencyMode::TransparencyPartial) {
        WholeWithAlpha(image, dc, x, y);
        return;
    }
    const RECT target{x, y, std::min(x + header.Width, x + width), std::min(y + header.Height, y + height)};
    WholeWithColorKey(dc, header, target, key);
}

// ---- Destinations

// A DIB section of 16 (5-5-5), 24 or 32 bits per pixel in its own memory DC, holding a
// page whose every pixel differs from its neighbours.
class Destination {
public:
    Destination(int bits, int width, int height) : bits_(bits), width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), width, -height, 1, static_cast<WORD>(bits), BI_RGB, 0, 0, 0, 0, 0};
        dc_.Reset(CreateCompatibleDC(nullptr));
        void* pixels = nullptr;
        bitmap_.Reset(CreateDIBSection(dc_.Get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
        pixels_ = static_cast<std::uint8_t*>(pixels);
        selection_ = SelectInto(dc_.Get(), bitmap_.Get());
        // Each row is rounded up to a whole number of 32-bit words. For 100 pixels, 24 bits give
        // (2400 + 31) / 32 * 4 = 300 bytes and 16 bits give 200.
        stride_ = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
        // Each byte comes from a multiplicative hash of its offset. The fill depends on the offset
        // alone, so two destinations of the same format start byte-identical, and a misplaced
        // pixel shows up as a difference.
        for (std::size_t i = 0; i < stride_ * height; ++i)
            pixels_[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }

    HDC Dc() const { return dc_.Get(); }
    bool Valid() const { return pixels_ != nullptr; }
    // The bytes of the section.
    std::vector<std::uint8_t> Bytes() const {
        // Any GDI drawing still batched must reach the bits before they are copied out.
        GdiFlush();
        return {pixels_, pixels_ + stride_ * height_};
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int bits_;
    int width_;
    int height_;
    MemoryDc dc_;
    BitmapHandle bitmap_;
    // Members are destroyed in reverse order. The selection therefore puts the DC's previous
    // bitmap back before bitmap_ deletes the section, and the DC goes last.
    Selection selection_;
    std::uint8_t* pixels_ = nullptr;
    std::size_t stride_ = 0;
};

// What a host may have set on its DC before it calls Draw.
enum class DcSetup {
    None,
    ClipRectangle,
    ClipTwoRectangles,
    ViewportOrigin,
    ViewportOriginAndClip,
    WindowOrigin
};

const char* NameOf(DcSetup setup) {
    switch (setup) {
        case DcSetup::None:
            return "no clip";
        case DcSetup::ClipRectangle:
            return "a clip rectangle";
        case DcSetup::ClipTwoRectangles:
            return "a clip region of two rectangles";
        case DcSetup::ViewportOrigin:
            return "a viewport origin";
        case DcSetup::ViewportOriginAndClip:
            return "a viewport origin and a clip rectangle";
        case DcSetup::WindowOrigin:
            return "a window origin";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// Both DCs of a comparison get the same setup, so any difference in their bytes comes from the
// drawing alone.
void Apply(DcSetup setup, HDC dc) {
    switch (setup) {
        case DcSetup::None:
            break;
        case DcSetup::ClipRectangle:
            IntersectClipRect(dc, 23, 11, 71, 50);
            break;
        case DcSetup::ClipTwoRectangles: {
            // The two rectangles are joined into region a. SelectClipRgn takes a copy of the
            // region, so both regions can be deleted straight after.
            HRGN a = CreateRectRgn(3, 5, 40, 30);
            HRGN b = CreateRectRgn(52, 20, 97, 77);
            CombineRgn(a, a, b, RGN_OR);
            SelectClipRgn(dc, a);
            DeleteObject(a);
            DeleteObject(b);
            break;
        }
        case DcSetup::ViewportOrigin:
            // A negative x origin moves everything drawn 37 pixels to the left in device space.
            SetViewportOrgEx(dc, -37, 19, nullptr);
            break;
        case DcSetup::ViewportOriginAndClip:
            // The clip is set before the origin moves, while logical and device units still
            // coincide.
            IntersectClipRect(dc, 30, 9, 88, 61);  // device units; the origin moves the drawing
            SetViewportOrgEx(dc, 13, -21, nullptr);
            break;
        case DcSetup::WindowOrigin:
            SetWindowOrgEx(dc, 29, -7, nullptr);
            break;
    }
}

// ---- The images

struct Image {
    const char* what;
    Bytes png;
};

// A palette image of `depth` bits whose tRNS makes several entries partly transparent
// (blended) or one entry transparent (keyed).
Bytes PalettePng(int width, int height, int depth, bool severalTransparent) {
    // Colours = 2^depth, with the exponent capped at 8: depth 1 gives 2, 4 gives 16, 8 gives 256.
    const int colours = 1 << std::min(depth, 8);
    Bytes plte, trns;
    for (int i = 0; i < colours; ++i) {
        plte.push_back(static_cast<std::uint8_t>(i * 53 + 9));
        plte.push_back(static_cast<std::uint8_t>(255 - i * 7));
        plte.push_back(static_cast<std::uint8_t>(i * 31));
        // With several transparent entries, alpha is i * 97 cut to a byte, so the values vary.
        // Otherwise only entry 1 has alpha 0 and all others 255, which gives a keyed image.
        trns.push_back(severalTransparent ? static_cast<std::uint8_t>(i * 97) : (i == 1 ? 0 : 255));
    }
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row((static_cast<std::size_t>(width) * depth + 7) / 8, 0);
        for (int x = 0; x < width; ++x) {
            const int index = (x * 3 + y * 5 + x * y) % colours;
            const int bit = x * depth;
            // Indices are packed most significant bits first. At depth 4 and x = 3, bit = 12, so
            // the index goes into byte 1 with a shift of 8 - 4 - 4 = 0, the low nibble.
            row[bit / 8] |= static_cast<std::uint8_t>(index << (8 - depth - bit % 8));
        }
        rows.push_back(row);
    }
    // Colour type 3 is a PNG palette image.
    return PngBytes::Start(width, height, depth, 3)
        .Chunk("PLTE", plte)
        .Chunk("tRNS", trns)
        .Idat(Zlib(FilteredRows(rows)))
        .Iend()
        .bytes();
}

Bytes GreyAlphaPng(int width, int height) {
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x)
            row.insert(row.end(),
                       {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(x * 29 + y * 13)});
        rows.push_back(row);
    }
    // Colour type 4 is 8-bit grey with alpha.
    return PngBytes::Start(width, height, 8, 4).Idat(Zlib(FilteredRows(rows))).Iend().bytes();
}

// RGB with black pixels scattered in it: the default key colour shows the page there.
Bytes KeyedRgbPng(int width, int height) {
    return RgbPng(width, height, [](int x, int y) {
        // Pixels with (7x + 3y) % 5 == 0, such as (0, 0) and (1, 1), are black. With key 0 the
        // page shows there.
        if ((x * 7 + y * 3) % 5 == 0) return Rgb{0, 0, 0};
        return Rgb{static_cast<std::uint8_t>(x * 11), static_cast<std::uint8_t>(y * 17),
                   static_cast<std::uint8_t>(x ^ y)};
    });
}

Bytes OneBitGreyPng(int width, int height) {
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row((width + 7) / 8, 0);
        for (int x = 0; x < width; ++x)
            if ((x / 3 + y / 2) % 2) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        rows.push_back(row);
    }
    // Colour type 0 is grey, here at 1 bit per pixel.
    return PngBytes::Start(width, height, 1, 0).Idat(Zlib(FilteredRows(rows))).Iend().bytes();
}

// Eight images. None has a width that is a multiple of 4, so 24-bit rows need padding.
std::vector<Image> Images() {
    return {
        {"photo RGBA", PhotoLikePng(61, 47, 4, 3)},
        {"grey with alpha", GreyAlphaPng(45, 52)},
        {"palette 1 bit, several transparent", PalettePng(53, 41, 1, true)},
        {"palette 4 bits, several transparent", PalettePng(61, 39, 4, true)},
        {"palette 8 bits, several transparent", PalettePng(47, 44, 8, true)},
        {"RGB keyed", KeyedRgbPng(59, 43)},
        {"palette 4 bits, one transparent", PalettePng(51, 45, 4, false)},
        {"grey 1 bit keyed", OneBitGreyPng(67, 37)},
    };
}

class VisibleArea : public PluginSession {};

// Every transparency mode, every destination format and every way a host sets its DC,
// at positions in, across the top-left and across the bottom-right edge of the DC, with
// generous and squeezing limits.
TEST_F(VisibleArea, EveryPixelIsWhatDrawingTheWholeImageGives) {
    struct Placement {
        int x, y, width, height;
        const char* what;
    };
    // Against the 100 x 80 page, negative positions start above or left of it, (70, 58) runs past
    // its right and bottom, and limits smaller than the image squeeze keyed images.
    const Placement placements[] = {
        {20, 15, 500, 500, "inside, generous limits"},
        {-17, -9, 500, 500, "across the top-left edge"},
        {70, 58, 500, 500, "across the bottom-right edge"},
        {8, 12, 41, 29, "squeezing limits"},
        {-11, 40, 37, 33, "squeezing limits across two edges"},
    };
    const DcSetup setups[] = {
        DcSetup::None,           DcSetup::ClipRectangle,         DcSetup::ClipTwoRectangles,
        DcSetup::ViewportOrigin, DcSetup::ViewportOriginAndClip, DcSetup::WindowOrigin};
    int compared = 0;
    for (const Image& image : Images()) {
        LoadPng(scratch.Write("image.png", image.png));
        PngImage reference;
        tevpng::MemoryStream stream(image.png.data(), image.png.size());
        ASSERT_TRUE(reference.LoadStream(stream)) << image.what;
        // 0x0000FF00 is green as a COLORREF. The same key is set in the plug-in and passed to the
        // reference drawing.
        for (std::uint32_t key : {0x000000u, 0x0000FF00u}) {
            Push({static_cast<std::int32_t>(key)});
            dll.setalphacolor();
            for (int bits : {16, 24, 32}) {
                for (DcSetup setup : setups) {
                    for (const Placement& at : placements) {
                        SCOPED_TRACE(std::string(image.what) + ", " + std::to_string(bits) + " bits, " +
                                     NameOf(setup) + ", " + at.what + ", key " + std::to_string(key));
                        // A fresh pair of destinations for each case, so nothing drawn earlier
                        // carries over.
                        Destination drawn(bits, 100, 80);
                        Destination whole(bits, 100, 80);
                        ASSERT_TRUE(drawn.Valid() && whole.Valid());
                        Apply(setup, drawn.Dc());
                        Apply(setup, whole.Dc());
                        dll.Draw(drawn.Dc(), at.x, at.y, at.width, at.height);
                        WholeImage(reference, whole.Dc(), at.x, at.y, at.width, at.height, key);
                        // The whole sections are compared, pixels outside the drawing included.
                        ASSERT_TRUE(drawn.Bytes() == whole.Bytes());
                        ++compared;
                    }
                }
            }
        }
    }
    // 8 images x 2 keys x 3 depths x 6 setups x 5 placements = 1440 comparisons. This also proves
    // that no loop ended early.
    EXPECT_EQ(compared, 8 * 2 * 3 * 6 * 5);
}

// Where nothing can show, Draw makes nothing: no surface, no copy, no mask.
TEST_F(VisibleArea, NothingVisibleMakesNothing) {
    // At least one GDI function must be counted for the module; only then does an unchanged count
    // mean anything.
    GdiAccounting gdi(dll.Module());
    ASSERT_GT(gdi.RoutedFunctions(), 0);
    for (const Image& image : Images()) {
        LoadPng(scratch.Write("image.png", image.png));
        Destination page(32, 100, 80);
        // An empty rectangle leaves the DC with an empty clip region.
        IntersectClipRect(page.Dc(), 0, 0, 0, 0);
        Destination outside(32, 100, 80);
        dll.Draw(page.Dc(), 10, 10, 500, 500);  // the first Draw makes the script's timer window
        const std::size_t before = gdi.Creations();
        dll.Draw(page.Dc(), 10, 10, 500, 500);
        EXPECT_EQ(gdi.Creations(), before) << image.what << ", an empty clip region";
        // At (100, 200) the drawing starts past both the right and the bottom edge of the 100 x 80
        // page.
        dll.Draw(outside.Dc(), 100, 200, 500, 500);
        EXPECT_EQ(gdi.Creations(), before) << image.what << ", wholly beyond the page";
    }
}

// A valid 30000 x 30000 1-bit file (112 MB of pixels), drawn at its own size into a page:
// only the visible part goes through GDI, as a few hundred kilobytes, not gigabytes.
TEST_F(VisibleArea, AHugeKeyedImageDrawsAtItsOwnSizeThroughItsVisiblePart) {
    // Each 1-bit row is 3750 bytes, so the pixels take 30000 x 3750 bytes, about 112 MB.
    constexpr int kSide = 30000;
    // Stripes 3 pixels wide that move a pixel a row: white on black, black the key.
    auto white = [](int x, int y) { return ((x + y) / 3) % 2 == 1; };
    std::vector<Bytes> rows;
    // Only six rows are built: (x + y) / 3 mod 2 repeats every 6 values of y.
    rows.reserve(6);
    for (int y = 0; y < 6; ++y) {
        Bytes row((kSide + 7) / 8, 0);
        for (int x = 0; x < kSide; ++x)
            if (white(x, y)) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        rows.push_back(row);
    }
    Bytes raw;
    raw.reserve(static_cast<std::size_t>(kSide) * (rows[0].size() + 1));
    for (int y = 0; y < kSide; ++y) {
        // Each row of the raw stream starts with PNG filter type 0 (none), followed by one of the
        // six rows.
        raw.push_back(0);
        raw.insert(raw.end(), rows[y % 6].begin(), rows[y % 6].end());
    }
    const Bytes png = PngBytes::Start(kSide, kSide, 1, 0).Idat(Zlib(raw)).Iend().bytes();
    // The raw buffer of over 112 MB is dropped before the plug-in loads the file.
    raw = Bytes();
    LoadPng(scratch.Write("huge.png", png));
    // Key 0 makes the black stripes transparent, so the page shows through them.
    Push({0});
    dll.setalphacolor();
    Destination page(32, 640, 480);
    const std::vector<std::uint8_t> before = page.Bytes();
    // Drawn at (-7, -5), so page pixel (x, y) shows image pixel (x + 7, y + 5).
    dll.Draw(page.Dc(), -7, -5, kSide, kSide);
    const std::vector<std::uint8_t> after = page.Bytes();
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * 640 + x) * 4;
            // In the 32-bit section, white means blue, green and red all 255; the fourth byte is
            // not checked.
            const bool drawnWhite = after[at] == 255 && after[at + 1] == 255 && after[at + 2] == 255;
            const bool pageShows =
                std::equal(after.begin() + at, after.begin() + at + 3, before.begin() + at);
            if (white(x + 7, y + 5))
                ASSERT_TRUE(drawnWhite) << x << "," << y;
            else
                ASSERT_TRUE(pageShows) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace tevtest
