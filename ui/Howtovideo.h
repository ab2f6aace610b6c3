#pragma once
// Plays the how-to-play clip into an image when its object starts: the player is given the
// clip's address and prepared, then checked once a second until it is ready; only then is the
// video drawn into rawImage and started. A clip that never becomes ready leaves rawImage as it
// was. The clip's sound goes out through the game's audio system (the master sound switch
// applies), so there is no separate audio source to start.
//
// The player lives with this behaviour and is stepped on the app's clock every frame.

#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"
#include "engine/Video.h"

namespace tolvani {

class Howtovideo : public engine::Behaviour {
public:
    static constexpr double kReadyCheckInterval = 1.0;
    // The bundled clip, under the app's asset folder.
    static constexpr const char* kBundledClip = "video/howto.mp4";

    // Where the video is drawn; the owner's own Image when not set.
    engine::Weak<engine::Image> rawImage;
    // The clip's address; empty plays the bundled clip.
    std::string videoUrl;
    // Starts the clip over at its end (a tutorial watched for as long as its panel is open).
    bool loop = false;

    ~Howtovideo() override;

    void Start() override;
    void Update(double deltaSeconds) override;
    // Hidden, the clip pauses; shown again, it goes on where it was.
    void OnEnable() override;
    void OnDisable() override;

    // Pauses the clip, or lets a clip that was started go on (a pager moving its card out of view
    // and back); before the clip is ready, Resume leaves the start to the readiness check.
    void Pause();
    void Resume();

    // Null until started, or when the app has no video backend.
    engine::VideoPlayer* videoPlayer() const { return player_.get(); }

private:
    engine::Routine PlayWhenPrepared();

    std::unique_ptr<engine::VideoPlayer> player_;
    bool started_ = false;
    bool held_ = false;  // paused by Pause; the readiness check then does not start it
};

}  // namespace tolvani
