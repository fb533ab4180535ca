#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/animation.h"
#include "codec/png_image.h"
#include "model/shown_text.h"

namespace tevpng {

// The checks makesprite runs on its file list ("a.png#b.png#") before any frame
// is decoded: the list is split name by name, each name consumed from
// `remainingList` together with its "#", and every name must name an existing
// file; then the count must match.
struct SpriteListCheck {
    std::vector<std::string> names;
    std::string remainingList;         // what is left of the list (the caller's CurrentFile)
    std::optional<ShownText> message;  // set when the check failed: the text to show
    bool countMismatch = false;        // ... and it is the count message
    // Set by CountAnimatedFrames: which names are animated files that give all their frames.
    std::vector<bool> animated;
};

SpriteListCheck CheckSpriteList(std::string list, std::int32_t frameCount,
                                const std::function<bool(const std::string&)>& fileExists);

// Where the check ended at the count message, the list is looked at again with every
// animated file standing for all the frames its acTL declares, and every other file for
// one. When that total is the count, the message goes and `animated` says which files give
// their frames; otherwise nothing changes. So a list that passes the check as it always
// did never comes here, and its animated files give their default image as they always have.
void CountAnimatedFrames(SpriteListCheck& check, std::int32_t frameCount,
                         const std::function<AnimationInfo(const std::string&)>& infoOf);

// Loads the frames of a list that passed the check, in list order: an animated file
// (`animated`) gives all its frames, every other file its image. The animated files'
// frames share one FrameBudget. On failure `frames` is empty and the name of the file
// that did not load is returned.
std::optional<std::string> LoadSpriteFrames(const SpriteListCheck& check,
                                            std::vector<std::unique_ptr<PngImage>>& frames);

// The text shown when frame `name` exists but does not load.
ShownText SpriteLoadFailedMessage(const std::string& name);

}  // namespace tevpng
