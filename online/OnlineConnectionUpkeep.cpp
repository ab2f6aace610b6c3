/*
 * Keeps a seated board in touch with the match server and decides when the connection counts as
 * lost. Two routines share pingCount and the status: one sends pings and judges the unanswered
 * ones, the other pushes the count up when the device's network changes. Socket handlers reset the
 * count and run the "join" handshake, whose answer either has the board rejoin or sends it to the
 * title screen. Status changes reach the scene through the listener lists. Both routines idle
 * until the board is seated.
 */
#include "online/OnlineConnectionUpkeep.h"

#include <memory>

#include "engine/App.h"
#include "engine/Log.h"
#include "net/MatchConnection.h"
#include "online/ReceivedKeys.h"
#include "online/SentPayload.h"
#include "services/GameDefaults.h"
#include "services/IPManager.h"
#include "services/SoundManager.h"
#include "ui/OrvuHud.h"

namespace tolvani {
namespace {

using nlohmann::json;

// Also serves as a marker: AddConnectionNotices compares the indicator's text with it before
// hiding anything.
constexpr const char* kReconnectingTitle = "Reconnecting...";
constexpr const char* kReconnectingMessage =
    "Your internet connection is not stable, please make sure that your internet is working while we are trying to "
    "reconnect you to the game.";
// A network change forces the count far past any drop count, so the next check turns the status Off.
constexpr std::int64_t kNetworkChangedCount = 1000;

}  // namespace

OnlineConnectionUpkeep::OnlineConnectionUpkeep(engine::Behaviour& owner, Board& board)
    : owner_(owner), board_(board), tasks_(owner) {}

// Looked up afresh on each call and null when there is no match connection, so callers test it
// before use.
net::SocketIoClient* OnlineConnectionUpkeep::Client() const {
    net::MatchConnection* connection = net::MatchConnection::Find();
    return connection ? &connection->Client() : nullptr;
}

// ---- Handlers ----

void OnlineConnectionUpkeep::On(const char* event, void (OnlineConnectionUpkeep::*handler)(const json&)) {
    net::SocketIoClient* client = Client();
    if (!client) return;
    subscriptions_.push_back(client->On(event, [this, handler](const json& data) { (this->*handler)(data); }));
}

void OnlineConnectionUpkeep::Subscribe() {
    // Dropping the old subscriptions first keeps a repeated call from handling each event twice.
    subscriptions_.clear();
    // A connection already open when the board comes up is the one the title screen joined.
    net::SocketIoClient* client = Client();
    joinAnswered_ = client && client->IsConnected();
    On("connect", &OnlineConnectionUpkeep::connect);
    On("disconnect", &OnlineConnectionUpkeep::disconnect);
    On("connect_error", &OnlineConnectionUpkeep::OnConnectError);
    On("pong", &OnlineConnectionUpkeep::OnPongReceived);
    On("knock_knock", &OnlineConnectionUpkeep::OnKnock_Knock);
}

void OnlineConnectionUpkeep::Unsubscribe() { subscriptions_.clear(); }

bool OnlineConnectionUpkeep::GameEventsMayGo() const {
    net::SocketIoClient* client = Client();
    return client && client->IsConnected() && joinAnswered_;
}

void OnlineConnectionUpkeep::connect(const json&) {
    // An answer belongs to one connection only, so game events are held again until this
    // connection's own "join" is answered.
    joinAnswered_ = false;
    net::SocketIoClient* client = Client();
    if (!client) return;
    SentPayload payload;
    payload.Add("token", GameDefaults::AUTH_KEY());
    std::weak_ptr<char> alive = alive_;
    client->Emit("join", payload.Take(), [this, alive](const json& reply) {
        // The lambda holds a bare `this`, so the expiry test must come before any member is
        // touched.
        if (alive.expired() || board_.Closing()) return;
        const auto status = JsonToInt(KeyOf(reply, "status"));
        // Without status 1 joinAnswered_ stays false and game events remain held.
        if (!status || *status != 1) return;
        joinAnswered_ = true;
        // A missing "joined" counts as a refusal: {"status": 1} alone leads to the title screen.
        const auto joined = JsonToInt(KeyOf(reply, "joined"));
        if (joined && *joined == 1) {
            pingCount = 0;
            board_.Rejoin();
        } else {
            board_.LeaveToTitle();
        }
    });
}

void OnlineConnectionUpkeep::disconnect(const json&) { joinAnswered_ = false; }

void OnlineConnectionUpkeep::OnConnectError(const json& data) {
    engine::Log::Info([&] { return "connect_error " + data.dump(); });
}

void OnlineConnectionUpkeep::OnPongReceived(const json&) { pingCount = 0; }

void OnlineConnectionUpkeep::OnKnock_Knock(const json& data) {
    engine::Log::Info([&] { return "knock_knock " + data.dump(); });
}

// ---- Ping and network watch ----

bool OnlineConnectionUpkeep::WatchersRunning() const {
    return owner_.Routines().IsRunning(pingRoutine_) && owner_.Routines().IsRunning(internetRoutine_);
}

void OnlineConnectionUpkeep::StartWatchers() {
    // Ends the running pair first, so a second start never leaves two ping routines raising the
    // same count.
    StopWatchers();
    pingRoutine_ = owner_.Routines().Start(PingRoutine(), &tasks_, "ping");
    internetRoutine_ = owner_.Routines().Start(InternetRoutine(), &tasks_, "network watch");
}

void OnlineConnectionUpkeep::StopWatchers() {
    tasks_.EndTasks();
    pingRoutine_ = {};
    internetRoutine_ = {};
}

void OnlineConnectionUpkeep::ChangeCurrentInternetStatus(InternetStatus status) {
    if (status == currentInternetStatus) return;
    // The lists are copied: a listener may change them (or the status) while they run.
    const auto listeners = currentInternetStatus == InternetStatus::Off ? onInternetConnected : onInternetDisconnected;
    // Set before the listeners run, so they see the new status and a nested call with the same one
    // returns at once.
    currentInternetStatus = status;
    for (const auto& listener : listeners)
        if (listener) listener();
}

void OnlineConnectionUpkeep::SendPing() {
    net::SocketIoClient* client = Client();
    // A ping made while the connection is down still counts as unanswered, but is not buffered:
    // stale pings would go out in a burst on the reconnect and push real emits out of the buffer.
    if (!client || !client->IsConnected()) return;
    SentPayload payload;
    payload.Add("pingCount", pingCount % kPingModulus);
    std::weak_ptr<char> alive = alive_;
    client->Emit("ping", payload.Take(), [this, alive](const json&) {
        if (!alive.expired()) pingCount = 0;
    });
}

engine::Routine OnlineConnectionUpkeep::PingRoutine() {
    while (!board_.Seated()) co_await engine::NextFrame{};
    for (;;) {
        // With a limit of 3 and 2 seconds between pings, silence turns the status Off at a count
        // of 4, after about 8 seconds. A count of exactly 3 changes nothing either way.
        if (pingCount > pingDropCount) ChangeCurrentInternetStatus(InternetStatus::Off);
        if (pingCount < pingDropCount && currentInternetStatus == InternetStatus::Off)
            ChangeCurrentInternetStatus(InternetStatus::On);
        co_await engine::Seconds(waitTime);
        SendPing();
        // Counted even when SendPing sent nothing, so an outage still adds up; an answer arriving
        // during the next wait sets the count back to 0.
        ++pingCount;
        co_await engine::NextFrame{};
    }
}

engine::Routine OnlineConnectionUpkeep::InternetRoutine() {
    while (!board_.Seated()) {
        // Follows the address until the board is seated, so a change before that is not taken for
        // a network change.
        lastIP = IPManager::GetIP(ADDRESSFAM::IPv6);
        co_await engine::NextFrame{};
    }
    for (;;) {
        const std::string address = IPManager::GetIP(ADDRESSFAM::IPv6);
        if (!owner_.Application().Device().Reachable() || address != lastIP) {
            ChangeCurrentInternetStatus(InternetStatus::Off);
            // Storing the new address makes one change count once. The status then returns to On
            // only after an answered ping has cleared the raised count.
            lastIP = address;
            pingCount = kNetworkChangedCount;
        }
        co_await engine::NextFrame{};
    }
}

// ---- Notices and probes offered to the scene ----

void OnlineConnectionUpkeep::ShowLoadingScreen() {
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud(kReconnectingTitle, true, kReconnectingMessage);
}

void OnlineConnectionUpkeep::HideLoadingScreen() {
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
}

void OnlineConnectionUpkeep::TurnOffTimerSound() {
    if (SoundManager* sound = SoundManager::Instance()) sound->TimerSoundoff();
}

void OnlineConnectionUpkeep::knock_knock() {
    net::SocketIoClient* client = Client();
    if (!client) return;
    SentPayload payload;
    payload.Add("test", "Hello");
    // Captures nothing, so it needs no check that the upkeep is still there.
    client->Emit("knock_knock", payload.Take(), [](const json& reply) {
        const auto status = JsonToInt(KeyOf(reply, "status"));
        if (status && *status == 1) GameDefaults::MyLog("knock_knock " + ReadTextByValue(KeyOf(reply, "test")));
    });
}

// ---- Background, foreground and focus ----

void OnlineConnectionUpkeep::OnApplicationPause(bool paused) {
    // Once the match is over there is no table to rejoin: the server has closed it, and its refusal
    // would take the results off the screen.
    if (board_.Closing()) return;
    if (paused) {
        if (net::SocketIoClient* client = Client()) client->Emit("go_in_background", json::object());
        // Unseated, the restarted watchers idle until the board is seated again, so an address
        // that changed in the background becomes the new baseline.
        board_.Unseat();
        StopWatchers();
        return;
    }
    pingCount = 0;
    StartWatchers();
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading");
    board_.Rejoin();
}

void OnlineConnectionUpkeep::OnApplicationFocus(bool focused) {
    if (!board_.Started() || board_.Leaving()) return;
    const double now = owner_.Application().Time();
    if (!focused) {
        ExitTime = now;
        return;
    }
    // Zero means no focus loss is on record. Lost at 100 and regained at 190, the board stays, as
    // 90 is not over the limit; at 191 it leaves.
    if (ExitTime > 0 && now - ExitTime > kFocusLossLimit) {
        if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
        board_.LeaveToTitle();
    }
    ExitTime = 0;
}

void AddConnectionNotices(OnlineConnectionUpkeep& upkeep) {
    auto shown = std::make_shared<bool>(false);
    upkeep.onInternetDisconnected.push_back([&upkeep, shown] {
        // An indicator already up belongs to a wait with its own end (a rejoin); it stays.
        if (OrvuHud::Instance && OrvuHud::Instance->Shown()) return;
        upkeep.ShowLoadingScreen();
        *shown = true;
    });
    // Takes down only the notice put up above: if another wait has since changed the indicator's
    // text, that one stays.
    upkeep.onInternetConnected.push_back([&upkeep, shown] {
        if (!*shown) return;
        *shown = false;
        if (OrvuHud::Instance && OrvuHud::Instance->HudMessage && OrvuHud::Instance->HudMessage->text == kReconnectingTitle)
            upkeep.HideLoadingScreen();
    });
}

}  // namespace tolvani
