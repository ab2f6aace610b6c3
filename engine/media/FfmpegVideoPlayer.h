#pragma once
// Video playback with FFmpeg (libavformat, libavcodec, libswscale, libswresample). The file is
// demuxed and decoded on the frame thread as the clock moves: a small portrait clip costs a few
// milliseconds a frame. Pictures are converted to RGBA for the target Image; the first sound
// track is converted to 16-bit samples and played through a stream of the game's audio system.
//
// This header names no FFmpeg type, so only this backend folder includes FFmpeg.

#include <memory>
#include <optional>
#include <string>

#include "engine/Audio.h"
#include "engine/Video.h"

namespace tolvani::engine {

class FfmpegVideoPlayer final : public VideoPlayer {
public:
    // Sound goes to a stream opened on `audio`; with null there is no sound.
    explicit FfmpegVideoPlayer(AudioSystem* audio);
    ~FfmpegVideoPlayer() override;
    FfmpegVideoPlayer(const FfmpegVideoPlayer&) = delete;
    FfmpegVideoPlayer& operator=(const FfmpegVideoPlayer&) = delete;

    bool Open(const std::string& path) override;
    const std::string& Error() const override { return error_; }
    bool IsPrepared() const override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void SetLoop(bool loop) override { loop_ = loop; }
    bool IsPlaying() const override { return playing_; }
    double Duration() const override;
    double Position() const override { return position_; }
    int Width() const override;
    int Height() const override;
    void Update(double now) override;
    void FinishNow() override;

    // The picture shown now (the first one right after Open), or null.
    std::shared_ptr<const VideoFrame> CurrentFrame() const { return current_; }

    // Reads a file's header: its length, picture size and whether it has sound.
    static std::optional<VideoFacts> Probe(const std::string& path, std::string& error);

    struct Decoder;

private:
    // Decodes up to the picture due at the current position; false once the clip has no more.
    bool CatchUp();
    bool Rewind();
    void End();

    AudioSystem* audio_;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<PcmStream> sound_;
    std::shared_ptr<const VideoFrame> current_;
    std::string error_;
    bool playing_ = false;
    bool ended_ = false;
    bool loop_ = false;
    bool anchored_ = false;
    double last_ = 0;
    double position_ = 0;
};

}  // namespace tolvani::engine
