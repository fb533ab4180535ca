#pragma once

// What the host asks makesprite for when it makes a sprite of some files: one frame for a
// still file, every frame an animated file declares (read from the file, not decoded), and
// how long each frame stays when the host plays the sprite.

#include <cstdint>
#include <string>
#include <vector>

namespace tevhost {

inline constexpr std::uint32_t kStillFrameMs = 100;    // a still file's frame, when played
inline constexpr std::uint32_t kShortestFrameMs = 10;  // delays below are played at this

struct SpriteTimeline {
    std::int32_t frameCount = 0;          // what to push before makesprite
    std::vector<std::uint32_t> delaysMs;  // one per frame, in list order
    bool animated = false;                // an animated file is among the files
};

SpriteTimeline PlanSprite(const std::vector<std::string>& files);

}  // namespace tevhost
