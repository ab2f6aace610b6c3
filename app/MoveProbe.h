#pragma once
// For the relay latency benchmark: watches the online board's model each frame and reports every
// token of another seat that changed its cell, on the frame it changed. The app root's behaviours
// update after the network is polled, so a relay read in a frame is reported in that same frame.

#include <array>
#include <functional>

#include "engine/Behaviour.h"

namespace tolvani {

class MoveProbe : public engine::Behaviour {
public:
    using Report = std::function<void(int seat, int token, int from, int to)>;
    explicit MoveProbe(Report report) : report_(std::move(report)) {}

    void Update(double deltaSeconds) override;

private:
    Report report_;
    bool watching_ = false;
    std::array<std::array<int, 4>, 4> last_{};
};

}  // namespace tolvani
