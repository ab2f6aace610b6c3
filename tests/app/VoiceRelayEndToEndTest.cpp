// The relay voice engine against the real voice relay of the stand-in servers (started by the
// test on free loopback ports): two engines in one channel, a tone spoken into one microphone is
// heard at the other's playback, mute stops it, wrong and expired tokens are refused, and a relay
// that sends garbage, floods or goes away is survived. Time here is real: the relay and the
// network are; the flood test gives the engine frame times of its own, so its bound is counted.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/headless/RecordingAudio.h"
#include "engine/headless/RecordingMicrophone.h"
#include "engine/media/OpusVoiceCodec.h"
#include "services/RelayVoiceEngine.h"
#include "tests/app/LineProcess.h"

namespace tolvani {
namespace {

using nlohmann::json;
using testing::LineProcess;

// Without the variable the path is relative, so the test must then be started from the source root
// for the server scripts to be found.
std::string SourceDir() {
    const char* dir = std::getenv("TOLVANI_SOURCE_DIR");
    return dir ? dir : ".";
}

constexpr int kRate = RelayVoiceEngine::kSampleRate;
constexpr double kToneHz = 440;

// The length is cut to whole samples: 2.0 seconds give 2 * kRate. The peak of 12000 stays far from
// the 16-bit limit and means an RMS of about 8485, which the level check in the first test builds
// on.
std::vector<std::int16_t> Tone(double seconds, double hz = kToneHz) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * hz * i / kRate));
    return samples;
}

// The share of the signal's power at one frequency (Goertzel), 0..1.
double ToneShare(const std::vector<std::int16_t>& samples, double hz) {
    if (samples.empty()) return 0;
    // The recurrence below acts as a resonator tuned to hz. s1 and s2 carry its last two outputs,
    // and after the last sample they are enough to work out the power at that frequency.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / kRate);
    double s1 = 0, s2 = 0, total = 0;
    for (std::int16_t sample : samples) {
        const double s0 = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += double(sample) * sample;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // For a pure sine of peak A over N samples, power is about (A * N / 2)^2 and total about N *
    // A^2 / 2, so 2 * power / (total * N) comes to 1. Silence has a total of 0 and returns 0
    // instead of dividing by it.
    return total > 0 ? 2 * power / (total * samples.size()) : 0;
}

// One side of a call: an engine with its own microphone, speakers and permissions.
struct Side {
    explicit Side(const std::string& url) : engine("7a41c9e05b2d8f36a0e4c71b9d52f8e3", url, &microphone, audio, platform) {
        // Asked for in the constructor, so the permission request comes before any JoinChannel.
        platform.RequestPermission(engine::Microphone::kPermission);
        VoiceEngineCallbacks callbacks;
        callbacks.onJoinChannelSuccess = [this](const std::string&, std::uint32_t, int) { joined = true; };
        callbacks.onError = [this](int code, const std::string& message) { errors.push_back({code, message}); };
        callbacks.onUserMuted = [this](std::uint32_t uid, bool muted) { mutes.push_back({uid, muted}); };
        callbacks.onUserJoined = [this](std::uint32_t uid, int) { others.push_back(uid); };
        callbacks.onConnectionLost = [this] { lost = true; };
        callbacks.onUserOffline = [this](std::uint32_t uid, int) { offline.push_back(uid); };
        callbacks.onLeaveChannel = [this](const VoiceCallStats& stats) { leftAfter = stats.durationSeconds; };
        engine.SetCallbacks(std::move(callbacks));
    }
    // The order matters: the microphone first gains the samples for this step, Poll can then send
    // them and take in what the relay delivered, and playback moves on last.
    void Step(double now, double step) {
        microphone.Advance(step);
        engine.Poll(now);
        audio.Advance(step);
    }
    // The result is null as long as no stream exists for that member, so callers test it before
    // reading frames from it.
    const engine::RecordedStream* Heard(std::uint32_t uid) const { return audio.Stream("voice-" + std::to_string(uid)); }

    engine::RecordingMicrophone microphone;
    engine::RecordingAudio audio;
    engine::Platform platform;
    // Declared after the microphone, audio and platform that it is given. Members are built in
    // this order and destroyed in reverse, so those three outlive the engine.
    RelayVoiceEngine engine;
    bool joined = false;
    bool lost = false;
    std::vector<std::pair<int, std::string>> errors;
    std::vector<std::pair<std::uint32_t, bool>> mutes;
    std::vector<std::uint32_t> others;
    std::vector<std::uint32_t> offline;
    // Stays at -1 until onLeaveChannel arrives, which lets a test see that the callback has not
    // run yet.
    double leftAfter = -1;
};

class VoiceRelayEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<LineProcess>("node", std::vector<std::string>{SourceDir() + "/tests/app/stand_in_servers.js"});
        servers = standIn->ReadJson(30);
        ASSERT_TRUE(servers.is_object() && servers.contains("voice")) << "the stand-in servers did not start: " << servers.dump();
        start = std::chrono::steady_clock::now();
    }
    void TearDown() override {
        if (standIn) standIn->Send("quit", 5);
    }

    std::string Token(const std::string& channel, std::uint32_t uid, const std::string& kind = "good") {
        const json reply = standIn->Send("voice_token " + channel + " " + std::to_string(uid) + " " + kind);
        EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
        return reply.value("token", "");
    }
    double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
    // Runs both sides in real time until the condition holds or `seconds` pass.
    bool Run(const std::vector<Side*>& sides, const std::function<bool()>& done, double seconds = 10) {
        const double end = Now() + seconds;
        double last = Now();
        while (Now() < end) {
            const double now = Now();
            // Each side moves by the time that really passed since the previous pass, so a slow
            // pass is made up for by the next one and the microphone keeps up with the clock. The
            // first step is close to 0.
            for (Side* side : sides) side->Step(now, now - last);
            last = now;
            if (done && done()) return true;
            pollfd none{-1, 0, 0};
            poll(&none, 0, 2);
        }
        // The condition is checked once more after time runs out, as the last step may have met
        // it. With no condition the result is false, and callers that only want time to pass
        // ignore it.
        return done && done();
    }

    std::unique_ptr<LineProcess> standIn;
    json servers;
    std::chrono::steady_clock::time_point start;
};

