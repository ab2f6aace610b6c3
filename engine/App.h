#pragma once
// The app: the frame loop's body, the scene manager and the objects that outlive scenes.
//
// One frame, in order: queued input, network completions (pollers), behaviour updates, routines,
// tweens; the backend then draws; EndFrame runs end-of-frame routines, removes destroyed
// elements and makes a pending scene change. Everything runs on the frame thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/CanvasFit.h"
#include "engine/Clock.h"
#include "engine/DeviceInfo.h"
#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/PictureStore.h"
#include "engine/Platform.h"
#include "engine/Scene.h"

namespace tolvani::engine {

class KeyValueStore;
class AudioSystem;
class VideoSystem;
class Microphone;
class NetworkAddress;

// A scene being prepared in the background.
struct SceneLoad {
    int scene = -1;
    float progress = 0;             // 0..1; stops at 0.9 until activation is allowed
    bool allowSceneActivation = true;
    bool isDone = false;
};

struct AppServices {
    Clock* clock = nullptr;
    KeyValueStore* store = nullptr;
    AudioSystem* audio = nullptr;
    Platform* platform = nullptr;
    // Media and network facts; null where a backend has none (game code checks).
    VideoSystem* video = nullptr;
    Microphone* microphone = nullptr;
    NetworkAddress* network = nullptr;
    DeviceInfo device;
    std::string dataDirectory;
    std::string assetDirectory;
};

class App {
public:
    using SceneBuilder = std::function<void(Scene&)>;

    explicit App(AppServices services);
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    const AppServices& Services() const { return services_; }
    Platform& Device() const { return *services_.platform; }
    KeyValueStore& Store() const { return *services_.store; }
    AudioSystem& Audio() const { return *services_.audio; }
    VideoSystem* Video() const { return services_.video; }
    Microphone* Mic() const { return services_.microphone; }
    NetworkAddress* Network() const { return services_.network; }

    // ---- Scenes ----
    // `sprites` are the pictures a background load prepares before the scene activates.
    void RegisterScene(int number, SceneBuilder builder, std::vector<std::string> sprites = {});
    // Loads the first scene at once, before the first frame.
    void Start(int number) { ApplySceneChange(number); }
    // Replaces the current scene at the end of this frame.
    void LoadScene(int number);
    // Prepares the scene over the next frames; it replaces the current one once its progress
    // reaches 0.9 and `allowSceneActivation` is set.
    std::shared_ptr<SceneLoad> LoadSceneAsync(int number);
    Scene* CurrentScene() const { return scene_.get(); }
    int CurrentSceneNumber() const { return scene_ ? scene_->Number() : -1; }
    // Objects that outlive scenes live under this root; it is drawn above every scene.
    Scene& Persistent() { return *persistent_; }

    // Named app-wide objects (the match connection, the loading indicator ...), found by type.
    template <typename T>
    T* Find() const {
        auto it = objects_.find(std::type_index(typeid(T)));
        return it == objects_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <typename T>
    T& Keep(std::shared_ptr<T> object) {
        T& kept = *object;
        objects_[std::type_index(typeid(T))] = std::move(object);
        return kept;
    }

    // ---- Screen ----
    // The screen the app is drawn on, in pixels (the window's drawable size; headless, the size
    // of the last picture drawn, 1080 x 1920 until then). Every scene's root takes the canvas
    // size fitted to it, so layouts follow at once.
    void SetScreenSize(int width, int height);
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }
    // The canvas's width-or-height matching weight (see CanvasFit.h).
    void SetCanvasMatch(float matchWidthOrHeight);
    float CanvasMatch() const { return canvasMatch_; }
    const CanvasFit& Canvas() const { return canvas_; }

    // ---- Frame loop ----
    void QueueInput(InputEvent event) { input_.push_back(std::move(event)); }
    // Work that must run at the start of every frame on the frame thread (network completions).
    void AddPoller(std::function<void()> poller) { pollers_.push_back(std::move(poller)); }
    // Work that keeps connections alive while no frame runs (a headless run waiting for its next
    // command): reading, writing and answering pings, never game code.
    void AddIdlePoller(std::function<void()> poller) { idlePollers_.push_back(std::move(poller)); }
    void PollIdle();
    void Frame(double now);
    void EndFrame();
    double Time() const { return now_; }
    std::uint64_t FrameCount() const { return frameCount_; }

    // The back key was released during this frame (read by behaviours in Update).
    bool BackKeyUp() const { return backKeyUp_; }
    // A keyboard key (lower-case name) was released during this frame while no text field was
    // being edited, so typing into a field never triggers a key's action.
    bool KeyUp(std::string_view name) const;
    bool Paused() const { return paused_; }
    bool Focused() const { return focused_; }

    EventSystem& Events() { return events_; }
    // Pictures downloaded while the app runs, shown by sprite name like asset pictures.
    PictureStore& Pictures() { return pictures_; }
    const PictureStore& Pictures() const { return pictures_; }
    // The element under a point of the reference canvas that would take a tap: the persistent
    // root first, then the scene.
    Element* HitTest(Vec2 point) const;

    // Set by a drawing backend: prepares one picture ahead of its first use.
    std::function<void(const std::string& sprite)> preloadSprite;

    // Halfway between keeping the reference width and its height.
    static constexpr float kDefaultCanvasMatch = 0.5f;

private:
    int screenWidth_ = static_cast<int>(kReferenceWidth);
    int screenHeight_ = static_cast<int>(kReferenceHeight);
    float canvasMatch_ = kDefaultCanvasMatch;
    CanvasFit canvas_;
    void ApplySceneChange(int number);
    void Refit();
    void HandleInput(const InputEvent& event);
    void AdvanceLoad();

    AppServices services_;
    std::map<int, SceneBuilder> builders_;
    std::map<int, std::vector<std::string>> sceneSprites_;
    std::unique_ptr<Scene> persistent_;
    std::unique_ptr<Scene> scene_;
    int pendingScene_ = -1;
    std::shared_ptr<SceneLoad> load_;
    std::vector<std::string> loadQueue_;
    std::size_t loadTotal_ = 0;
    std::uint64_t loadAskedAt_ = 0;  // the frame that asked: it is drawn before any preparing
    std::map<std::type_index, std::shared_ptr<void>> objects_;
    std::vector<InputEvent> input_;
    std::vector<std::function<void()>> pollers_;
    std::vector<std::function<void()>> idlePollers_;
    EventSystem events_;
    PictureStore pictures_;
    double now_ = 0;
    double lastFrame_ = 0;
    std::uint64_t frameCount_ = 0;
    bool backKeyUp_ = false;
    std::vector<std::string> keysUp_;
    bool paused_ = false;
    bool focused_ = true;
};

}  // namespace tolvani::engine
