#pragma once
// Voice compression with libopus: 16-bit mono at 16 kHz or 48 kHz, in 20 ms frames (320 or 960
// samples), tuned for speech. The encoder turns one frame into one packet; the decoder turns one
// packet back into one frame, and an empty packet (one that was lost) into a concealed frame.
//
// This header names no Opus type, so only this backend folder includes libopus.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvani::engine {

class OpusVoiceEncoder {
public:
    static constexpr int kFrameMilliseconds = 20;

    // Fails (Ready() false, Error() why) for any rate but 16000 or 48000.
    explicit OpusVoiceEncoder(int sampleRate, int bitrate = 24000);
    ~OpusVoiceEncoder();
    OpusVoiceEncoder(const OpusVoiceEncoder&) = delete;
    OpusVoiceEncoder& operator=(const OpusVoiceEncoder&) = delete;

    bool Ready() const { return state_ != nullptr; }
    const std::string& Error() const { return error_; }
    int FrameSamples() const { return sampleRate_ * kFrameMilliseconds / 1000; }
    // One frame of exactly FrameSamples() samples in, one packet out; empty on failure.
    std::vector<std::uint8_t> Encode(const std::int16_t* frame, std::size_t count);

    struct State;

private:
    int sampleRate_;
    std::unique_ptr<State> state_;
    std::string error_;
};

class OpusVoiceDecoder {
public:
    explicit OpusVoiceDecoder(int sampleRate);
    ~OpusVoiceDecoder();
    OpusVoiceDecoder(const OpusVoiceDecoder&) = delete;
    OpusVoiceDecoder& operator=(const OpusVoiceDecoder&) = delete;

    bool Ready() const { return state_ != nullptr; }
    const std::string& Error() const { return error_; }
    // A packet from a peer: never trusted, a corrupt one gives an empty result and an error.
    std::vector<std::int16_t> Decode(const std::vector<std::uint8_t>& packet);

    struct State;

private:
    int sampleRate_;
    std::unique_ptr<State> state_;
    std::string error_;
};

}  // namespace tolvani::engine
