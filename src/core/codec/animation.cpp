// Animated PNG: the still image's chunks (header, palette, transparency, gamma) come from
// the reader, which loads the file first; then the chunks are walked once more for the
// animation's own (acTL, fcTL, fdAT), each frame's data is inflated through the row
// decoder and the frame composed onto the canvas of the one before it.
#include "codec/animation.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "codec/png_format.h"
#include "codec/row_decoder.h"
#include "io/file_stream.h"
#include "io/read_ahead_stream.h"
#include "io/stream.h"

namespace tevpng {

namespace {

constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
// Frame data is read in blocks of at most this size, as the reader reads IDAT.
constexpr std::size_t kInputBufferSize = 65535;
constexpr std::uint32_t kAnimationControlLength = 8;
// Deflate packs at most 258 bytes into a code of two bits, 1032 bytes into one: frame data
// shorter than its rows' bytes / 1032 cannot hold them.
constexpr std::uint64_t kDeflateMaxRatio = 1032;
constexpr std::uint32_t kFrameControlLength = 26;

enum DisposeOp : std::uint8_t { kDisposeNone = 0, kDisposeBackground = 1, kDisposePrevious = 2 };
enum BlendOp : std::uint8_t { kBlendSource = 0, kBlendOver = 1 };

struct ChunkHead {
    std::uint32_t length = 0;
    std::array<char, 4> type{};

    bool Is(std::string_view name) const { return std::string_view(type.data(), type.size()) == name; }
};

// The stream, with its position and size kept here so that bounds checks cost no calls.
class ChunkStream {
public:
    explicit ChunkStream(Stream& stream) : stream_(stream) {
        position_ = std::max<std::int64_t>(stream.Position(), 0);
        size_ = stream.Size();
    }

    std::int64_t Position() const { return position_; }
    std::int64_t Remaining() const { return std::max<std::int64_t>(size_ - position_, 0); }

    std::size_t Read(void* buffer, std::size_t count) {
        const std::size_t got = stream_.Read(buffer, count);
        position_ += static_cast<std::int64_t>(got);
        return got;
    }
    bool ReadExact(void* buffer, std::size_t count) { return Read(buffer, count) == count; }
    const std::uint8_t* Borrow(std::size_t count, std::size_t& got) {
        const std::uint8_t* at = stream_.Borrow(count, got);
        if (at != nullptr) position_ += static_cast<std::int64_t>(got);
        return at;
    }
    // Moves on by count bytes; false when the stream is shorter. Never seeks beyond the
    // end: a memory stream would grow to meet it.
    bool Skip(std::int64_t count) {
        if (count > size_ - position_) return false;
        if (count > 0 && stream_.Seek(count, SeekOrigin::Current) < 0) return false;
        position_ += count;
        return true;
    }

    bool ReadSignature() {
        std::uint8_t signature[8];
        return ReadExact(signature, sizeof signature) &&
               std::memcmp(signature, kPngSignature, sizeof kPngSignature) == 0;
    }
    // False at the end of the stream.
    bool ReadHead(ChunkHead& head) {
        std::uint8_t bytes[8];
        if (!ReadExact(bytes, sizeof bytes)) return false;
        head.length = ReadBigEndian32(bytes);
        std::memcpy(head.type.data(), bytes + 4, 4);
        return true;
    }
    // The data of a chunk of a known small length, and past its CRC.
    bool ReadSmallChunk(const ChunkHead& head, std::uint8_t* data) {
        return ReadExact(data, head.length) && Skip(4);
    }
    // Past the data and the CRC; false when the stream ends first.
    bool SkipChunk(const ChunkHead& head) {
        return head.length <= kMaxChunkLength && Skip(static_cast<std::int64_t>(head.length) + 4);
    }

private:
    Stream& stream_;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
};

std::uint16_t ReadBigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

struct FrameControl {
    std::uint32_t sequence = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    FrameDelay delay;
    std::uint8_t dispose = 0;
    std::uint8_t blend = 0;
};

// The filtered bytes of a frame's rows, filter bytes included, as inflate must give them.
std::uint64_t FilteredBytes(std::uint32_t width, std::uint32_t height, const HeaderChunk& header,
                            bool interlaced) {
    if (!interlaced)
        return (RowBytesFor(width, header.ColorType, header.BitDepth) + 1) * std::uint64_t{height};
    std::uint64_t bytes = 0;
    for (const Adam7Pass& pass : kAdam7Passes) {
        const std::size_t rowBytes =
            RowBytesFor(Adam7PassWidth(pass, width), header.ColorType, header.BitDepth);
        if (rowBytes == 0 || height <= pass.rowStart) continue;
        bytes += (rowBytes + 1) *
                 std::uint64_t{(height - pass.rowStart + pass.rowIncrement - 1) / pass.rowIncrement};
    }
    return bytes;
}

FrameControl ParseFrameControl(const std::uint8_t* d) {
    FrameControl c;
    c.sequence = ReadBigEndian32(d);
    c.width = ReadBigEndian32(d + 4);
    c.height = ReadBigEndian32(d + 8);
    c.x = ReadBigEndian32(d + 12);
    c.y = ReadBigEndian32(d + 16);
    c.delay = {ReadBigEndian16(d + 20), ReadBigEndian16(d + 22)};
    c.dispose = d[24];
    c.blend = d[25];
    return c;
}

// ---- Frame data

// Gives the row decoder the inflated data of one frame: the run of IDAT chunks, or of fdAT
// chunks each with its sequence number ahead of its data. Unlike the still image's reading
// it is strict: data that ends, breaks off or is corrupt before the frame's last row fails
// the frame.
class FrameDataSource final : public ImageDataSource {
public:
    FrameDataSource(ChunkStream& in, z_stream& z, std::unique_ptr<std::uint8_t[]>& input, bool sequenced,
                    std::uint32_t& nextSequence)
        : in_(in), z_(z), input_(input), sequenced_(sequenced), nextSequence_(nextSequence) {}

