/*
 * Runs the checks that come before capture and leaves the device itself to the backend's
 * OpenDevice. Start looks at running capture, permission, rate and device in that order; a refusal
 * keeps its text for Error() and goes to both logs.
 */
#include "engine/Microphone.h"

#include "engine/EventLog.h"
#include "engine/Log.h"
#include "engine/Platform.h"

namespace tolvani::engine {

Microphone::StartResult Microphone::Start(const Platform& platform, int sampleRate) {
    auto refuse = [this](StartResult result, std::string why) {
        error_ = std::move(why);
        Log::Warning("microphone: " + error_);
        EventLog::Instance().Record("microphone", nlohmann::json{{"started", false}, {"error", error_}});
        return result;
    };
    // Tested first, so a second Start at another rate answers AlreadyCapturing and sampleRate_
    // stays that of the running capture.
    if (IsCapturing()) {
        error_.clear();
        return StartResult::AlreadyCapturing;
    }
    if (!platform.HasPermission(kPermission)) return refuse(StartResult::NoPermission, "the microphone permission was not granted");
    if (sampleRate != 16000 && sampleRate != 48000)
        return refuse(StartResult::UnsupportedRate, "capture runs at 16000 or 48000 Hz, not " + std::to_string(sampleRate));
    std::string why;
    if (!OpenDevice(sampleRate, why)) return refuse(StartResult::NoDevice, why.empty() ? "no input device" : why);
    // Stored only once the device is open: after a failed Start, SampleRate() still gives the last
    // rate that worked, or 0.
    sampleRate_ = sampleRate;
    error_.clear();
    EventLog::Instance().Record("microphone", nlohmann::json{{"started", true}, {"rate", sampleRate}});
    return StartResult::Started;
}

const char* Microphone::Describe(StartResult result) {
    switch (result) {
        case StartResult::Started: return "started";
        case StartResult::AlreadyCapturing: return "already capturing";
        case StartResult::NoPermission: return "no permission";
        case StartResult::UnsupportedRate: return "unsupported rate";
        case StartResult::NoDevice: return "no device";
    }
    return "unknown";
}

}  // namespace tolvani::engine
