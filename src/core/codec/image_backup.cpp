#include "codec/image_backup.h"

#include <new>

#include "codec/writer.h"
#include "io/memory_stream.h"

namespace tevpng {

void ImageBackup::Keep(PngImage& image) {
    // Writing an empty image gives the signature alone, and a backup overwritten by it from
    // the start still held the earlier image behind it: so does this one.
    if (image.Chunks().empty() || !image.PrepareForSaving()) return;
    lost_ = false;
    auto copy = std::unique_ptr<PngImage>(new (std::nothrow) PngImage);
    // The earlier copy's memory, where it has the sizes this one needs: a page reloaded,
    // or frames of one size, then cost a copy into memory already touched, not fresh
    // pages the system must supply (under Wine, as dear as the copy several times over).
    if (copy && !copy->CopyFrom(image, HeaderChunk::Drawn::No, copy_.get())) {
        // An earlier copy that could not lend its memory only stands in the way now.
        copy_.reset();
        if (!copy->CopyFrom(image, HeaderChunk::Drawn::No)) copy.reset();
    }
    copy_ = std::move(copy);
    if (!copy_) {
        lost_ = true;
        return;
    }
    copy_->CompressionLevel = 0;
}

bool ImageBackup::RestoreInto(PngImage& image) {
    if (!copy_) {
        if (lost_) return false;
        MemoryStream nothing;
        return image.LoadStream(nothing);
    }
    // The chunks that may follow the image data come before it: the restored list is the
    // same, and the pixels are then the last thing the load writes, after every chunk it
    // has to make memory for.
    EncodedPngStream png(*copy_, EncodedPngStream::Order::ImageDataLast);
    auto restored = std::unique_ptr<PngImage>(new (std::nothrow) PngImage);
    if (!png.Ready() || !restored) return false;
    restored->VerifyCrc = image.VerifyCrc;
    const HeaderChunk* header = image.ImageHeader();
    const bool hadPixels = header != nullptr && header->PixelBits() != nullptr;
    const bool loaded = restored->LoadStream(png, image);
    if (!loaded || png.Failed() || restored->LastError == LoadError::NoPixelMemory) {
        // Pixels lent and already written over are no longer the image's: rather none
        // than a mixture.
        if (hadPixels && header->PixelBits() == nullptr) image.Clear();
        return false;
    }
    image.TakeLoadedImage(*restored);
    return true;
}

std::size_t ImageBackup::HeldBytes() const {
    if (!copy_) return 0;
    std::size_t bytes = 0;
    for (const auto& chunk : copy_->Chunks()) {
        bytes += static_cast<std::size_t>(chunk->DataSize());
        if (const HeaderChunk* header = chunk->As<HeaderChunk>()) {
            bytes += header->PixelBytes();
            if (header->AlphaPlane()) bytes += static_cast<std::size_t>(header->Width) * header->Height;
        }
    }
    return bytes;
}

}  // namespace tevpng