    // Steps into the run's first chunk, whose head has been read.
    AnimationError Enter(const ChunkHead& head) {
        std::memcpy(runType_.data(), head.type.data(), 4);
        return EnterChunk(head);
    }

    std::size_t ReadImageData(std::uint8_t* buffer, std::size_t count) override {
        if (stopped_) {
            short_ = true;
            return 0;
        }
        z_.next_out = buffer;
        z_.avail_out = static_cast<uInt>(count);
        while (z_.avail_out > 0) {
            if (z_.avail_in == 0 && !Refill()) break;
            const int result = inflate(&z_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                stopped_ = true;
                break;
            }
            if (result != Z_OK) {
                Fail(AnimationError::FrameDataBad);
                break;
            }
        }
        if (z_.avail_out > 0) short_ = true;
        return count - z_.avail_out;
    }

    bool DataCorrupt() const override { return error_ != AnimationError::None; }

    // After the rows: whether they all arrived, and past the rest of the run (its chunks'
    // sequence numbers still checked). `next` receives the head of the chunk after the run,
    // none when the stream ends.
    AnimationError Finish(std::optional<ChunkHead>& next) {
        if (error_ != AnimationError::None) return error_;
        if (short_) return AnimationError::FrameDataBad;
        if (after_) {
            next = after_;
            return AnimationError::None;
        }
        if (!in_.Skip(chunkEnd_ - in_.Position()) || !in_.Skip(4)) return AnimationError::None;
        for (;;) {
            ChunkHead head;
            if (!in_.ReadHead(head)) return AnimationError::None;
            if (!SameRun(head)) {
                next = head;
                return AnimationError::None;
            }
            if (AnimationError error = EnterChunk(head); error != AnimationError::None) return error;
            if (!in_.Skip(chunkEnd_ - in_.Position()) || !in_.Skip(4)) return AnimationError::None;
        }
    }

private:
    bool SameRun(const ChunkHead& head) const { return head.type == runType_; }

    AnimationError EnterChunk(const ChunkHead& head) {
        if (head.length > kMaxChunkLength) return AnimationError::FrameDataBad;
        std::uint32_t length = head.length;
        if (sequenced_) {
            std::uint8_t sequence[4];
            if (length < 4 || !in_.ReadExact(sequence, 4)) return AnimationError::FrameDataBad;
            if (ReadBigEndian32(sequence) != nextSequence_) return AnimationError::SequenceBroken;
            ++nextSequence_;
            length -= 4;
        }
        chunkEnd_ = in_.Position() + length;
        return AnimationError::None;
    }

