#pragma once
// One emoji of the in-match set: the frames its animation plays. Its place in the online board's
// `Emojis` list is its "emoji_index" on the wire.

#include <string>
#include <vector>

namespace tolvani::OnlinePlayClasses {

struct Emoji {
    std::vector<std::string> sprites;
};

}  // namespace tolvani::OnlinePlayClasses
