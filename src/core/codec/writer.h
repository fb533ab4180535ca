#pragma once

// Writing a PngImage as a PNG stream: the chunk layout, the row encoders that turn DIB
// rows back into PNG rows, and the row filters. PngImage::SaveStream and SaveFile
// (png_image.h) put them together.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "codec/png_image.h"
#include "io/stream.h"

namespace tevpng {

// Writes one chunk: the data length (big-endian), the 4-byte type, the data and the CRC
// of type and data (big-endian). False when the stream takes fewer bytes than given.
bool WriteChunkBytes(Stream& stream, std::string_view type, const std::uint8_t* data, std::size_t length);
// The chunk's Name and its DataSize bytes of Data.
bool WriteChunk(const PngChunk& chunk, Stream& stream);
// One "IDAT" chunk holding `length` bytes of the zlib stream.
bool WriteIdat(Stream& stream, const std::uint8_t* data, std::size_t length);

// Turns `width` pixels of a DIB row (24-bit blue, green, red, or packed indices) and, for
// colour types 4 and 6, their alpha bytes into one unfiltered PNG row. Colour samples go
// through `inverseGamma`; grey levels, indices and alpha never do. A 16-bit sample is the
// held byte followed by 0.
using RowEncoder = void (*)(const std::uint8_t* dib, const std::uint8_t* alpha, std::uint8_t* out,
                            std::uint32_t width, const std::uint8_t* inverseGamma);

// The encoder for a colour type and the bit depth that is written (images held from 2-bit
// samples are written at 4 bits); null for pairs that have none. With `identityGamma` a
// variant that skips the table may be returned; its output is the same for that table.
RowEncoder FindRowEncoder(int colorType, int bitDepth, bool identityGamma = false);

// Filters `row` (n bytes) with PNG filter `type` (0 None .. 4 Paeth) against the previous
// row's n bytes, into `out`; `step` is the pixel step. Types above 4 copy the row.
void FilterRow(std::uint8_t type, const std::uint8_t* row, const std::uint8_t* previous, std::size_t n,
               int step, std::uint8_t* out);

// The names PNG requires before PLTE (and so before IDAT), and those it requires before
// IDAT but after PLTE. Everything else may follow the image data.
bool BelongsBeforePalette(std::string_view name);
bool BelongsBeforeImageData(std::string_view name);

}  // namespace tevpng

namespace tevpng {

// Reads as the PNG file SaveStream writes of an image, made a piece at a time as it is
// read (one chunk, or one block of image data), so that a reader can take the image back
// without the whole file ever being held. It reads forward only; its size is not known
// before the end, so it reports the most a stream can hold. The image must stay as it is
// while the stream lives.
class EncodedPngStream final : public Stream {
public:
    enum class Order {
        AsSaved,        // as SaveStream writes the file
        ImageDataLast,  // the chunks that may follow the image data before it instead
    };

    // Prepares the image as writing does and makes everything the writer needs.
    EncodedPngStream(PngImage& image, Order order);
    ~EncodedPngStream() override;

    // Whether the image can be written and the writer had its memory: else nothing reads.
    bool Ready() const { return writer_ != nullptr; }
    // Whether writing failed on the way (the bytes then end early).
    bool Failed() const { return failed_; }

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void*, std::size_t) override { return 0; }
    // Only to where it stands or forward from there (the bytes passed over are made and dropped).
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override { return INT64_MAX; }
    bool SetSize(std::int64_t) override { return false; }
    const std::uint8_t* Borrow(std::size_t count, std::size_t& got) override;

private:
    struct Writer;
    // Makes the next piece once everything made before is read; false at the end.
    bool MakeMore();

    std::unique_ptr<Writer> writer_;
    std::vector<std::uint8_t> piece_;  // what the writer made last
    std::size_t readAt_ = 0;           // in piece_
    std::int64_t position_ = 0;
    bool failed_ = false;
};

}  // namespace tevpng