    // Gives inflate the next block of this frame's data; false when there is none.
    bool Refill() {
        while (in_.Position() >= chunkEnd_) {
            std::uint8_t crc[4];
            ChunkHead head;
            if (!in_.ReadExact(crc, sizeof crc) || !in_.ReadHead(head)) return Stop();
            if (!SameRun(head)) {
                after_ = head;
                return Stop();
            }
            if (AnimationError error = EnterChunk(head); error != AnimationError::None) {
                Fail(error);
                return false;
            }
        }
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kInputBufferSize), chunkEnd_ - in_.Position()));
        std::size_t got = 0;
        const std::uint8_t* block = in_.Borrow(wanted, got);
        if (block == nullptr) {
            if (!input_) input_.reset(new std::uint8_t[kInputBufferSize]);
            block = input_.get();
            got = in_.Read(input_.get(), wanted);
        }
        if (got == 0) return Stop();
        z_.next_in = const_cast<std::uint8_t*>(block);  // zlib's interfaces predate const
        z_.avail_in = static_cast<uInt>(got);
        return true;
    }

    bool Stop() {
        stopped_ = true;
        return false;
    }
    void Fail(AnimationError error) {
        if (error_ == AnimationError::None) error_ = error;
        stopped_ = true;
    }

    ChunkStream& in_;
    z_stream& z_;
    std::unique_ptr<std::uint8_t[]>& input_;
    const bool sequenced_;
    std::uint32_t& nextSequence_;
    std::array<char, 4> runType_{};
    std::int64_t chunkEnd_ = 0;
    bool stopped_ = false;  // no more data will come
    bool short_ = false;    // the decoder asked for more than came
    AnimationError error_ = AnimationError::None;
    std::optional<ChunkHead> after_;  // the chunk after the run, read while looking for more data
};

// ---- Turning a decoded frame region into 8-bit blue, green, red, alpha

// What turns the pixels of the file's format, as the row decoder holds them, into colour
// and alpha: the colour table (palette, or grey ramp) and the transparency of tRNS.
struct FrameFormat {
    std::uint8_t colorType = 0;
    std::uint8_t bitDepth = 0;
    std::array<std::uint8_t, 256> paletteAlpha{};  // colour type 3; 255 past the tRNS entries
    bool hasKey = false;                           // colour types 0 and 2: tRNS names one colour
    std::uint16_t keyGrey = 0;                     // the key as it is compared (see KeyedFormat)
    std::array<std::uint8_t, 3> keyBgr{};
    // 16-bit grey with a key is decoded as 8-bit grey with alpha, which has the same row
    // layout and filter step: the DIB then holds each sample's high byte and the alpha
    // plane its low byte, so the key is compared on all 16 bits.
    bool wideGreyKey = false;
};

FrameFormat MakeFrameFormat(const PngImage& image, const HeaderChunk& header) {
    FrameFormat format;
    format.colorType = header.ColorType;
    format.bitDepth = header.BitDepth;
    format.paletteAlpha.fill(255);
    const auto* alpha = image.FindChunk("tRNS") ? image.FindChunk("tRNS")->As<AlphaChunk>() : nullptr;
    if (alpha == nullptr) return format;
    const std::uint8_t* d = alpha->Data();
    const std::int32_t size = alpha->DataSize();
    if (header.ColorType == kColorTypePalette) {
        format.paletteAlpha = alpha->AlphaTable;
    } else if (header.ColorType == kColorTypeGrey && size >= 2) {
        format.hasKey = true;
        const std::uint16_t key = ReadBigEndian16(d);
        format.wideGreyKey = header.BitDepth == 16;
        // The DIB holds 2-bit grey v as the 4-bit index 5 v.
        format.keyGrey = header.BitDepth == 2 ? static_cast<std::uint16_t>(key * 5) : key;
        if (header.BitDepth == 2 && key > 3) format.hasKey = false;
    } else if (header.ColorType == kColorTypeRgb && size >= 6) {
        // Colour samples are held through the gamma table, 16-bit ones by their high byte:
        // the key is compared the same way (exact without a gAMA chunk at 8 bits).
        format.hasKey = true;
        const int shift = header.BitDepth == 16 ? 8 : 0;
        const bool fits =
            header.BitDepth == 16 ||
            (ReadBigEndian16(d) < 256 && ReadBigEndian16(d + 2) < 256 && ReadBigEndian16(d + 4) < 256);
        if (!fits) format.hasKey = false;
        for (int c = 0; c < 3; ++c)
            format.keyBgr[2 - c] =
                image.Gamma[static_cast<std::uint8_t>(ReadBigEndian16(d + 2 * c) >> shift)];
    }
    return format;
}

