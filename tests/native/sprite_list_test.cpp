/*
 * Tests for splitting a '#'-terminated sprite list into file names, for recounting animated files
 * and for loading the frames. CheckSpriteList checks each name with the caller's existence
 * predicate and compares the name total with a frame count. It fills a SpriteListCheck, and each
 * case compares its names, remaining list and message. CountAnimatedFrames then works on that same
 * check and sets its animated flags only when counting each animated file's frames makes the total
 * match. LoadSpriteFrames reads the names and the animated flags together, so the tests build the
 * two vectors to the same length.
 */
#include "model/sprite_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "dib_pixels.h"
#include "model/sprite_messages.h"

namespace tevpng {
namespace {

// The names the stub existence check accepts; the backslash entry shows that a separator inside a
// name passes through the split untouched.
const std::set<std::string> kExisting = {"a.png", "b.png", "c.png", "dir\\x.png"};

bool Exists(const std::string& name) { return kExisting.count(name) > 0; }

// The file name is the host's text between the plug-in's own words.
ShownText NotFound(const std::string& name) {
    return ShownText::Own(sprite_messages::FileNotFound)
        .AddHost(name)
        .AddOwn(std::string("\r\n") + sprite_messages::LoadingStopped);
}

ShownText Own(const char* bytes) { return ShownText::Own(bytes); }

// One table row: the list and count passed in, then the names, the unconsumed tail and the message
// (nullopt for none) expected back.
struct ListCase {
    const char* label;
    const char* list;
    std::int32_t count;
    std::vector<std::string> names;
    const char* remaining;
    std::optional<ShownText> message;
};

class SpriteListTable : public testing::TestWithParam<ListCase> {};

TEST_P(SpriteListTable, SplitsChecksAndConsumes) {
    const ListCase& c = GetParam();
    SpriteListCheck check = CheckSpriteList(c.list, c.count, Exists);
    EXPECT_EQ(check.names, c.names);
    EXPECT_EQ(check.remainingList, c.remaining);
    EXPECT_EQ(check.message, c.message);
}

// Reading the rows: a list without its final '#' yields no names and keeps the whole list. A
// missing name ends the split with that name included and leaves what follows as the remaining
// list. A missing file's message wins over a wrong count, even a count of 7 for two names. An
// empty name between two markers is checked like any other and fails.
INSTANTIATE_TEST_SUITE_P(
    Lists, SpriteListTable,
    testing::Values(
        ListCase{"TwoFrames", "a.png#b.png#", 2, {"a.png", "b.png"}, "", std::nullopt},
        ListCase{
            "CountTooHigh", "a.png#b.png#", 3, {"a.png", "b.png"}, "", Own(sprite_messages::CountMismatch)},
        ListCase{"CountTooLow",
                 "a.png#b.png#c.png#",
                 2,
                 {"a.png", "b.png", "c.png"},
                 "",
                 Own(sprite_messages::CountMismatch)},
        ListCase{"NoFinalMarker", "a.png#b.png", 2, {}, "a.png#b.png", Own(sprite_messages::NoEndMarker)},
        ListCase{"Empty", "", 1, {}, "", Own(sprite_messages::NoPaths)},
        ListCase{"MissingFileStopsTheSplit",
                 "a.png#nope.png#b.png#",
                 3,
                 {"a.png", "nope.png"},
                 "b.png#",
                 NotFound("nope.png")},
        ListCase{
            "MissingBeatsWrongCount", "a.png#nope.png#", 7, {"a.png", "nope.png"}, "", NotFound("nope.png")},
        ListCase{"EmptyNameIsNotAFile", "a.png##", 2, {"a.png", ""}, "", NotFound("")},
        ListCase{"NamesKeepEveryOtherCharacter", "dir\\x.png#", 1, {"dir\\x.png"}, "", std::nullopt}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.label; });

// A count of INT32_MAX against one name must end in nothing but the count-mismatch message.
TEST(SpriteList, HugeCountIsOnlyCompared) {
    SpriteListCheck check = CheckSpriteList("a.png#", INT32_MAX, Exists);
    EXPECT_EQ(check.message, Own(sprite_messages::CountMismatch));
}

TEST(SpriteList, LoadFailureMessage) {
    const ShownText message = SpriteLoadFailedMessage("b.png");
    // Expected pieces: the plug-in's own leading text, the file name as host text, and the
    // plug-in's closing text that starts with a line break; Pieces() must keep the three apart
    // with their sources.
    const std::vector<ShownText::Piece> pieces = {
        {ShownText::Source::Plugin,
         "\xCD\xE5\xF3\xE4\xE0\xF7\xE0 \xE7\xE0\xE3\xF0\xF3\xE7\xEA\xE8 \xF4\xE0\xE9\xEB\xE0 "
         "\xF1\xEF\xF0\xE0\xE9\xF2\xE0 - "},
        {ShownText::Source::Host, "b.png"},
        {ShownText::Source::Plugin,
         "\r\n\xE7\xE0\xE3\xF0\xF3\xEA\xE0 \xEF\xF0\xE5\xEA\xF0\xE0\xF9\xE5\xED\xE0"}};
    EXPECT_EQ(message.Pieces(), pieces);
}

// A name that looks like the plug-in's words stays the host's: it is converted from the
// host's code page, whatever bytes it holds.
TEST(ShownText, PiecesKeepTheirSourceAndJoinInOrder) {
    // The two adjacent AddHost calls merge into one host piece, so three pieces come out, and
    // Bytes() joins every piece in order; an empty host text gives no bytes.
    ShownText text = ShownText::Own("hotspotname ").AddHost("\xCA\xED").AddHost("!").AddOwn("\r\n");
    ASSERT_EQ(text.Pieces().size(), 3u);
    EXPECT_EQ(text.Pieces()[1], (ShownText::Piece{ShownText::Source::Host, "\xCA\xED!"}));
    EXPECT_EQ(text.Bytes(), "hotspotname \xCA\xED!\r\n");
    EXPECT_TRUE(ShownText::Host("").Bytes().empty());
}

// ---- Animated files standing for their frames, where the names alone miss the count

const std::map<std::string, std::uint32_t> kAnimated = {{"anim.png", 5}, {"two.png", 2}, {"broken.png", 0}};

// Stub animation lookup: names in kAnimated report animated with their listed frame count,
// including 0 for broken.png; any other name gets a default AnimationInfo.
AnimationInfo InfoOf(const std::string& name) {
    AnimationInfo info;
    const auto found = kAnimated.find(name);
    if (found == kAnimated.end()) return info;
    info.Animated = true;
    info.FrameCount = found->second;
    return info;
}

// Animated names count as existing too, so the recount cases get past the existence step.
bool ExistsWithAnimations(const std::string& name) { return Exists(name) || kAnimated.count(name) > 0; }

struct RecountCase {
    const char* label;
    const char* list;
    std::int32_t count;
    std::optional<ShownText> message;
    std::vector<bool> animated;  // empty: the names alone decided
};

class SpriteRecount : public testing::TestWithParam<RecountCase> {};

TEST_P(SpriteRecount, OnlyWhereTheNamesMissTheCount) {
    const RecountCase& c = GetParam();
    SpriteListCheck check = CheckSpriteList(c.list, c.count, ExistsWithAnimations);
    // CountAnimatedFrames works on the check CheckSpriteList left, so a message from the existence
    // step stays (MissingFileFirst) and the flags stay empty.
    CountAnimatedFrames(check, c.count, InfoOf);
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(check.animated, c.animated);
}

// Worked totals: a + anim + b counts 1 + 5 + 1 = 7; two + anim counts 2 + 5 = 7; a + anim gives 6,
// short of 7; anim + two gives 7, not 3; broken + a gives 0 + 1 = 1. Where the name count already
// equals the count, the flags stay empty even when an animated file is listed.
INSTANTIATE_TEST_SUITE_P(
    Lists, SpriteRecount,
    testing::Values(
        // One name per frame decides as it always did: the animated file gives its default image.
        RecountCase{"NamesMakeTheCount", "a.png#anim.png#", 2, std::nullopt, {}},
        RecountCase{"OneAnimatedFileAsOneFrame", "anim.png#", 1, std::nullopt, {}},
        RecountCase{"AnimatedFileStandsForItsFrames", "anim.png#", 5, std::nullopt, {true}},
        RecountCase{"MixedWithStillFiles", "a.png#anim.png#b.png#", 7, std::nullopt, {false, true, false}},
        RecountCase{"TwoAnimatedFiles", "two.png#anim.png#", 7, std::nullopt, {true, true}},
        RecountCase{"StillTooFew", "a.png#anim.png#", 7, ShownText::Own(sprite_messages::CountMismatch), {}},
        RecountCase{
            "StillTooMany", "anim.png#two.png#", 3, ShownText::Own(sprite_messages::CountMismatch), {}},
        RecountCase{"OnlyStillFiles", "a.png#b.png#", 3, ShownText::Own(sprite_messages::CountMismatch), {}},
        // A file that declares no frames stands for none; its load fails later.
        RecountCase{"DeclaresNoFrames", "broken.png#a.png#", 1, std::nullopt, {true, false}},
        // The existence checks come first, as always.
        RecountCase{"MissingFileFirst", "anim.png#nope.png#", 5, NotFound("nope.png"), {}}),
    [](const testing::TestParamInfo<RecountCase>& info) { return info.param.label; });

const std::string kFixtures = TEVPNG_FIXTURES_DIR;

// Seven frames expected: one from the still file, five from the animated file flagged true, and
// one from the same file flagged false, which gives its default image.
TEST(SpriteFrames, AnimatedFilesGiveTheirFramesInListOrder) {
    SpriteListCheck check;
    check.names = {kFixtures + "/pngsuite/basn6a08.png", kFixtures + "/apng/dispose-none-blend-over.png",
                   kFixtures + "/apng/dispose-none-blend-over.png"};
    check.animated = {false, true, false};
    std::vector<std::unique_ptr<PngImage>> frames;
    ASSERT_EQ(LoadSpriteFrames(check, frames), std::nullopt);
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_EQ(frames[0]->Width(), 32);
    FrameBudget budget;
    AnimationFrames animation;
    // Reference frames come straight from the animation loader and are compared pixel by pixel
    // with frames 1 to 5.
    ASSERT_EQ(LoadAnimationFile(check.names[1], budget, animation), AnimationError::None);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tevtest::DibToRgba(*frames[1 + i]->ImageHeader()),
                  tevtest::DibToRgba(*animation.Frames[i]->ImageHeader()))
            << i;
    }
    PngImage still;
    ASSERT_TRUE(still.LoadFile(check.names[2]));
    EXPECT_EQ(tevtest::DibToRgba(*frames[6]->ImageHeader()), tevtest::DibToRgba(*still.ImageHeader()))
        << "not animated in this list: the default image";
}

TEST(SpriteFrames, AFileThatFailsNamesItselfAndLeavesNoFrames) {
    const std::filesystem::path broken =
        std::filesystem::temp_directory_path() / "tevpng-broken-animation.png";
    {
        // An animated file whose acTL declares one frame more than it has.
        std::ifstream in(kFixtures + "/apng/dispose-none-blend-over.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Skips the four type letters and lands on the last byte of the big-endian frame count
        // that opens the acTL data, so adding 1 raises the declared count by one.
        const std::size_t at = bytes.find("acTL") + 7;
        bytes[at] = static_cast<char>(bytes[at] + 1);
        std::ofstream(broken, std::ios::binary) << bytes;
    }
    SpriteListCheck check;
    check.names = {kFixtures + "/apng/dispose-none-blend-over.png", broken.string()};
    check.animated = {true, true};
    std::vector<std::unique_ptr<PngImage>> frames;
    // The first file loads, yet the result is the broken file's path and the output vector is left
    // empty, with no partial frames handed back.
    EXPECT_EQ(LoadSpriteFrames(check, frames), broken.string());
    EXPECT_TRUE(frames.empty());
    std::filesystem::remove(broken);
}

}  // namespace
}  // namespace tevpng
