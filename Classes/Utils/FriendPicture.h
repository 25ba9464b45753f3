#pragma once

#include <string>

namespace stage {
class Sprite;
}

// The picture of a friend who has none, or whose cached file is not a picture.
inline constexpr const char* kDefaultFriendPicture = "view_default_headpic.jpg";

// Shows in `sprite` the cached picture of the friend picture address `url`, scaled to `width`
// points wide. While nothing is cached for the address, and when the cached file is not a
// picture (the download does not look at the HTTP status), the default picture stands in.
// False, the sprite unchanged, when not even the default picture can be read. Main thread only.
bool fitFriendPicture(stage::Sprite* sprite, const std::string& url, float width);
