/*
 * Carries a voice call over a relay connection, driven by Poll on the caller's clock. JoinChannel
 * opens the connection, the Opened event sends the join frame, and the relay's answer moves the
 * state from Joining to InChannel. From then on Poll first handles incoming events, then encodes
 * and sends microphone audio, and last reports volumes and statistics. Incoming audio goes through
 * a Speaker per remote member, which holds the decoder, the output stream and a decode allowance.
 * LeaveChannel and a closed connection both return the engine to Idle, but they report through
 * different callbacks.
 */
#include "services/RelayVoiceEngine.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/Audio.h"
#include "engine/Log.h"
#include "engine/Microphone.h"
#include "engine/Platform.h"
#include "engine/media/OpusVoiceCodec.h"
#include "net/VoiceRelayConnection.h"

namespace tolvani {
namespace {

// The relay's message kinds (server/src/voice.js).
enum Kind : std::uint8_t { kJoin = 1, kJoined = 2, kAudio = 3, kUserJoined = 4, kUserLeft = 5, kMute = 6, kKeepAlive = 7 };

// Big-endian: the bytes 0, 0, 1, 2 read as 258. There is no bounds check, so callers test the
// frame's size first.
std::uint32_t ReadU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) | (std::uint32_t(bytes[at + 2]) << 8) |
           std::uint32_t(bytes[at + 3]);
}

std::uint16_t ReadU16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// A level of 0..255 from the loudest sample, as voice SDKs report it.
int LevelOf(const std::vector<std::int16_t>& samples) {
    // Samples are widened to int before abs because 32768 does not fit in 16 bits. A peak of 16384
    // gives 16384 * 255 / 32767 = 127, and silence or an empty list gives 0.
    int peak = 0;
    for (std::int16_t sample : samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
    return std::min(255, peak * 255 / 32767);
}

// The text is made only while the log is on.
template <class Make>
void Log(Make&& make) {
    engine::Log::Info([&] { return "voice: " + make(); });
}

}  // namespace

// Playback state of one remote member. Erasing its entry from speakers_ releases the decoder and
// the stream with it.
struct RelayVoiceEngine::Speaker {
    std::unique_ptr<engine::OpusVoiceDecoder> decoder;
    std::unique_ptr<engine::PcmStream> stream;
    // Empty until the first packet is accepted, so a speaker may start at any sequence number
    // without it counting as loss.
    std::optional<std::uint16_t> lastSequence;
    // Loudest level since the last volume report, which sets it back to 0.
    int level = 0;
    bool muted = false;
    double credit = kDecodeBurst;  // packets that may be decoded now
    // Time of the last refill of credit, on the clock given to Poll.
    double creditAt = 0;
};

RelayVoiceEngine::RelayVoiceEngine(std::string appId, std::string relayUrl, engine::Microphone* microphone,
                                   engine::AudioSystem& audio, const engine::Platform& platform)
    : appId_(std::move(appId)), relayUrl_(std::move(relayUrl)), microphone_(microphone), audio_(audio), platform_(platform) {}

// Ends the call without any callback; a leave report still waiting for the next Poll is lost with
// the engine.
RelayVoiceEngine::~RelayVoiceEngine() {
    StopCapture();
    if (connection_) connection_->Close();
}

int RelayVoiceEngine::SetLogFilter(VoiceLogFilter filter) {
    Log([&] { return "log filter " + std::to_string(static_cast<int>(filter)); });
    return 0;
}

int RelayVoiceEngine::SetChannelProfile(VoiceChannelProfile profile) {
    // The relay is a call among equals: every member may speak, so both profiles behave alike.
    Log([&] { return std::string(profile == VoiceChannelProfile::Communication ? "channel profile communication" : "channel profile broadcasting"); });
    return 0;
}

