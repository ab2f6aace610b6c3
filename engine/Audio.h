#pragma once
// Sound output. A channel plays one clip at a time: Play replaces what it was playing and starts
// the new clip from its beginning; different channels play at once. The master volume scales
// every channel. Clips are named; the backend finds them in the asset set (assets/sounds/NAME.ogg).
//
// Contract: frame thread only. A backend with no sound device still accepts every call.

#include <cstddef>
#include <cstdint>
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

// A stream of 16-bit samples played as they arrive: a video's sound, received voice. Samples are
// interleaved when there are two channels. The master volume applies, as to every channel.
// Write never blocks; what the output has not played yet is QueuedFrames(), bounded by the
// backend (about two seconds), past which the oldest samples are dropped, so a stalled output
// cannot grow memory without end.
class PcmStream {
public:
    virtual ~PcmStream() = default;
    virtual void Write(const std::int16_t* samples, std::size_t count) = 0;
    virtual std::size_t QueuedFrames() const = 0;
    virtual void Clear() = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual void SetVolume(float volume) = 0;  // 0..1
    virtual int SampleRate() const = 0;
    virtual int Channels() const = 0;
};

class AudioSystem {
public:
    virtual ~AudioSystem() = default;
    virtual std::unique_ptr<AudioChannel> CreateChannel(const std::string& name) = 0;
    // A sample stream at this rate (8000..48000) with one or two channels; null when the
    // backend has none or the format is refused. A silent backend still gives a working stream.
    virtual std::unique_ptr<PcmStream> OpenStream(const std::string& name, int sampleRate, int channels) {
        return nullptr;
    }
    virtual void SetMasterVolume(float volume) = 0;  // 0..1
    virtual float MasterVolume() const = 0;
};

}  // namespace tolvani::engine