// One row of the decoded region as blue, green, red, alpha.
void ExpandRow(const HeaderChunk& region, const FrameFormat& format, std::int32_t y, std::uint8_t* out) {
    const std::uint8_t* row = region.DibRow(y);
    const std::uint8_t* alpha =
        region.AlphaPlane() ? region.AlphaPlane() + static_cast<std::size_t>(region.Width) * y : nullptr;
    const auto width = static_cast<std::size_t>(region.Width);
    const int bits = region.BitmapInfo.bmiHeader.biBitCount;
    if (bits == 24) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + 3 * x;
            std::uint8_t* o = out + 4 * x;
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
            if (alpha) {
                o[3] = alpha[x];
            } else {
                o[3] = format.hasKey && p[0] == format.keyBgr[0] && p[1] == format.keyBgr[1] &&
                               p[2] == format.keyBgr[2]
                           ? 0
                           : 255;
            }
        }
        return;
    }
    const RgbQuad* colours = region.BitmapInfo.bmiColors;
    for (std::size_t x = 0; x < width; ++x) {
        const unsigned index = PackedIndex(row, bits, x);
        const RgbQuad& colour = colours[index];
        std::uint8_t* o = out + 4 * x;
        o[0] = colour.rgbBlue;
        o[1] = colour.rgbGreen;
        o[2] = colour.rgbRed;
        switch (format.colorType) {
            case kColorTypePalette:
                o[3] = format.paletteAlpha[index];
                break;
            case kColorTypeGreyAlpha:
                o[3] = alpha[x];
                break;
            default: {
                const unsigned sample = format.wideGreyKey ? (index << 8 | alpha[x]) : index;
                o[3] = format.hasKey && sample == format.keyGrey ? 0 : 255;
                break;
            }
        }
    }
}

// The canvas in the frame images' own form: a bottom-up 24-bit DIB and a top-down alpha plane.
struct CanvasRow {
    std::uint8_t* colour;  // blue, green, red
    std::uint8_t* alpha;
};

CanvasRow RowOf(const HeaderChunk& canvas, std::uint32_t x, std::uint32_t y) {
    return {canvas.DibRow(static_cast<std::int32_t>(y)) + 3 * static_cast<std::size_t>(x),
            canvas.AlphaPlane() + static_cast<std::size_t>(canvas.Width) * y + x};
}

inline void BlendOverPixel(const std::uint8_t* s, std::uint8_t* colour, std::uint8_t* alpha) {
    const std::uint32_t sa = s[3];
    if (sa == 0) return;
    if (sa == 255) {
        colour[0] = s[0];
        colour[1] = s[1];
        colour[2] = s[2];
        *alpha = 255;
        return;
    }
    // Straight alpha: the source's weight is sa x 255, what shows through of the target
    // da x (255 - sa); both quotients are rounded down. Over a transparent target the
    // source comes out exactly, over an opaque one the alpha stays 255.
    const std::uint32_t u = sa * 255;
    const std::uint32_t v = (255 - sa) * *alpha;
    const std::uint32_t total = u + v;  // 255 .. 65025
    // One division a pixel instead of four: a numerator below 2^24 times the reciprocal
    // floor((2^32 - 1) / total) falls short of the quotient by less than one, so the
    // estimate is the quotient or one below it, and one step corrects it.
    const std::uint32_t reciprocal = 0xFFFFFFFFu / total;
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t n = s[c] * u + colour[c] * v;
        auto q = static_cast<std::uint32_t>((std::uint64_t{n} * reciprocal) >> 32);
        if (n - q * total >= total) ++q;
        colour[c] = static_cast<std::uint8_t>(q);
    }
    *alpha = static_cast<std::uint8_t>((total * 0x8081u) >> 23);  // total / 255 for every total below 2^16
}

void ComposeRow(const std::uint8_t* bgra, std::uint32_t width, std::uint8_t blend, CanvasRow target) {
    if (blend == kBlendSource) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::memcpy(target.colour + 3 * static_cast<std::size_t>(x),
                        bgra + 4 * static_cast<std::size_t>(x), 3);
            target.alpha[x] = bgra[4 * static_cast<std::size_t>(x) + 3];
        }
        return;
    }
    for (std::uint32_t x = 0; x < width; ++x) {
        BlendOverPixel(bgra + 4 * static_cast<std::size_t>(x),
                       target.colour + 3 * static_cast<std::size_t>(x), target.alpha + x);
    }
}