// Returns 0 when the attempt has begun, not when the channel is joined: the outcome comes later
// through onJoinChannelSuccess or onError. Refusals are negated error codes and leave the state
// untouched.
int RelayVoiceEngine::JoinChannel(const std::string& token, const std::string& channel, const std::string& info, std::uint32_t uid) {
    if (appId_.empty()) return -kErrorInvalidAppId;
    if (channel.empty() || channel.size() > 64) return -kErrorInvalidChannelName;
    if (token.empty()) return -kErrorInvalidToken;
    // Also refuses while an earlier join is still under way; the caller has to leave first.
    if (state_ != State::Idle) return -kErrorJoinRejected;
    connection_ = std::make_unique<net::VoiceRelayConnection>();
    std::string error;
    if (!connection_->Open(relayUrl_, error)) {
        engine::Log::Warning("voice: the relay address is not usable: " + error);
        connection_.reset();
        return -kErrorNotReady;
    }
    token_ = token;
    channel_ = channel;
    info_ = info;
    uid_ = uid;
    state_ = State::Connecting;
    // now_ is the time of the last Poll, so the elapsed time reported on joining counts from
    // there.
    joinStartedAt_ = now_;
    stats_ = VoiceCallStats{};
    dropped_ = 0;
    decoded_ = 0;
    Log([&] { return "joining channel " + channel + " as " + std::to_string(uid); });
    return 0;
}

int RelayVoiceEngine::LeaveChannel() {
    if (state_ == State::Idle) return 0;
    // Only a call that was really joined gets a leave report. The statistics are copied here and
    // delivered by the next Poll, so onLeaveChannel does not run inside this call; abandoning a
    // join that is still pending reports nothing.
    if (state_ == State::InChannel) {
        stats_.durationSeconds = now_ - joinedAt_;
        leaveToReport_ = stats_;
    }
    EndCall();
    return 0;
}

int RelayVoiceEngine::EnableLocalAudio(bool enabled) {
    if (localAudio_ == enabled) return 0;
    localAudio_ = enabled;
    // Outside a channel the choice is only remembered, and OnFrame applies it once the join is
    // answered.
    if (state_ == State::InChannel) {
        if (enabled) StartCapture();
        else StopCapture();
        SendMute();
    }
    return 0;
}

int RelayVoiceEngine::SetEnableSpeakerphone(bool enabled) {
    if (speakerphone_ == enabled) return 0;
    speakerphone_ = enabled;
    // A desktop has one output; the route is kept so that the game's routing rule holds.
    if (callbacks_.onAudioRouteChanged) callbacks_.onAudioRouteChanged(enabled ? VoiceAudioRoute::Speakerphone : VoiceAudioRoute::Headset);
    return 0;
}

std::string RelayVoiceEngine::GetErrorDescription(int code) const {
    // The sign is ignored, so both the negative results of JoinChannel and the positive codes
    // passed to onError can be described.
    switch (std::abs(code)) {
        case 0: return "no error";
        case kErrorGeneral: return "general error";
        case kErrorInvalidArgument: return "invalid argument";
        case kErrorNotReady: return "not ready";
        case kErrorJoinRejected: return "join rejected";
        case kErrorInvalidAppId: return "invalid app id";
        case kErrorInvalidChannelName: return "invalid channel name";
        case kErrorTokenExpired: return "token expired";
        case kErrorInvalidToken: return "invalid token";
    }
    return "unknown error " + std::to_string(code);
}

