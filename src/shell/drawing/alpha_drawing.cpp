#include "drawing/alpha_drawing.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "codec/blend_row.h"
#include "codec/png_image.h"
#include "codec/transparency.h"
#include "win32/handles.h"

namespace tevpng {

namespace {

using win32::BitmapHandle;
using win32::MemoryDc;
using win32::SelectInto;
using win32::Selection;

const BITMAPINFO* AsBitmapInfo(const DibInfo& info) { return reinterpret_cast<const BITMAPINFO*>(&info); }

}  // namespace

// A 32-bit top-down DIB section in its own memory DC: the surface the host's pixels are
// captured into and blended on. A blend may use its top-left part only.
class BlendSurface {
public:
    BlendSurface(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_.Reset(CreateCompatibleDC(nullptr));
        if (!dc_) return;
        void* bits = nullptr;
        bitmap_.Reset(CreateDIBSection(dc_.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!bitmap_ || !bits) return;
        bits_ = static_cast<std::uint8_t*>(bits);
        selection_ = SelectInto(dc_.Get(), bitmap_.Get());
    }

    bool Valid() const { return bits_ != nullptr; }
    bool Holds(int width, int height) const { return width <= width_ && height <= height_; }
    HDC Dc() const { return dc_.Get(); }
    std::uint8_t* Row(int y) const { return bits_ + static_cast<std::size_t>(y) * width_ * 4; }

private:
    int width_;
    int height_;
    MemoryDc dc_;
    BitmapHandle bitmap_;
    Selection selection_;  // destroyed first: the section leaves the DC before it is deleted
    std::uint8_t* bits_ = nullptr;
};

KeptBlendSurface::KeptBlendSurface() = default;
KeptBlendSurface::~KeptBlendSurface() = default;
KeptBlendSurface::KeptBlendSurface(KeptBlendSurface&&) noexcept = default;
KeptBlendSurface& KeptBlendSurface::operator=(KeptBlendSurface&&) noexcept = default;

BlendSurface* KeptBlendSurface::Fit(int width, int height) {
    if (surface_ && surface_->Holds(width, height)) return surface_.get();
    surface_.reset();  // before the new one: never both at once
    auto made = std::make_unique<BlendSurface>(width, height);
    if (made->Valid()) surface_ = std::move(made);
    return surface_.get();
}

void KeptBlendSurface::Release() { surface_.reset(); }

namespace {

const AlphaChunk* AlphaChunkOf(const PngImage& image) {
    const PngChunk* chunk = image.FindChunk("tRNS");
    return chunk ? chunk->As<AlphaChunk>() : nullptr;
}

// Colour and alpha of every palette index for a partially transparent palette image.
BlendPalette PaletteForBlending(const PngImage& image, const HeaderChunk& header) {
    const PngChunk* chunk = image.FindChunk("PLTE");
    const PaletteChunk* palette = chunk ? chunk->As<PaletteChunk>() : nullptr;
    const AlphaChunk* alpha = AlphaChunkOf(image);
    std::array<std::uint8_t, 256> opaque;
    opaque.fill(255);
    return MakeBlendPalette(reinterpret_cast<const std::uint8_t*>(header.BitmapInfo.bmiColors),
                            palette ? palette->Count : 0, alpha ? alpha->AlphaTable.data() : opaque.data());
}

// A rectangle of an image or a bitmap: its top-left corner and its size.
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Blends the image pixels of `part` into the surface: surface row r pairs with image row
// part.y + r, which is DIB row H - 1 - (part.y + r) in memory, and with that alpha row.
void BlendImageOver(const PngImage& image, const HeaderChunk& header, const BlendSurface& surface,
                    const Area& part) {
    const int bits = header.BitmapInfo.bmiHeader.biBitCount;
    const BlendRowKernels& kernels = BlendRows();
    const std::uint8_t* alphaPlane = header.AlphaPlane();
    const bool greyWithAlpha = header.ColorType == kColorTypeGreyAlpha;
    // Where the part's row starts in a DIB row; packed parts start on a byte.
    const std::size_t dibOffset = static_cast<std::size_t>(part.x) * bits / 8;
    auto alphaRow = [&](int r) {
        return alphaPlane + static_cast<std::size_t>(part.y + r) * header.Width + part.x;
    };

    if (bits == 24 && alphaPlane) {
        for (int r = 0; r < part.height; ++r) {
            kernels.bgrAlpha(surface.Row(r), header.DibRow(part.y + r) + dibOffset, alphaRow(r), part.width);
        }
    } else if ((bits == 1 || bits == 4 || bits == 8) && greyWithAlpha) {
        if (bits != 8 || !alphaPlane) return;  // grey with alpha is always held at 8 bits
        for (int r = 0; r < part.height; ++r) {
            kernels.greyAlpha(surface.Row(r), header.DibRow(part.y + r) + dibOffset, alphaRow(r), part.width);
        }
    } else if (bits == 1 || bits == 4 || bits == 8) {
        const BlendPalette palette = PaletteForBlending(image, header);
        // From the bottom up, the order the DIB holds its rows in: read against that order,
        // the indices come late from memory and the blend takes some 15% longer. The order
        // of the surface's rows matters far less.
        for (int r = part.height - 1; r >= 0; --r) {
            kernels.palette(surface.Row(r), header.DibRow(part.y + r) + dibOffset, bits, 0, palette,
                            part.width);
        }
    }
    // Any other format: the captured pixels go back unchanged.
}

// Clamps a 64-bit coordinate into what GDI takes.
std::int32_t ToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// A rectangle in device-context coordinates, wide enough for any sum of two of them.
struct Span {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
};

// Whether logical units of the DC are device pixels, up to a shift of the origin: only
// then is the part of a drawing inside the clip box drawn as the whole drawing draws it.
bool UnitsArePixels(HDC dc) {
    if (GetMapMode(dc) != MM_TEXT || GetLayout(dc) != 0) return false;
    if (GetGraphicsMode(dc) != GM_ADVANCED) return true;
    XFORM transform{};
    return GetWorldTransform(dc, &transform) && transform.eM11 == 1.0f && transform.eM12 == 0.0f &&
           transform.eM21 == 0.0f && transform.eM22 == 1.0f;
}

// The part of `area` that can show in the DC: what lies inside its clip box. Where the
// DC gives no clip box (an error, or units that are not pixels), the whole area.
Span VisiblePart(HDC dc, const Span& area) {
    if (!UnitsArePixels(dc)) return area;
    RECT clip;
    const int kind = GetClipBox(dc, &clip);
    if (kind == ERROR) return area;
    if (kind == NULLREGION) return {};
    return {std::max<std::int64_t>(area.left, clip.left), std::max<std::int64_t>(area.top, clip.top),
            std::min<std::int64_t>(area.right, clip.right), std::min<std::int64_t>(area.bottom, clip.bottom)};
}

// A DIB of the rows and columns of `part` of a bottom-up DIB, in the same format and colour
// table: a device copy made of it is that part of the device copy of the whole.
class DibPart {
public:
    DibPart(const void* pixelBits, const DibInfo& info, const Area& part) {
        const int bits = info.bmiHeader.biBitCount;
        const int sourceHeight = std::abs(info.bmiHeader.biHeight);
        const std::size_t sourceStride =
            (static_cast<std::size_t>(std::abs(info.bmiHeader.biWidth)) * bits + 31) / 32 * 4;
        const std::size_t stride = (static_cast<std::size_t>(part.width) * bits + 31) / 32 * 4;
        const std::size_t rowBytes = (static_cast<std::size_t>(part.width) * bits + 7) / 8;
        const std::size_t offset = static_cast<std::size_t>(part.x) * bits / 8;
        bits_.reset(new (std::nothrow) std::uint8_t[stride * part.height]);
        if (!bits_) return;
        info_ = info;
        info_.bmiHeader.biWidth = part.width;
        info_.bmiHeader.biHeight = part.height;
        info_.bmiHeader.biSizeImage = 0;
        const auto* source = static_cast<const std::uint8_t*>(pixelBits);
        for (int r = 0; r < part.height; ++r) {
            // Row r of the part is image row part.y + r; both DIBs run bottom-up.
            const std::uint8_t* from = source + sourceStride * (sourceHeight - 1 - (part.y + r)) + offset;
            std::memcpy(bits_.get() + stride * (part.height - 1 - r), from, rowBytes);
        }
    }

