#include "engine/Behaviour.h"

#include "engine/App.h"
#include "engine/Scene.h"

namespace tolvani::engine {

Scene& Behaviour::OwnerScene() const { return *element_->OwnerScene(); }
App& Behaviour::Application() const { return OwnerScene().Application(); }
RoutineRunner& Behaviour::Routines() const { return OwnerScene().Routines(); }
TweenRunner& Behaviour::Tweens() const { return OwnerScene().Tweens(); }

}  // namespace tolvani::engine
