#pragma once
// What the title screen's panel behaviours share: the scene's hub (`TitleScreen`), the request
// core, the tap sound, the loading indicator, the match connection and the panel slides.
//
// Each behaviour owns its panels and the timed sequences, delayed calls and acknowledgements it
// starts: leaving the scene ends them with it.

#include <memory>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"
#include "frontend/WebApi.h"

namespace tolvani {

namespace net {
class SocketIoClient;
}

class TitleScreen;

class TitleBehaviour : public engine::Behaviour {
public:
    // Panel positions: shown at 0, hidden away from it (Slide).
    static constexpr float kAway = 600;
    static constexpr double kSlideSeconds = 0.5;

    explicit TitleBehaviour(TitleScreen& title) : title_(title) {}
    ~TitleBehaviour() override;

    // Moves a panel to a local position over `seconds`. A panel is shown while it moves and at
    // rest at (0, 0), and hidden at rest anywhere else. A hidden panel sent away stays hidden:
    // it only takes its new place, so panels that make way never flash over the screen.
    void Slide(engine::Element* panel, engine::Vec2 to, double seconds = kSlideSeconds);
    void SlideX(engine::Element* panel, float x, double seconds = kSlideSeconds);
    void SlideY(engine::Element* panel, float y, double seconds = kSlideSeconds);

protected:
    TitleScreen& Title() const { return title_; }
    WebApi Api() const;
    void Tap();
    void HudShow();
    void HudHide();
    net::SocketIoClient* Socket() const;
    engine::RoutineHandle Begin(engine::Routine routine, const char* name);

    // Acknowledgements and outside callbacks may come after this behaviour is gone; they check this.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

private:
    TitleScreen& title_;
};

}  // namespace tolvani
