/*
 * Records mono 16-bit sound from the default input device into a bounded buffer. SDL's capture
 * thread appends samples in Arrived, and the owner collects them with TakeSamples; one mutex
 * guards the buffer between them. OpenDevice prepares the audio subsystem and starts recording,
 * and Stop undoes both.
 */
#include "engine/sdl/SdlMicrophone.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>

namespace tolvani::engine {

struct SdlMicrophone::Capture {
    SDL_AudioDeviceID device = 0;
    bool subsystemStarted = false;
    std::mutex lock;
    std::vector<std::int16_t> buffered;
    // In samples; set before the device opens, since Arrived reads it.
    std::size_t limit = 0;

    // SDL's capture thread.
    static void Arrived(void* user, Uint8* data, int length) {
        auto* capture = static_cast<Capture*>(user);
        const auto* samples = reinterpret_cast<const std::int16_t*>(data);
        // `length` is in bytes: 640 bytes are 320 samples.
        const std::size_t count = static_cast<std::size_t>(length) / sizeof(std::int16_t);
        std::lock_guard guard(capture->lock);
        capture->buffered.insert(capture->buffered.end(), samples, samples + count);
        // Drops the oldest samples when nobody collects them: with a limit of 48000, a buffer
        // grown to 48220 loses its first 220.
        if (capture->buffered.size() > capture->limit)
            capture->buffered.erase(capture->buffered.begin(),
                                    capture->buffered.begin() + static_cast<long>(capture->buffered.size() - capture->limit));
    }
};

SdlMicrophone::SdlMicrophone() : capture_(std::make_unique<Capture>()) {}

SdlMicrophone::~SdlMicrophone() { Stop(); }

bool SdlMicrophone::OpenDevice(int sampleRate, std::string& error) {
    // Subsystem starts are counted by SDL, so the flag pairs one start with one quit; after a
    // failed open it stays set until Stop.
    if (!capture_->subsystemStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("the audio driver did not start: ") + SDL_GetError();
            return false;
        }
        capture_->subsystemStarted = true;
    }
    if (SDL_GetNumAudioDevices(1) <= 0) {
        error = "no input device";
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(sampleRate / 50);  // 20 ms, one voice frame
    want.callback = &Capture::Arrived;
    want.userdata = capture_.get();
    SDL_AudioSpec have{};
    capture_->limit = static_cast<std::size_t>(sampleRate * kMaximumBufferedSeconds);
    // Zero allowed changes makes SDL convert to the wanted format, so Arrived can rely on mono
    // 16-bit samples at sampleRate.
    capture_->device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (capture_->device == 0) {
        error = std::string("the input device did not open: ") + SDL_GetError();
        return false;
    }
    // A device opens paused; no samples arrive before this call.
    SDL_PauseAudioDevice(capture_->device, 0);
    return true;
}

// The device is closed before the lock is taken: Arrived needs the same lock, so closing while
// holding it could wait forever. Repeated calls are harmless because both parts test their own
// flag.
void SdlMicrophone::Stop() {
    if (capture_->device != 0) {
        SDL_CloseAudioDevice(capture_->device);  // waits for the capture thread's callback to end
        capture_->device = 0;
    }
    std::lock_guard guard(capture_->lock);
    capture_->buffered.clear();
    if (capture_->subsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        capture_->subsystemStarted = false;
    }
}

bool SdlMicrophone::IsCapturing() const { return capture_->device != 0; }

std::vector<std::int16_t> SdlMicrophone::TakeSamples() {
    std::lock_guard guard(capture_->lock);
    std::vector<std::int16_t> out;
    // Swapping hands over the samples without copying them, so the capture thread is held up only
    // briefly, and leaves the buffer empty.
    out.swap(capture_->buffered);
    return out;
}

}  // namespace tolvani::engine
