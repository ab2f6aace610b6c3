#pragma once
// The voice engine of tests: it connects nowhere, keeps every call in order ("join TOKEN CHANNEL
// INFO UID", "leave", "local-audio off" ...) and lets a test play the engine's part by firing
// its callbacks. Leaving a joined channel reports onLeaveChannel at the next Poll, as an engine
// does.

#include <string>
#include <vector>

#include "services/VoiceEngine.h"

namespace tolvani {

class RecordingVoiceEngine final : public VoiceEngine {
public:
    explicit RecordingVoiceEngine(std::string appId) : appId(std::move(appId)) {}

    void SetCallbacks(VoiceEngineCallbacks given) override { callbacks = std::move(given); }
    int SetLogFilter(VoiceLogFilter filter) override { return Record("log-filter " + std::to_string(static_cast<int>(filter))); }
    int SetChannelProfile(VoiceChannelProfile profile) override {
        return Record(profile == VoiceChannelProfile::Communication ? "profile communication" : "profile broadcasting");
    }
    int JoinChannel(const std::string& token, const std::string& channel, const std::string& info, std::uint32_t uid) override {
        inChannel = true;
        return Record("join " + token + " " + channel + " " + info + " " + std::to_string(uid));
    }
    int LeaveChannel() override {
        if (inChannel) leavePending = true;
        inChannel = false;
        return Record("leave");
    }
    int EnableLocalAudio(bool enabled) override {
        localAudio = enabled;
        return Record(enabled ? "local-audio on" : "local-audio off");
    }
    bool IsSpeakerphoneEnabled() const override { return speakerphone; }
    int SetEnableSpeakerphone(bool enabled) override {
        speakerphone = enabled;
        return Record(enabled ? "speakerphone on" : "speakerphone off");
    }
    std::string GetSdkVersion() const override { return "recording 1"; }
    std::string GetErrorDescription(int code) const override { return "code " + std::to_string(code); }
    void Poll(double) override {
        ++polls;
        if (leavePending && callbacks.onLeaveChannel) {
            leavePending = false;
            callbacks.onLeaveChannel(VoiceCallStats{});
        }
    }

    std::string appId;
    std::vector<std::string> calls;
    VoiceEngineCallbacks callbacks;
    bool inChannel = false;
    bool leavePending = false;
    bool localAudio = true;
    bool speakerphone = false;
    int polls = 0;

private:
    int Record(std::string call) {
        calls.push_back(std::move(call));
        return 0;
    }
};

}  // namespace tolvani
