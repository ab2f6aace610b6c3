#include "engine/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/Log.h"

namespace tolvani::engine {

namespace {

int MixerVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

// One sample stream: its samples converted to the device's format by SDL, read by the mixer's
// thread. Everything here but the converter's own setup is guarded by `lock`.
struct StreamState {
    std::mutex lock;
    SDL_AudioStream* converter = nullptr;  // null when there is no device: samples are dropped
    int sampleRate = 0;
    int channels = 1;
    int deviceBytesPerSecond = 0;
    bool paused = false;
    float volume = 1.0f;

    ~StreamState() {
        if (converter) SDL_FreeAudioStream(converter);
    }
};

}  // namespace

// The opened device and the loaded clips, shared by the system and its channels so that the
// device closes only after the last of them is gone.
struct SdlAudio::Mixer {
    std::filesystem::path folder;
    bool open = false;
    bool closed = false;  // the system was destroyed: channels must leave the device alone
    float masterVolume = 1.0f;
    // A long clip (the music loop: 2.8 MB of samples from 46 KB of Ogg) takes about 14 ms to
    // decode, so it is decoded on a thread of its own and starts playing when it is ready; short
    // ones are decoded at once. Guarded by loadLock, which the loaders take to hand a clip over.
    static constexpr std::uintmax_t kBackgroundLoadBytes = 32 * 1024;
    std::mutex loadLock;
    std::map<std::string, Mix_Chunk*> clips;  // null: the clip could not be loaded
    std::set<std::string> loading;
    struct PendingStart {
        std::string clip;
        bool loop = false;
    };
    std::map<int, PendingStart> pendingStarts;  // by mixer channel: started when the clip is loaded
    std::vector<std::thread> loaders;
    // The position is the mixer channel's number; true while an SdlAudioChannel holds it.
    std::vector<bool> channelInUse;
    int deviceRate = 0;
    Uint16 deviceFormat = AUDIO_S16SYS;
    int deviceChannels = 2;
    // Read by the mixer's thread for the sample streams.
    std::atomic<float> streamMaster{1.0f};
    // Guards `streams`. MixStreams takes it before a stream's own lock, and the other code holds
    // just one of the two at a time; taking them in the opposite order could deadlock.
    std::mutex streamsLock;
    std::vector<std::weak_ptr<StreamState>> streams;
    std::vector<Uint8> scratch;  // mixer thread only

    bool Usable() const { return open && !closed; }

    // The mixer's music hook, which the game's own music does not use (it plays on a channel):
    // every live stream is mixed into the output here, on the mixer's thread.
    static void MixStreams(void* user, Uint8* output, int length) {
        auto* mixer = static_cast<Mixer*>(user);
        std::lock_guard guard(mixer->streamsLock);
        mixer->scratch.resize(static_cast<std::size_t>(length));
        const float master = mixer->streamMaster.load();
        for (auto it = mixer->streams.begin(); it != mixer->streams.end();) {
            // The shared pointer keeps the stream alive for this pass even if its owner drops it
            // meanwhile. It is declared before streamGuard, so the mutex is unlocked before the
            // state can be destroyed.
            std::shared_ptr<StreamState> stream = it->lock();
            if (!stream) {
                it = mixer->streams.erase(it);
                continue;
            }
            ++it;
            std::lock_guard streamGuard(stream->lock);
            if (stream->paused || !stream->converter) continue;
            // Gives at most `length` bytes. When fewer are ready, only those are mixed and the
            // stream is silent for the rest of the block.
            const int got = SDL_AudioStreamGet(stream->converter, mixer->scratch.data(), length);
            if (got <= 0) continue;
            const int volume = MixerVolume(stream->volume * master);
            // Adds to what is already in the output instead of replacing it, so several streams
            // can sound together.
            SDL_MixAudioFormat(output, mixer->scratch.data(), mixer->deviceFormat, static_cast<Uint32>(got), volume);
        }
    }