void RelayVoiceEngine::Poll(double now) {
    now_ = now;
    // This comes before the connection check because leaving has already removed the connection.
    // The report is cleared before the callback so that it goes out once.
    if (leaveToReport_) {
        const VoiceCallStats stats = *leaveToReport_;
        leaveToReport_.reset();
        if (callbacks_.onLeaveChannel) callbacks_.onLeaveChannel(stats);
    }
    if (!connection_) return;
    for (const net::VoiceRelayEvent& event : connection_->Poll()) {
        OnEvent(event, now);
        // An event may close the connection, or a callback may leave the channel; the remaining
        // events then belong to a call that is over.
        if (!connection_) return;
    }
    if (state_ != State::InChannel) return;
    Capture(now);
    // SendFrame renews lastSentAt_, so audio just sent by Capture postpones the keep-alive; it
    // goes out only when nothing else has been sent for the interval.
    if (now - lastSentAt_ >= kKeepAliveSeconds) SendFrame({kKeepAlive}, now);
    if (now - lastVolumeAt_ >= kVolumeSeconds) {
        lastVolumeAt_ = now;
        ReportVolumes();
    }
    if (now - lastStatsAt_ >= kStatsSeconds) {
        // The floor of a millisecond keeps the rates from dividing by zero. They are averages over
        // the whole call: 40000 bytes in 10 seconds give 32 kbps.
        const double seconds = std::max(1e-3, now - joinedAt_);
        stats_.durationSeconds = seconds;
        stats_.txKbps = stats_.txBytes * 8 / 1000.0 / seconds;
        stats_.rxKbps = stats_.rxBytes * 8 / 1000.0 / seconds;
        // The extra one is the local user, who has no Speaker.
        stats_.users = static_cast<int>(speakers_.size()) + 1;
        lastStatsAt_ = now;
        if (callbacks_.onRtcStats) callbacks_.onRtcStats(stats_);
    }
}

void RelayVoiceEngine::OnEvent(const net::VoiceRelayEvent& event, double now) {
    switch (event.kind) {
        case net::VoiceRelayEvent::Kind::Opened: {
            state_ = State::Joining;
            const nlohmann::json join{{"token", token_}, {"channel", channel_}, {"uid", uid_}, {"info", info_}};
            const std::string text = join.dump();
            // The join frame is the kind byte followed by the JSON text. It is sent directly
            // instead of through SendFrame, so it is not counted in txBytes.
            std::vector<std::uint8_t> frame{kJoin};
            frame.insert(frame.end(), text.begin(), text.end());
            connection_->Send(std::move(frame));
            lastSentAt_ = now;
            break;
        }
        case net::VoiceRelayEvent::Kind::Frame:
            // Refusing empty frames here is what lets OnFrame read frame[0] unchecked.
            if (!event.binary || event.bytes.empty()) return Drop("a frame that is not binary");
            stats_.rxBytes += event.bytes.size();
            OnFrame(event.bytes, now);
            break;
        case net::VoiceRelayEvent::Kind::Closed: OnClosed(event.closeCode, event.reason); break;
    }
}

void RelayVoiceEngine::OnFrame(const std::vector<std::uint8_t>& frame, double now) {
    const std::uint8_t kind = frame[0];
    if (state_ == State::Joining) {
        // Nothing but the join's answer is accepted in this state, so no speaker is created before
        // the channel is entered.
        if (kind != kJoined) return Drop("a frame before the join was answered");
        // The state changes before the callbacks below, so an EnableLocalAudio made from one of
        // them takes effect at once.
        state_ = State::InChannel;
        joinedAt_ = lastStatsAt_ = lastVolumeAt_ = now;
        // Parsing does not throw: a malformed body gives a discarded value, which fails the
        // is_object test, and the join succeeds without a member list.
        const auto members = nlohmann::json::parse(frame.begin() + 1, frame.end(), nullptr, false);
        if (localAudio_) StartCapture();
        else SendMute();
        if (callbacks_.onJoinChannelSuccess)
            callbacks_.onJoinChannelSuccess(channel_, uid_, static_cast<int>((now - joinStartedAt_) * 1000));
        std::size_t ignored = 0;
        if (members.is_object() && members.contains("members") && members["members"].is_array()) {
            for (const auto& member : members["members"]) {
                // Negative, fractional and oversized ids are skipped, since converting to 32 bits
                // would turn 4294967296 into 0 and name the wrong member.
                if (!member.is_number_unsigned() || member.get<std::uint64_t>() > 0xffffffffu) continue;
                const auto uid = member.get<std::uint32_t>();
                if (uid == uid_ || speakers_.count(uid)) continue;
                if (speakers_.size() >= kMaxSpeakers) {
                    // Counted so that a large channel produces one warning instead of one for each
                    // member.
                    ++ignored;
                    continue;
                }
                SpeakerFor(uid);
                if (callbacks_.onUserJoined) callbacks_.onUserJoined(uid, 0);
            }
        }
        if (ignored > 0) engine::Log::Warning("voice: " + std::to_string(ignored) + " members beyond the speaker limit are not heard");
        return;
    }
    if (state_ != State::InChannel) return;
    switch (kind) {
        case kAudio: return OnAudio(frame);
        case kUserJoined:
        case kUserLeft: {
            // One kind byte and a four-byte uid.
            if (frame.size() != 5) return Drop("a short member frame");
            const std::uint32_t uid = ReadU32(frame, 1);
            if (kind == kUserJoined) {
                if (uid == uid_) return Drop("ourselves joining");
                // A uid that already has a Speaker passes even when the table is full, because it
                // needs no new slot.
                if (speakers_.size() >= kMaxSpeakers && !speakers_.count(uid)) return Drop("too many speakers");
                SpeakerFor(uid);
                if (callbacks_.onUserJoined) callbacks_.onUserJoined(uid, static_cast<int>((now - joinedAt_) * 1000));
            } else {
                speakers_.erase(uid);
                if (callbacks_.onUserOffline) callbacks_.onUserOffline(uid, 0);
            }
            return;
        }
        case kMute: {
            if (frame.size() != 6) return Drop("a short mute frame");
            const std::uint32_t uid = ReadU32(frame, 1);
            // A mute for an unknown uid creates no Speaker, though the callback still hears of it.
            if (auto it = speakers_.find(uid); it != speakers_.end()) it->second->muted = frame[5] != 0;
            if (callbacks_.onUserMuted) callbacks_.onUserMuted(uid, frame[5] != 0);
            return;
        }
        default: return Drop("a frame of an unknown kind");
    }
}

