/*
 * Registers the device over HTTP, subscribes with the resulting id and key on a socket, and turns
 * the notifications that arrive there into handler calls and desktop notifications. Start loads
 * the stored id and key; if either is missing it goes through Register, otherwise it connects, and
 * the socket's connect event leads to Subscribe. A refused subscription wipes the pair and leads
 * back to Register. The shown_ list links OnNotification to OnClick, which looks there for the
 * notification that was clicked. Poll must be called regularly to drive the socket.
 */
#include "services/StandInPushService.h"

#include <algorithm>

#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"

namespace tolvani {
namespace {

// Registration replies are tiny; anything larger is not our service.
constexpr std::size_t kMaxRegistrationReply = 4096;
// A notification shows a few buttons at most; more are the sender's mistake.
constexpr std::size_t kMaxButtons = 3;

// Gives an empty string for a non-object, a missing key and a value that is not a string, so
// callers need to test only for empty.
std::string TextField(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

StandInPushService::StandInPushService(std::string baseUrl, net::HttpClient& http,
                                       std::unique_ptr<net::SocketIoClient> socket, engine::Platform& platform)
    : baseUrl_(std::move(baseUrl)), http_(http), socket_(std::move(socket)), platform_(platform) {
    if (!baseUrl_.empty() && baseUrl_.back() != '/') baseUrl_ += '/';
}

StandInPushService::~StandInPushService() {
    // The handler set in Start captures this, so the platform must let go of it before the object
    // is gone.
    platform_.SetNotificationClickHandler({});
    if (socket_) socket_->Close();
}

std::string StandInPushService::SocketUrlFor(const std::string& baseUrl) {
    std::string url = baseUrl;
    if (url.rfind("https://", 0) == 0) url = "wss://" + url.substr(8);
    else if (url.rfind("http://", 0) == 0) url = "ws://" + url.substr(7);
    if (url.empty() || url.back() != '/') url += '/';
    // EIO=4 names the Engine.IO protocol revision, and the transport parameter starts with a
    // WebSocket instead of HTTP long polling.
    return url + "socket.io/?EIO=4&transport=websocket";
}

// The comparison relies on PushLogLevel's order. The flag governs only the line SendTag writes;
// registration failures and refusals are logged regardless.
void StandInPushService::SetLogLevel(PushLogLevel log, PushLogLevel) { verbose_ = log >= PushLogLevel::Debug; }

void StandInPushService::AddPermissionObserver(std::function<void(bool)> observer) {
    // A desktop asks no permission for notifications: it is granted from the start.
    if (observer) observer(PermissionGranted());
}

void StandInPushService::AddSubscriptionObserver(std::function<void(const PushSubscriptionState&)> observer) {
    // The observer is not told the present state here; it first hears at the next Changed.
    if (observer) subscriptionObservers_.push_back(std::move(observer));
}

void StandInPushService::SendTag(const std::string& key, const std::string& value) {
    // The stand-in keeps no tags; the call is only logged so a run shows it was made.
    if (verbose_) GameDefaults::MyLog("push tag " + key + " = " + value);
}

PushSubscriptionState StandInPushService::SubscriptionState() const { return {subscribed_, subscriberId_}; }

void StandInPushService::Start(const std::string& applicationId, ReceivedHandler onReceived, OpenedHandler onOpened) {
    applicationId_ = applicationId;
    onReceived_ = std::move(onReceived);
    onOpened_ = std::move(onOpened);
    platform_.SetNotificationClickHandler(
        [this](const nlohmann::json& data, const std::string& actionId) { OnClick(data, actionId); });
    // Subscribing from the event, not once after Connect, means that a later connection presents
    // the id and key again.
    subscriptions_.push_back(socket_->On("connect", [this](const nlohmann::json&) { Subscribe(); }));
    subscriptions_.push_back(socket_->On("disconnect", [this](const nlohmann::json&) {
        // Only the subscribed flag falls; the id and key stay for the next connection.
        subscribed_ = false;
        Changed();
    }));
    subscriptions_.push_back(socket_->On("notification", [this](const nlohmann::json& n) { OnNotification(n); }));
    // An absent entry and one that fails its check both read as empty, so the test below covers
    // both without looking at the return values.
    SecurePrefs::GetString(kSubscriberKey, subscriberId_);
    SecurePrefs::GetString(kSecretKey, secret_);
    if (subscriberId_.empty() || secret_.empty()) Register();
    else socket_->Connect();
}

void StandInPushService::Register() {
    if (registering_) return;
    registering_ = true;
    net::HttpForm form;
    form.Add("app_id", applicationId_);
    net::HttpRequest request = net::HttpRequest::Post(baseUrl_ + "players", std::move(form));
    request.maxBodyBytes = kMaxRegistrationReply;
    registration_ = http_.Send(std::move(request), [this](net::HttpReply reply) {
        registering_ = false;
        // With exceptions off, a malformed reply parses to a discarded value, which TextField
        // reads as having no fields.
        const nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
        const std::string id = TextField(body, "id");
        const std::string secret = TextField(body, "key");
        if (reply.Failed() || reply.status != 200 || id.empty() || secret.empty()) {
            // Without a subscription the app runs on; the next start tries again.
            GameDefaults::MyLog("push registration failed: " + (reply.Failed() ? reply.error : "status " + std::to_string(reply.status)));
            return;
        }
        subscriberId_ = id;
        secret_ = secret;
        SecurePrefs::SetString(kSubscriberKey, id);
        SecurePrefs::SetString(kSecretKey, secret);
        // Observers learn the new id here and are called again when the subscribe is acknowledged.
        Changed();
        // After a refused subscription the socket may still be connected, and then no connect
        // event would come to trigger Subscribe.
        if (socket_->State() == net::ConnectionState::Connected) Subscribe();
        else socket_->Connect();
    });
}

void StandInPushService::Subscribe() {
    // A connect event can arrive while a new registration is pending and the id is cleared; the
    // registration reply then subscribes instead.
    if (subscriberId_.empty()) return;
    socket_->Emit("subscribe", {{"id", subscriberId_}, {"key", secret_}}, [this](const nlohmann::json& ack) {
        // A missing status reads as 0, so an ack without one, or one that is not an object, counts
        // as a refusal.
        if (ack.is_object() && ack.value("status", 0) == 1) {
            subscribed_ = true;
            Changed();
            return;
        }
        // The service no longer knows this device (its subscribers are not kept across its
        // restarts): forget the old subscription and register again.
        GameDefaults::MyLog("push subscription refused; registering again");
        // The entries are deleted because SecurePrefs::SetString ignores an empty value and would
        // leave the refused pair in place.
        if (auto* store = SecurePrefs::Store()) {
            store->Delete(kSubscriberKey);
            store->Delete(kSecretKey);
            store->Save();
        }
        subscriberId_.clear();
        secret_.clear();
        Register();
    });
}

void StandInPushService::Changed() {
    // One snapshot serves the whole loop. An observer must not add another from inside its call,
    // since growing the vector invalidates the iteration.
    const PushSubscriptionState state = SubscriptionState();
    for (const auto& observer : subscriptionObservers_) observer(state);
}

void StandInPushService::OnNotification(const nlohmann::json& payload) {
    if (!payload.is_object()) return;
    PushNotification notification;
    notification.body = TextField(payload, "body");
    const auto data = payload.find("data");
    notification.additionalData = data != payload.end() && data->is_object() ? *data : nlohmann::json();
    std::vector<std::string> ids;
    std::vector<engine::Platform::NotificationAction> actions;
    const auto buttons = payload.find("buttons");
    if (buttons != payload.end() && buttons->is_array())
        for (const auto& button : *buttons) {
            std::string id = TextField(button, "id");
            // Buttons without an id use up no place: of five with the second lacking an id, the
            // first, third and fourth are kept.
            if (id.empty() || ids.size() >= kMaxButtons) continue;
            // Copied before the next line moves the string away.
            ids.push_back(id);
            actions.push_back({std::move(id), TextField(button, "text")});
        }
    // The received handler runs whatever the display setting is; that setting decides only whether
    // a desktop notification follows.
    if (onReceived_) onReceived_(notification);
    if (display_ != PushForegroundDisplay::Notification) return;
    platform_.ShowNotification(TextField(payload, "title"), notification.body,
                               notification.additionalData.is_null() ? nlohmann::json::object() : notification.additionalData,
                               std::move(actions));
    shown_.push_back({notification, std::move(ids)});
    // The seventeenth entry pushes out the oldest. A click on a forgotten one still opens the app
    // with its data, but without body text or action id.
    if (shown_.size() > kRememberedNotifications) shown_.pop_front();
}

void StandInPushService::OnClick(const nlohmann::json& additionalData, const std::string& actionId) {
    PushOpenedResult result;
    result.notification.additionalData = additionalData;
    // Only a button the notification really carried counts as pressed; a click on the body (no
    // id) opens the app and presses nothing.
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
        const nlohmann::json& data = it->notification.additionalData;
        // A click brings back only the data, so that is what identifies the notification, and
        // among equal data the newest wins. Absent data was shown as an empty object, hence the
        // second test.
        if (data == additionalData || (data.is_null() && additionalData == nlohmann::json::object())) {
            result.notification = it->notification;
            if (std::find(it->actions.begin(), it->actions.end(), actionId) != it->actions.end()) result.actionId = actionId;
            break;
        }
    }
    // Runs even when nothing matched; the result then holds just the data from the click.
    if (onOpened_) onOpened_(result);
}

void StandInPushService::Poll() {
    if (socket_) socket_->Poll();
}

}  // namespace tolvani
