/*
 * Composes the invitation and the support links as plain strings, keeping no state and opening
 * nothing; handing the result to the device is the caller's part.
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
    number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
    return "https://api.whatsapp.com/send?phone=" + net::UrlEncodeComponent(number) +
           "&text=" + net::UrlEncodeComponent("[hello]");
}

std::string SupportEmailLink(const std::string& email) {
    const auto at = email.find('@');
    // Each test rejects one shape: "ab" has no "@", "@b" has nothing before it, "a@" has nothing
    // after it, and "a@b@c" has a second one. Callers must be ready for the empty result.
    if (at == std::string::npos || at == 0 || at + 1 == email.size() || email.find('@', at + 1) != std::string::npos)
        return {};
    return "mailto:" + net::UrlEncodeComponent(email.substr(0, at)) + "@" + net::UrlEncodeComponent(email.substr(at + 1)) +
           "?subject=Tolvani";
}

}  // namespace tolvani::wallet
