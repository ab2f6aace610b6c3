#pragma once
// Plays a saved match log (online/MatchLog.h) on the online board, so that a player can watch a
// match again and see every roll come out as committed. The scripted socket plays the server:
// the log's entries come at the times the log gives (scaled by the speed; one every 0.4 s at 1x
// where it gives none), so the board's own waits fall between the same events as in the match, and
// each acknowledgement answers the board's own request once the board has made it. The local player's part is played on the
// board itself: his dice is tapped when the log has its roll, and the moves the log says he sent
// are tapped (or left to the board where it moves by itself). The board's dice verifier sees the
// same payloads as in the match, so the results screen ends with the same verdict.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Routine.h"
#include "online/MatchLog.h"

namespace tolvani {

namespace net {
class FakeSocketIoClient;
}

class MatchReplay : public engine::Behaviour {
public:
    static constexpr double kStepSeconds = 0.4;  // between two entries at 1x
    // How long the board may take to make a request the log answers, on the replay's clock.
    static constexpr double kRequestWait = 40;

    MatchReplay(std::vector<MatchLogEntry> entries, net::FakeSocketIoClient& server, double speed);

    // How the board must start to make the log's first request: a private or a public join, or a
    // rejoin of a match already under way. Sets the title screen's choices.
    static void PrepareBoard(const std::vector<MatchLogEntry>& entries);

    bool Finished() const { return finished_; }
    // Why the replay stopped before the end (the board never made a request the log answers).
    const std::string& Failure() const { return failure_; }
    std::size_t Played() const { return played_; }

    void Start() override;
    void Update(double deltaSeconds) override;

private:
    engine::Routine Play();
    engine::Routine Answer(const MatchLogEntry& entry);
    engine::Routine Move(const nlohmann::json& sent);
    // Where in what the board sent are the "move_made" requests not yet answered by the replay.
    std::vector<std::size_t> NewMoveRequests() const;
    void RefuseUnloggedMoves();

    std::vector<MatchLogEntry> entries_;
    net::FakeSocketIoClient& server_;
    double speed_;
    double step_;
    double sincePing_ = 0;
    std::size_t played_ = 0;
    // The board's "move_made" requests answered so far (taken, or refused as not in the log).
    int movesSeen_ = 0;
    bool inMove_ = false;
    bool finished_ = false;
    std::string failure_;
};

}  // namespace tolvani
