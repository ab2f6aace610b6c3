#include "online/MatchReplay.h"

#include <algorithm>
#include <cstdlib>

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
    : entries_(std::move(entries)), server_(server), speed_(std::max(speed, 0.1)), step_(kStepSeconds / speed_) {}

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
    if (!inMove_) RefuseUnloggedMoves();
}

engine::Routine MatchReplay::Play() {
    while (!Board()) co_await engine::NextFrame{};
    // Where the log's clock starts on the replay's: set by the first timed entry played.
    double origin = -1;
    for (const MatchLogEntry& entry : entries_) {
        // A move the board makes by itself for this entry may come a frame before its time.
        inMove_ = entry.kind == MatchLogEntry::Kind::Sent;
        if (entry.at >= 0 && origin >= 0) co_await engine::Seconds(std::max(0.0, origin + entry.at / speed_ - Routines().Now()));
        else co_await engine::Seconds(step_);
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
        inMove_ = false;
        if (!failure_.empty()) co_return;
        if (entry.at >= 0 && origin < 0) origin = Routines().Now() - entry.at / speed_;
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

std::vector<std::size_t> MatchReplay::NewMoveRequests() const {
    std::vector<std::size_t> found;
    const auto& sent = server_.Sent();
    int seen = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].event != "move_made") continue;
        if (seen++ >= movesSeen_) found.push_back(i);
    }
    return found;
}

void MatchReplay::RefuseUnloggedMoves() {
    // The board decided a move the player never sent (in the match a newer event came first):
    // refused, as the server refuses a move out of its phase, so the token stays.
    for (std::size_t i : NewMoveRequests()) {
        const auto& request = server_.Sent()[i];
        if (request.ackId) server_.Answer(*request.ackId, {{"status", 0}, {"message", "not in the replayed match"}});
        ++movesSeen_;
    }
}

engine::Routine MatchReplay::Move(const json& sent) {
    OnLineGameManager* board = Board();
    const std::string token = ReadTextByValue(KeyOf(sent, "token_index"));
    const std::string value = ReadTextByValue(KeyOf(sent, "dice_value"));
    const double until = Routines().Now() + kRequestWait;
    bool matched = false;
    while (!matched && Routines().Now() < until && Board() == board) {
        for (std::size_t i : NewMoveRequests()) {
            const auto& request = server_.Sent()[i];
            const bool same = ReadTextByValue(KeyOf(request.data, "token_index")) == token &&
                              ReadTextByValue(KeyOf(request.data, "dice_value")) == value;
            // The server took it; its acknowledgement is not part of the log.
            if (request.ackId) server_.Answer(*request.ackId, same ? json{{"status", 1}} : json{{"status", 0}, {"message", "not in the replayed match"}});
            ++movesSeen_;
            if (same) {
                matched = true;
                break;
            }
        }
        if (matched) break;
        // Where the board does not move by itself, the player's tap and his value.
        if (!board->ValueChoices().empty()) board->Action_DButton_Move(std::atoi(value.c_str()));
        else if (board->TokenTappable(board->LOCALPLAYERID, std::atoi(token.c_str()))) board->Action_MovePlayer(std::atoi(token.c_str()));
        co_await engine::NextFrame{};
    }
    if (!matched) failure_ = "the board did not send the logged move of token " + token + " by " + value;
}

}  // namespace tolvani
