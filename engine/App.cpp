/*
 * Drives the frame loop over two element trees, the persistent root and the current scene, and
 * swaps scenes between frames. Frame takes queued input, pollers, behaviours, routines and tweens
 * in turn, then moves a background load on. EndFrame has to follow it, because a scene asked for
 * through LoadScene, or made ready by AdvanceLoad, only waits in pendingScene_ until then. Screen
 * and match changes meet in Refit, which resizes both roots.
 */
#include "engine/App.h"

#include <algorithm>

#include "engine/EventLog.h"
#include "engine/Log.h"

namespace tolvani::engine {

App::App(AppServices services) : services_(std::move(services)), events_(*this) {
    persistent_ = std::make_unique<Scene>(*this, -1);
}

// Members left to themselves would go in reverse order of declaration, objects_ before scene_, so
// the order is spelled out here.
App::~App() {
    // The scene goes before the app root: its controllers may still reach app-wide objects.
    scene_.reset();
    objects_.clear();
    persistent_.reset();
}

void App::SetScreenSize(int width, int height) {
    if (width == screenWidth_ && height == screenHeight_) return;
    screenWidth_ = width;
    screenHeight_ = height;
    Refit();
}

void App::SetCanvasMatch(float matchWidthOrHeight) {
    canvasMatch_ = matchWidthOrHeight;
    Refit();
}

// Both roots get their size before either tree is told, so a handler sees the new canvas
// everywhere. Going from 1080 x 1920 to 2160 x 3840 changes only the scale, so nothing is
// broadcast.
void App::Refit() {
    const Vec2 before = canvas_.canvas;
    canvas_ = FitCanvas(static_cast<float>(screenWidth_), static_cast<float>(screenHeight_), canvasMatch_);
    persistent_->Root().size = canvas_.canvas;
    if (scene_) scene_->Root().size = canvas_.canvas;
    if (canvas_.canvas == before) return;
    persistent_->BroadcastCanvas(canvas_.canvas);
    if (scene_) scene_->BroadcastCanvas(canvas_.canvas);
}

void App::RegisterScene(int number, SceneBuilder builder, std::vector<std::string> sprites) {
    builders_[number] = std::move(builder);
    sceneSprites_[number] = std::move(sprites);
}

// Dropping load_ abandons a background load under way; its handle never becomes done. If called
// twice in a frame, the later number wins.
void App::LoadScene(int number) {
    load_.reset();
    pendingScene_ = number;
}

std::shared_ptr<SceneLoad> App::LoadSceneAsync(int number) {
    load_ = std::make_shared<SceneLoad>();
    load_->scene = number;
    auto it = sceneSprites_.find(number);
    // The queue is a copy, so the registered list survives for the next load. A scene with no list
    // counts as fully prepared.
    loadQueue_ = it == sceneSprites_.end() ? std::vector<std::string>{} : it->second;
    loadTotal_ = loadQueue_.size();
    loadAskedAt_ = frameCount_;
    return load_;
}

void App::AdvanceLoad() {
    if (!load_ || load_->isDone) return;
    // The frame that asked for the load (the splash's first) is shown before anything is
    // prepared, then a few pictures per frame, so the current scene keeps drawing.
    if (frameCount_ == loadAskedAt_ && !loadQueue_.empty()) return;
    for (int i = 0; i < 4 && !loadQueue_.empty(); ++i) {
        if (preloadSprite) preloadSprite(loadQueue_.back());
        loadQueue_.pop_back();
    }
    // With 10 pictures, progress goes 0.36, 0.72, 0.9 over three frames, as 6, 2 and 0 remain.
    const float prepared = loadTotal_ == 0 ? 1.0f : 1.0f - static_cast<float>(loadQueue_.size()) / loadTotal_;
    load_->progress = std::min(0.9f, 0.9f * prepared);
    // While activation is withheld this is tested again each frame and progress rests at 0.9. Once
    // allowed, the EndFrame of the same frame makes the change.
    if (loadQueue_.empty() && load_->allowSceneActivation) {
        load_->progress = 1.0f;
        load_->isDone = true;
        pendingScene_ = load_->scene;
    }
}

void App::ApplySceneChange(int number) {
    auto it = builders_.find(number);
    if (it == builders_.end()) {
        Log::Error("no scene " + std::to_string(number));
        return;
    }
    // Input that was in flight belongs to the old tree.
    events_.Unfocus();
    // The assignment alone would build the new scene before destroying the old one; the reset
    // keeps the two from overlapping.
    scene_.reset();
    scene_ = std::make_unique<Scene>(*this, number);
    // Sized before the builder runs, so layout code reads the fitted canvas.
    scene_->Root().size = canvas_.canvas;
    EventLog::Instance().Record("scene", std::to_string(number));
    // If the builder throws, what it had built so far stays as the current scene.
    try {
        it->second(*scene_);
    } catch (const std::exception& e) {
        Log::Error("building scene " + std::to_string(number) + " failed: " + e.what());
    }
    load_.reset();
}

void App::HandleInput(const InputEvent& event) {
    switch (event.type) {
        case InputEvent::Type::Back: backKeyUp_ = true; break;
        case InputEvent::Type::Key:
            if (!events_.FocusedField()) keysUp_.push_back(event.text);
            break;
        case InputEvent::Type::Pause:
        case InputEvent::Type::Resume: {
            const bool paused = event.type == InputEvent::Type::Pause;
            // A repeated notice is dropped, so behaviours hear only real changes.
            if (paused == paused_) break;
            paused_ = paused;
            persistent_->BroadcastPause(paused);
            if (scene_) scene_->BroadcastPause(paused);
            break;
        }
        case InputEvent::Type::FocusLost:
        case InputEvent::Type::FocusGained: {
            const bool focused = event.type == InputEvent::Type::FocusGained;
            if (focused == focused_) break;
            focused_ = focused;
            persistent_->BroadcastFocus(focused);
            if (scene_) scene_->BroadcastFocus(focused);
            break;
        }
        default: events_.Handle(event); break;
    }
}

bool App::KeyUp(std::string_view name) const {
    for (const std::string& key : keysUp_)
        if (key == name) return true;
    return false;
}

void App::Frame(double now) {
    // The first frame has no earlier time to measure from, so its delta is 0; a clock that steps
    // back also gives 0.
    const double delta = frameCount_ == 0 ? 0.0 : std::max(0.0, now - lastFrame_);
    lastFrame_ = now;
    now_ = now;
    ++frameCount_;
    backKeyUp_ = false;
    keysUp_.clear();

    // Taken out of the member first, so an event queued by a handler waits for the next frame and
    // cannot disturb this loop.
    auto input = std::move(input_);
    input_.clear();
    for (const auto& event : input) HandleInput(event);

    for (auto& poller : pollers_) {
        // Caught per poller, so one failure does not keep the rest from running.
        try {
            poller();
        } catch (const std::exception& e) {
            Log::Error(std::string("network completion failed: ") + e.what());
        }
    }
    // After the network: a picture that needs no decoding is shown in the frame that got it.
    pictures_.Poll();

    persistent_->BeginFrame(now);
    if (scene_) scene_->BeginFrame(now);
    persistent_->UpdateBehaviours(delta);
    if (scene_) scene_->UpdateBehaviours(delta);
    persistent_->StepRoutines(now);
    if (scene_) scene_->StepRoutines(now);
    persistent_->StepTweens(now);
    if (scene_) scene_->StepTweens(now);
    AdvanceLoad();
}

void App::PollIdle() {
    for (auto& poller : idlePollers_) {
        try {
            poller();
        } catch (const std::exception& e) {
            Log::Error(std::string("network upkeep failed: ") + e.what());
        }
    }
}

void App::EndFrame() {
    persistent_->EndFrame();
    if (scene_) scene_->EndFrame();
    if (pendingScene_ >= 0) {
        // Cleared before the change is applied, so a LoadScene call made by the builder is kept
        // for the next EndFrame.
        const int number = std::exchange(pendingScene_, -1);
        ApplySceneChange(number);
    }
}

namespace {
// Searches children from last to first, so the later of two overlapping siblings wins, and an
// element only after its children. A child reaching outside its parent can still be hit unless the
// parent clips.
Element* HitTestSubtree(Element& element, Vec2 point) {
    if (!element.Active() || element.PendingDestroy()) return nullptr;
    const bool inside = element.ContainsWorldPoint(point);
    if (element.clipChildren && !inside) return nullptr;
    const auto& children = element.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Element* hit = HitTestSubtree(**it, point)) return hit;
    if (element.raycastTarget && inside) return &element;
    return nullptr;
}
}  // namespace

Element* App::HitTest(Vec2 point) const {
    if (Element* hit = HitTestSubtree(persistent_->Root(), point)) return hit;
    if (scene_) return HitTestSubtree(scene_->Root(), point);
    return nullptr;
}

}  // namespace tolvani::engine
