#pragma once

#include <cstddef>
#include <memory>

#include "codec/png_image.h"

namespace tevpng {

// The image as loadpng left it, for restorepng. It is kept as a copy of the image rather
// than as an encoded PNG: encoding cost loadpng 25 to 35 times the decode on photographs
// (deflate at level 7), the copy costs a fraction of it and no more memory than the
// pixels. Restoring writes the copy as a PNG and reads that back, so the image restored is,
// byte for byte, what a PNG backup written at any compression level gives back: the level
// changes no decoded byte, so the copy is written with stored (level 0) deflate blocks.
class ImageBackup {
public:
    // Prepares the image as writing it does (PngImage::PrepareForSaving) and keeps a copy,
    // in the earlier copy's memory where that has the sizes needed. An image that cannot
    // be written (empty, or failed before its image data) leaves the backup as it was. A
    // copy that cannot be made (no memory) leaves nothing to restore: never an older image.
    void Keep(PngImage& image);

    // Gives `image` back the image kept, whole, or leaves it exactly as it was when that
    // cannot be done (no memory, or the copy could not be kept) and returns false. The
    // PNG is read while it is written, a block at a time, and decoded into the image's own
    // pixel memory where that has the very format needed: beyond the image and the copy
    // it takes memory of a small constant size, plus the new pixels when their format
    // differs. With nothing ever kept, loads `image` as from an empty stream (it is left
    // empty). Returns whether the image was restored.
    bool RestoreInto(PngImage& image);

    // The bytes the backup holds beyond a small constant: the pixels and the chunk data.
    std::size_t HeldBytes() const;

private:
    std::unique_ptr<PngImage> copy_;
    bool lost_ = false;  // the last image to keep could not be copied
};

}  // namespace tevpng