TEST_F(VoiceRelayEndToEndTest, AToneSpokenIntoOneMicrophoneIsHeardByTheOtherAndMuteStopsIt) {
    Side speaker(servers["voice"]), listener(servers["voice"]);
    std::vector<std::string> logLines;
    // Installed before the tokens are fetched, so that the lines logged while joining and talking
    // are all searched at the end.
    engine::Log::SetSinkForTesting([&](engine::LogLevel, std::string_view line) { logLines.emplace_back(line); });
    const std::string speakerToken = Token("5150", 31), listenerToken = Token("5150", 32);
    ASSERT_EQ(speaker.engine.JoinChannel(speakerToken, "5150", "Tolvani Voice Chat", 31), 0);
    ASSERT_EQ(listener.engine.JoinChannel(listenerToken, "5150", "Tolvani Voice Chat", 32), 0);
    // Besides both joins, the speaker must have been told of another member. Otherwise the tone
    // could start before the listener is there to receive it.
    ASSERT_TRUE(Run({&speaker, &listener}, [&] { return speaker.joined && listener.joined && !speaker.others.empty(); }));

    speaker.microphone.Feed(Tone(2.0), kRate);
    // Two seconds are spoken but only one has to arrive, which leaves room for frames lost or
    // delayed at the start.
    ASSERT_TRUE(Run({&speaker, &listener}, [&] { return listener.Heard(31) && listener.Heard(31)->writtenFrames >= kRate; }))
        << "a second of the tone reaches the listener";
    const std::vector<std::int16_t>& heard = listener.Heard(31)->written;
    // Past the codec's first frames the sound is the tone, not noise or silence.
    const std::vector<std::int16_t> middle(heard.begin() + kRate / 4, heard.begin() + kRate);
    EXPECT_GT(ToneShare(middle, kToneHz), 0.8);
    EXPECT_LT(ToneShare(middle, 1000), 0.05);
    double energy = 0;
    for (std::int16_t s : middle) energy += double(s) * s;
    // The spoken RMS is about 8485, so about half of it is enough. The tone's share alone would
    // not notice a signal that came through far too quiet.
    EXPECT_GT(std::sqrt(energy / middle.size()), 4000) << "heard at about the level it was spoken";
    EXPECT_EQ(speaker.Heard(31), nullptr) << "nobody hears himself";

    // Muted, the speaker sends nothing more while the tone goes on.
    ASSERT_EQ(speaker.engine.EnableLocalAudio(false), 0);
    // New sound is fed after muting, so the silence that follows cannot be explained by the tone
    // having run out.
    speaker.microphone.Feed(Tone(2.0), kRate);
    // The count below is taken only when the listener has been told of the mute. Until then, sound
    // sent earlier may still be arriving.
    ASSERT_TRUE(Run({&speaker, &listener}, [&] { return !listener.mutes.empty(); }));
    const std::size_t atMute = listener.Heard(31)->writtenFrames;
    // Only lets a second pass. With no condition the result is false and is not looked at.
    Run({&speaker, &listener}, nullptr, 1.0);
    EXPECT_EQ(listener.Heard(31)->writtenFrames, atMute);
    EXPECT_EQ(listener.mutes.back(), (std::pair<std::uint32_t, bool>{31, true}));

    // Leaving is reported to the leaver at his next frame, and to the others by the relay.
    ASSERT_EQ(listener.engine.LeaveChannel(), 0);
    EXPECT_LT(listener.leftAfter, 0) << "not inside the call itself";
    ASSERT_TRUE(Run({&speaker, &listener}, [&] { return listener.leftAfter > 0 && !speaker.offline.empty(); }));
    // Comparing the whole list also shows that the departure was reported exactly once.
    EXPECT_EQ(speaker.offline, std::vector<std::uint32_t>{32});
    engine::Log::SetSinkForTesting(nullptr);
    for (const std::string& line : logLines) {
        EXPECT_EQ(line.find(speakerToken), std::string::npos) << line;
        // For the listener's token only the part after the last dot is searched for, so a line
        // that shows just this end of a token fails as well. Without a dot, rfind gives npos, and
        // adding 1 wraps to 0, which searches for the whole token.
        EXPECT_EQ(line.find(listenerToken.substr(listenerToken.rfind('.') + 1)), std::string::npos) << line;
    }
}

