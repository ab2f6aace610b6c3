#pragma once
// The voice engine the voice chat drives: what a real-time voice SDK offers a game, reduced to
// the operations and callbacks the voice chat uses. `RelayVoiceEngine` is the real one (our own
// relay); tests use a fake.
//
// Contract: frame thread only. Callbacks run inside Poll, never from another thread and never
// inside the call that caused them. Calls return 0 when taken, a negative code when refused
// (GetErrorDescription says what the code means).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvani {

enum class VoiceLogFilter { Off, Error, Warning, Info, Debug };
enum class VoiceChannelProfile { Communication, LiveBroadcasting };
// Where the sound goes: the loudspeaker, the earpiece, or a headset.
enum class VoiceAudioRoute { Speakerphone, Earpiece, Headset };

struct VoiceCallStats {
    double durationSeconds = 0;
    std::uint64_t txBytes = 0;
    std::uint64_t rxBytes = 0;
    double txKbps = 0;
    double rxKbps = 0;
    int users = 0;
};

struct VoiceSpeakerVolume {
    std::uint32_t uid = 0;  // 0 is the local user
    int volume = 0;         // 0..255
};

struct VoiceEngineCallbacks {
    std::function<void(const std::string& channel, std::uint32_t uid, int elapsedMs)> onJoinChannelSuccess;
    std::function<void(const VoiceCallStats&)> onLeaveChannel;
    std::function<void(std::uint32_t uid, int elapsedMs)> onUserJoined;
    std::function<void(std::uint32_t uid, int reason)> onUserOffline;
    std::function<void(const std::vector<VoiceSpeakerVolume>&, int totalVolume)> onVolumeIndication;
    std::function<void(std::uint32_t uid, bool muted)> onUserMuted;
    std::function<void(int code, const std::string& message)> onWarning;
    std::function<void(int code, const std::string& message)> onError;
    std::function<void(const VoiceCallStats&)> onRtcStats;
    std::function<void(VoiceAudioRoute)> onAudioRouteChanged;
    std::function<void()> onRequestToken;
    std::function<void()> onConnectionInterrupted;
    std::function<void()> onConnectionLost;
};

class VoiceEngine {
public:
    virtual ~VoiceEngine() = default;

    virtual void SetCallbacks(VoiceEngineCallbacks callbacks) = 0;
    virtual int SetLogFilter(VoiceLogFilter filter) = 0;
    virtual int SetChannelProfile(VoiceChannelProfile profile) = 0;
    virtual int JoinChannel(const std::string& token, const std::string& channel, const std::string& info, std::uint32_t uid) = 0;
    virtual int LeaveChannel() = 0;
    virtual int EnableLocalAudio(bool enabled) = 0;
    virtual bool IsSpeakerphoneEnabled() const = 0;
    virtual int SetEnableSpeakerphone(bool enabled) = 0;
    virtual std::string GetSdkVersion() const = 0;
    virtual std::string GetErrorDescription(int code) const = 0;
    // The frame's work (capture, send, receive, play) and the callbacks it brings.
    virtual void Poll(double now) = 0;
};

// Makes the engine for an application id ("get the engine"); null when it cannot be had.
using VoiceEngineFactory = std::function<std::unique_ptr<VoiceEngine>(const std::string& appId)>;

// Answers whether a headset is plugged in; asked once a frame.
class HeadsetDetector {
public:
    virtual ~HeadsetDetector() = default;
    virtual bool IsHeadsetPlugged() const = 0;
};

// The desktop has no plug to watch: a headset counts as plugged when the setting says so
// (TOLVANI_HEADSET=1 in the environment, or Set for tests).
class SettingHeadsetDetector final : public HeadsetDetector {
public:
    SettingHeadsetDetector();
    bool IsHeadsetPlugged() const override { return plugged_; }
    void Set(bool plugged) { plugged_ = plugged; }

private:
    bool plugged_ = false;
};

// What the app keeps for the online board's voice chat: how to make the engine and which
// detector to ask. Tests keep their own before the scene is built.
struct VoiceChatServices {
    VoiceEngineFactory makeEngine;
    std::shared_ptr<HeadsetDetector> headset;
};

}  // namespace tolvani