    bool Valid() const { return bits_ != nullptr; }
    const void* Bits() const { return bits_.get(); }
    const DibInfo& Info() const { return info_; }

private:
    std::unique_ptr<std::uint8_t[]> bits_;
    DibInfo info_{};
};

// The device copy of a DIB (CreateDIBitmap), selected into a DC like the destination.
struct DeviceCopy {
    MemoryDc dc;
    BitmapHandle bitmap;
    Selection selection;  // destroyed first

    DeviceCopy(HDC destination, const void* pixelBits, const DibInfo& info)
        : dc(CreateCompatibleDC(destination)),
          bitmap(CreateDIBitmap(destination, reinterpret_cast<const BITMAPINFOHEADER*>(&info.bmiHeader),
                                CBM_INIT, pixelBits, AsBitmapInfo(info), DIB_RGB_COLORS)),
          selection(SelectInto(dc.Get(), bitmap.Get())) {}

    bool Valid() const { return dc && bitmap; }
};

// A bitmap of its own in a DC like the destination: monochrome, or in the destination's format.
struct WorkBitmap {
    MemoryDc dc;
    BitmapHandle bitmap;
    Selection selection;  // destroyed first

    WorkBitmap(HDC destination, HBITMAP made)
        : dc(CreateCompatibleDC(destination)), bitmap(made), selection(SelectInto(dc.Get(), bitmap.Get())) {}

