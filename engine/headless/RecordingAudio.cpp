/*
 * Stands in for a sound backend by writing down what it is told to play. The handles given to
 * callers write into records held by shared pointers, and RecordingAudio keeps the same records in
 * maps by name, so its queries see what a handle did even after that handle is destroyed. Channel
 * starts also go to one common list, in call order. Positions and played frames change in Advance;
 * the other calls only set state.
 */
#include "engine/headless/RecordingAudio.h"

#include <algorithm>

namespace tolvani::engine {

class RecordingChannel final : public AudioChannel {
public:
    RecordingChannel(std::shared_ptr<RecordedChannel> state, std::shared_ptr<std::vector<RecordedStart>> starts)
        : state_(std::move(state)), starts_(std::move(starts)) {}

    // Naming the current clip again leaves playback and position untouched.
    void SetClip(const std::string& clipName) override {
        // A different clip stops the old one, as the SDL backend does.
        if (clipName != state_->clip) Stop();
        state_->clip = clipName;
    }
    const std::string& Clip() const override { return state_->clip; }

    void Play() override {
        state_->playing = true;
        state_->paused = false;
        // Play after Pause also goes back to 0 and counts as another start.
        state_->position = 0;
        ++state_->starts;
        // The entry copies the values of this moment, so a later SetClip or SetVolume does not
        // alter it. The volume is the channel's own, without the master volume.
        starts_->push_back({state_->name, state_->clip, state_->volume});
    }
    void Pause() override {
        // A stopped channel cannot become paused. The position is kept when pausing.
        if (!state_->playing) return;
        state_->playing = false;
        state_->paused = true;
    }
    void Stop() override {
        state_->playing = false;
        state_->paused = false;
        state_->position = 0;
    }
    void SetVolume(float volume) override { state_->volume = std::clamp(volume, 0.0f, 1.0f); }
    float Volume() const override { return state_->volume; }
    void SetLoop(bool loop) override { state_->loop = loop; }
    bool IsPlaying() const override { return state_->playing; }

private:
    std::shared_ptr<RecordedChannel> state_;
    std::shared_ptr<std::vector<RecordedStart>> starts_;
};

class RecordingStream final : public PcmStream {
public:
    explicit RecordingStream(std::shared_ptr<RecordedStream> state) : state_(std::move(state)) {}
    // The record stays in the system's map, and Advance skips it from now on.
    ~RecordingStream() override { state_->open = false; }

    void Write(const std::int16_t* samples, std::size_t count) override {
        // The inner min keeps the unsigned subtraction from wrapping. With 16777000 samples stored
        // and a limit of 16777216, a write of 1000 stores 216 but still counts in full below.
        const std::size_t room = RecordedStream::kMaximumRecordedSamples - std::min(state_->written.size(), RecordedStream::kMaximumRecordedSamples);
        state_->written.insert(state_->written.end(), samples, samples + std::min(count, room));
        state_->writtenFrames += count / static_cast<std::size_t>(state_->channels);
    }
    // Cannot wrap below zero, because Advance caps playedFrames at writtenFrames.
    std::size_t QueuedFrames() const override { return state_->writtenFrames - state_->playedFrames; }
    // Queued frames count as played; the recorded samples are kept.
    void Clear() override { state_->playedFrames = state_->writtenFrames; }
    void SetPaused(bool paused) override { state_->paused = paused; }
    void SetVolume(float volume) override { state_->volume = std::clamp(volume, 0.0f, 1.0f); }
    int SampleRate() const override { return state_->sampleRate; }
    int Channels() const override { return state_->channels; }

private:
    std::shared_ptr<RecordedStream> state_;
};

std::unique_ptr<PcmStream> RecordingAudio::OpenStream(const std::string& name, int sampleRate, int channels) {
    if (sampleRate < 8000 || sampleRate > 48000 || channels < 1 || channels > 2) return nullptr;
    auto state = std::make_shared<RecordedStream>();
    state->name = name;
    state->sampleRate = sampleRate;
    state->channels = channels;
    // Reusing a name replaces the record found by Stream; an older handle goes on writing to its
    // own record.
    streams_[name] = state;
    return std::make_unique<RecordingStream>(std::move(state));
}

std::vector<std::string> RecordingAudio::StreamNames() const {
    std::vector<std::string> names;
    for (const auto& [name, stream] : streams_) names.push_back(name);
    return names;
}

const RecordedStream* RecordingAudio::Stream(const std::string& name) const {
    auto found = streams_.find(name);
    return found == streams_.end() ? nullptr : found->second.get();
}

std::unique_ptr<AudioChannel> RecordingAudio::CreateChannel(const std::string& name) {
    auto state = std::make_shared<RecordedChannel>();
    state->name = name;
    channels_[name] = state;
    return std::make_unique<RecordingChannel>(std::move(state), starts_);
}

void RecordingAudio::SetMasterVolume(float volume) { masterVolume_ = std::clamp(volume, 0.0f, 1.0f); }

const RecordedChannel* RecordingAudio::Channel(const std::string& name) const {
    auto found = channels_.find(name);
    return found == channels_.end() ? nullptr : found->second.get();
}

bool RecordingAudio::Audible(const std::string& name) const {
    const RecordedChannel* channel = Channel(name);
    return channel && channel->playing && channel->volume * masterVolume_ > 0.0f;
}

void RecordingAudio::Advance(double seconds) {
    for (auto& [name, channel] : channels_) {
        if (channel->playing) channel->position += seconds;
    }
    for (auto& [name, stream] : streams_) {
        if (!stream->open || stream->paused) continue;
        // Adding a half before the cast rounds to the nearest frame: 0.016 s at 22050 Hz is 352.8,
        // which gives 353.
        const auto frames = static_cast<std::size_t>(seconds * stream->sampleRate + 0.5);
        stream->playedFrames = std::min(stream->writtenFrames, stream->playedFrames + frames);
    }
}

}  // namespace tolvani::engine
