#pragma once
// Sound on SDL2_mixer. Each channel owns one mixer channel; clips are Ogg files NAME.ogg in the
// sounds folder given at construction, each loaded once, on first use. A long clip is decoded on
// a thread of its own, so that its first use does not hold up the frame: a channel told to play
// it meanwhile starts it as soon as it is ready (and reports that it plays).
//
// When the audio device cannot be opened (no sound device, a failing driver) the system logs a
// warning and stays silent: every call is still accepted, channels report that nothing plays,
// and the master volume is remembered. A clip that cannot be loaded is logged once and its
// channel stays silent.
//
// Contract: frame thread only. Create it after the app's own SDL_Init and destroy it before
// SDL_Quit; channels may outlive it (they fall silent with it).

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Audio.h"

namespace tolvani::engine {

class SdlAudio final : public AudioSystem {
public:
    explicit SdlAudio(std::filesystem::path soundsFolder);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    std::unique_ptr<AudioChannel> CreateChannel(const std::string& name) override;
    // Streams are mixed into the output through the mixer's music hook, after the channels' own
    // volume rules: the stream's volume times the master volume.
    std::unique_ptr<PcmStream> OpenStream(const std::string& name, int sampleRate, int channels) override;
    void SetMasterVolume(float volume) override;
    float MasterVolume() const override;

    // Whether a sound device was opened; false means every sound is silent.
    bool DeviceOpen() const;
    // Whether the clip is being decoded in the background now.
    bool Loading(const std::string& clip) const;

    struct Mixer;

private:
    std::shared_ptr<Mixer> mixer_;
};

}  // namespace tolvani::engine
