// LoadAnimation on arbitrary bytes: whatever the file, it ends in bounded time and memory,
// gives either every frame the acTL declares or none, keeps the frame budget, and every
// frame it gives is a whole canvas of 8-bit RGB with alpha whose rows can be read. What
// ReadAnimationInfo says of the same bytes agrees with the frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codec/animation.h"
#include "fuzz_target.h"
#include "io/memory_stream.h"

namespace {

using namespace tevpng;

void Check(bool condition) {
    if (!condition) std::abort();
}

// The first and last byte of every DIB and alpha row, so a wrong size shows up as an
// invalid access without reading every pixel.
unsigned Touch(const HeaderChunk& header) {
    unsigned sum = 0;
    const auto stride = static_cast<std::size_t>(header.RowStride);
    for (std::size_t at = 0; at < header.PixelBytes(); at += stride)
        sum += header.PixelBits()[at] + header.PixelBits()[at + stride - 1];
    const auto width = static_cast<std::size_t>(header.Width);
    for (std::size_t at = 0; at < width * header.Height; at += width)
        sum += header.AlphaPlane()[at] + header.AlphaPlane()[at + width - 1];
    return sum;
}

AnimationError Load(const std::uint8_t* data, std::size_t size, FrameBudget& budget,
                    AnimationFrames& frames) {
    MemoryStream stream(data, size);
    const AnimationError error = LoadAnimation(stream, budget, frames);
    Check(stream.Size() == static_cast<std::int64_t>(size));  // the stream never grows
    return error;
}

}  // namespace

TEVPNG_FUZZ_TARGET(animation_fuzz) {
    FrameBudget budget;
    AnimationFrames frames;
    const AnimationError error = Load(data, size, budget, frames);
    if (error != AnimationError::None) {
        Check(frames.Frames.empty() && budget.frames == kAnimationFrameLimit &&
              budget.bytes == kAnimationMemoryLimit);
        return 0;
    }
    MemoryStream again(data, size);
    const AnimationInfo info = ReadAnimationInfo(again);
    Check(info.Animated && info.FrameCount == frames.Frames.size() &&
          info.Delays.size() == frames.Frames.size());
    Check(frames.Delays.size() == frames.Frames.size());
    Check(budget.frames == kAnimationFrameLimit - frames.Frames.size());
    std::int32_t width = -1, height = -1;
    for (const auto& frame : frames.Frames) {
        const HeaderChunk* header = frame->ImageHeader();
        Check(header != nullptr && header->ColorType == 6 && header->BitDepth == 8 && header->PixelBits() &&
              header->AlphaPlane());
        if (width < 0) width = header->Width, height = header->Height;
        Check(header->Width == width && header->Height == height);
        volatile unsigned sink = Touch(*header);
        (void)sink;
    }
    // One frame short of what the file needs: it fails as a whole and takes nothing.
    FrameBudget tight{budget.bytes, static_cast<std::uint32_t>(frames.Frames.size() - 1)};
    AnimationFrames none;
    Check(Load(data, size, tight, none) == AnimationError::TooLarge && none.Frames.empty() &&
          tight.frames == frames.Frames.size() - 1);
    return 0;
}
