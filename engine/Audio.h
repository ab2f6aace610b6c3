#pragma once
// Sound output. A channel plays one clip at a time: Play replaces what it was playing and starts
// the new clip from its beginning; different channels play at once. The master volume scales
// every channel. Clips are named; the backend finds them in the asset set (assets/sounds/NAME.ogg).
//
// Contract: frame thread only. A backend with no sound device still accepts every call.

#include <memory>
#include <string>

namespace tolvani::engine {

class AudioChannel {
public:
    virtual ~AudioChannel() = default;
    virtual void SetClip(const std::string& clipName) = 0;
    virtual const std::string& Clip() const = 0;
    virtual void Play() = 0;  // from the beginning of the clip
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void SetVolume(float volume) = 0;  // 0..1
    virtual float Volume() const = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual bool IsPlaying() const = 0;
};

class AudioSystem {
public:
    virtual ~AudioSystem() = default;
    virtual std::unique_ptr<AudioChannel> CreateChannel(const std::string& name) = 0;
    virtual void SetMasterVolume(float volume) = 0;  // 0..1
    virtual float MasterVolume() const = 0;
};

}  // namespace tolvani::engine
