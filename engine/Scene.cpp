#include "engine/Scene.h"

#include "engine/App.h"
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
    // A scene is built at the end of a frame; what its builder starts counts from that moment.
    routines_.SetTime(app.Time());
    tweens_.SetTime(app.Time());
}

Scene::~Scene() {
    // Routines and tweens first: they may refer to elements, but never own them.
    routines_.StopEverything();
    tweens_.KillEverything();
    root_.reset();
    routines_.StopEverything();
}

void Scene::BeginFrame(double now) {
    routines_.SetTime(now);
    tweens_.SetTime(now);
}

void Scene::UpdateBehaviours(double deltaSeconds) {
    Walk walk(this);
    UpdateSubtree(*root_, deltaSeconds);
}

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
    ApplyPendingMoves();
    root_->RemoveDestroyed();
}

void Scene::QueueReparent(Element& element, Element& newParent) {
    pendingMoves_.push_back(PendingMove{PendingMove::Kind::Reparent, &element, &newParent, 0});
}

void Scene::QueueSiblingIndex(Element& element, int index) {
    pendingMoves_.push_back(PendingMove{PendingMove::Kind::SiblingIndex, &element, {}, index});
}

void Scene::ApplyPendingMoves() {
    // No walk runs here, so the moves apply at once; the list is taken first all the same.
    auto moves = std::move(pendingMoves_);
    pendingMoves_.clear();
    for (PendingMove& move : moves) {
        Element* element = move.element.Get();
        if (!element || element->PendingDestroy()) continue;
        if (move.kind == PendingMove::Kind::SiblingIndex) {
            element->SetSiblingIndex(move.siblingIndex);
            continue;
        }
        Element* parent = move.newParent.Get();
        if (!parent || parent->PendingDestroy()) {
            Log::Warning("'" + element->Path() + "' was to move under an element that is gone; it stays where it is");
            continue;
        }
        element->SetParent(parent);
    }
}

namespace {
// By index, not by iterator: a behaviour that adds an element or a behaviour while it is told
// must not invalidate the walk (what it adds is told too).
template <typename F>
void ForEachBehaviour(Element& element, F&& f) {
    for (std::size_t i = 0; i < element.Behaviours().size(); ++i) f(*element.Behaviours()[i]);
    for (std::size_t i = 0; i < element.Children().size(); ++i) ForEachBehaviour(*element.Children()[i], f);
}
}  // namespace

void Scene::BroadcastPause(bool paused) {
    Walk walk(this);
    ForEachBehaviour(*root_, [&](Behaviour& b) {
        try {
            b.OnApplicationPause(paused);
        } catch (const std::exception& e) {
            Log::Error(std::string("pause notification failed: ") + e.what());
        }
    });
}

void Scene::BroadcastCanvas(Vec2 canvas) {
    Walk walk(this);
    ForEachBehaviour(*root_, [&](Behaviour& b) {
        try {
            b.OnCanvasChanged(canvas);
        } catch (const std::exception& e) {
            Log::Error(std::string("canvas notification failed: ") + e.what());
        }
    });
}

void Scene::BroadcastFocus(bool focused) {
    Walk walk(this);
    ForEachBehaviour(*root_, [&](Behaviour& b) {
        try {
            b.OnApplicationFocus(focused);
        } catch (const std::exception& e) {
            Log::Error(std::string("focus notification failed: ") + e.what());
        }
    });
}

}  // namespace tolvani::engine
