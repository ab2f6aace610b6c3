// The automation commands that drive the device's services: permissions, video, screen capture,
// the recording microphone and the device's own facts.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/Elements.h"
#include "engine/NetworkAddress.h"
#include "engine/Video.h"
#include "engine/VideoSurface.h"
#include "engine/headless/Automation.h"

namespace tolvani::engine {
namespace {

nlohmann::json Fail(const std::string& error) { return {{"ok", false}, {"error", error}}; }

// The name under which PlayClip adds its screen and finds the one left by an earlier clip.
constexpr const char* kAutomationVideo = "AutomationVideo";

nlohmann::json Permission(HeadlessApp& app, const std::string& rest) {
    std::istringstream words(rest);
    std::string answer, name, extra;
    words >> answer >> name;
    // Reading a third word must fail, so "grant camera now" is refused instead of having its last
    // word ignored.
    if ((answer != "grant" && answer != "deny") || name.empty() || (words >> extra))
        return Fail("permission needs grant or deny and one permission name");
    app.Device().SetPermissionAnswer(name, answer == "grant" ? Platform::PermissionAnswer::Grant : Platform::PermissionAnswer::Deny);
    app.RunFrame();
    return {{"ok", true}, {"permission", name}, {"granted", app.Device().HasPermission(name)}};
}

nlohmann::json DescribePlayer(const VideoPlayer& player) {
    // Times are rounded to milliseconds: 1.23456 is reported as 1.235.
    return {{"prepared", player.IsPrepared()},
            {"playing", player.IsPlaying()},
            {"position", std::round(player.Position() * 1000.0) / 1000.0},
            {"duration", std::round(player.Duration() * 1000.0) / 1000.0},
            {"width", player.Width()},
            {"height", player.Height()},
            {"error", player.Error()}};
}

// Plays a clip full screen over everything, in the app root, as a tester would watch it.
nlohmann::json PlayClip(HeadlessApp& app, const std::string& file) {
    Element& root = app.Application().Persistent().Root();
    // Removes the screen of an earlier clip first, so that repeated plays do not stack up.
    if (Element* old = root.Find(kAutomationVideo)) old->Destroy();
    auto* screen = root.Add<Image>(kAutomationVideo);
    screen->Stretch();
    auto* surface = screen->AddBehaviour<VideoSurface>(app.Video().CreatePlayer());
    VideoPlayer& player = surface->Player();
    if (!player.Open(file)) {
        // The text is copied before the screen is destroyed, because the player is reached through
        // the surface on that screen.
        const std::string error = player.Error();
        screen->Destroy();
        app.RunFrame();
        return Fail(error);
    }
    player.Play();
    app.RunFrame();
    return {{"ok", true}, {"player", DescribePlayer(player)}};
}

nlohmann::json Video(HeadlessApp& app, const std::string& rest) {
    // Everything after the single space is the file name, so names with blanks work. A bare "play"
    // does not match and ends in the refusal below.
    if (rest.rfind("play ", 0) == 0) return PlayClip(app, rest.substr(5));
    if (rest == "end") {
        // Counts the players that were ended; none at all is a refusal, so a script notices that
        // its clip was not running.
        const int ended = app.Video().FinishPlaying();
        if (ended == 0) return Fail("no video is playing");
        app.RunFrame();
        return {{"ok", true}, {"ended", ended}};
    }
    if (!rest.empty()) return Fail("video takes nothing, play FILE or end");
    nlohmann::json players = nlohmann::json::array();
    for (const VideoPlayer* player : app.Video().Players()) players.push_back(DescribePlayer(*player));
    return {{"ok", true}, {"players", players}};
}

nlohmann::json Capture(HeadlessApp& app, const std::string& rest) {
    if (rest.empty()) return Fail("capture needs a file name");
    // An empty string means success here, as it does for Tap and the screenshot callback. No frame
    // is run.
    const std::string error = app.Device().CaptureScreen(rest);
    if (!error.empty()) return Fail(error);
    return {{"ok", true}, {"file", rest}};
}

nlohmann::json MicrophoneCommand(HeadlessApp& app, const std::string& rest) {
    RecordingMicrophone& microphone = app.Mic();
    // Splits at the first space only, so "feed my clip.wav" gives the file "my clip.wav". Without
    // a space, npos makes the word take the whole text.
    const auto space = rest.find(' ');
    const std::string word = rest.substr(0, space);
    const std::string argument = space == std::string::npos ? std::string() : rest.substr(space + 1);
    if (word == "feed") {
        if (argument.empty()) return Fail("microphone feed needs a WAV or raw PCM file");
        if (std::string error = microphone.FeedFromFile(argument); !error.empty()) return Fail(error);
    } else if (word == "absent" || word == "present") {
        microphone.SetDevicePresent(word == "present");
    } else if (!word.empty()) {
        return Fail("microphone takes nothing, feed FILE, absent or present");
    }
    // The plain command, a successful feed and a change of presence all end in this status reply.
    // The rate is 0 while nothing is capturing.
    return {{"ok", true},
            {"capturing", microphone.IsCapturing()},
            {"rate", microphone.IsCapturing() ? microphone.SampleRate() : 0},
            {"pending", microphone.PendingSamples()},
            {"error", microphone.Error()}};
}

// The share of a mono signal's power at one frequency (Goertzel), 0..1.
double ToneShare(const std::int16_t* samples, std::size_t count, int rate, double hz) {
    // The filter keeps its last two outputs in s1 and s2 and needs one cosine for the whole run,
    // which is cheaper than a full transform for a single frequency.
    const double coefficient = 2 * std::cos(2 * 3.14159265358979323846 * hz / rate);
    double s1 = 0, s2 = 0, total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += double(samples[i]) * samples[i];
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Scaled so that a pure tone gives about 1: with amplitude A over N samples, power is near (A
    // * N / 2) squared and total near N * A * A / 2, so the quotient comes to 1. Silence has a
    // total of 0 and answers 0 instead of dividing by it.
    return total > 0 && count > 0 ? 2 * power / (total * count) : 0;
}

// What each sample stream (a video's sound, received voice) was given: how much, how loud its
// last second was, and with a frequency, how much of that second was a tone at it.
nlohmann::json Streams(HeadlessApp& app, const std::string& rest) {
    double hz = 0;
    if (!rest.empty()) {
        char* end = nullptr;
        hz = std::strtod(rest.c_str(), &end);
        // strtod stops at the first character it cannot use, so "440Hz" leaves text behind and is
        // refused. The negated range test also rejects NaN; both limits are exclusive.
        if (*end != '\0' || !(hz > 0 && hz < 24000)) return Fail("streams takes nothing or a frequency in Hz");
    }
    nlohmann::json streams = nlohmann::json::array();
    for (const std::string& name : app.Audio().StreamNames()) {
        const RecordedStream& stream = *app.Audio().Stream(name);
        // One second is rate times channels samples, 96000 for stereo at 48000. A shorter stream
        // is measured whole.
        const std::size_t last = std::min(stream.written.size(), static_cast<std::size_t>(stream.sampleRate * stream.channels));
        const std::int16_t* tail = stream.written.data() + (stream.written.size() - last);
        double energy = 0;
        for (std::size_t i = 0; i < last; ++i) energy += double(tail[i]) * tail[i];
        // The rms is in sample units, rounded to a whole number; a stream with no samples reports
        // 0 and avoids a division by zero.
        nlohmann::json entry{{"name", name},
                             {"rate", stream.sampleRate},
                             {"open", stream.open},
                             {"writtenFrames", stream.writtenFrames},
                             {"rms", last ? std::round(std::sqrt(energy / last)) : 0.0}};
        // Given for mono streams only, since ToneShare reads neighbouring samples as successive
        // moments of one signal. Without a frequency the key is left out.
        if (hz > 0 && stream.channels == 1) entry["toneShare"] = std::round(ToneShare(tail, last, stream.sampleRate, hz) * 1000) / 1000;
        streams.push_back(std::move(entry));
    }
    return {{"ok", true}, {"streams", streams}};
}

nlohmann::json Device(HeadlessApp& app) {
    const DeviceInfo& device = app.Application().Services().device;
    NetworkAddress& network = app.Network();
    // Refreshed before anything is read. The address is then asked for the preferred family, so ip
    // and family in the reply belong together.
    network.Refresh();
    const AddressFamily family = network.PreferredFamily();
    return {{"ok", true},
            {"name", device.name},
            {"model", device.model},
            {"operatingSystem", device.operatingSystem},
            {"processor", device.processor},
            {"memoryMegabytes", device.memoryMegabytes},
            {"ip", network.Current(family)},
            {"family", NetworkAddress::FamilyName(family)}};
}

}  // namespace

// Execute asks here after its own commands, so a name already handled there would never reach this
// list.
std::optional<nlohmann::json> Automation::ExecuteDeviceCommand(const std::string& command, const std::string& rest) {
    if (command == "permission") return Permission(app_, rest);
    if (command == "video") return Video(app_, rest);
    if (command == "capture") return Capture(app_, rest);
    if (command == "microphone") return MicrophoneCommand(app_, rest);
    if (command == "streams") return Streams(app_, rest);
    if (command == "device") return Device(app_);
    return std::nullopt;
}

}  // namespace tolvani::engine
