#pragma once
// The default profile picture as PNG bytes: a plain head-and-shoulders figure on a round tile.
// It is what a sign-up sends when the user picked no picture of their own, so the web API always
// gets a real picture, never an empty file. Built once, in memory; needs no asset files.

#include <string>

namespace tolvani {

// PNG bytes, 128 x 128 pixels, RGBA.
const std::string& DefaultProfilePicture();

}  // namespace tolvani
