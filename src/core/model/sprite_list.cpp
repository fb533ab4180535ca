/*
 * Checks a makesprite file list and loads its frames in steps that build on each other.
 * CheckSpriteList splits the '#'-terminated list and requires each name to be an existing file.
 * CountAnimatedFrames acts only after a count mismatch and recounts with animated files standing
 * for their declared frames. LoadSpriteFrames then decodes the names the check produced. A
 * SpriteListCheck carries the names, the unconsumed list, the message and the animated flags from
 * one step to the next. Failure texts mix the plug-in's own words with the host's file name.
 */
#include "model/sprite_list.h"

#include "model/sprite_messages.h"

namespace tevpng {

namespace {

// The plug-in's words around the host's file name.
ShownText WithStopNotice(const char* what, const std::string& name) {
    return ShownText::Own(what).AddHost(name).AddOwn("\r\n").AddOwn(sprite_messages::LoadingStopped);
}

}  // namespace

// Example: "a.png#b.png#" with frameCount 2 gives names a.png and b.png and an empty
// remainingList; if b.png is missing, names still holds both and the message names b.png.
SpriteListCheck CheckSpriteList(std::string list, std::int32_t frameCount,
                                const std::function<bool(const std::string&)>& fileExists) {
    SpriteListCheck check;
    check.remainingList = std::move(list);
    std::string& remaining = check.remainingList;
    if (remaining.empty()) {
        check.message = ShownText::Own(sprite_messages::NoPaths);
        return check;
    }
    if (remaining.back() != '#') {
        check.message = ShownText::Own(sprite_messages::NoEndMarker);
        return check;
    }
    while (!remaining.empty()) {
        const size_t end = remaining.find('#');  // always found: the list ends with '#'
        std::string name = remaining.substr(0, end);
        remaining.erase(0, end + 1);
        // An empty name, as from "##", counts as missing without calling fileExists, and is still
        // recorded in names before the stop.
        const bool exists = !name.empty() && fileExists(name);
        check.names.push_back(name);
        if (!exists) {
            check.message = WithStopNotice(sprite_messages::FileNotFound, name);
            return check;
        }
    }
    if (static_cast<std::int64_t>(check.names.size()) != frameCount) {
        check.message = ShownText::Own(sprite_messages::CountMismatch);
        check.countMismatch = true;
    }
    return check;
}

void CountAnimatedFrames(SpriteListCheck& check, std::int32_t frameCount,
                         const std::function<AnimationInfo(const std::string&)>& infoOf) {
    if (!check.countMismatch) return;
    std::vector<bool> animated;
    std::uint64_t total = 0;
    for (const std::string& name : check.names) {
        const AnimationInfo info = infoOf(name);
        animated.push_back(info.Animated);
        // An animated file adds its declared frame count and any other file adds one; the 64-bit
        // sum keeps many large counts from overflowing.
        total += info.Animated ? info.FrameCount : 1;
    }
    if (total != static_cast<std::uint64_t>(frameCount)) return;
    check.message.reset();
    check.countMismatch = false;
    check.animated = std::move(animated);
}

std::optional<std::string> LoadSpriteFrames(const SpriteListCheck& check,
                                            std::vector<std::unique_ptr<PngImage>>& frames) {
    frames.clear();
    FrameBudget budget;
    for (std::size_t i = 0; i < check.names.size(); ++i) {
        const std::string& name = check.names[i];
        bool loaded = false;
        // animated may be shorter than names or empty, when CountAnimatedFrames never ran or found
        // no match; such files load as one image.
        if (i < check.animated.size() && check.animated[i]) {
            AnimationFrames animation;
            loaded = LoadAnimationFile(name, budget, animation) == AnimationError::None;
            // Frames decoded before a failed animation load are still moved in, and the clear
            // below drops them.
            for (auto& frame : animation.Frames) frames.push_back(std::move(frame));
        } else {
            frames.push_back(std::make_unique<PngImage>());
            loaded = frames.back()->LoadFile(name);
        }
        if (!loaded) {
            frames.clear();
            return name;
        }
    }
    return std::nullopt;
}

ShownText SpriteLoadFailedMessage(const std::string& name) {
    return WithStopNotice(sprite_messages::LoadFailed, name);
}

}  // namespace tevpng
