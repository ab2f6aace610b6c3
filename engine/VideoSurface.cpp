/*
 * Forwards the element's life-cycle calls to the player, giving it the app's absolute time and not
 * the frame's delta.
 */
#include "engine/VideoSurface.h"

#include "engine/App.h"
#include "engine/Elements.h"

namespace tolvani::engine {

void VideoSurface::Start() {
    // An owner that is no Image gives a null target, and Publish then drops the pictures.
    player_->SetTarget(dynamic_cast<Image*>(&Owner()));
    player_->Update(Application().Time());
}

void VideoSurface::Update(double) { player_->Update(Application().Time()); }

void VideoSurface::OnDisable() { player_->Pause(); }

void VideoSurface::OnApplicationPause(bool paused) {
    if (paused) player_->Pause();
}

}  // namespace tolvani::engine
