/*
 * Runs actions later through the frame loop's routines, on one instance that its constructor
 * records in live_. Both LateCall forms hand Delay a wrapper that goes through RunLogged, so an
 * exception stops there and does not reach the loop; the handle they return is what Cancel takes.
 */
#include "ui/CallBackDelay.h"

#include <exception>

#include "engine/App.h"
#include "engine/Log.h"

namespace tolvani {

CallBackDelay* CallBackDelay::Instace() { return live_; }

CallBackDelay& CallBackDelay::Instace(engine::App& app) {
    if (live_) return *live_;
    engine::Element* holder = app.Persistent().Root().Add(kObjectName);
    // The constructor sets live_ while the behaviour is added, so the next call finds it.
    return *holder->AddBehaviour<CallBackDelay>();
}

CallBackDelay::CallBackDelay() {
    if (!live_) live_ = this;
}

CallBackDelay::~CallBackDelay() {
    // An instance made while another was live is not recorded, so its end must not clear live_.
    if (live_ == this) live_ = nullptr;
}

namespace {
void RunLogged(const std::function<void()>& action) {
    if (!action) return;
    try {
        action();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("delayed call failed: ") + e.what());
    } catch (...) {
        engine::Log::Error("delayed call failed");
    }
}
}  // namespace

engine::RoutineHandle CallBackDelay::LateCall(double Secounds, std::function<void()> action) {
    return Routines().Delay(Secounds, [action = std::move(action)] { RunLogged(action); });
}

engine::RoutineHandle CallBackDelay::LateCall(double Secounds, std::function<void()> action,
                                              engine::Weak<engine::Element> guard) {
    return Routines().Delay(
        Secounds,
        [action = std::move(action), guard] {
            if (guard) RunLogged(action);
        });
}

void CallBackDelay::Cancel(engine::RoutineHandle call) { Routines().Stop(call); }

}  // namespace tolvani
