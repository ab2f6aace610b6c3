#include "engine/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/Log.h"

namespace tolvani::engine {

namespace {

int MixerVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

// The opened device and the loaded clips, shared by the system and its channels so that the
// device closes only after the last of them is gone.
struct SdlAudio::Mixer {
    std::filesystem::path folder;
    bool open = false;
    bool closed = false;  // the system was destroyed: channels must leave the device alone
    float masterVolume = 1.0f;
    std::map<std::string, Mix_Chunk*> clips;  // null: the clip could not be loaded
    std::vector<bool> channelInUse;

    bool Usable() const { return open && !closed; }

    void Open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Warning(std::string("no sound: the audio driver did not start: ") + SDL_GetError());
            return;
        }
        if ((Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG) == 0) {
            Log::Warning(std::string("no Ogg support in SDL_mixer: ") + Mix_GetError());
        }
        if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            Log::Warning(std::string("no sound: the audio device did not open: ") + Mix_GetError());
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        open = true;
        channelInUse.assign(static_cast<std::size_t>(Mix_AllocateChannels(-1)), false);
        Mix_MasterVolume(MixerVolume(masterVolume));
    }

    void Close() {
        if (closed) return;
        closed = true;
        if (!open) return;
        Mix_HaltChannel(-1);
        for (auto& [name, chunk] : clips) {
            if (chunk) Mix_FreeChunk(chunk);
        }
        clips.clear();
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    Mix_Chunk* Clip(const std::string& name) {
        if (!Usable() || name.empty()) return nullptr;
        auto found = clips.find(name);
        if (found != clips.end()) return found->second;
        const std::filesystem::path file = folder / (name + ".ogg");
        Mix_Chunk* chunk = Mix_LoadWAV(file.string().c_str());
        if (!chunk) Log::Warning("sound clip " + name + " could not be loaded from " + file.string() + ": " + Mix_GetError());
        clips.emplace(name, chunk);
        return chunk;
    }

    int AcquireChannel() {
        if (!Usable()) return -1;
        auto freeSlot = std::find(channelInUse.begin(), channelInUse.end(), false);
        if (freeSlot == channelInUse.end()) {
            const int count = static_cast<int>(channelInUse.size()) + 1;
            channelInUse.resize(static_cast<std::size_t>(Mix_AllocateChannels(count)), false);
            freeSlot = std::find(channelInUse.begin(), channelInUse.end(), false);
            if (freeSlot == channelInUse.end()) return -1;
        }
        *freeSlot = true;
        return static_cast<int>(freeSlot - channelInUse.begin());
    }

    void ReleaseChannel(int index) {
        if (index < 0 || !Usable()) return;
        Mix_HaltChannel(index);
        channelInUse[static_cast<std::size_t>(index)] = false;
    }
};

namespace {

class SdlAudioChannel final : public AudioChannel {
public:
    SdlAudioChannel(std::shared_ptr<SdlAudio::Mixer> mixer, std::string name)
        : mixer_(std::move(mixer)), name_(std::move(name)), index_(mixer_->AcquireChannel()) {}
    ~SdlAudioChannel() override { mixer_->ReleaseChannel(index_); }
    SdlAudioChannel(const SdlAudioChannel&) = delete;
    SdlAudioChannel& operator=(const SdlAudioChannel&) = delete;

    void SetClip(const std::string& clipName) override {
        if (clipName == clip_) return;
        // The mixer cannot swap the clip under a playing channel, so a new clip stops the old one.
        Stop();
        clip_ = clipName;
        chunk_ = mixer_->Clip(clip_);
    }
    const std::string& Clip() const override { return clip_; }

    void Play() override {
        if (!Ready()) return;
        if (!chunk_) {
            Mix_HaltChannel(index_);
            return;
        }
        Mix_Volume(index_, MixerVolume(volume_));
        // Playing on a busy channel replaces its clip and starts from the beginning, paused or not.
        if (Mix_PlayChannel(index_, chunk_, loop_ ? -1 : 0) < 0) {
            Log::Warning("sound " + clip_ + " on " + name_ + " did not start: " + Mix_GetError());
        }
    }
    void Pause() override {
        if (Ready()) Mix_Pause(index_);
    }
    void Stop() override {
        if (Ready()) Mix_HaltChannel(index_);
    }
    void SetVolume(float volume) override {
        volume_ = std::clamp(volume, 0.0f, 1.0f);
        if (Ready()) Mix_Volume(index_, MixerVolume(volume_));
    }
    float Volume() const override { return volume_; }
    // The mixer fixes the loop count when a clip starts, so a change applies from the next Play.
    void SetLoop(bool loop) override { loop_ = loop; }
    bool IsPlaying() const override {
        return Ready() && chunk_ && Mix_Playing(index_) != 0 && Mix_Paused(index_) == 0;
    }

private:
    bool Ready() const { return index_ >= 0 && mixer_->Usable(); }

    std::shared_ptr<SdlAudio::Mixer> mixer_;
    std::string name_;
    int index_;
    std::string clip_;
    Mix_Chunk* chunk_ = nullptr;
    float volume_ = 1.0f;
    bool loop_ = false;
};

}  // namespace

SdlAudio::SdlAudio(std::filesystem::path soundsFolder) : mixer_(std::make_shared<Mixer>()) {
    mixer_->folder = std::move(soundsFolder);
    mixer_->Open();
}

SdlAudio::~SdlAudio() { mixer_->Close(); }

std::unique_ptr<AudioChannel> SdlAudio::CreateChannel(const std::string& name) {
    return std::make_unique<SdlAudioChannel>(mixer_, name);
}

void SdlAudio::SetMasterVolume(float volume) {
    mixer_->masterVolume = std::clamp(volume, 0.0f, 1.0f);
    if (mixer_->Usable()) Mix_MasterVolume(MixerVolume(mixer_->masterVolume));
}

float SdlAudio::MasterVolume() const { return mixer_->masterVolume; }

bool SdlAudio::DeviceOpen() const { return mixer_->Usable(); }

}  // namespace tolvani::engine
