#pragma once
// Video playback into an element of the tree.
//
// A VideoPlayer opens one file, decodes it as the frame clock moves and publishes the current
// picture as a VideoFrame that an Image element draws in place of its sprite (Image::videoFrame).
// Its sound goes out through the game's audio system, so the master sound switch applies.
//
// Contract: frame thread only. Update(now) is called once per frame with the app's clock; a
// player never reads the system clock, so a virtual clock plays a clip in an instant. onEnd runs
// on the frame thread from inside Update when a clip that does not loop has played to its end;
// it may destroy the player's target but not the player itself. Stop rewinds and shows nothing
// more; a missing or unreadable file makes Open return false with Error() saying why.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Element.h"

namespace tolvani::engine {

class Image;

// One decoded picture, 8-bit RGBA rows without padding. `serial` is unique to each picture in the
// process (NextSerial), so a renderer uploads only what changed.
struct VideoFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::uint64_t serial = 0;

    static std::uint64_t NextSerial();
};

class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;

    virtual bool Open(const std::string& path) = 0;
    virtual const std::string& Error() const = 0;
    // Opened and ready to play; stays false after a failed Open.
    virtual bool IsPrepared() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual bool IsPlaying() const = 0;
    virtual double Duration() const = 0;  // seconds; 0 when unknown
    virtual double Position() const = 0;  // seconds into the clip
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void Update(double now) = 0;
    // Ends playback as if the clip had reached its end (the headless `video end` command).
    virtual void FinishNow() = 0;

    // The element the pictures are drawn into; the player holds it weakly.
    void SetTarget(Image* target);
    Image* Target() const { return target_.Get(); }

    std::function<void()> onEnd;

protected:
    // Hands a new picture to the target, if it is still there.
    void Publish(std::shared_ptr<const VideoFrame> frame);
    // Runs onEnd safely: a handler that replaces onEnd does not destroy itself while running.
    void NotifyEnd();

private:
    Weak<Image> target_;
};

// What a file says about itself without being played.
struct VideoFacts {
    double duration = 0;  // seconds
    int width = 0;
    int height = 0;
    bool hasSound = false;
};

// Makes players; one per backend (FFmpeg in the window, recording in tests and --headless).
class VideoSystem {
public:
    virtual ~VideoSystem() = default;
    virtual std::unique_ptr<VideoPlayer> CreatePlayer() = 0;
};

}  // namespace tolvani::engine