// Every token is issued for channel 600 and member 40. The third case is a good token used to join
// 601, so only the channel is wrong there.
TEST_F(VoiceRelayEndToEndTest, WrongAndExpiredTokensAreRefusedWithTheRelaysReason) {
    struct Case {
        const char* kind;
        std::string channel;
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {"forged", "600", RelayVoiceEngine::kErrorInvalidToken, "wrong token"},
        {"expired", "600", RelayVoiceEngine::kErrorTokenExpired, "token expired"},
        {"good", "601", RelayVoiceEngine::kErrorInvalidChannelName, "token for another channel"},
    };
    for (const Case& c : cases) {
        // A new Side for each case keeps errors and the joined flag of one refusal out of the
        // next.
        Side side(servers["voice"]);
        // The join itself returns 0 even with a bad token. The refusal comes from the relay and
        // reaches onError in a later Poll.
        ASSERT_EQ(side.engine.JoinChannel(Token("600", 40, c.kind), c.channel, "Tolvani Voice Chat", 40), 0);
        ASSERT_TRUE(Run({&side}, [&] { return !side.errors.empty(); })) << c.kind;
        EXPECT_EQ(side.errors[0], (std::pair<int, std::string>{c.error, c.reason})) << c.kind;
        EXPECT_FALSE(side.joined);
        EXPECT_EQ(side.engine.CurrentState(), RelayVoiceEngine::State::Idle);
    }
}

TEST_F(VoiceRelayEndToEndTest, ARelayThatStopsEndsTheCallAndNothingElse) {
    Side side(servers["voice"]);
    ASSERT_EQ(side.engine.JoinChannel(Token("700", 41), "700", "Tolvani Voice Chat", 41), 0);
    // The call has to be established first, since this is about losing a running call and not
    // about failing to connect.
    ASSERT_TRUE(Run({&side}, [&] { return side.joined; }));
    standIn->Send("quit", 5);
    // Reset here so that TearDown finds no process and does not send a second "quit".
    standIn.reset();
    ASSERT_TRUE(Run({&side}, [&] { return side.lost; }));
    EXPECT_EQ(side.engine.CurrentState(), RelayVoiceEngine::State::Idle);
    // Both calls come after the engine has gone back to Idle, and they must still return 0 instead
    // of reporting an error for the lost call.
    EXPECT_EQ(side.engine.EnableLocalAudio(false), 0);
    EXPECT_EQ(side.engine.LeaveChannel(), 0);
}