    bool Valid() const { return dc && bitmap; }
    HDC Dc() const { return dc.Get(); }
};

// The mask drawing: `source` of the device copy of the DIB is stretched over masks of
// `maskWidth` x `maskHeight`, and the part `part` of that target (at `visible` in the DC)
// is composed on a work surface of its own size and written back.
void DrawKeyed(HDC dc, const void* pixelBits, const DibInfo& info, const Area& source, int maskWidth,
               int maskHeight, const Area& part, const Span& visible, COLORREF keyColor) {
    // 1. The image as a device-dependent bitmap in a DC like the destination.
    const DeviceCopy image(dc, pixelBits, info);
    if (!image.Valid()) return;
    // 2. The inverse mask, the mask and the work surface.
    const WorkBitmap inverseMask(dc, CreateBitmap(maskWidth, maskHeight, 1, 1, nullptr));
    const WorkBitmap mask(dc, CreateBitmap(maskWidth, maskHeight, 1, 1, nullptr));
    const WorkBitmap work(dc, CreateCompatibleBitmap(dc, part.width, part.height));
    if (!inverseMask.Valid() || !mask.Valid() || !work.Valid()) return;
    const std::int32_t x = ToInt32(visible.left);
    const std::int32_t y = ToInt32(visible.top);

    // 3-5. Colour to monochrome: 1 where the image has the key colour.
    const HDC sourceDc = image.dc.Get();
    const COLORREF oldBackground = SetBkColor(sourceDc, keyColor);
    StretchBlt(mask.Dc(), 0, 0, maskWidth, maskHeight, sourceDc, source.x, source.y, source.width,
               source.height, SRCCOPY);
    SetBkColor(sourceDc, oldBackground);

    // 6-8. The background survives only under key-coloured pixels.
    BitBlt(inverseMask.Dc(), 0, 0, maskWidth, maskHeight, mask.Dc(), 0, 0, NOTSRCCOPY);
    BitBlt(work.Dc(), 0, 0, part.width, part.height, dc, x, y, SRCCOPY);
    BitBlt(work.Dc(), 0, 0, part.width, part.height, mask.Dc(), part.x, part.y, SRCAND);

    // 9-11. Key-coloured image pixels become black, the image is laid over (the whole
    // stretch, the work surface taking its part of it), the result goes out.
    StretchBlt(sourceDc, source.x, source.y, source.width, source.height, inverseMask.Dc(), 0, 0, maskWidth,
               maskHeight, SRCAND);
    StretchBlt(work.Dc(), -part.x, -part.y, maskWidth, maskHeight, sourceDc, source.x, source.y, source.width,
               source.height, SRCPAINT);
    BitBlt(dc, x, y, part.width, part.height, work.Dc(), 0, 0, SRCCOPY);
    // 12. The selections are undone, then bitmaps and DCs are deleted in reverse order.
}

}  // namespace

COLORREF ColorToRGB(std::uint32_t color) {
    if (color & 0x80000000u) return GetSysColor(static_cast<int>(color & 0x7F));
    return static_cast<COLORREF>(color);
}

void DrawImage(const PngImage& image, HDC dc, std::int32_t x, std::int32_t y, std::int32_t rightLimit,
               std::int32_t bottomLimit, std::uint32_t keyColor, KeptBlendSurface* kept) {
    if (!image.Header()) return;
    const HeaderChunk* header = image.ImageHeader();
    // An image whose pixels were never made (a failed load) has nothing to draw.
    if (!header || !header->PixelBits() || header->Width <= 0 || header->Height <= 0) return;
    if (!dc) return;

    if (TransparencyModeOf(image) == TransparencyMode::TransparencyPartial) {
        DrawWithAlpha(image, dc, x, y, kept);
        return;
    }
    if (kept) kept->Release();  // a keyed image has no use for it
    RECT target;
    target.left = x;
    target.top = y;
    target.right = ToInt32(std::min<std::int64_t>(std::int64_t{x} + header->Width, rightLimit));
    target.bottom = ToInt32(std::min<std::int64_t>(std::int64_t{y} + header->Height, bottomLimit));
    DrawWithColorKey(dc, header->PixelBits(), header->BitmapInfo, target, ColorToRGB(keyColor));
}

void DrawWithAlpha(const PngImage& image, HDC dc, std::int32_t left, std::int32_t top,
                   KeptBlendSurface* kept) {
    const HeaderChunk* header = image.ImageHeader();
    if (!header || !header->PixelBits()) return;
    // Only what can show is captured, blended and written back: the whole image into a
    // small page would cost a surface, a capture and a write-back of every pixel.
    const Span whole{left, top, std::int64_t{left} + header->Width, std::int64_t{top} + header->Height};
    const Span visible = VisiblePart(dc, whole);
    if (visible.Empty()) return;
    Area part;
    // Packed pixels of 1 and 4 bits start on a byte: so does the part.
    part.x = static_cast<int>(visible.left - whole.left) & ~7;
    part.y = static_cast<int>(visible.top - whole.top);
    part.width = static_cast<int>(visible.right - whole.left) - part.x;
    part.height = static_cast<int>(visible.bottom - visible.top);
    KeptBlendSurface ownSurface;  // for this call alone, when nothing is kept for us
    BlendSurface* blend = (kept ? kept : &ownSurface)->Fit(part.width, part.height);
    if (!blend) return;
    const BlendSurface& surface = *blend;

    const std::int32_t x = ToInt32(whole.left + part.x);
    const std::int32_t y = ToInt32(whole.top + part.y);
    StretchBlt(surface.Dc(), 0, 0, part.width, part.height, dc, x, y, part.width, part.height, SRCCOPY);
    GdiFlush();  // the capture must be in the section before the CPU reads it
    BlendImageOver(image, *header, surface, part);
    StretchBlt(dc, x, y, part.width, part.height, surface.Dc(), 0, 0, part.width, part.height, SRCCOPY);
}

void DrawWithColorKey(HDC dc, const void* pixelBits, const DibInfo& info, const RECT& target,
                      COLORREF keyColor) {
    const int targetWidth = target.right - target.left;
    const int targetHeight = target.bottom - target.top;
    // A rectangle clipped away to nothing draws nothing.
    if (targetWidth <= 0 || targetHeight <= 0) return;
    const int sourceWidth = std::abs(info.bmiHeader.biWidth);
    const int sourceHeight = std::abs(info.bmiHeader.biHeight);
    const Span visible = VisiblePart(dc, {target.left, target.top, target.right, target.bottom});
    if (visible.Empty()) return;
    // Where the visible part lies in the target: the work surface covers it alone.
    const int partLeft = static_cast<int>(visible.left - target.left);
    const int partTop = static_cast<int>(visible.top - target.top);
    const int partWidth = static_cast<int>(visible.right - visible.left);
    const int partHeight = static_cast<int>(visible.bottom - visible.top);

    if (targetWidth == sourceWidth && targetHeight == sourceHeight) {
        // Not squeezed: image pixel for target pixel, so the visible part of the image alone
        // goes through the masks (its columns from a byte on, for packed pixels).
        const Area whole{0, 0, partWidth, partHeight};
        if (partWidth == sourceWidth && partHeight == sourceHeight) {
            DrawKeyed(dc, pixelBits, info, whole, partWidth, partHeight, whole, visible, keyColor);
            return;
        }
        const Area part{partLeft & ~7, partTop, partLeft + partWidth - (partLeft & ~7), partHeight};
        const DibPart dib(pixelBits, info, part);
        if (!dib.Valid()) return;
        DrawKeyed(dc, dib.Bits(), dib.Info(), {partLeft - part.x, 0, partWidth, partHeight}, partWidth,
                  partHeight, whole, visible, keyColor);
        return;
    }
    // Squeezed: the stretch needs the whole image and, to map the masks back onto it, the
    // whole masks (a bit a pixel); only the work surface is the visible part's.
    DrawKeyed(dc, pixelBits, info, {0, 0, sourceWidth, sourceHeight}, targetWidth, targetHeight,
              {partLeft, partTop, partWidth, partHeight}, visible, keyColor);
}

}  // namespace tevpng