    // `open` is set only once the device is open; each failure before that undoes the steps
    // already taken, so Close has nothing to release.
    void Open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Warning(std::string("no sound: the audio driver did not start: ") + SDL_GetError());
            return;
        }
        // Missing Ogg support is only logged, since sample streams work without it.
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
        // Queried before the hook is installed because MixStreams uses deviceFormat on the mixer's
        // thread. Streams opened later convert to these actual values, which may differ from the
        // ones requested.
        Mix_QuerySpec(&deviceRate, &deviceFormat, &deviceChannels);
        Mix_HookMusic(&Mixer::MixStreams, this);
        // An argument of -1 changes nothing and returns the current number of channels.
        channelInUse.assign(static_cast<std::size_t>(Mix_AllocateChannels(-1)), false);
        Mix_MasterVolume(MixerVolume(masterVolume));
    }

    void Close() {
        if (closed) return;
        closed = true;
        if (!open) return;
        for (std::thread& loader : loaders) loader.join();
        loaders.clear();
        Mix_HookMusic(nullptr, nullptr);
        Mix_HaltChannel(-1);
        pendingStarts.clear();
        for (auto& [name, chunk] : clips) {
            if (chunk) Mix_FreeChunk(chunk);
        }
        clips.clear();
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // The clip, or null while it is still loading in the background (or could not be loaded).
    Mix_Chunk* Clip(const std::string& name) {
        if (!Usable() || name.empty()) return nullptr;
        std::unique_lock lock(loadLock);
        if (auto found = clips.find(name); found != clips.end()) return found->second;
        if (loading.count(name)) return nullptr;
        const std::filesystem::path file = folder / (name + ".ogg");
        std::error_code error;
        if (std::filesystem::file_size(file, error) > kBackgroundLoadBytes && !error) {
            loading.insert(name);
            loaders.emplace_back([this, name, file] {
                // At start the frame thread and the renderer's threads are busy with the first
                // frame; the music can wait for them.
                SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
                Loaded(name, file, Mix_LoadWAV(file.string().c_str()));
            });
            return nullptr;
        }
        lock.unlock();
        Mix_Chunk* chunk = Mix_LoadWAV(file.string().c_str());
        Loaded(name, file, chunk);
        return chunk;
    }

    void Loaded(const std::string& name, const std::filesystem::path& file, Mix_Chunk* chunk) {
        if (!chunk) Log::Warning("sound clip " + name + " could not be loaded from " + file.string() + ": " + Mix_GetError());
        std::lock_guard lock(loadLock);
        clips.emplace(name, chunk);
        loading.erase(name);
        for (auto it = pendingStarts.begin(); it != pendingStarts.end();) {
            if (it->second.clip != name) {
                ++it;
                continue;
            }
            if (chunk) Mix_PlayChannel(it->first, chunk, it->second.loop ? -1 : 0);
            it = pendingStarts.erase(it);
        }
    }

    bool Loading(const std::string& name) {
        std::lock_guard lock(loadLock);
        return loading.count(name) != 0;
    }

    // Starts the clip on the channel once it is loaded; false when it is not loading (any more).
    bool StartWhenLoaded(int index, const std::string& name, bool loop) {
        std::lock_guard lock(loadLock);
        if (!loading.count(name)) return false;
        pendingStarts[index] = PendingStart{name, loop};
        return true;
    }

    bool CancelStart(int index) {
        std::lock_guard lock(loadLock);
        return pendingStarts.erase(index) != 0;
    }

    bool StartPending(int index) {
        std::lock_guard lock(loadLock);
        return pendingStarts.count(index) != 0;
    }

    // Takes the lowest free channel and grows the mixer by one when none is left: with 8 in use it
    // asks for 9 and returns 8. A result of -1 means no channel, and its holder stays silent.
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
        CancelStart(index);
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
        // Setting the same clip again leaves it playing undisturbed.
        if (clipName == clip_) return;
        // The mixer cannot swap the clip under a playing channel, so a new clip stops the old one.
        Stop();
        clip_ = clipName;
        chunk_ = mixer_->Clip(clip_);
    }
    const std::string& Clip() const override { return clip_; }

    void Play() override {
        if (!Ready()) return;
        if (!chunk_) chunk_ = mixer_->Clip(clip_);
        if (!chunk_) {
            Mix_HaltChannel(index_);
            Mix_Volume(index_, MixerVolume(volume_));
            // A clip still loading starts when it is ready, unless the channel is told otherwise.
            mixer_->StartWhenLoaded(index_, clip_, loop_);
            return;
        }
        mixer_->CancelStart(index_);
        Mix_Volume(index_, MixerVolume(volume_));
        // Playing on a busy channel replaces its clip and starts from the beginning, paused or not.
        if (Mix_PlayChannel(index_, chunk_, loop_ ? -1 : 0) < 0) {
            Log::Warning("sound " + clip_ + " on " + name_ + " did not start: " + Mix_GetError());
        }
    }
    void Pause() override {
        if (!Ready()) return;
        mixer_->CancelStart(index_);
        Mix_Pause(index_);
    }
    void Stop() override {
        if (!Ready()) return;
        mixer_->CancelStart(index_);
        Mix_HaltChannel(index_);
    }
    void SetVolume(float volume) override {
        volume_ = std::clamp(volume, 0.0f, 1.0f);
        if (Ready()) Mix_Volume(index_, MixerVolume(volume_));
    }
    float Volume() const override { return volume_; }
    // The mixer fixes the loop count when a clip starts, so a change applies from the next Play.
    void SetLoop(bool loop) override { loop_ = loop; }
    bool IsPlaying() const override {
        if (!Ready()) return false;
        if (mixer_->StartPending(index_)) return true;  // it plays as soon as its clip is decoded
        return Mix_Playing(index_) != 0 && Mix_Paused(index_) == 0;
    }

