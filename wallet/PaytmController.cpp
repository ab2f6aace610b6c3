#include "wallet/PaytmController.h"

#include "engine/App.h"
#include "engine/Platform.h"
#include "frontend/WalletHost.h"
#include "net/HttpForm.h"
#include "services/GameDefaults.h"
#include "ui/Toast.h"

namespace tolvani {

std::string PaytmController::DepositPageUrl(const std::string& apiUrl, const std::string& userId) {
    return apiUrl + "testtxn/" + net::UrlEncodeComponent(userId);
}

std::string PaytmController::ResultText(const std::string& message) {
    if (message == "sucess") return "Payment successful";
    if (message == "failed") return "Payment failed";
    return "Payment cancelled";
}

bool PaytmController::IsResult(const std::string& message) {
    return message == "sucess" || message == "failed" || message == "cancel";
}

void PaytmController::Action_OpenPaytm() {
    const std::string userId = GameDefaults::USERID();
    // Without an account there is no page to open: "testtxn/" alone names nobody.
    if (userId.empty()) {
        GameDefaults::MyLog("deposit page: no signed-in account");
        return;
    }
    const std::uint64_t view = ++webView;
    std::weak_ptr<bool> alive = alive_;
    // The view covers the game's screen with its toolbar on top and a spinner while the page
    // loads; it shows at once, without a transition.
    Application().Device().OpenWebView(DepositPageUrl(GameDefaults::APIURL(), userId),
                                       [this, alive, view](const std::string& message) {
                                           if (!alive.expired()) OnPageMessage(view, message);
                                       },
                                       page_);
}

void PaytmController::OnPageMessage(std::uint64_t view, const std::string& message) {
    GameDefaults::MyLog("deposit page message: " + message);
    if (view != webView || !IsResult(message)) return;
    GameDefaults::MyLog(message == "cancel" ? "Cancel" : message);
    // The view has cleared its cache and closed before the message arrives; closing again is
    // harmless and keeps a backend that did not close from staying over the game.
    page_.End();
    Toast::Show(Application(), ResultText(message));
    host_.RefreshData();
}

}  // namespace tolvani
