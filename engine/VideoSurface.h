#pragma once
// Shows a video player's pictures in the Image it is attached to and steps the player with the
// app's clock every frame. The surface owns its player, so the video ends with the element.
// Hiding the element or pausing the app pauses the video; showing it again does not restart it
// (the owner decides when to play).

#include <memory>

#include "engine/Behaviour.h"
#include "engine/Video.h"

namespace tolvani::engine {

class VideoSurface : public Behaviour {
public:
    explicit VideoSurface(std::unique_ptr<VideoPlayer> player) : player_(std::move(player)) {}

    VideoPlayer& Player() const { return *player_; }

    void Start() override;
    void Update(double deltaSeconds) override;
    void OnDisable() override;
    void OnApplicationPause(bool paused) override;

private:
    std::unique_ptr<VideoPlayer> player_;
};

}  // namespace tolvani::engine