void RelayVoiceEngine::OnAudio(const std::vector<std::uint8_t>& frame) {
    // One kind byte, four of uid and two of sequence leave at least one byte of Opus data.
    if (frame.size() < 8) return Drop("a short audio frame");
    const std::uint32_t uid = ReadU32(frame, 1);
    const std::uint16_t sequence = ReadU16(frame, 5);
    if (uid == uid_) return Drop("our own voice");
    if (!speakers_.count(uid) && speakers_.size() >= kMaxSpeakers) return Drop("too many speakers");
    Speaker& speaker = SpeakerFor(uid);
    if (!speaker.decoder->Ready()) return Drop("no decoder");
    // Subtraction modulo 65536 survives the counter wrapping: after 65535, sequence 1 gives a gap
    // of 2, meaning one lost frame. After 10, sequence 8 gives 65534, which the next test takes as
    // late. A first packet counts as a gap of 1.
    const std::uint16_t gap = speaker.lastSequence ? static_cast<std::uint16_t>(sequence - *speaker.lastSequence) : 1;
    if (gap == 0 || gap > 0x8000) return Drop("a late or repeated audio frame");
    // Charged after the late and repeated frames are gone, so those cost nothing. A refusal leaves
    // lastSequence alone, and the next accepted packet sees the refused one as lost.
    if (!TakeDecodeCredit(speaker)) return Drop("audio faster than speech");
    // A few lost frames are concealed while the speaker's share allows (the packet itself is paid
    // for); after a longer gap the stream just goes on.
    for (int lost = 1; lost < gap && lost <= 3 && TakeDecodeCredit(speaker); ++lost) {
        // An empty packet asks the decoder to fill in a missing frame. A gap of 3 does this twice
        // and a gap of 10 three times, credit permitting.
        const std::vector<std::int16_t> concealed = speaker.decoder->Decode({});
        ++decoded_;
        if (speaker.stream && !concealed.empty()) speaker.stream->Write(concealed.data(), concealed.size());
    }
    speaker.lastSequence = sequence;
    ++decoded_;
    const std::vector<std::int16_t> samples = speaker.decoder->Decode(std::vector<std::uint8_t>(frame.begin() + 7, frame.end()));
    if (samples.empty()) return Drop("an audio packet that does not decode");
    // The level is kept even without an output stream, so volume reports still show who is
    // speaking.
    speaker.level = std::max(speaker.level, LevelOf(samples));
    if (!speaker.stream) return;
    speaker.stream->Write(samples.data(), samples.size());
    if (onFramePlayed) onFramePlayed(uid, sequence, speaker.stream->QueuedFrames());
}

