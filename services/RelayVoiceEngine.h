#pragma once
// The voice engine of the game: our own voice relay (server/src/voice.js) over a binary
// WebSocket. While in a channel it takes the microphone's samples each frame, encodes them with
// Opus in 20 ms frames and sends them; every frame the relay forwards from another member is
// decoded and written to that speaker's sample stream ("voice-UID"), which the game's mixer
// plays.
//
// Nothing the relay sends is trusted: unknown or short frames and packets that do not decode are
// dropped and counted, and a relay that goes away ends the call with onConnectionLost while the
// game goes on. The access token is never written to the log.
//
// Decoding runs on the frame thread, so its cost is bounded there: at most kMaxSpeakers members
// are heard (the rest of a member list and their audio are ignored), and each speaker may have at
// most kDecodesPerSecond packets decoded, with a burst of kDecodeBurst after a pause or a slow
// frame. Audio faster than speech is dropped, so a flooding relay costs a frame a few decodes.

#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "services/VoiceEngine.h"

namespace tolvani::engine {
class AudioSystem;
class Microphone;
class OpusVoiceDecoder;
class OpusVoiceEncoder;
class PcmStream;
class Platform;
}  // namespace tolvani::engine

namespace tolvani::net {
class VoiceRelayConnection;
struct VoiceRelayEvent;
}  // namespace tolvani::net

namespace tolvani {

class RelayVoiceEngine final : public VoiceEngine {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr double kKeepAliveSeconds = 5;
    static constexpr double kStatsSeconds = 2;
    static constexpr double kVolumeSeconds = 1;
    static constexpr std::size_t kMaxSpeakers = 8;
    // A speaker sends 50 packets of 20 ms a second; a little more is allowed for jitter.
    static constexpr double kDecodesPerSecond = 60;
    static constexpr double kDecodeBurst = 10;

    // Error codes (negative from calls, positive in onError).
    static constexpr int kErrorGeneral = 1;
    static constexpr int kErrorInvalidArgument = 2;
    static constexpr int kErrorNotReady = 3;
    static constexpr int kErrorJoinRejected = 17;
    static constexpr int kErrorInvalidAppId = 101;
    static constexpr int kErrorInvalidChannelName = 102;
    static constexpr int kErrorTokenExpired = 109;
    static constexpr int kErrorInvalidToken = 110;

    // `microphone` may be null (no capture); the others outlive the engine.
    RelayVoiceEngine(std::string appId, std::string relayUrl, engine::Microphone* microphone, engine::AudioSystem& audio,
                     const engine::Platform& platform);
    ~RelayVoiceEngine() override;

    void SetCallbacks(VoiceEngineCallbacks callbacks) override { callbacks_ = std::move(callbacks); }
    int SetLogFilter(VoiceLogFilter filter) override;
    int SetChannelProfile(VoiceChannelProfile profile) override;
    int JoinChannel(const std::string& token, const std::string& channel, const std::string& info, std::uint32_t uid) override;
    int LeaveChannel() override;
    int EnableLocalAudio(bool enabled) override;
    bool IsSpeakerphoneEnabled() const override { return speakerphone_; }
    int SetEnableSpeakerphone(bool enabled) override;
    std::string GetSdkVersion() const override { return "tolvani-relay-voice 1.0"; }
    std::string GetErrorDescription(int code) const override;
    void Poll(double now) override;

    enum class State { Idle, Connecting, Joining, InChannel };
    State CurrentState() const { return state_; }
    const VoiceCallStats& Stats() const { return stats_; }
    std::uint64_t DroppedFrames() const { return dropped_; }
    // Packets decoded since the join, concealed ones included.
    std::uint64_t DecodedFrames() const { return decoded_; }

    // For measurements: told when a frame is sent and when a speaker's frame reaches playback.
    std::function<void(std::uint16_t sequence)> onFrameSent;
    std::function<void(std::uint32_t speaker, std::uint16_t sequence, std::size_t queuedFrames)> onFramePlayed;

private:
    struct Speaker;

    void OnEvent(const net::VoiceRelayEvent& event, double now);
    void OnFrame(const std::vector<std::uint8_t>& frame, double now);
    void OnAudio(const std::vector<std::uint8_t>& frame);
    void OnClosed(int code, const std::string& reason);
    void Capture(double now);
    void StartCapture();
    void StopCapture();
    void SendFrame(std::vector<std::uint8_t> frame, double now);
    void SendMute();
    void EndCall();
    void Drop(const char* why);
    Speaker& SpeakerFor(std::uint32_t uid);
    bool TakeDecodeCredit(Speaker& speaker);
    void ReportVolumes();

    std::string appId_;
    std::string relayUrl_;
    engine::Microphone* microphone_;
    engine::AudioSystem& audio_;
    const engine::Platform& platform_;
    VoiceEngineCallbacks callbacks_;
    std::unique_ptr<net::VoiceRelayConnection> connection_;
    std::unique_ptr<engine::OpusVoiceEncoder> encoder_;
    std::map<std::uint32_t, std::unique_ptr<Speaker>> speakers_;
    State state_ = State::Idle;
    std::string token_;
    std::string channel_;
    std::string info_;
    std::uint32_t uid_ = 0;
    bool localAudio_ = true;
    bool speakerphone_ = false;
    bool capturing_ = false;
    std::vector<std::int16_t> pending_;
    std::uint16_t sequence_ = 0;
    double now_ = 0;
    double joinStartedAt_ = 0;
    double joinedAt_ = 0;
    double lastSentAt_ = 0;
    double lastStatsAt_ = 0;
    double lastVolumeAt_ = 0;
    int localLevel_ = 0;
    VoiceCallStats stats_;
    // The leave is reported at the next Poll, never inside LeaveChannel itself.
    std::optional<VoiceCallStats> leaveToReport_;
    std::uint64_t dropped_ = 0;
    std::uint64_t decoded_ = 0;
};

}  // namespace tolvani
