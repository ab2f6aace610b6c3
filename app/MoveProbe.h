#pragma once
// For the relay latency benchmark: hears every "move_made" relay on the match connection, and
// reports each one on the frame that read it, once that frame's handlers have run, with where the
// online board's model held the token before that frame and holds it now (the same cell when the
// board refused the move). The app root's behaviours update after the network is polled, so the
// report comes from the very frame in which the token started to move.

#include <array>
#include <functional>
#include <vector>

#include "engine/Behaviour.h"
#include "net/Subscription.h"

namespace tolvani {

class MoveProbe : public engine::Behaviour {
public:
    using Report = std::function<void(int seat, int token, int from, int to)>;
    explicit MoveProbe(Report report) : report_(std::move(report)) {}

    void Update(double deltaSeconds) override;

private:
    struct Heard {
        int seat, token;
    };
    Report report_;
    net::Subscription subscription_;
    bool subscribed_ = false;
    std::vector<Heard> heard_;
    std::array<std::array<int, 4>, 4> last_{};
};

}  // namespace tolvani
