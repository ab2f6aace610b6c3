/*
 * Opens the clip in Start, waits for it in a routine, and steps the player from Update. Two flags
 * decide who may start playback: started_ says the clip became ready, held_ says Pause is in
 * force.
 */
#include "ui/Howtovideo.h"

#include <filesystem>

#include "engine/App.h"
#include "engine/Log.h"

namespace tolvani {

// The waiting routine uses this object's members, so it must not outlive it.
Howtovideo::~Howtovideo() { Routines().StopAll(this); }

void Howtovideo::Start() {
    if (!rawImage) rawImage = dynamic_cast<engine::Image*>(&Owner());
    engine::VideoSystem* video = Application().Video();
    if (!video) {
        engine::Log::Warning("no video playback: the how-to clip is not shown");
        return;
    }
    player_ = video->CreatePlayer();
    const std::string address = videoUrl.empty()
                                    ? (std::filesystem::path(Application().Services().assetDirectory) / kBundledClip).string()
                                    : videoUrl;
    if (!player_->Open(address)) engine::Log::Warning("how-to clip: " + player_->Error());
    Routines().Start(PlayWhenPrepared(), this, "Howtovideo");
}

engine::Routine Howtovideo::PlayWhenPrepared() {
    while (!player_->IsPrepared()) co_await engine::Seconds(kReadyCheckInterval);
    player_->SetTarget(rawImage.Get());
    player_->SetLoop(loop);
    // Set even while held, so that a later Resume knows it may play.
    started_ = true;
    if (!held_) player_->Play();
}

void Howtovideo::Pause() {
    held_ = true;
    if (player_) player_->Pause();
}

void Howtovideo::Resume() {
    held_ = false;
    if (player_ && started_) player_->Play();
}

// Showing the object does not override Pause; only Resume clears held_.
void Howtovideo::OnEnable() {
    if (!held_ && player_ && started_) player_->Play();
}

void Howtovideo::Update(double) {
    if (player_) player_->Update(Application().Time());
}

void Howtovideo::OnDisable() {
    // Paused without holding it: showing the object again resumes the clip.
    if (player_) player_->Pause();
}

}  // namespace tolvani