// The same from a region held as 24-bit colour and an alpha plane.
void ComposeRow(CanvasRow from, std::uint32_t width, std::uint8_t blend, CanvasRow target) {
    if (blend == kBlendSource) {
        std::memcpy(target.colour, from.colour, 3 * static_cast<std::size_t>(width));
        std::memcpy(target.alpha, from.alpha, width);
        return;
    }
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* c = from.colour + 3 * static_cast<std::size_t>(x);
        const std::uint8_t pixel[4] = {c[0], c[1], c[2], from.alpha[x]};
        BlendOverPixel(pixel, target.colour + 3 * static_cast<std::size_t>(x), target.alpha + x);
    }
}

// ---- The whole animation

// What the next frame starts from: an earlier frame's canvas (none: fully transparent)
// with a region cleared to transparent black (a dispose to the background).
struct CanvasBase {
    const HeaderChunk* frame = nullptr;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;  // the cleared region; width 0 for none
};

class AnimationLoader {
public:
    AnimationLoader(Stream& stream, FrameBudget& budget, AnimationFrames& out)
        : stream_(stream), budget_(budget), out_(out) {}
    ~AnimationLoader() {
        if (zStarted_) inflateEnd(&z_);
    }
    AnimationLoader(const AnimationLoader&) = delete;
    AnimationLoader& operator=(const AnimationLoader&) = delete;

    // The frame memory the frames made so far take.
    std::uint64_t UsedBytes() const { return usedBytes_; }

    AnimationError Run() {
        const std::int64_t start = std::max<std::int64_t>(stream_.Position(), 0);
        if (AnimationError error = LoadStill(); error != AnimationError::None) return error;
        if (stream_.Seek(start, SeekOrigin::Begin) != start) return AnimationError::ImageFailed;
        ChunkStream in(stream_);
        in_ = &in;
        if (!in.ReadSignature()) return AnimationError::ImageFailed;
        return Walk();
    }

private:
    // The reader gives the header, palette, transparency and gamma; its decoded default
    // image is not kept (the frames are decoded here, strictly).
    AnimationError LoadStill() {
        if (!still_.LoadStream(stream_)) return AnimationError::ImageFailed;
        header_ = still_.ImageHeader();
        if (header_ == nullptr) return AnimationError::ImageFailed;
        header_->ReleasePixelMemory();
        format_ = MakeFrameFormat(still_, *header_);
        canvasWidth_ = static_cast<std::uint32_t>(header_->Width);
        canvasHeight_ = static_cast<std::uint32_t>(header_->Height);
        const std::uint64_t stride =
            ((static_cast<std::uint64_t>(canvasWidth_) * 24 + 31) & ~std::uint64_t{31}) / 8;
        frameBytes_ = (stride + canvasWidth_) * canvasHeight_;
        return AnimationError::None;
    }

    AnimationError Walk() {
        std::optional<ChunkHead> next;
        for (;;) {
            ChunkHead head;
            if (next) {
                head = *next;
                next.reset();
            } else if (!in_->ReadHead(head)) {
                break;  // the stream ends: whether the frames are all there decides
            }
            AnimationError error = AnimationError::None;
            if (head.Is("IEND")) break;
            if (head.Is("acTL")) {
                error = OnAnimationControl(head);
            } else if (head.Is("fcTL")) {
                error = OnFrameControl(head);
            } else if (head.Is("IDAT")) {
                error = OnImageData(head, next);
            } else if (head.Is("fdAT")) {
                error = OnFrameData(head, next);
            } else if (!in_->SkipChunk(head)) {
                break;
            }
            if (error != AnimationError::None) return error;
        }
        if (!animated_) return AnimationError::NotAnimated;
        if (pending_) return AnimationError::DataBeforeControl;  // its data never came
        if (out_.Frames.size() != frameCount_) return AnimationError::CountMismatch;
        return AnimationError::None;
    }

    AnimationError OnAnimationControl(const ChunkHead& head) {
        // An acTL after the image data is no part of the format: the file is a still image.
        if (imageData_) return in_->SkipChunk(head) ? AnimationError::None : AnimationError::BadControl;
        if (animated_ || head.length != kAnimationControlLength) return AnimationError::BadControl;
        std::uint8_t d[kAnimationControlLength];
        if (!in_->ReadSmallChunk(head, d)) return AnimationError::BadControl;
        frameCount_ = ReadBigEndian32(d);
        out_.Plays = ReadBigEndian32(d + 4);
        animated_ = true;
        if (frameCount_ == 0 || frameCount_ > kMaxChunkLength) return AnimationError::BadControl;
        // Every frame is a whole canvas: the count alone says what the frames will need.
        if (frameCount_ > budget_.frames || frameCount_ * frameBytes_ > budget_.bytes)
            return AnimationError::TooLarge;
        return AnimationError::None;
    }

