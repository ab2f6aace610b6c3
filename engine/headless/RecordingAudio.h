#pragma once
// The audio backend of tests and --headless: no sound is made, every channel's state is kept so
// a test can ask what is playing, how loud, and how often a clip was started from its beginning.
//
// Time does not pass by itself: Advance moves the play position of every channel that is
// playing, and plays queued frames of every sample stream that is not paused. Clips have no length here, so a clip that is not looping plays until it is stopped,
// paused or replaced.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Audio.h"

namespace tolvani::engine {

struct RecordedChannel {
    std::string name;
    std::string clip;
    bool playing = false;
    bool paused = false;
    bool loop = false;
    float volume = 1.0f;
    double position = 0;  // seconds into the clip
    int starts = 0;       // how many times Play started the clip from its beginning
};

// One clip starting on one channel, in the order it happened.
struct RecordedStart {
    std::string channel;
    std::string clip;
    float volume = 1.0f;
    bool operator==(const RecordedStart&) const = default;
};

// What one sample stream was given: every sample written, in order, and how much of it the
// virtual output has played.
struct RecordedStream {
    std::string name;
    int sampleRate = 0;
    int channels = 1;
    std::vector<std::int16_t> written;  // kept up to kMaximumRecordedSamples, then counted only
    std::size_t writtenFrames = 0;
    std::size_t playedFrames = 0;
    bool paused = false;
    float volume = 1.0f;
    bool open = true;

    static constexpr std::size_t kMaximumRecordedSamples = 1u << 24;
};

class RecordingAudio final : public AudioSystem {
public:
    std::unique_ptr<AudioChannel> CreateChannel(const std::string& name) override;
    std::unique_ptr<PcmStream> OpenStream(const std::string& name, int sampleRate, int channels) override;
    // The last stream opened under this name, or null.
    const RecordedStream* Stream(const std::string& name) const;
    std::vector<std::string> StreamNames() const;
    void SetMasterVolume(float volume) override;
    float MasterVolume() const override { return masterVolume_; }

    // The state of the channel created under this name, or null when there is none.
    // A channel that was destroyed stays readable with its last state.
    const RecordedChannel* Channel(const std::string& name) const;
    std::size_t ChannelCount() const { return channels_.size(); }

    // Whether the channel is playing at a volume above zero after the master volume.
    bool Audible(const std::string& name) const;

    const std::vector<RecordedStart>& Starts() const { return *starts_; }
    void ClearStarts() { starts_->clear(); }

    void Advance(double seconds);

private:
    // Shared with the channels, so a channel that outlives the system is still safe to use.
    std::map<std::string, std::shared_ptr<RecordedChannel>> channels_;
    std::map<std::string, std::shared_ptr<RecordedStream>> streams_;
    std::shared_ptr<std::vector<RecordedStart>> starts_ = std::make_shared<std::vector<RecordedStart>>();
    float masterVolume_ = 1.0f;
};

}  // namespace tolvani::engine