TEST_F(VoiceRelayEndToEndTest, ARelaySendingGarbageIsSurvived) {
    // This script takes the place of the relay for this test only. The fixture's own servers run
    // beside it unused.
    LineProcess garbage("node", {SourceDir() + "/tests/app/garbage_voice_relay.js"});
    const json relay = garbage.ReadJson(20);
    ASSERT_TRUE(relay.contains("url")) << relay.dump();
    Side side(relay["url"]);
    ASSERT_EQ(side.engine.JoinChannel("any", "1", "Tolvani Voice Chat", 5), 0);
    ASSERT_TRUE(Run({&side}, [&] { return side.lost; })) << "the oversized frame ends the connection";
    // The flag is still set after the loss, which shows that the garbage came within a joined call
    // and not in place of the join.
    EXPECT_TRUE(side.joined);
    // Bad frames are counted and skipped one by one, so more than five of them pass before the
    // connection ends.
    EXPECT_GT(side.engine.DroppedFrames(), 5u);
    EXPECT_LE(side.others.size(), 1u) << "only the one valid member number is taken";
    EXPECT_EQ(side.engine.CurrentState(), RelayVoiceEngine::State::Idle);
}

// One 20 ms packet of the tone, as hex, for a relay fixture to send.
std::string TonePacketHex() {
    engine::OpusVoiceEncoder encoder(kRate);
    const std::vector<std::int16_t> tone = Tone(0.02);
    const std::vector<std::uint8_t> packet = encoder.Encode(tone.data(), tone.size());
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : packet) hex += {digits[byte >> 4], digits[byte & 15]};
    return hex;
}

TEST_F(VoiceRelayEndToEndTest, AFloodingRelayIsHeardFromEightMembersAtThePaceOfSpeechOnly) {
    const std::string packet = TonePacketHex();
    ASSERT_FALSE(packet.empty());
    LineProcess hostile("node", {SourceDir() + "/tests/app/hostile_voice_relay.js", packet});
    const json relay = hostile.ReadJson(20);
    ASSERT_TRUE(relay.contains("url")) << relay.dump();
    Side side(relay["url"]);
    engine::Log::SetSinkForTesting([](engine::LogLevel, std::string_view) {});
    ASSERT_EQ(side.engine.JoinChannel("any", "1", "Tolvani Voice Chat", 500), 0);

    // The engine's clock moves a tenth of a game frame per poll while the relay fills the
    // backlog between polls in real time: however slowly the flood comes in on a busy machine,
    // on the engine's clock it is far faster than speech.
    constexpr double kFrame = 1.0 / 600;
    constexpr std::uint64_t kFloodFrames = 402 + 2500 * 8;
    const double cap = RelayVoiceEngine::kMaxSpeakers;
    double now = 0, joinedAt = -1;
    std::uint64_t mostInOneFrame = 0;
    const double realEnd = Now() + 60;
    while (side.engine.DecodedFrames() + side.engine.DroppedFrames() < kFloodFrames && Now() < realEnd) {
        const std::uint64_t before = side.engine.DecodedFrames();
        side.engine.Poll(now);
        if (side.joined && joinedAt < 0) joinedAt = now;
        const std::uint64_t decoded = side.engine.DecodedFrames();
        mostInOneFrame = std::max(mostInOneFrame, decoded - before);
        if (joinedAt >= 0) {
            ASSERT_LE(decoded, cap * (RelayVoiceEngine::kDecodeBurst + (now - joinedAt) * RelayVoiceEngine::kDecodesPerSecond))
                << "no more than the pace of speech for eight speakers, at " << now << " s";
        }
        now += kFrame;
        pollfd none{-1, 0, 0};
        poll(&none, 0, 2);
    }
    engine::Log::SetSinkForTesting(nullptr);
    ASSERT_TRUE(side.joined);
    ASSERT_GE(side.engine.DecodedFrames() + side.engine.DroppedFrames(), kFloodFrames) << "the whole flood arrived";
    EXPECT_LE(mostInOneFrame, cap * RelayVoiceEngine::kDecodeBurst);
    // Past the one frame of each of the 394 members who are not heard, audio faster than speech
    // from the eight was dropped unread too.
    EXPECT_GT(side.engine.DroppedFrames(), 402u - 8u);
    EXPECT_LT(side.engine.DecodedFrames(), kFloodFrames / 2) << "the flood was far over the pace of speech";

    // Only the first eight of the 402 members are heard, each through one stream.
    const std::vector<std::uint32_t> firstEight{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(side.others, firstEight);
    EXPECT_EQ(side.audio.StreamNames().size(), firstEight.size());
    for (std::uint32_t uid : firstEight) {
        ASSERT_NE(side.Heard(uid), nullptr) << uid;
        EXPECT_GT(side.Heard(uid)->writtenFrames, 0u) << uid;
    }
    EXPECT_EQ(side.Heard(9), nullptr);
    EXPECT_EQ(side.Heard(402), nullptr);
    EXPECT_EQ(side.engine.CurrentState(), RelayVoiceEngine::State::InChannel) << "the call goes on";
}

}  // namespace
}  // namespace tolvani
