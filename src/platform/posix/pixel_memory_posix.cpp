#include "codec/pixel_memory.h"

namespace tevpng {

// Natively nothing draws the pixels: all pixel memory is plain, and no SystemPixels is
// ever made.
struct SystemPixels {};

void SystemPixelsDeleter::operator()(SystemPixels* pixels) const { delete pixels; }

bool PixelMemory::Create(const DibInfo& /*info*/, std::size_t byteCount, bool zeroed) {
    if (!CreatePlain(byteCount, zeroed)) return false;
    drawable_ = true;
    return true;
}

void* PixelMemory::Bitmap() const { return nullptr; }
void* PixelMemory::Dc() const { return nullptr; }

}  // namespace tevpng
