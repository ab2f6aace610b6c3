#pragma once
// What the app asks of a push-notification service. The service delivers its callbacks on the
// frame thread. A test drives a recording one; the app runs the stand-in service's client.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace tolvani {

struct PushNotification {
    std::string body;
    // Attached by the sender; an object, or null when the notification carried none.
    nlohmann::json additionalData;
};

struct PushOpenedResult {
    PushNotification notification;
    // The pressed action button ("allow", "deny"); empty when the notification itself was tapped.
    std::string actionId;
};

struct PushSubscriptionState {
    bool subscribed = false;
    std::string userId;  // the subscriber id; empty before the service has registered the device
};

enum class PushLogLevel { None, Fatal, Error, Warn, Info, Debug, Verbose };
enum class PushForegroundDisplay { None, InAppAlert, Notification };

class PushService {
public:
    using ReceivedHandler = std::function<void(const PushNotification&)>;
    using OpenedHandler = std::function<void(const PushOpenedResult&)>;

    virtual ~PushService() = default;

    virtual void SetLogLevel(PushLogLevel log, PushLogLevel visualAlerts) = 0;
    virtual void Start(const std::string& applicationId, ReceivedHandler onReceived, OpenedHandler onOpened) = 0;
    virtual void SetForegroundDisplay(PushForegroundDisplay display) = 0;
    virtual void AddPermissionObserver(std::function<void(bool granted)> observer) = 0;
    virtual void AddSubscriptionObserver(std::function<void(const PushSubscriptionState&)> observer) = 0;
    virtual void SendTag(const std::string& key, const std::string& value) = 0;
    virtual PushSubscriptionState SubscriptionState() const = 0;
    virtual bool PermissionGranted() const = 0;
    virtual void ClearNotifications() = 0;
};

}  // namespace tolvani
