#pragma once

// Animated PNG files: the animation control (acTL), frame control (fcTL) and frame data
// (fdAT) chunks read into a list of frames composed as a viewer shows them. A still
// image's reading (PngImage::LoadStream) does not change: an animated file loaded that way
// gives its default image, as it always has.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/limits.h"
#include "codec/png_image.h"

namespace tevpng {

class Stream;

// How long a frame stays: numerator / denominator seconds, a denominator of 0 meaning 100.
struct FrameDelay {
    std::uint16_t numerator = 0;
    std::uint16_t denominator = 0;

    // Rounded to the nearest millisecond.
    std::uint32_t Milliseconds() const;
};

// What an animated file declares, read without decoding anything.
struct AnimationInfo {
    bool Animated = false;           // an acTL chunk stands before the image data
    std::uint32_t FrameCount = 0;    // the acTL's frame count
    std::uint32_t Plays = 0;         // the acTL's number of plays, 0 for ever
    std::vector<FrameDelay> Delays;  // of every fcTL chunk, in file order
};

// Reads the chunk structure of a PNG stream. Anything that is not a PNG, or has no acTL
// before its first IDAT, is not animated.
AnimationInfo ReadAnimationInfo(Stream& stream);
AnimationInfo ReadAnimationInfoFile(const std::string& fileName);

// Why an animation gave no frames.
enum class AnimationError : std::uint8_t {
    None = 0,
    NotAnimated,        // no acTL before the image data: a still image
    ImageFailed,        // the file does not load as a PNG at all
    BadControl,         // an acTL or fcTL of the wrong length or with values the format does not have
    RegionOutside,      // a frame region that is empty or reaches beyond the canvas
    SequenceBroken,     // an fcTL or fdAT sequence number out of order
    DataBeforeControl,  // frame data without its fcTL before it, or an fcTL without data
    CountMismatch,      // the acTL's frame count differs from the frames present
    FrameDataBad,       // a frame's data does not inflate to all of its rows
    TooLarge,           // more frames, or more frame memory, than the budget allows
    NoMemory,           // memory or pixel memory not to be had
};

// What the frames of one sprite may take together (kAnimationMemoryLimit,
// kAnimationFrameLimit); each animation loaded into it uses up its share.
struct FrameBudget {
    std::uint64_t bytes = kAnimationMemoryLimit;
    std::uint32_t frames = kAnimationFrameLimit;
};

// The frames of an animated PNG, each composed on the canvas (the IHDR's size, fully
// transparent at the start) with the blend and dispose rules of its fcTL, and held as an
// image of 8-bit RGB with alpha: colour type 6, chunks IHDR, IDAT, IEND, identity gamma
// (the file's gamma is in the pixels already), pixels as a 24-bit DIB and an alpha plane.
struct AnimationFrames {
    std::vector<std::unique_ptr<PngImage>> Frames;
    std::vector<FrameDelay> Delays;  // one per frame
    std::uint32_t Plays = 0;
};

// Reads an animated PNG from the stream's position. On success `out` holds every frame
// the acTL declares and the budget is charged for them; on failure `out` is empty, the
// budget is untouched, and the stream stands anywhere. The work and memory go with the
// file's size and the frames' pixels, which the budget bounds before they are made.
AnimationError LoadAnimation(Stream& stream, FrameBudget& budget, AnimationFrames& out);
AnimationError LoadAnimationFile(const std::string& fileName, FrameBudget& budget, AnimationFrames& out);

// The OVER blend of one 8-bit straight-alpha pixel (blue, green, red, alpha) onto another:
// the format's composition, colour = (s x sa x 255 + d x da x (255 - sa)) / (sa x 255 +
// da x (255 - sa)), alpha = (sa x 255 + da x (255 - sa)) / 255, both rounded down.
void BlendOver(const std::uint8_t* source, std::uint8_t* target);

}  // namespace tevpng
