/*
 * Reaches the scene, app and task runners through element_, which is null during construction, so
 * a behaviour's constructor must not call these.
 */
#include "engine/Behaviour.h"

#include "engine/App.h"
#include "engine/Scene.h"

namespace tolvani::engine {

Scene& Behaviour::OwnerScene() const { return *element_->OwnerScene(); }
App& Behaviour::Application() const { return OwnerScene().Application(); }
OwnedRoutines Behaviour::Routines() const { return OwnedRoutines(OwnerScene().Routines(), *this); }
OwnedTweens Behaviour::Tweens() const { return OwnedTweens(OwnerScene().Tweens(), *this); }

}  // namespace tolvani::engine