void RelayVoiceEngine::OnClosed(int code, const std::string& reason) {
    // Kept because the reset below erases the difference between losing a call and being refused
    // one. The cleanup is finished before any callback runs, so a handler finds the engine idle.
    const State was = state_;
    connection_.reset();
    StopCapture();
    speakers_.clear();
    state_ = State::Idle;
    if (was == State::InChannel) {
        engine::Log::Warning("voice: the relay connection ended: " + reason);
        if (callbacks_.onConnectionLost) callbacks_.onConnectionLost();
        return;
    }
    // Close codes without a mapping below, including a failure to connect at all, stay a general
    // error.
    int error = kErrorGeneral;
    if (code == 4001 || code == 4004) error = kErrorInvalidToken;
    if (code == 4002) error = kErrorTokenExpired;
    if (code == 4003) error = kErrorInvalidChannelName;
    if (code == 4005 || code == 4011) error = kErrorJoinRejected;
    engine::Log::Warning("voice: the relay refused the join: " + reason);
    if (callbacks_.onError) callbacks_.onError(error, reason.empty() ? GetErrorDescription(error) : reason);
}

void RelayVoiceEngine::Capture(double now) {
    // A call without a working microphone keeps running; it just sends no audio.
    if (!capturing_ || !microphone_ || !encoder_) return;
    const std::vector<std::int16_t> samples = microphone_->TakeSamples();
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    const std::size_t frameSamples = static_cast<std::size_t>(encoder_->FrameSamples());
    // Anything older than a few frames is dropped: a stalled frame loop must not send a backlog.
    const std::size_t keep = frameSamples * 5;
    // The oldest samples go first. With frames of 960 samples the limit is 4800, so 6000 pending
    // samples lose their first 1200.
    if (pending_.size() > keep) pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(keep));
    std::size_t at = 0;
    for (; at + frameSamples <= pending_.size(); at += frameSamples) {
        std::vector<std::uint8_t> packet = encoder_->Encode(pending_.data() + at, frameSamples);
        // Skipped before the sequence number advances, so receivers do not mistake a failed encode
        // for a lost packet.
        if (packet.empty()) continue;
        localLevel_ = std::max(localLevel_, LevelOf(std::vector<std::int16_t>(pending_.begin() + at, pending_.begin() + at + frameSamples)));
        ++sequence_;
        // Only the low 16 bits of the sequence are sent, high byte first. The outgoing frame has
        // no uid, unlike the incoming one that OnAudio reads.
        std::vector<std::uint8_t> frame{kAudio, static_cast<std::uint8_t>(sequence_ >> 8), static_cast<std::uint8_t>(sequence_)};
        frame.insert(frame.end(), packet.begin(), packet.end());
        SendFrame(std::move(frame), now);
        if (onFrameSent) onFrameSent(sequence_);
    }
    // Samples short of a full frame wait for the next Poll: of 2000 samples with frames of 960,
    // two frames are sent and 80 samples stay.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

void RelayVoiceEngine::StartCapture() {
    if (capturing_ || !microphone_) return;
    // Created on first use and kept, so muting or joining again reuses the same encoder.
    if (!encoder_) encoder_ = std::make_unique<engine::OpusVoiceEncoder>(kSampleRate);
    if (!encoder_->Ready()) {
        engine::Log::Warning("voice: no encoder: " + encoder_->Error());
        return;
    }
    const auto result = microphone_->Start(platform_, kSampleRate);
    if (result != engine::Microphone::StartResult::Started && result != engine::Microphone::StartResult::AlreadyCapturing) {
        // Without the permission or a device the call goes on, only without the user's voice.
        if (callbacks_.onWarning) callbacks_.onWarning(1, std::string("microphone: ") + engine::Microphone::Describe(result));
        return;
    }
    microphone_->TakeSamples();  // what was heard before the call is not sent
    pending_.clear();
    // Set only after the encoder and the microphone are both ready; on the earlier returns Capture
    // stays inactive, and switching local audio off and on tries again.
    capturing_ = true;
}

