#pragma once
// Scene 0: the splash. It loads the title screen in the background and shows the progress.

#include <memory>

#include "engine/App.h"
#include "engine/Behaviour.h"
#include "engine/Elements.h"

namespace tolvani {

class Splash : public engine::Behaviour {
public:
    explicit Splash(engine::Image& loader) : Loader(&loader) {}

    // Whether the development log stays on after the splash (set from the command line).
    static inline bool keepDevelopmentLog = false;

    void Start() override;
    void Update(double deltaSeconds) override;

    engine::Weak<engine::Image> Loader;

private:
    std::shared_ptr<engine::SceneLoad> load_;
};

void BuildSplashScene(engine::Scene& scene);

}  // namespace tolvani
