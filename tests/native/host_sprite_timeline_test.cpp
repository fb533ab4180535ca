// The reference host's plan of a sprite: the count it pushes before makesprite and the
// delays it plays the frames at, read from the files.
#include <gtest/gtest.h>

#include "sprite_timeline.h"

namespace tevhost {
namespace {

const std::string kFixtures = TEVPNG_FIXTURES_DIR;

TEST(HostSpriteTimeline, StillFilesAreAFrameEach) {
    const SpriteTimeline timeline =
        PlanSprite({kFixtures + "/pngsuite/basn6a08.png", kFixtures + "/pngsuite/basn0g08.png"});
    EXPECT_EQ(timeline.frameCount, 2);
    EXPECT_FALSE(timeline.animated);
    EXPECT_EQ(timeline.delaysMs, (std::vector<std::uint32_t>{kStillFrameMs, kStillFrameMs}));
}

TEST(HostSpriteTimeline, AnAnimatedFileGivesItsFramesAndTheirDelays) {
    // Delays 3/100, then 1/0 (hundredths: 10 ms) three times, then 250/1000.
    const SpriteTimeline timeline =
        PlanSprite({kFixtures + "/pngsuite/basn6a08.png", kFixtures + "/apng/dispose-none-blend-over.png"});
    EXPECT_TRUE(timeline.animated);
    EXPECT_EQ(timeline.frameCount, 6);
    EXPECT_EQ(timeline.delaysMs, (std::vector<std::uint32_t>{kStillFrameMs, 30, 10, 10, 10, 250}));
}

TEST(HostSpriteTimeline, AMissingFileIsAFrame) {
    // makesprite itself reports it; the host counts it as one name.
    const SpriteTimeline timeline = PlanSprite({kFixtures + "/apng/missing.png"});
    EXPECT_EQ(timeline.frameCount, 1);
    EXPECT_FALSE(timeline.animated);
}

}  // namespace
}  // namespace tevhost