    AnimationError OnFrameControl(const ChunkHead& head) {
        if (!animated_ || head.length != kFrameControlLength) return AnimationError::BadControl;
        std::uint8_t d[kFrameControlLength];
        if (!in_->ReadSmallChunk(head, d)) return AnimationError::BadControl;
        if (pending_) return AnimationError::DataBeforeControl;
        const FrameControl control = ParseFrameControl(d);
        if (control.sequence != nextSequence_) return AnimationError::SequenceBroken;
        ++nextSequence_;
        if (++controls_ > frameCount_) return AnimationError::CountMismatch;
        const bool inside = control.width > 0 && control.height > 0 &&
                            std::uint64_t{control.x} + control.width <= canvasWidth_ &&
                            std::uint64_t{control.y} + control.height <= canvasHeight_;
        if (!inside) return AnimationError::RegionOutside;
        // The default image, when it is the first frame, covers the whole canvas.
        if (!imageData_ && (control.x != 0 || control.y != 0 || control.width != canvasWidth_ ||
                            control.height != canvasHeight_)) {
            return AnimationError::RegionOutside;
        }
        if (control.dispose > kDisposePrevious || control.blend > kBlendOver)
            return AnimationError::BadControl;
        pending_ = control;
        return AnimationError::None;
    }

    AnimationError OnImageData(const ChunkHead& head, std::optional<ChunkHead>& next) {
        // IDAT chunks after the image data are passed over, as the reader passes them over.
        if (imageData_) return in_->SkipChunk(head) ? AnimationError::None : AnimationError::FrameDataBad;
        imageData_ = true;
        if (!animated_) return AnimationError::NotAnimated;
        // Without an fcTL before it, the default image is no part of the animation.
        if (!pending_) return in_->SkipChunk(head) ? AnimationError::None : AnimationError::FrameDataBad;
        return DecodeFrame(head, false, next);
    }

    AnimationError OnFrameData(const ChunkHead& head, std::optional<ChunkHead>& next) {
        if (!pending_ || !imageData_) return AnimationError::DataBeforeControl;
        return DecodeFrame(head, true, next);
    }

    bool StartInflate() {
        if (!zStarted_) {
            zStarted_ = inflateInit(&z_) == Z_OK;
            if (!zStarted_) return false;
        } else if (inflateReset(&z_) != Z_OK) {
            return false;
        }
        z_.avail_in = 0;
#if ZLIB_VERNUM >= 0x1290
        // The Adler-32 after the rows is never compared, as in the reader.
        inflateValidate(&z_, 0);
#endif
        return true;
    }

    // A new frame image of the canvas size, its pixels not yet written.
    std::unique_ptr<PngImage> NewFrame(HeaderChunk*& header) {
        auto image = std::make_unique<PngImage>();
        auto made = std::make_unique<HeaderChunk>(*image, ChunkKind::Header, "IHDR");
        made->Width = static_cast<std::int32_t>(canvasWidth_);
        made->Height = static_cast<std::int32_t>(canvasHeight_);
        made->BitDepth = 8;
        made->ColorType = kColorTypeRgba;
        if (made->CreatePixelMemory(false) != LoadError::None) return nullptr;
        header = made.get();
        std::vector<std::unique_ptr<PngChunk>> chunks;
        chunks.reserve(3);
        chunks.push_back(std::move(made));
        chunks.push_back(std::make_unique<DataChunk>(*image, ChunkKind::Data, "IDAT"));
        chunks.push_back(std::make_unique<PngChunk>(*image, ChunkKind::End, "IEND"));
        image->ReplaceChunks(std::move(chunks));
        return image;
    }

    // The frame's data decoded straight into the frame: it replaces the whole canvas in
    // the very format the frames are held in.
    bool DecodesIntoFrame(const FrameControl& control) const {
        return control.blend == kBlendSource && control.width == canvasWidth_ &&
               control.height == canvasHeight_ && header_->ColorType == kColorTypeRgba &&
               header_->BitDepth == 8;
    }

