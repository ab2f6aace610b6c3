/*
 * Joins fixed wording with the caller's code, number or address and returns the result; nothing is
 * opened or sent here.
 */
#include "wallet/Referral.h"

#include <algorithm>

#include "net/HttpForm.h"

namespace tolvani::wallet {

engine::Platform::ShareRequest InvitationShare(const std::string& referCode) {
    std::string text = kProductWebSite;
    text += "Welcome to Tolvani ! Tap here ";
    text += kDownloadLink;
    text += " to download the game and sign up using my referral code ";
    text += referCode;
    text += " to get Rs.10 bonus. Msg & data rates may apply.";
    return {"Tolvani", text, kInviteSubject, {}};
}

std::string SupportChatLink(const std::string& supportNumber) {
    std::string number = supportNumber;
    // std::remove only moves the kept characters forward, so erase has to cut off the leftover
    // tail: "98 76 5" becomes "98765".
    number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
    return "https://api.whatsapp.com/send?phone=" + net::UrlEncodeComponent(number) +
           "&text=" + net::UrlEncodeComponent("[hello]");
}

engine::Platform::ShareRequest SupportEmailShare(const std::string& email) {
    return {"Reach US", "Tolvani " + email, " ", {}};
}

}  // namespace tolvani::wallet
