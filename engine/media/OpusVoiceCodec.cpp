// The one file that includes libopus.
#include "engine/media/OpusVoiceCodec.h"

#include <opus.h>

namespace tolvani::engine {
namespace {

constexpr int kMaximumPacketBytes = 1275;  // the largest packet Opus makes
// Sizes the output room for a received packet: 1920 samples at 16000 Hz or 5760 at 48000 Hz.
constexpr int kMaximumFrameMilliseconds = 120;

bool SupportedRate(int rate) { return rate == 16000 || rate == 48000; }

}  // namespace

// Owns the libopus handle, so a constructor that returns early still releases it when its local
// state goes out of scope.
struct OpusVoiceEncoder::State {
    OpusEncoder* encoder = nullptr;
    ~State() { opus_encoder_destroy(encoder); }
};

struct OpusVoiceDecoder::State {
    OpusDecoder* decoder = nullptr;
    ~State() { opus_decoder_destroy(decoder); }
};

// state_ is assigned only after the encoder exists and is configured, so Ready() stays false on
// each early return and error_ holds the reason.
OpusVoiceEncoder::OpusVoiceEncoder(int sampleRate, int bitrate) : sampleRate_(sampleRate) {
    if (!SupportedRate(sampleRate)) {
        error_ = "voice is encoded at 16000 or 48000 Hz";
        return;
    }
    int code = OPUS_OK;
    auto state = std::make_unique<State>();
    state->encoder = opus_encoder_create(sampleRate, 1, OPUS_APPLICATION_VOIP, &code);
    if (code != OPUS_OK || !state->encoder) {
        error_ = opus_strerror(code);
        return;
    }
    opus_encoder_ctl(state->encoder, OPUS_SET_BITRATE(bitrate));
    opus_encoder_ctl(state->encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    state_ = std::move(state);
}

OpusVoiceEncoder::~OpusVoiceEncoder() = default;

// The length is checked first because libopus takes only certain frame lengths: 16000 Hz needs
// 16000 * 20 / 1000 = 320 samples, 48000 Hz needs 960. Without an encoder the constructor's error
// text is kept.
std::vector<std::uint8_t> OpusVoiceEncoder::Encode(const std::int16_t* frame, std::size_t count) {
    if (!state_ || count != static_cast<std::size_t>(FrameSamples())) {
        error_ = state_ ? "a voice frame is " + std::to_string(FrameSamples()) + " samples" : error_;
        return {};
    }
    // The buffer starts at the limit and is cut below to the byte count libopus returns; at 24000
    // bits a second a 20 ms frame averages about 60 bytes.
    std::vector<std::uint8_t> packet(kMaximumPacketBytes);
    const opus_int32 size = opus_encode(state_->encoder, frame, static_cast<int>(count), packet.data(),
                                        static_cast<opus_int32>(packet.size()));
    if (size < 0) {
        error_ = opus_strerror(size);
        return {};
    }
    packet.resize(static_cast<std::size_t>(size));
    return packet;
}

OpusVoiceDecoder::OpusVoiceDecoder(int sampleRate) : sampleRate_(sampleRate) {
    if (!SupportedRate(sampleRate)) {
        error_ = "voice is decoded at 16000 or 48000 Hz";
        return;
    }
    int code = OPUS_OK;
    auto state = std::make_unique<State>();
    state->decoder = opus_decoder_create(sampleRate, 1, &code);
    if (code != OPUS_OK || !state->decoder) {
        error_ = opus_strerror(code);
        return;
    }
    state_ = std::move(state);
}

OpusVoiceDecoder::~OpusVoiceDecoder() = default;

// The decoder carries state from packet to packet, so packets must be given in the order they were
// encoded, with an empty one in the place of a lost one.
std::vector<std::int16_t> OpusVoiceDecoder::Decode(const std::vector<std::uint8_t>& packet) {
    if (!state_) return {};
    if (packet.size() > static_cast<std::size_t>(kMaximumPacketBytes)) {
        error_ = "a voice packet is at most 1275 bytes";
        return {};
    }
    // A lost packet is concealed as one 20 ms frame; a received one may hold up to 120 ms.
    const int room = sampleRate_ * (packet.empty() ? OpusVoiceEncoder::kFrameMilliseconds : kMaximumFrameMilliseconds) / 1000;
    std::vector<std::int16_t> out(static_cast<std::size_t>(room));
    // A null pointer asks libopus for concealment, which fills the room given, so that room must
    // match the lost duration (320 samples at 16000 Hz). The result counts samples per channel,
    // which for mono is the whole output.
    const int made = opus_decode(state_->decoder, packet.empty() ? nullptr : packet.data(),
                                 static_cast<opus_int32>(packet.size()), out.data(), room, 0);
    if (made < 0) {
        error_ = opus_strerror(made);
        return {};
    }
    out.resize(static_cast<std::size_t>(made));
    return out;
}

}  // namespace tolvani::engine
