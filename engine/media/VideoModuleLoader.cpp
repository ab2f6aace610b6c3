/*
 * Loads the video module with dlopen on first need, checks that it belongs to this build and
 * reaches its player and probe functions through the pointers found. CreatePlayer and Probe both
 * go through Load, which makes a single attempt and remembers the outcome. After a failure callers
 * still get a player object, whose Open fails with the stored reason, so they need no separate
 * case for a missing module.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <array>

#include "engine/Log.h"
#include "engine/media/VideoModule.h"
#include "engine/media/VideoModuleApi.h"

namespace tolvani::engine {
namespace {

// Stands in for the FFmpeg player when the module could not be loaded.
class UnavailablePlayer final : public VideoPlayer {
public:
    explicit UnavailablePlayer(std::string why) : error_("video playback is unavailable: " + std::move(why)) {}
    bool Open(const std::string&) override { return false; }
    const std::string& Error() const override { return error_; }
    bool IsPrepared() const override { return false; }
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    void SetLoop(bool) override {}
    bool IsPlaying() const override { return false; }
    double Duration() const override { return 0; }
    double Position() const override { return 0; }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void Update(double) override {}
    void FinishNow() override {}

private:
    std::string error_;
};

}  // namespace

VideoModule::VideoModule(std::filesystem::path folder) : folder_(std::move(folder)) {}

VideoModule::~VideoModule() {
    // Players made by the module must be gone by now; the module stays mapped until the
    // process ends anyway, so closing it is only tidiness and is skipped to keep any static
    // destructors of FFmpeg's libraries in their usual order.
}

// readlink adds no terminator, so the string is built from the returned length: /opt/game/bin/app
// gives /opt/game/bin. On failure the path is empty, and a module path built on it is the bare
// file name, which dlopen looks up on its search path.
std::filesystem::path VideoModule::ProgramFolder() {
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    return std::filesystem::path(std::string(path.data(), static_cast<std::size_t>(length))).parent_path();
}

bool VideoModule::Load() {
    if (create_) return true;
    if (tried_) return false;
    tried_ = true;
    const std::filesystem::path beside = folder_ / kVideoModuleFile;
    // RTLD_NOW makes unresolved functions fail here instead of in the middle of playback;
    // RTLD_LOCAL keeps the module's symbols out of the lookup for libraries loaded later.
    handle_ = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // Read before the second dlopen, which would replace the message.
        const std::string first = dlerror();
        handle_ = dlopen(kVideoModuleFile, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            error_ = first;
            Log::Warning("no video: " + error_);
            return false;
        }
    }
    auto version = reinterpret_cast<VideoModuleVersionFunction>(dlsym(handle_, "tolvani_video_module_version"));
    void* create = dlsym(handle_, "tolvani_video_create_player");
    void* probe = dlsym(handle_, "tolvani_video_probe");
    // The null checks come first, so version() is called only when all three symbols were found.
    // create_ is set after this test, which keeps Loaded() false for a refused module.
    if (!version || !create || !probe || version() != kVideoModuleVersion) {
        error_ = std::string(kVideoModuleFile) + " is not the video module of this build";
        Log::Warning("no video: " + error_);
        return false;
    }
    create_ = create;
    probe_ = probe;
    return true;
}

std::unique_ptr<VideoPlayer> VideoModule::CreatePlayer(AudioSystem* audio) {
    if (!Load()) return std::make_unique<UnavailablePlayer>(error_);
    return std::unique_ptr<VideoPlayer>(reinterpret_cast<VideoModuleCreateFunction>(create_)(audio));
}

std::optional<VideoFacts> VideoModule::Probe(const std::string& path, std::string& error) {
    if (!Load()) {
        error = "video playback is unavailable: " + error_;
        return std::nullopt;
    }
    VideoFacts facts;
    std::array<char, 512> why{};
    // The reason comes back through a fixed buffer, so no string object crosses the module
    // boundary; text past 511 characters is cut.
    if (reinterpret_cast<VideoModuleProbeFunction>(probe_)(path.c_str(), &facts, why.data(), why.size())) return facts;
    error = why.data();
    return std::nullopt;
}

}  // namespace tolvani::engine
