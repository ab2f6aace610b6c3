#pragma once
// The video system of the window and the duration probe of --headless, backed by the video module
// (libtolvani_video.so, the FFmpeg player) loaded on first use from the program's own folder.
// When the module is missing or from another build, players refuse every file with the reason
// and the game goes on without video.
//
// Contract: frame thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/Audio.h"
#include "engine/Video.h"

namespace tolvani::engine {

class VideoModule {
public:
    // The module is looked for in `folder` (the program's folder), then on the loader's path.
    explicit VideoModule(std::filesystem::path folder);
    ~VideoModule();
    VideoModule(const VideoModule&) = delete;
    VideoModule& operator=(const VideoModule&) = delete;

    // Loads the module if it is not loaded yet; false with Error() saying why.
    bool Load();
    bool Loaded() const { return create_ != nullptr; }
    const std::string& Error() const { return error_; }

    // A player from the module, or one that refuses every file when there is no module.
    std::unique_ptr<VideoPlayer> CreatePlayer(AudioSystem* audio);
    std::optional<VideoFacts> Probe(const std::string& path, std::string& error);

    // The folder of the running program, where the build puts the module beside it.
    static std::filesystem::path ProgramFolder();

private:
    std::filesystem::path folder_;
    void* handle_ = nullptr;
    void* create_ = nullptr;
    void* probe_ = nullptr;
    bool tried_ = false;
    std::string error_;
};

class ModuleVideoSystem final : public VideoSystem {
public:
    ModuleVideoSystem(VideoModule& module, AudioSystem* audio) : module_(module), audio_(audio) {}
    std::unique_ptr<VideoPlayer> CreatePlayer() override { return module_.CreatePlayer(audio_); }

private:
    VideoModule& module_;
    AudioSystem* audio_;
};

}  // namespace tolvani::engine
