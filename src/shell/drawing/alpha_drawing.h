#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "codec/pixel_memory.h"

namespace tevpng {

class PngImage;
class BlendSurface;

// The blend surface kept from one Draw to the next: a 32-bit DIB section in its own memory
// DC. Made anew for every paint, it cost a fresh section and the first touch of each of its
// pages, more than the blend itself; kept, a paint costs the capture, the blend and the
// write-back alone. A surface is made anew only when the visible part no longer fits the
// one kept. Two GDI objects while held; Release gives them back.
class KeptBlendSurface {
public:
    KeptBlendSurface();
    ~KeptBlendSurface();
    KeptBlendSurface(KeptBlendSurface&&) noexcept;
    KeptBlendSurface& operator=(KeptBlendSurface&&) noexcept;

    // The surface kept, when it holds width x height; else a new one of that size in its
    // place (null, holding none, when it cannot be made).
    BlendSurface* Fit(int width, int height);
    void Release();
    bool Held() const { return surface_ != nullptr; }

private:
    std::unique_ptr<BlendSurface> surface_;
};

// A colour value as the host pushes it: bits 0-23 a COLORREF (red in the low
// byte); with bit 31 set, the low seven bits name a system colour.
COLORREF ColorToRGB(std::uint32_t color);

// Draws `image` with its top-left corner at (x, y) of `dc`. Partially
// transparent images are blended whole at their own size; every other image is
// stretched into the rectangle clipped by the right and bottom limits, with
// `keyColor` made transparent. An empty image draws nothing.
// Only the part inside the DC's clip box is drawn. The blend goes through `kept` when
// given, else through a surface made for this call alone.
void DrawImage(const PngImage& image, HDC dc, std::int32_t x, std::int32_t y, std::int32_t rightLimit,
               std::int32_t bottomLimit, std::uint32_t keyColor, KeptBlendSurface* kept = nullptr);

// The per-pixel blend: captures the pixels under the image, blends every image
// pixel over them and writes them back.
void DrawWithAlpha(const PngImage& image, HDC dc, std::int32_t left, std::int32_t top,
                   KeptBlendSurface* kept = nullptr);

// The mask drawing of a DIB into `target`, making `keyColor` transparent.
void DrawWithColorKey(HDC dc, const void* pixelBits, const DibInfo& info, const RECT& target,
                      COLORREF keyColor);

}  // namespace tevpng
