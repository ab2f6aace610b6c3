#pragma once
// The client of our stand-in push service (server/src/push.js). The device registers once for a
// subscriber id and a key (kept scrambled in the settings store), then holds a Socket.IO
// connection on which it presents both. Notifications that arrive are handed to the received
// handler and shown as desktop notifications; a click on one opens it with its first action
// button, since a desktop notification offers one action. Frame thread only.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/Platform.h"
#include "net/HttpClient.h"
#include "net/SocketIoClient.h"
#include "net/Subscription.h"
#include "services/PushService.h"

namespace tolvani {

class StandInPushService : public PushService {
public:
    static constexpr const char* kSubscriberKey = "push_subscriber";
    static constexpr const char* kSecretKey = "push_secret";
    // Shown notifications remembered for their clicks.
    static constexpr std::size_t kRememberedNotifications = 16;

    // `baseUrl` is the service's HTTP address ending in "/"; `socket` connects to the same service.
    StandInPushService(std::string baseUrl, net::HttpClient& http, std::unique_ptr<net::SocketIoClient> socket,
                       engine::Platform& platform);
    ~StandInPushService() override;

    void SetLogLevel(PushLogLevel log, PushLogLevel visualAlerts) override;
    void Start(const std::string& applicationId, ReceivedHandler onReceived, OpenedHandler onOpened) override;
    void SetForegroundDisplay(PushForegroundDisplay display) override { display_ = display; }
    void AddPermissionObserver(std::function<void(bool)> observer) override;
    void AddSubscriptionObserver(std::function<void(const PushSubscriptionState&)> observer) override;
    void SendTag(const std::string& key, const std::string& value) override;
    PushSubscriptionState SubscriptionState() const override;
    bool PermissionGranted() const override { return true; }
    void ClearNotifications() override { shown_.clear(); }

    void Poll();

    // The socket address of the service for its HTTP address ("http://h:p/" -> "ws://h:p/socket.io/...").
    static std::string SocketUrlFor(const std::string& baseUrl);

private:
    struct Shown {
        PushNotification notification;
        // The ids of its action buttons, as the sender gave them.
        std::vector<std::string> actions;
    };

    void Register();
    void Subscribe();
    void OnNotification(const nlohmann::json& payload);
    void OnClick(const nlohmann::json& additionalData, const std::string& actionId);
    void Changed();

    std::string baseUrl_;
    net::HttpClient& http_;
    std::unique_ptr<net::SocketIoClient> socket_;
    engine::Platform& platform_;
    std::string applicationId_;
    ReceivedHandler onReceived_;
    OpenedHandler onOpened_;
    PushForegroundDisplay display_ = PushForegroundDisplay::Notification;
    bool verbose_ = false;
    std::string subscriberId_;
    std::string secret_;
    bool subscribed_ = false;
    bool registering_ = false;
    std::vector<std::function<void(const PushSubscriptionState&)>> subscriptionObservers_;
    std::vector<net::Subscription> subscriptions_;
    std::deque<Shown> shown_;
    net::HttpRequestHandle registration_;
};

}  // namespace tolvani
