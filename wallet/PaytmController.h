#pragma once
// The deposit control of the title screen: opens the web API's deposit page for the signed-in
// account in the in-app web view, and refreshes the user record when the page ends with one of
// its results ("sucess", "failed", "cancel"). The page chooses the amount and takes the payment;
// the client only shows what the refreshed record then says.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Platform.h"

namespace tolvani {

class WalletHost;

class PaytmController : public engine::Behaviour {
public:
    explicit PaytmController(WalletHost& host) : host_(host) {}

    // The deposit page of an account: APIURL, "testtxn/" and the numeric id, percent-encoded so
    // that a stored id can never add a path, a query or a fragment to the address.
    static std::string DepositPageUrl(const std::string& apiUrl, const std::string& userId);
    // Whether a page message is one of the three results; any other leaves the page open.
    static bool IsResult(const std::string& message);
    // What the player is told when the page ends with a result.
    static std::string ResultText(const std::string& message);

    void Action_OpenPaytm();

    // The view opened last; a message of an earlier one is not acted on.
    std::uint64_t webView = 0;

private:
    void OnPageMessage(std::uint64_t view, const std::string& message);
    WalletHost& host_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The open deposit page belongs to this panel: when the title screen goes (a sign-out, a
    // match), the page closes with it instead of staying over the next screen.
    engine::DeviceRequest page_;
};

}  // namespace tolvani
