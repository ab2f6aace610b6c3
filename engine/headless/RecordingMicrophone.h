#pragma once
// The microphone of tests and --headless: no device is opened. What it "hears" is fed from a WAV
// or raw PCM file (or samples) and comes out at the capture rate as the virtual clock advances,
// so a voice test gets exactly the sound it planned. The device can be made absent, to drive
// the "no input device" path.

#include <deque>
#include <string>

#include "engine/Microphone.h"

namespace tolvani::engine {

class RecordingMicrophone final : public Microphone {
public:
    void Stop() override;
    bool IsCapturing() const override { return capturing_; }
    std::vector<std::int16_t> TakeSamples() override;

    // Queues a file's sound (mono; a stereo file is mixed down) for capture; it must be at the
    // capture rate, or at any rate before capture starts, when it is checked at Start.
    // Returns an error text, or empty.
    std::string FeedFromFile(const std::string& path);
    void Feed(const std::vector<std::int16_t>& samples, int sampleRate);
    void SetDevicePresent(bool present) { devicePresent_ = present; }
    std::size_t PendingSamples() const { return fed_.size(); }

    // Moves this much of the fed sound into the captured samples; silence once it runs out.
    void Advance(double seconds);

protected:
    bool OpenDevice(int sampleRate, std::string& error) override;

private:
    bool devicePresent_ = true;
    bool capturing_ = false;
    int fedRate_ = 0;
    double carry_ = 0;  // fractions of a sample between advances
    std::deque<std::int16_t> fed_;
    std::vector<std::int16_t> captured_;
};

}  // namespace tolvani::engine
