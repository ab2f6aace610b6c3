#pragma once
// Voice capture from the default input, 16-bit mono at 16 kHz or 48 kHz.
//
// Capture starts only once the platform says the microphone permission was granted; Start never
// asks for it (the splash screen does), so a refused permission simply leaves the user unheard.
// A machine with no input device gets a clear error from Start and the game goes on.
//
// Contract: frame thread only. Backends may capture on their own thread, but samples are handed
// over through TakeSamples on the frame thread. At most kMaximumBufferedSeconds of samples wait
// there; older ones are dropped, so a caller that stops reading cannot grow memory.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvani::engine {

class Platform;

class Microphone {
public:
    static constexpr const char* kPermission = "android.permission.RECORD_AUDIO";
    static constexpr double kMaximumBufferedSeconds = 2.0;

    enum class StartResult { Started, AlreadyCapturing, NoPermission, UnsupportedRate, NoDevice };

    virtual ~Microphone() = default;

    StartResult Start(const Platform& platform, int sampleRate);
    virtual void Stop() = 0;
    virtual bool IsCapturing() const = 0;
    // The samples captured since the last call, oldest first.
    virtual std::vector<std::int16_t> TakeSamples() = 0;
    int SampleRate() const { return sampleRate_; }
    // Why the last Start did not start capture; empty after a successful one.
    const std::string& Error() const { return error_; }

    static const char* Describe(StartResult result);

protected:
    // Opens the device at the checked rate; false with an error text when there is none.
    virtual bool OpenDevice(int sampleRate, std::string& error) = 0;

private:
    int sampleRate_ = 0;
    std::string error_;
};

}  // namespace tolvani::engine
