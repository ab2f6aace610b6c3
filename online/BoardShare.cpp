/*
 * Builds the share request for the online board: BoardShareText sets the referral code between
 * fixed sentences after the download address, and BoardShare packs that text with the web site and
 * the picture's path.
 */
#include "online/BoardShare.h"

namespace tolvani {

std::string BoardShareText(const std::string& referCode) {
    std::string text = "Welcome to Tolvani ! Tap here ";
    text += kShareWebSite;
    text += kSharePackageName;
    text += " to download the game and sign up using my referral code ";
    text += referCode;
    text += " to get Rs.10 bonus. Msg & data rates may apply.";
    return text;
}

engine::Platform::ShareRequest BoardShare(const std::string& referCode, const std::string& picturePath) {
    return {"Tolvani", BoardShareText(referCode), kShareWebSite, picturePath};
}

}  // namespace tolvani