private:
    bool Ready() const { return index_ >= 0 && mixer_->Usable(); }

    // Must stay declared before index_, whose initializer calls AcquireChannel through it.
    std::shared_ptr<SdlAudio::Mixer> mixer_;
    std::string name_;
    int index_;
    std::string clip_;
    Mix_Chunk* chunk_ = nullptr;
    float volume_ = 1.0f;
    bool loop_ = false;
};

class SdlPcmStream final : public PcmStream {
public:
    SdlPcmStream(std::shared_ptr<SdlAudio::Mixer> mixer, std::shared_ptr<StreamState> state)
        : mixer_(std::move(mixer)), state_(std::move(state)) {}

    // `count` is in single samples, not frames, so a stereo frame counts as two. Samples are also
    // accepted while the stream is paused and wait in the converter.
    void Write(const std::int16_t* samples, std::size_t count) override {
        std::lock_guard guard(state_->lock);
        if (!state_->converter || count == 0) return;
        SDL_AudioStreamPut(state_->converter, samples, static_cast<int>(count * sizeof(std::int16_t)));
        // Past two seconds behind, the oldest converted sound goes: late voice is worse than lost voice.
        const int limit = state_->deviceBytesPerSecond * 2;
        // At 48000 Hz, stereo, 16 bits, a second is 192000 bytes and the limit 384000; with 400000
        // available, the oldest 16000 are read out and thrown away.
        int excess = SDL_AudioStreamAvailable(state_->converter) - limit;
        std::vector<Uint8> drop;
        while (excess > 0) {
            drop.resize(static_cast<std::size_t>(std::min(excess, 65536)));
            const int got = SDL_AudioStreamGet(state_->converter, drop.data(), static_cast<int>(drop.size()));
            if (got <= 0) break;
            excess -= got;
        }
    }
    // Converts device bytes back to frames at the stream's own rate: 96000 bytes at 192000 a
    // second are 0.5 s, or 8000 frames for a 16000 Hz stream.
    std::size_t QueuedFrames() const override {
        std::lock_guard guard(state_->lock);
        if (!state_->converter || state_->deviceBytesPerSecond == 0) return 0;
        const double seconds = static_cast<double>(SDL_AudioStreamAvailable(state_->converter)) / state_->deviceBytesPerSecond;
        return static_cast<std::size_t>(seconds * state_->sampleRate);
    }
    void Clear() override {
        std::lock_guard guard(state_->lock);
        if (state_->converter) SDL_AudioStreamClear(state_->converter);
    }
    void SetPaused(bool paused) override {
        std::lock_guard guard(state_->lock);
        state_->paused = paused;
    }
    void SetVolume(float volume) override {
        std::lock_guard guard(state_->lock);
        state_->volume = std::clamp(volume, 0.0f, 1.0f);
    }
    int SampleRate() const override { return state_->sampleRate; }
    int Channels() const override { return state_->channels; }

private:
    std::shared_ptr<SdlAudio::Mixer> mixer_;  // keeps the device open while the stream lives
    std::shared_ptr<StreamState> state_;
};

}  // namespace

