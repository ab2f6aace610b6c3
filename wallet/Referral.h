#pragma once
// What the refer and contact panels hand to the device: the invitation text for the share
// sheet, the WhatsApp chat link with support, and the mail link to support.

#include <string>

#include "engine/Platform.h"

namespace tolvani::wallet {

// Settings of the build: where the invitation points and the subject it goes with.
inline constexpr const char* kProductWebSite = "https://tolvani.invalid/";
inline constexpr const char* kDownloadLink = "https://tolvani.invalid/download";
inline constexpr const char* kInviteSubject = "Play Ludo with me on Tolvani";

// The share sheet's request for the invitation with the user's referral code.
engine::Platform::ShareRequest InvitationShare(const std::string& referCode);
// WhatsApp's send link to `supportNumber` (every space removed) with the greeting; both query
// values are percent-encoded, so a stored number cannot add parameters of its own.
std::string SupportChatLink(const std::string& supportNumber);
// A mailto: link that opens a new message to the support address in the user's mail program,
// subject "Tolvani". Everything but the one "@" is percent-encoded, so a stored address cannot add
// recipients or headers; empty when the address is no address (no "@" between two parts).
std::string SupportEmailLink(const std::string& email);

}  // namespace tolvani::wallet
