#pragma once
// An app with no window on a virtual clock, for tests and --headless: frames run only when told,
// at a fixed step, so a test can play 31 seconds of a match in an instant.

#include <memory>
#include <string>

#include "engine/App.h"
#include "engine/Clock.h"
#include "engine/KeyValueStore.h"
#include "engine/MemoryKeyValueStore.h"
#include "engine/Platform.h"
#include "engine/NetworkAddress.h"
#include "engine/headless/RecordingAudio.h"
#include "engine/headless/RecordingMicrophone.h"
#include "engine/headless/RecordingVideo.h"

namespace tolvani::engine {

class HeadlessApp {
public:
    static constexpr double kFrameStep = 1.0 / 60.0;

    // With no store given, settings live in memory. `dataDirectory` is the app's own folder (where
    // it keeps its cache); empty when the run keeps no files. `assetDirectory` holds the bundled
    // files (the how-to clip); empty in tests that bundle none.
    explicit HeadlessApp(std::unique_ptr<KeyValueStore> store = nullptr, DeviceInfo device = {},
                         std::string dataDirectory = {}, std::string assetDirectory = {});
    ~HeadlessApp();

    App& Application() { return *app_; }
    VirtualClock& Time() { return clock_; }
    RecordingAudio& Audio() { return audio_; }
    Platform& Device() { return platform_; }
    RecordingVideoSystem& Video() { return video_; }
    RecordingMicrophone& Mic() { return microphone_; }
    NetworkAddress& Network() { return network_; }
    KeyValueStore& Store() { return *store_; }

    // Runs one frame at the clock's current time.
    void RunFrame();
    // Runs the frames of this span at the fixed step.
    void Advance(double seconds);

    // Finds an element by slash path from the scene root (or the app root), or by a unique name.
    // Returns null and an explanation when there is none or more than one.
    Element* Locate(const std::string& path, std::string* error = nullptr) const;
    // Taps an element as a player would; returns an error text when it cannot take the tap.
    std::string Tap(const std::string& path);

private:
    VirtualClock clock_;
    RecordingAudio audio_;
    Platform platform_;
    RecordingVideoSystem video_;
    RecordingMicrophone microphone_;
    NetworkAddress network_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<App> app_;
};

}  // namespace tolvani::engine
