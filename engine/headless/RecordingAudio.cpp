#include "engine/headless/RecordingAudio.h"

#include <algorithm>

namespace tolvani::engine {

class RecordingChannel final : public AudioChannel {
public:
    RecordingChannel(std::shared_ptr<RecordedChannel> state, std::shared_ptr<std::vector<RecordedStart>> starts)
        : state_(std::move(state)), starts_(std::move(starts)) {}

    void SetClip(const std::string& clipName) override {
        // A different clip stops the old one, as the SDL backend does.
        if (clipName != state_->clip) Stop();
        state_->clip = clipName;
    }
    const std::string& Clip() const override { return state_->clip; }

    void Play() override {
        state_->playing = true;
        state_->paused = false;
        state_->position = 0;
        ++state_->starts;
        starts_->push_back({state_->name, state_->clip, state_->volume});
    }
    void Pause() override {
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
}

}  // namespace tolvani::engine