void RelayVoiceEngine::StopCapture() {
    // The microphone is left alone unless this engine's capture is running, which also makes
    // repeated calls harmless.
    if (!capturing_) return;
    capturing_ = false;
    pending_.clear();
    if (microphone_) microphone_->Stop();
}

void RelayVoiceEngine::SendFrame(std::vector<std::uint8_t> frame, double now) {
    if (!connection_) return;
    // The size is read before the frame is moved into Send.
    stats_.txBytes += frame.size();
    lastSentAt_ = now;
    connection_->Send(std::move(frame));
}

// The flag is 1 for muted, the opposite sense of localAudio_.
void RelayVoiceEngine::SendMute() { SendFrame({kMute, static_cast<std::uint8_t>(localAudio_ ? 0 : 1)}, now_); }

void RelayVoiceEngine::EndCall() {
    StopCapture();
    // Closed while the object still exists, then released; a null connection_ is what makes Poll
    // stop handling events.
    if (connection_) connection_->Close();
    connection_.reset();
    speakers_.clear();
    state_ = State::Idle;
    token_.clear();
    // channel_ is not cleared with the token because this line still names it.
    Log([&] { return "left channel " + channel_; });
}

void RelayVoiceEngine::Drop(const char* why) {
    // One line for the first and then every hundredth, so garbage cannot flood the log.
    if (dropped_++ % 100 == 0 && engine::Log::Enabled()) engine::Log::Warning(std::string("voice: dropped ") + why + " (" + std::to_string(dropped_) + " so far)");
}

// Finds or creates the member's playback state. It does not enforce kMaxSpeakers, so callers check
// the limit before passing a new uid.
RelayVoiceEngine::Speaker& RelayVoiceEngine::SpeakerFor(std::uint32_t uid) {
    std::unique_ptr<Speaker>& slot = speakers_[uid];
    if (!slot) {
        slot = std::make_unique<Speaker>();
        // Starting the clock now keeps time before the speaker appeared from counting towards the
        // refill.
        slot->creditAt = now_;
        slot->decoder = std::make_unique<engine::OpusVoiceDecoder>(kSampleRate);
        slot->stream = audio_.OpenStream("voice-" + std::to_string(uid), kSampleRate, 1);
    }
    return *slot;
}

// Each decode, concealed frames included, spends one packet of the speaker's share, which refills
// at the pace of speech on the time given to Poll.
bool RelayVoiceEngine::TakeDecodeCredit(Speaker& speaker) {
    // now_ changes only in Poll, so packets handled in one Poll share a single refill and beyond
    // it live on saved credit. At a rate of 50 per second, for example, 0.02 seconds raise a
    // credit of 0.5 to 1.5; one decode is allowed and 0.5 remains.
    if (now_ > speaker.creditAt) {
        speaker.credit = std::min(kDecodeBurst, speaker.credit + (now_ - speaker.creditAt) * kDecodesPerSecond);
        speaker.creditAt = now_;
    }
    if (speaker.credit < 1) return false;
    speaker.credit -= 1;
    return true;
}

void RelayVoiceEngine::ReportVolumes() {
    // Entry 0 stands for the local user, whose level reads 0 while nothing is being captured.
    std::vector<VoiceSpeakerVolume> volumes{{0, capturing_ ? localLevel_ : 0}};
    int total = volumes[0].volume;
    for (auto& [uid, speaker] : speakers_) {
        volumes.push_back({uid, speaker->level});
        // The total is the loudest level, not a sum: 40, 120 and 90 give 120.
        total = std::max(total, speaker->level);
        speaker->level = 0;
    }
    localLevel_ = 0;
    if (callbacks_.onVolumeIndication) callbacks_.onVolumeIndication(volumes, total);
}

}  // namespace tolvani