    AnimationError DecodeFrame(const ChunkHead& head, bool sequenced, std::optional<ChunkHead>& next) {
        const FrameControl control = *pending_;
        pending_.reset();
        if (out_.Frames.size() + 1 > budget_.frames || usedBytes_ + frameBytes_ > budget_.bytes)
            return AnimationError::TooLarge;
        // What is left of the file cannot hold the rows: nothing is made for them. So the work
        // of a frame stays in proportion to its data, however large its region.
        const bool interlaced = still_.Interlace == 1;
        if (static_cast<std::uint64_t>(in_->Remaining()) <
            FilteredBytes(control.width, control.height, *header_, interlaced) / kDeflateMaxRatio) {
            return AnimationError::FrameDataBad;
        }
        if (!StartInflate()) return AnimationError::NoMemory;
        FrameDataSource source(*in_, z_, input_, sequenced, nextSequence_);
        if (AnimationError error = source.Enter(head); error != AnimationError::None) return error;

        HeaderChunk* frame = nullptr;
        std::unique_ptr<PngImage> image = NewFrame(frame);
        if (!image) return AnimationError::NoMemory;
        if (DecodesIntoFrame(control)) {
            if (!DecodeImageRows(*frame, interlaced, still_.Gamma, source)) return AnimationError::NoMemory;
        } else {
            FillFromBase(*frame);
            HeaderChunk* region = MakeRegion(control.width, control.height);
            if (region == nullptr) return AnimationError::NoMemory;
            if (!DecodeImageRows(*region, interlaced, still_.Gamma, source)) return AnimationError::NoMemory;
            Compose(*region, control, *frame);
        }
        if (AnimationError error = source.Finish(next); error != AnimationError::None) return error;

        Dispose(control, frame);
        out_.Frames.push_back(std::move(image));
        out_.Delays.push_back(control.delay);
        usedBytes_ += frameBytes_;
        return AnimationError::None;
    }

    // The canvas the frame is drawn on: the base frame, or transparent black, with the
    // region the previous frame disposed of cleared.
    void FillFromBase(HeaderChunk& frame) const {
        const std::size_t alphaBytes = static_cast<std::size_t>(canvasWidth_) * canvasHeight_;
        if (base_.frame != nullptr) {
            std::memcpy(frame.PixelBits(), base_.frame->PixelBits(), frame.PixelBytes());
            std::memcpy(frame.AlphaPlane(), base_.frame->AlphaPlane(), alphaBytes);
        } else {
            std::memset(frame.PixelBits(), 0, frame.PixelBytes());
            std::memset(frame.AlphaPlane(), 0, alphaBytes);
        }
        for (std::uint32_t r = 0; r < base_.height; ++r) {
            const CanvasRow row = RowOf(frame, base_.x, base_.y + r);
            std::memset(row.colour, 0, 3 * static_cast<std::size_t>(base_.width));
            std::memset(row.alpha, 0, base_.width);
        }
    }

    // A region of the file's own format (one decoded image, reused while the size stays).
    HeaderChunk* MakeRegion(std::uint32_t width, std::uint32_t height) {
        if (region_ && region_->Width == static_cast<std::int32_t>(width) &&
            region_->Height == static_cast<std::int32_t>(height)) {
            return region_.get();
        }
        region_.reset();
        auto region = std::make_unique<HeaderChunk>(regionOwner_, ChunkKind::Header, "IHDR");
        region->Width = static_cast<std::int32_t>(width);
        region->Height = static_cast<std::int32_t>(height);
        region->BitDepth = format_.wideGreyKey ? 8 : header_->BitDepth;
        region->ColorType = format_.wideGreyKey ? kColorTypeGreyAlpha : header_->ColorType;
        if (region->CreatePixelMemory(false) != LoadError::None) return nullptr;
        // The colours the indices stand for: the palette as read, or the grey ramp.
        std::memcpy(region->BitmapInfo.bmiColors, header_->BitmapInfo.bmiColors,
                    sizeof region->BitmapInfo.bmiColors);
        if (header_->ColorType == kColorTypeGrey || header_->ColorType == kColorTypeGreyAlpha)
            BuildGreyPalette(*region, still_.Gamma);
        region_ = std::move(region);
        return region_.get();
    }

    void Compose(const HeaderChunk& region, const FrameControl& control, HeaderChunk& frame) {
        // Pixels held as the frames hold them (RGB with alpha) are laid on without a copy.
        if (region.BitmapInfo.bmiHeader.biBitCount == 24 && region.AlphaPlane() != nullptr) {
            for (std::uint32_t r = 0; r < control.height; ++r) {
                const CanvasRow from = RowOf(region, 0, r);
                ComposeRow(from, control.width, control.blend, RowOf(frame, control.x, control.y + r));
            }
            return;
        }
        row_.resize(4 * static_cast<std::size_t>(control.width));
        for (std::uint32_t r = 0; r < control.height; ++r) {
            ExpandRow(region, format_, static_cast<std::int32_t>(r), row_.data());
            ComposeRow(row_.data(), control.width, control.blend, RowOf(frame, control.x, control.y + r));
        }
    }

