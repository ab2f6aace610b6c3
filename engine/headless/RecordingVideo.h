#pragma once
// The video backend of tests and --headless. A player plays its clip on the virtual clock for the
// clip's length, as the window would, then ends (or starts over when looping). The length comes
// from a probe the app installs (the FFmpeg backend reads it from the file's header); with no
// probe, or a probe that cannot tell, the clip plays until `video end`. Nothing is decoded unless
// the app installs a picture source (--headless: the FFmpeg player, without sound), whose player
// follows this one on the same clock and draws its pictures into the target, so a screenshot
// shows the clip. Every request is recorded in the event log as ("video", {action, file, ...}).

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Video.h"

namespace tolvani::engine {

class RecordingVideoSystem final : public VideoSystem {
public:
    using Probe = std::function<std::optional<VideoFacts>(const std::string& path, std::string& error)>;

    std::unique_ptr<VideoPlayer> CreatePlayer() override;
    void SetProbe(Probe probe) { probe_ = std::move(probe); }
    using PictureSource = std::function<std::unique_ptr<VideoPlayer>()>;
    void SetPictureSource(PictureSource source) { pictures_ = std::move(source); }

    // Ends every playing clip as if it had reached its end; returns how many there were.
    int FinishPlaying();
    // The live players, oldest first.
    std::vector<VideoPlayer*> Players() const;

    // The live players, shared with them so a player may outlive the system.
    struct Shared {
        std::vector<VideoPlayer*> live;
    };

private:
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    Probe probe_;
    PictureSource pictures_;
};

}  // namespace tolvani::engine
