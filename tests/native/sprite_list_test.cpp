#include "model/sprite_list.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "model/sprite_messages.h"

namespace tevpng {
namespace {

const std::set<std::string> kExisting = {"a.png", "b.png", "c.png", "dir\\x.png"};

bool Exists(const std::string& name) { return kExisting.count(name) > 0; }

// The file name is the host's text between the plug-in's own words.
ShownText NotFound(const std::string& name) {
    return ShownText::Own(sprite_messages::FileNotFound)
        .AddHost(name)
        .AddOwn(std::string("\r\n") + sprite_messages::LoadingStopped);
}

ShownText Own(const char* bytes) { return ShownText::Own(bytes); }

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

TEST(SpriteList, HugeCountIsOnlyCompared) {
    SpriteListCheck check = CheckSpriteList("a.png#", INT32_MAX, Exists);
    EXPECT_EQ(check.message, Own(sprite_messages::CountMismatch));
}

TEST(SpriteList, LoadFailureMessage) {
    const ShownText message = SpriteLoadFailedMessage("b.png");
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
    ShownText text = ShownText::Own("hotspotname ").AddHost("\xCA\xED").AddHost("!").AddOwn("\r\n");
    ASSERT_EQ(text.Pieces().size(), 3u);
    EXPECT_EQ(text.Pieces()[1], (ShownText::Piece{ShownText::Source::Host, "\xCA\xED!"}));
    EXPECT_EQ(text.Bytes(), "hotspotname \xCA\xED!\r\n");
    EXPECT_TRUE(ShownText::Host("").Bytes().empty());
}

}  // namespace
}  // namespace tevpng