// A rate or channel count out of range gives null, but a missing device does not: the caller then
// gets a stream that drops its samples and reports an empty queue.
std::unique_ptr<PcmStream> SdlAudio::OpenStream(const std::string& name, int sampleRate, int channels) {
    if (sampleRate < 8000 || sampleRate > 48000 || channels < 1 || channels > 2) return nullptr;
    auto state = std::make_shared<StreamState>();
    state->sampleRate = sampleRate;
    state->channels = channels;
    if (mixer_->Usable()) {
        state->converter = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(channels), sampleRate,
                                              mixer_->deviceFormat, static_cast<Uint8>(mixer_->deviceChannels),
                                              mixer_->deviceRate);
        if (!state->converter) Log::Warning("sound stream " + name + " has no converter: " + SDL_GetError());
        // Bytes of converted sound per second: 48000 Hz * 2 channels * (16 / 8) = 192000.
        state->deviceBytesPerSecond = mixer_->deviceRate * mixer_->deviceChannels * (SDL_AUDIO_BITSIZE(mixer_->deviceFormat) / 8);
        std::lock_guard guard(mixer_->streamsLock);
        // Added last, because the mixer's thread may use the state from here on. The list holds a
        // weak pointer, so destroying the PcmStream is enough to end the stream.
        mixer_->streams.push_back(state);
    }
    return std::make_unique<SdlPcmStream>(mixer_, std::move(state));
}

SdlAudio::SdlAudio(std::filesystem::path soundsFolder) : mixer_(std::make_shared<Mixer>()) {
    mixer_->folder = std::move(soundsFolder);
    mixer_->Open();
}

SdlAudio::~SdlAudio() { mixer_->Close(); }

std::unique_ptr<AudioChannel> SdlAudio::CreateChannel(const std::string& name) {
    return std::make_unique<SdlAudioChannel>(mixer_, name);
}

void SdlAudio::SetMasterVolume(float volume) {
    // Stored even without a device so that MasterVolume() still returns it. Mix_MasterVolume acts
    // on the mixer's channels only; the streams get the same value through the atomic.
    mixer_->masterVolume = std::clamp(volume, 0.0f, 1.0f);
    mixer_->streamMaster = mixer_->masterVolume;
    if (mixer_->Usable()) Mix_MasterVolume(MixerVolume(mixer_->masterVolume));
}

float SdlAudio::MasterVolume() const { return mixer_->masterVolume; }

bool SdlAudio::DeviceOpen() const { return mixer_->Usable(); }

bool SdlAudio::Loading(const std::string& clip) const { return mixer_->Loading(clip); }

}  // namespace tolvani::engine
