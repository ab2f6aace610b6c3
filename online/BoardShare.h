#pragma once
// What the online board's share button hands to the share sheet: the board's picture with an
// invitation that carries the player's referral code.

#include <string>

#include "engine/Platform.h"

namespace tolvani {

// Settings of the build: the game's web site, which is the share's subject, and under which the
// app's package is downloaded.
inline constexpr const char* kShareWebSite = "https://tolvani.invalid/";
inline constexpr const char* kSharePackageName = "tolvani.apk";
// The name the board's picture is written under in the app's cache folder.
inline constexpr const char* kSharedPictureName = "shared img.png";

std::string BoardShareText(const std::string& referCode);
engine::Platform::ShareRequest BoardShare(const std::string& referCode, const std::string& picturePath);

}  // namespace tolvani