    // What the next frame starts from.
    void Dispose(const FrameControl& control, const HeaderChunk* frame) {
        std::uint8_t dispose = control.dispose;
        // Before the first frame there is nothing to go back to but the cleared canvas.
        if (dispose == kDisposePrevious && out_.Frames.empty()) dispose = kDisposeBackground;
        if (dispose == kDisposeNone) {
            base_ = {frame};
        } else if (dispose == kDisposeBackground) {
            base_ = {frame, control.x, control.y, control.width, control.height};
        }
        // kDisposePrevious: the base stays what this frame was drawn on.
    }

    Stream& stream_;
    FrameBudget& budget_;
    AnimationFrames& out_;
    ChunkStream* in_ = nullptr;

    PngImage still_;
    HeaderChunk* header_ = nullptr;
    FrameFormat format_;
    std::uint32_t canvasWidth_ = 0;
    std::uint32_t canvasHeight_ = 0;
    std::uint64_t frameBytes_ = 0;  // the pixel memory of one frame
    std::uint64_t usedBytes_ = 0;

    bool animated_ = false;
    bool imageData_ = false;  // the first IDAT has been met
    std::uint32_t frameCount_ = 0;
    std::uint32_t controls_ = 0;
    std::uint32_t nextSequence_ = 0;
    std::optional<FrameControl> pending_;  // an fcTL still waiting for its data
    CanvasBase base_;

    z_stream z_{};
    bool zStarted_ = false;
    std::unique_ptr<std::uint8_t[]> input_;
    PngImage regionOwner_;
    std::unique_ptr<HeaderChunk> region_;
    std::vector<std::uint8_t> row_;
};

}  // namespace

std::uint32_t FrameDelay::Milliseconds() const {
    const std::uint32_t den = denominator == 0 ? 100 : denominator;
    return (numerator * 1000u + den / 2) / den;
}

AnimationInfo ReadAnimationInfo(Stream& stream) {
    AnimationInfo info;
    ChunkStream in(stream);
    if (!in.ReadSignature()) return info;
    bool first = true;
    ChunkHead head;
    while (in.ReadHead(head)) {
        if (first && !head.Is("IHDR")) break;
        first = false;
        if (head.Is("IEND") || (head.Is("IDAT") && !info.Animated)) break;
        if (head.Is("acTL") && !info.Animated) {
            info.Animated = true;
            if (head.length != kAnimationControlLength) break;
            std::uint8_t d[kAnimationControlLength];
            if (!in.ReadSmallChunk(head, d)) break;
            info.FrameCount = ReadBigEndian32(d);
            info.Plays = ReadBigEndian32(d + 4);
            continue;
        }
        if (head.Is("fcTL") && info.Animated && head.length == kFrameControlLength) {
            std::uint8_t d[kFrameControlLength];
            if (!in.ReadSmallChunk(head, d)) break;
            info.Delays.push_back(ParseFrameControl(d).delay);
            continue;
        }
        if (!in.SkipChunk(head)) break;
    }
    return info;
}

AnimationInfo ReadAnimationInfoFile(const std::string& fileName) {
    FileStream file(fileName.c_str(), FileMode::Read);
    ReadAheadStream stream(file);
    try {
        return ReadAnimationInfo(stream);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

AnimationError LoadAnimation(Stream& stream, FrameBudget& budget, AnimationFrames& out) {
    out = AnimationFrames{};
    AnimationError error = AnimationError::NoMemory;
    std::uint64_t used = 0;
    try {
        AnimationLoader loader(stream, budget, out);
        error = loader.Run();
        used = loader.UsedBytes();
    } catch (const std::bad_alloc&) {
        error = AnimationError::NoMemory;
    }
    if (error != AnimationError::None) {
        out = AnimationFrames{};
        return error;
    }
    budget.bytes -= used;
    budget.frames -= static_cast<std::uint32_t>(out.Frames.size());
    return AnimationError::None;
}

AnimationError LoadAnimationFile(const std::string& fileName, FrameBudget& budget, AnimationFrames& out) {
    FileStream file(fileName.c_str(), FileMode::Read);
    ReadAheadStream stream(file);
    return LoadAnimation(stream, budget, out);
}

void BlendOver(const std::uint8_t* source, std::uint8_t* target) {
    BlendOverPixel(source, target, target + 3);
}

}  // namespace tevpng
