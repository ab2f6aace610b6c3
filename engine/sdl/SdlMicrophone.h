#pragma once
// The default input device through SDL2's capture API. SDL converts whatever the device gives to
// 16-bit mono at the asked rate; its capture thread fills a bounded buffer that the frame thread
// empties with TakeSamples.

#include <memory>

#include "engine/Microphone.h"

namespace tolvani::engine {

class SdlMicrophone final : public Microphone {
public:
    SdlMicrophone();
    ~SdlMicrophone() override;
    SdlMicrophone(const SdlMicrophone&) = delete;
    SdlMicrophone& operator=(const SdlMicrophone&) = delete;

    void Stop() override;
    bool IsCapturing() const override;
    std::vector<std::int16_t> TakeSamples() override;

    struct Capture;

protected:
    bool OpenDevice(int sampleRate, std::string& error) override;

private:
    std::unique_ptr<Capture> capture_;
};

}  // namespace tolvani::engine
