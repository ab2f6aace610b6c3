#include "engine/Scene.h"

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Log.h"

namespace tolvani::engine {

Scene::Scene(App& app, int number) : app_(app), number_(number) {
    root_ = std::make_unique<Element>(number < 0 ? "Root" : "Canvas");
    root_->anchorMin = root_->anchorMax = {0, 0};
    root_->pivot = {0, 0};
    root_->size = {kReferenceWidth, kReferenceHeight};
    root_->SetScene(this);
}

Scene::~Scene() {
    // Routines and tweens first: they may refer to elements, but never own them.
    routines_.StopEverything();
    tweens_.KillEverything();
    root_.reset();
    routines_.StopEverything();
}

void Scene::BeginFrame(double now) {
    tweens_.SetTime(now);
    routines_.SetTime(now);
}

void Scene::UpdateBehaviours(double deltaSeconds) { UpdateSubtree(*root_, deltaSeconds); }

void Scene::UpdateSubtree(Element& element, double deltaSeconds) {
    if (!element.Active()) return;
    for (std::size_t i = 0; i < element.behaviours_.size(); ++i) {
        Behaviour& behaviour = *element.behaviours_[i];
        try {
            if (!behaviour.started_) {
                behaviour.started_ = true;
                behaviour.enabledNotified_ = true;
                behaviour.OnEnable();
                behaviour.Start();
            }
            if (element.Active()) behaviour.Update(deltaSeconds);
        } catch (const std::exception& e) {
            Log::Error("behaviour of '" + element.Name() + "' failed: " + e.what());
        } catch (...) {
            Log::Error("behaviour of '" + element.Name() + "' failed");
        }
    }
    if (element.Kind() == ElementKind::ParticleEffect)
        static_cast<ParticleEffect&>(element).Simulate(static_cast<float>(deltaSeconds));
    // Children added during the walk are visited too; removals wait for the end of the frame.
    for (std::size_t i = 0; i < element.children_.size(); ++i) UpdateSubtree(*element.children_[i], deltaSeconds);
}

void Scene::EndFrame() {
    routines_.StepEndOfFrame();
    root_->RemoveDestroyed();
}

namespace {
template <typename F>
void ForEachStartedBehaviour(Element& element, F&& f) {
    for (const auto& behaviour : element.Behaviours()) f(*behaviour);
    for (const auto& child : element.Children()) ForEachStartedBehaviour(*child, f);
}
}  // namespace

void Scene::BroadcastPause(bool paused) {
    ForEachStartedBehaviour(*root_, [&](Behaviour& b) {
        try {
            b.OnApplicationPause(paused);
        } catch (const std::exception& e) {
            Log::Error(std::string("pause notification failed: ") + e.what());
        }
    });
}

void Scene::BroadcastFocus(bool focused) {
    ForEachStartedBehaviour(*root_, [&](Behaviour& b) {
        try {
            b.OnApplicationFocus(focused);
        } catch (const std::exception& e) {
            Log::Error(std::string("focus notification failed: ") + e.what());
        }
    });
}

}  // namespace tolvani::engine
