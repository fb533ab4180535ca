#pragma once
// The chunks of animated PNG files, for PngBytes::Chunk: the tests' own copies of the
// animation chunks' layout, kept apart from the code they test.

#include <cstdint>

#include "png_builder.h"

namespace tevtest {

enum : std::uint8_t { kDisposeNone = 0, kDisposeBackground = 1, kDisposePrevious = 2 };
enum : std::uint8_t { kBlendSource = 0, kBlendOver = 1 };

// acTL: the number of frames and of plays.
inline Bytes AnimationControl(std::uint32_t frames, std::uint32_t plays = 0) {
    Bytes data;
    AppendBigEndian32(data, frames);
    AppendBigEndian32(data, plays);
    return data;
}

struct FrameRegion {
    std::uint32_t width, height, x = 0, y = 0;
    std::uint8_t dispose = kDisposeNone;
    std::uint8_t blend = kBlendSource;
    std::uint16_t delayNumerator = 1, delayDenominator = 10;
};

// fcTL: its sequence number, the region, the delay, dispose and blend.
inline Bytes FrameControl(std::uint32_t sequence, const FrameRegion& r) {
    Bytes data;
    for (std::uint32_t value : {sequence, r.width, r.height, r.x, r.y}) AppendBigEndian32(data, value);
    data.insert(data.end(), {static_cast<std::uint8_t>(r.delayNumerator >> 8),
                             static_cast<std::uint8_t>(r.delayNumerator & 255),
                             static_cast<std::uint8_t>(r.delayDenominator >> 8),
                             static_cast<std::uint8_t>(r.delayDenominator & 255), r.dispose, r.blend});
    return data;
}

// fdAT: its sequence number, then frame data.
inline Bytes FrameData(std::uint32_t sequence, const Bytes& zlibData) {
    Bytes data;
    AppendBigEndian32(data, sequence);
    data.insert(data.end(), zlibData.begin(), zlibData.end());
    return data;
}

}  // namespace tevtest
