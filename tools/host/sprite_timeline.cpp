/*
 * Plans a sprite from its files. A still file is one frame of kStillFrameMs. An animated file adds
 * its frames, up to kAnimationFrameLimit, each at its recorded delay.
 */
#include "sprite_timeline.h"

#include <algorithm>

#include "codec/animation.h"

namespace tevhost {

SpriteTimeline PlanSprite(const std::vector<std::string>& files) {
    SpriteTimeline timeline;
    for (const std::string& file : files) {
        const tevpng::AnimationInfo info = tevpng::ReadAnimationInfoFile(file);
        if (!info.Animated) {
            timeline.delaysMs.push_back(kStillFrameMs);
            continue;
        }
        timeline.animated = true;
        for (std::uint32_t i = 0; i < info.FrameCount && i < tevpng::kAnimationFrameLimit; ++i) {
            const std::uint32_t delay =
                i < info.Delays.size() ? info.Delays[i].Milliseconds() : kStillFrameMs;
            // A frame without a recorded delay gets kStillFrameMs, and no frame is shorter than
            // kShortestFrameMs.
            timeline.delaysMs.push_back(std::max(delay, kShortestFrameMs));
        }
    }
    // Without an animated file each name is a frame, as makesprite has always counted them.
    timeline.frameCount = static_cast<std::int32_t>(timeline.delaysMs.size());
    return timeline;
}

}  // namespace tevhost
