#include "online/MatchReplay.h"

#include <algorithm>

#include "board/TitleChoices.h"
#include "net/FakeSocketIoClient.h"
#include "online/OnLineGameManager.h"
#include "online/ReceivedKeys.h"

namespace tolvani {
namespace {

using nlohmann::json;

OnLineGameManager* Board() { return OnLineGameManager::Instance; }

}  // namespace

MatchReplay::MatchReplay(std::vector<MatchLogEntry> entries, net::FakeSocketIoClient& server, double speed)
    : entries_(std::move(entries)), server_(server), step_(kStepSeconds / std::max(speed, 0.1)) {}

void MatchReplay::PrepareBoard(const std::vector<MatchLogEntry>& entries) {
    TitleScreenChoices::AlreadyJoined = false;
    TitleScreenChoices::ISRandomJoin = false;
    for (const MatchLogEntry& entry : entries) {
        if (entry.kind != MatchLogEntry::Kind::Acknowledgement) continue;
        const json& table = KeyOf(entry.payload, "table");
        if (entry.name == "joinTable") {
            TitleScreenChoices::RoomCode = ReadTextByValue(KeyOf(table, "room"));
        } else if (entry.name == "joinPublicTabel") {
            TitleScreenChoices::ISRandomJoin = true;
            TitleScreenChoices::RandomJoinPlayer = ReadIntByValue(KeyOf(table, "no_of_players"));
            TitleScreenChoices::RandomJoinAmount = ReadIntByValue(KeyOf(table, "room_fee"));
        } else if (entry.name == "join_previous") {
            TitleScreenChoices::AlreadyJoined = true;
        } else {
            continue;
        }
        return;
    }
}

void MatchReplay::Start() { Routines().Start(Play(), "match replay"); }

void MatchReplay::Update(double deltaSeconds) {
    // The server's side of the connection's upkeep: Engine.IO pings and the board's own pings.
    sincePing_ += deltaSeconds;
    if (sincePing_ >= 1) {
        sincePing_ = 0;
        server_.Ping();
    }
    while (server_.AnswerLast("ping", {{"status", 1}})) {
    }
}

int MatchReplay::Requests(const std::string& event) const {
    int count = 0;
    for (const auto& sent : server_.Sent()) count += sent.event == event;
    return count;
}

engine::Routine MatchReplay::Play() {
    while (!Board()) co_await engine::NextFrame{};
    for (const MatchLogEntry& entry : entries_) {
        co_await engine::Seconds(step_);
        if (!Board()) {
            failure_ = "the board closed after " + std::to_string(played_) + " entries";
            co_return;
        }
        switch (entry.kind) {
            case MatchLogEntry::Kind::Event: server_.Deliver(entry.name, entry.payload); break;
            case MatchLogEntry::Kind::Acknowledgement: co_await Answer(entry); break;
            case MatchLogEntry::Kind::Sent:
                if (entry.name == "move_made") co_await Move(entry.payload);
                break;
        }
        if (!failure_.empty()) co_return;
        ++played_;
    }
    finished_ = true;
}

engine::Routine MatchReplay::Answer(const MatchLogEntry& entry) {
    OnLineGameManager* board = Board();
    const double until = Routines().Now() + kRequestWait;
    bool asked = false;
    while (Routines().Now() < until && Board() == board) {
        // The player's own roll: tapped as soon as the dice is his to tap.
        if (!asked && entry.name == "dice_rolled" && board->DiceClickable()) {
            board->DiceThrow(board->LOCALPLAYERID);
            asked = true;
        }
        if (!asked && entry.name == "join_previous" && board->ISSeated) {
            board->BackgroundJoinPreviousGame();
            asked = true;
        }
        if (server_.AnswerLast(entry.name, entry.payload)) co_return;
        co_await engine::NextFrame{};
    }
    failure_ = "the board did not send \"" + entry.name + "\" (entry " + std::to_string(played_ + 1) + ")";
}

engine::Routine MatchReplay::Move(const json& sent) {
    OnLineGameManager* board = Board();
    const int token = ReadIntByValue(KeyOf(sent, "token_index"));
    const int value = ReadIntByValue(KeyOf(sent, "dice_value"));
    // A move the board makes by itself may already have gone out while the replay waited.
    auto sentByBoard = [this] { return Requests("move_made") > movesSeen_; };
    const double until = Routines().Now() + kRequestWait;
    while (Routines().Now() < until && Board() == board && !sentByBoard()) {
        // Where the board does not move by itself, the player's tap and his value.
        if (!board->ValueChoices().empty()) board->Action_DButton_Move(value);
        else if (board->TokenTappable(board->LOCALPLAYERID, token)) board->Action_MovePlayer(token);
        if (sentByBoard()) break;
        co_await engine::NextFrame{};
    }
    if (!sentByBoard()) {
        failure_ = "the board did not send the logged move of token " + std::to_string(token) + " by " + std::to_string(value);
        co_return;
    }
    ++movesSeen_;
    // The server took it; its acknowledgement is not part of the log.
    server_.AnswerLast("move_made", {{"status", 1}});
}

}  // namespace tolvani
