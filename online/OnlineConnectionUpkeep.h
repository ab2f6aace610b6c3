#pragma once
// The online board's connection upkeep: the application-level ping, the network watch, the trip
// to the background and back, the focus rule and the reconnect handshake ("join" on every new
// connection). It owns its routines (a sub-owner of the board's behaviour) and its subscriptions,
// and asks the board, through `Board`, only to rejoin, to leave for the title screen and whether
// it is seated.
//
// It also says when game events may go out. The socket sends what waited during an outage as soon
// as a new connection opens, before that connection's "join", and the server knows the socket only
// once the "join" is answered: so game events go out only on an open connection whose "join" has
// been answered, and never wait in the socket's buffer. The rejoin that follows the "join" puts the
// turn back as the server has it, and the board decides again from there.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Routine.h"
#include "engine/TaskOwner.h"
#include "net/Subscription.h"

namespace tolvani {

namespace net {
class SocketIoClient;
}

class OnlineConnectionUpkeep {
public:
    // What the upkeep needs of the board it keeps connected.
    class Board {
    public:
        // The board is seated at a table the server knows ("IsJoinSuccess").
        virtual bool Seated() const = 0;
        virtual void Unseat() = 0;
        virtual bool Started() const = 0;
        // Leaving the scene, or the match is over: there is no table to rejoin.
        virtual bool Closing() const = 0;
        virtual bool Leaving() const = 0;
        virtual void Rejoin() = 0;
        virtual void LeaveToTitle() = 0;

    protected:
        ~Board() = default;
    };

    enum class InternetStatus { On = 0, Off = 1 };
    static constexpr std::int64_t kPingModulus = 1000000007;
    static constexpr double kFocusLossLimit = 90;

    OnlineConnectionUpkeep(engine::Behaviour& owner, Board& board);
    OnlineConnectionUpkeep(const OnlineConnectionUpkeep&) = delete;
    OnlineConnectionUpkeep& operator=(const OnlineConnectionUpkeep&) = delete;

    // Pings sent since the last answer; set to 1000 when the network changes.
    std::int64_t pingCount = 0;
    // Unanswered pings above which the connection counts as lost, and the seconds between pings.
    int pingDropCount = 3;
    double waitTime = 2;
    InternetStatus currentInternetStatus = InternetStatus::On;
    // Run on the frame thread when the status changes; the scene sets them up.
    std::vector<std::function<void()>> onInternetConnected;
    std::vector<std::function<void()>> onInternetDisconnected;
    std::string lastIP;
    double ExitTime = 0;

    // Handlers go with Unsubscribe (the board's OnDisable).
    void Subscribe();
    void Unsubscribe();
    void StartWatchers();
    void StopWatchers();
    bool WatchersRunning() const;
    void OnApplicationPause(bool paused);
    void OnApplicationFocus(bool focused);
    void ChangeCurrentInternetStatus(InternetStatus status);
    // Whether a game event may be sent now (see the top of this file).
    bool GameEventsMayGo() const;

    void ShowLoadingScreen();
    void HideLoadingScreen();
    void TurnOffTimerSound();
    void knock_knock();

private:
    net::SocketIoClient* Client() const;
    void On(const char* event, void (OnlineConnectionUpkeep::*handler)(const nlohmann::json&));
    void connect(const nlohmann::json& data);
    void disconnect(const nlohmann::json& data);
    void OnConnectError(const nlohmann::json& data);
    void OnPongReceived(const nlohmann::json& data);
    void OnKnock_Knock(const nlohmann::json& data);
    void SendPing();
    engine::Routine PingRoutine();
    engine::Routine InternetRoutine();

    engine::Behaviour& owner_;
    Board& board_;
    engine::TaskOwner tasks_;
    std::vector<net::Subscription> subscriptions_;
    engine::RoutineHandle pingRoutine_;
    engine::RoutineHandle internetRoutine_;
    // The "join" of the open connection has been answered.
    bool joinAnswered_ = false;
    // Answers that come after the board is gone check this first.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tolvani
