/*
 * Starts the push service for the first manager created and turns its callbacks into log lines, a
 * stored subscriber id and a toast. The constructor claims Instance, and Start then either
 * configures the service or destroys the owner of a later copy. After that the service drives the
 * two handlers, and only the opened one can reach the toast.
 */
#include "services/PushManager.h"

#include "engine/Element.h"
#include "engine/Log.h"
#include "services/GameDefaults.h"

namespace tolvani {

PushManager::PushManager(PushService& service, ToastFunction toast, std::string applicationId)
    : service_(service), toast_(std::move(toast)), applicationId_(std::move(applicationId)) {
    if (!Instance) Instance = this;
}

PushManager::~PushManager() {
    // A later copy being destroyed must leave the live manager registered.
    if (Instance == this) Instance = nullptr;
}

void PushManager::Start() {
    // A scene that carries its own copy must not start the service a second time.
    if (Instance != this) {
        Owner().Destroy();
        return;
    }
    if (started_) return;
    started_ = true;
    service_.SetLogLevel(PushLogLevel::Verbose, PushLogLevel::None);
    // Both handlers capture this, so the manager has to outlive the service's deliveries.
    service_.Start(
        applicationId_, [this](const PushNotification& n) { HandleNotificationReceived(n); },
        [this](const PushOpenedResult& r) { HandleNotificationOpened(r); });
    service_.SetForegroundDisplay(PushForegroundDisplay::Notification);
    service_.AddPermissionObserver([](bool granted) {
        GameDefaults::MyLog(std::string("push permission: ") + (granted ? "granted" : "not granted"));
    });
    service_.AddSubscriptionObserver([](const PushSubscriptionState&) {});
    service_.SendTag("data", "data");
    const PushSubscriptionState state = service_.SubscriptionState();
    GameDefaults::MyLog(std::string("pushState.subscriptionStatus.subscribed : ") + (state.subscribed ? "True" : "False"));
    GameDefaults::MyLog("pushState.subscriptionStatus.userId : " + state.userId);
    // The id is empty until the device has registered; skipping it keeps an earlier PUSHID from
    // being replaced by nothing.
    if (!state.userId.empty()) GameDefaults::PUSHID(state.userId);
    service_.ClearNotifications();
}

std::string PushManager::GetPushID() const { return service_.SubscriptionState().userId; }

void PushManager::HandleNotificationReceived(const PushNotification& notification) {
    if (engine::Log::Enabled()) GameDefaults::MyLog("push received: " + notification.body + " " + notification.additionalData.dump());
}

void PushManager::HandleNotificationOpened(const PushOpenedResult& result) {
    const nlohmann::json& data = result.notification.additionalData;
    if (engine::Log::Enabled()) GameDefaults::MyLog("push opened: " + result.notification.body + " " + data.dump());
    // A tap on the notification itself only brings the app to the front.
    if (result.actionId.empty()) return;
    // Data may be null when the notification carried none, so the shape is checked before the
    // lookup.
    if (!data.is_object()) return;
    const auto method = data.find("method");
    if (method == data.end() || !method->is_string()) return;
    if (*method == "join" && (result.actionId == "allow" || result.actionId == "deny")) {
        const auto room = data.find("room");
        std::string text;
        // A room that is not a string is shown as JSON text, so 42 becomes "42"; a missing room
        // gives an empty toast.
        if (room != data.end()) text = room->is_string() ? room->get<std::string>() : room->dump();
        if (toast_) toast_(text);
    }
    // "joinrequest" and any other method: nothing to do.
}

}  // namespace tolvani
