/*
 * Pairs each relayed move with the token's cell before and after the frame that read it. The
 * subscription only queues moves; Update reports the queue against the cells saved by the previous
 * Update, empties it, and then saves the current cells. Saving before reporting would make both
 * cells equal.
 */
#include "app/MoveProbe.h"

#include "net/MatchConnection.h"
#include "online/OnLineGameManager.h"
#include "online/ReceivedKeys.h"

namespace tolvani {

void MoveProbe::Update(double) {
    if (!subscribed_) {
        if (net::MatchConnection* connection = net::MatchConnection::Find()) {
            subscription_ = connection->Client().On("move_made", [this](const nlohmann::json& data) {
                heard_.push_back({ReadIntByValue(KeyOf(data, "player_index")), ReadIntByValue(KeyOf(data, "token_index"))});
            });
            subscribed_ = true;
        }
    }
    const OnLineGameManager* board = OnLineGameManager::Instance;
    for (const Heard& relay : heard_) {
        // The numbers come from the network and index 4 x 4 tables, so they are checked first. A
        // seat or token outside 0 to 3 is still reported, with -2 for both cells.
        const bool onBoard = relay.seat >= 0 && relay.seat < 4 && relay.token >= 0 && relay.token < 4;
        const int now = board && onBoard ? board->Model().Index(relay.seat, relay.token) : -2;
        report_(relay.seat, relay.token, onBoard ? last_[relay.seat][relay.token] : -2, now);
    }
    heard_.clear();
    for (int seat = 0; seat < 4; ++seat)
        for (int token = 0; token < 4; ++token) last_[seat][token] = board ? board->Model().Index(seat, token) : -1;
}

}  // namespace tolvani
