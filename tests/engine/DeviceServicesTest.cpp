// The recording backends of video, voice capture and sample streams, the device's addresses,
// the desktop folders and the automation commands that drive them.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/Elements.h"
#include "engine/EventLog.h"
#include "engine/Microphone.h"
#include "engine/NetworkAddress.h"
#include "engine/UserFolders.h"
#include "engine/VideoSurface.h"
#include "engine/WavFile.h"
#include "engine/headless/Automation.h"
#include "engine/headless/HeadlessApp.h"

namespace tolvani::engine {
namespace {

namespace fs = std::filesystem;
constexpr auto Grant = Platform::PermissionAnswer::Grant;
constexpr auto Deny = Platform::PermissionAnswer::Deny;

class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp writes the unique name over the six X characters, so the pattern has to be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/tolvani-devices-XXXXXX";
        path = mkdtemp(pattern);
    }
    // Runs also when an ASSERT leaves the test early, and takes every file the test wrote with it.
    ~TemporaryFolder() { fs::remove_all(path); }
    fs::path path;
};

// The unnamed stream is destroyed at the end of its statement, so the bytes are written out and
// the file closed before the path is returned. Binary mode keeps newlines as given.
std::string WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// Sample i is i * 7 modulo 30000, which fits 16 bits: sample 1 is 7, and sample 4286 wraps from
// 30002 to 2. Because 7 and 30000 share no factor, no value returns within 30000 samples, so a
// lost, doubled or shifted sample shows in a comparison.
std::vector<std::int16_t> Ramp(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(i * 7 % 30000);
    return samples;
}

// ---- Video on the virtual clock ----

class RecordingVideoTest : public ::testing::Test {
protected:
    RecordingVideoTest() {
        // The content is no real video. The file only has to exist, because the probe set next
        // answers for it.
        clip = WriteFile(folder.path / "clip.mp4", "not decoded here");
        // Accepts every path and reports a clip 8 s long and 360 wide. The tests count their times
        // against that length.
        app.Video().SetProbe([](const std::string&, std::string&) { return std::optional<VideoFacts>({8.0, 360, 640, true}); });
        app.Application().RegisterScene(0, [this](Scene& scene) {
            auto* screen = scene.Root().Add<Image>("VideoImage");
            surface = screen->AddBehaviour<VideoSurface>(app.Video().CreatePlayer());
            // The callback writes to the fixture through this, so the count covers each end the
            // player reports, whether the clock or a command caused it.
            surface->Player().onEnd = [this] { ++ends; };
        });
        app.Application().Start(0);
        app.RunFrame();
    }
    VideoPlayer& Player() { return surface->Player(); }

    // Declared before the app, so it is destroyed after it, and the clip stays on disk as long as
    // a player may exist.
    TemporaryFolder folder;
    std::string clip;
    HeadlessApp app;
    // Borrowed from the scene inside app. It is filled in when the scene is built, so Player() may
    // be called only after the constructor's Start and first frame.
    VideoSurface* surface = nullptr;
    int ends = 0;
};

TEST_F(RecordingVideoTest, AClipPlaysForItsLengthOnTheVirtualClockThenCallsItsEndOnce) {
    ASSERT_TRUE(Player().Open(clip)) << Player().Error();
    EXPECT_EQ(Player().Width(), 360);
    Player().Play();
    // Stops 0.1 s short of the 8 s end. The 0.2 s step below then reaches 8.1 s, so neither check
    // depends on the exact frame in which the clip ends.
    app.Advance(7.9);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(Player().IsPlaying());
    app.Advance(0.2);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(Player().IsPlaying());
    // Longer than the whole clip, so a player that restarted itself or repeated its callback would
    // raise the count.
    app.Advance(10);
    EXPECT_EQ(ends, 1);
    // Played again after its end, the clip starts over and ends once more 8 s later.
    Player().Play();
    app.Advance(7.9);
    EXPECT_EQ(ends, 1);
    app.Advance(0.2);
    EXPECT_EQ(ends, 2);
}

TEST_F(RecordingVideoTest, PausedTimeDoesNotCountAndALoopingClipNeverEnds) {
    ASSERT_TRUE(Player().Open(clip));
    Player().Play();
    app.Advance(4);
    Player().Pause();
    app.Advance(30);
    // The 30 paused seconds are left out. The tolerance of 0.02 s is just over one frame of 1/60
    // s.
    EXPECT_NEAR(Player().Position(), 4.0, 0.02);
    Player().Play();
    // The played time is now 4 + 3.9 = 7.9 s, and looping is switched on just before the end would
    // come.
    app.Advance(3.9);
    EXPECT_EQ(ends, 0);
    Player().SetLoop(true);
    // Brings the played time to 27.9 s, past the 8, 16 and 24 s marks. None of them may call
    // onEnd, and the position has to wrap to stay below 8.
    app.Advance(20);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(Player().IsPlaying());
    EXPECT_LT(Player().Position(), 8.0);
    // Unlike Pause, which kept the position at 4 s, Stop rewinds to the start.
    Player().Stop();
    EXPECT_EQ(Player().Position(), 0.0);
}

TEST_F(RecordingVideoTest, AMissingFileOrOneTheProbeRefusesIsNotPreparedAndNeverPlays) {
    // The probe in place accepts every path, so this refusal has to come from the file itself
    // being absent.
    EXPECT_FALSE(Player().Open((folder.path / "none.mp4").string()));
    EXPECT_NE(Player().Error().find("cannot read"), std::string::npos);
    app.Video().SetProbe([](const std::string&, std::string& error) {
        error = "no picture track";
        return std::optional<VideoFacts>();
    });
    // Created after the probe was replaced. The clip does exist, so here it is the probe that
    // refuses, and the text it put in its error parameter becomes the player's Error().
    auto refused = app.Video().CreatePlayer();
    EXPECT_FALSE(refused->Open(clip));
    EXPECT_EQ(refused->Error(), "no picture track");
    // Play on a player whose Open failed has no effect, so callers see IsPlaying() stay false.
    refused->Play();
    EXPECT_FALSE(refused->IsPlaying());
}

TEST_F(RecordingVideoTest, VideoEndFinishesThePlayingClipAndIsRefusedWhenNothingPlays) {
    Automation automation(app);
    // The fixture's player exists but has nothing open, and a player that is not playing gives the
    // command nothing to end.
    EXPECT_FALSE(automation.Execute("video end")["ok"].get<bool>());
    ASSERT_TRUE(Player().Open(clip));
    Player().Play();
    // Only 1 of the 8 seconds has passed, so the end counted below comes from the command and not
    // from the clock.
    app.Advance(1);
    const auto listed = automation.Execute("video");
    ASSERT_EQ(listed["players"].size(), 1u);
    EXPECT_EQ(listed["players"][0]["playing"], true);
    EXPECT_EQ(listed["players"][0]["duration"], 8.0);
    // The reply gives the number of clips finished. The command goes through onEnd as a natural
    // end does, which is why ends rises too.
    EXPECT_EQ(automation.Execute("video end")["ended"], 1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(automation.Execute("video end")["ok"].get<bool>());
}

// ---- Voice capture ----

TEST(RecordingMicrophoneTest, CaptureStartsOnlyWithThePermissionAWorkingRateAndADevice) {
    // One platform and one microphone serve all rows, so each row has to set the permission and
    // the device again before it starts.
    Platform platform;
    RecordingMicrophone microphone;
    struct Case {
        bool granted;
        bool device;
        int rate;
        Microphone::StartResult expected;
    };
    // Each of the first three rows breaks exactly one condition, so the table doesn't say which
    // result wins when several fail at once.
    const Case cases[] = {
        {false, true, 16000, Microphone::StartResult::NoPermission},
        {true, true, 44100, Microphone::StartResult::UnsupportedRate},
        {true, false, 48000, Microphone::StartResult::NoDevice},
        {true, true, 16000, Microphone::StartResult::Started},
        {true, true, 48000, Microphone::StartResult::Started},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Microphone::Describe(c.expected)) + " at " + std::to_string(c.rate));
        platform.SetPermissionAnswer(Microphone::kPermission, c.granted ? Grant : Deny);
        microphone.SetDevicePresent(c.device);
        EXPECT_EQ(microphone.Start(platform, c.rate), c.expected);
        EXPECT_EQ(microphone.IsCapturing(), c.expected == Microphone::StartResult::Started);
        // The rows before the first success leave an error text behind, so this also requires a
        // successful Start to clear it.
        EXPECT_EQ(microphone.Error().empty(), c.expected == Microphone::StartResult::Started);
        // Ends the capture so that the next row's IsCapturing() reflects its own Start and not
        // this one.
        microphone.Stop();
    }
}

TEST(RecordingMicrophoneTest, AFedWavFileComesOutAtTheCaptureRateThenSilence) {
    TemporaryFolder folder;
    // 1600 samples at 16000 per second are 0.1 s of sound.
    PcmAudio voice{16000, 1, Ramp(1600)};
    const fs::path file = folder.path / "voice.wav";
    ASSERT_TRUE(WriteWav(file.string(), voice));
    HeadlessApp app;
    app.Device().SetPermissionAnswer(Microphone::kPermission, Grant);
    // An empty string means success, any other text is the reason for refusal. The sound is fed
    // before Start and waits until capture runs.
    ASSERT_EQ(app.Mic().FeedFromFile(file.string()), "");
    ASSERT_EQ(app.Mic().Start(app.Device(), 16000), Microphone::StartResult::Started);
    app.Advance(0.05);  // 3 frames of 1/60 s: 800 samples
    std::vector<std::int16_t> heard = app.Mic().TakeSamples();
    // Another 0.1 s gives 1600 samples, 2400 in total. The file covers the first 1600 and the last
    // 800 are silence.
    app.Advance(0.1);
    const std::vector<std::int16_t> more = app.Mic().TakeSamples();
    // TakeSamples hands over only what has arrived since the previous call, so the two parts are
    // joined before comparing.
    heard.insert(heard.end(), more.begin(), more.end());
    // Has to be an ASSERT: the two checks below read up to and past index 1600 of heard.
    ASSERT_EQ(heard.size(), 2400u);
    EXPECT_TRUE(std::equal(voice.samples.begin(), voice.samples.end(), heard.begin()));
    EXPECT_TRUE(std::all_of(heard.begin() + 1600, heard.end(), [](std::int16_t s) { return s == 0; }));
    // A file at another rate than capture is refused, not resampled behind the test's back.
    ASSERT_TRUE(WriteWav(file.string(), PcmAudio{48000, 1, Ramp(10)}));
    EXPECT_NE(app.Mic().FeedFromFile(file.string()), "");
}

TEST(WavFileTest, OnlyWholeSixteenBitPcmIsReadAndACutDataChunkKeepsWhatIsThere) {
    TemporaryFolder folder;
    const fs::path good = folder.path / "good.wav";
    ASSERT_TRUE(WriteWav(good.string(), PcmAudio{16000, 2, Ramp(100)}));
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string eightBit = bytes;
    // In the plain PCM header, offset 34 holds the low byte of the bits per sample, so the file
    // now claims 8 instead of 16.
    eightBit[34] = 8;
    std::string floating = bytes;
    // Offset 20 holds the low byte of the format tag, where 1 is PCM and 3 is floating point.
    floating[20] = 3;
    // The 100 samples take 200 bytes. Cutting 51 leaves 149, which is 74 whole samples and one odd
    // byte that is dropped. A cut at 30 bytes falls inside the format fields, so there is nothing
    // to go by and the file is refused.
    const struct {
        const char* name;
        std::string bytes;
        bool read;
        std::size_t samples;
    } cases[] = {
        {"whole", bytes, true, 100},
        {"cut in its data", bytes.substr(0, bytes.size() - 51), true, 74},
        {"cut in its header", bytes.substr(0, 30), false, 0},
        {"8-bit", eightBit, false, 0},
        {"floating point", floating, false, 0},
        {"not RIFF", "hello world, this is not audio", false, 0},
        {"empty", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto audio = ParseWav(c.bytes, &error);
        ASSERT_EQ(audio.has_value(), c.read) << error;
        if (audio) {
            // The count is over both channels together: 100 samples at 2 channels are 50 frames.
            EXPECT_EQ(audio->samples.size(), c.samples);
            EXPECT_EQ(audio->channels, 2);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// ---- Sample streams ----

TEST(RecordingAudioTest, AStreamKeepsWhatWasWrittenAndPlaysItAsTimeAdvances) {
    RecordingAudio audio;
    // A rate of 44 and, below, a channel count of 3 are refused with a null stream, so callers
    // have to check the result before writing.
    EXPECT_EQ(audio.OpenStream("voice", 44, 1), nullptr);
    EXPECT_EQ(audio.OpenStream("voice", 16000, 3), nullptr);
    auto stream = audio.OpenStream("voice", 16000, 1);
    ASSERT_NE(stream, nullptr);
    // With one channel a sample is a frame, so 3200 samples are 0.2 s at 16000 and advancing 0.1 s
    // plays 1600 of them.
    const auto samples = Ramp(3200);
    stream->Write(samples.data(), samples.size());
    EXPECT_EQ(stream->QueuedFrames(), 3200u);
    audio.Advance(0.1);
    EXPECT_EQ(stream->QueuedFrames(), 1600u);
    stream->SetPaused(true);
    audio.Advance(1);
    EXPECT_EQ(stream->QueuedFrames(), 1600u);
    stream->SetPaused(false);
    // A second would play 16000 frames but only 1600 are left. The queue stops at 0 and doesn't
    // run below it.
    audio.Advance(1);
    EXPECT_EQ(stream->QueuedFrames(), 0u);
    // The record is looked up by the stream's name and holds everything written, including what
    // has already been played from the queue.
    EXPECT_EQ(audio.Stream("voice")->written, samples);
}

// ---- Addresses ----

TEST(NetworkAddressTest, TheDeviceAddressIsTheFirstLiveNonLoopbackOneOrElseLoopback) {
    using F = AddressFamily;
    // The two flags after the family say whether the interface is loopback and whether it is up.
    const InterfaceAddress lo4{"lo", "127.0.0.1", F::IPv4, true, true};
    const InterfaceAddress lo6{"lo", "::1", F::IPv6, true, true};
    const InterfaceAddress wifi{"wlan0", "192.168.1.20", F::IPv4, false, true};
    const InterfaceAddress mobile{"rmnet0", "10.64.3.9", F::IPv4, false, true};
    const InterfaceAddress downWire{"eth0", "172.16.0.4", F::IPv4, false, false};
    const InterfaceAddress wifi6{"wlan0", "2001:db8::20", F::IPv6, false, true};
    // The families are judged separately: a family without an entry gives an empty string even
    // when the other has an address. IPv6 is preferred only in the row that has IPv6 but no IPv4
    // address, and an empty list still answers IPv4.
    const struct {
        const char* name;
        std::vector<InterfaceAddress> list;
        std::string ipv4, ipv6;
        F preferred;
    } cases[] = {
        {"loopback only", {lo4, lo6}, "127.0.0.1", "::1", F::IPv4},
        {"Wi-Fi after loopback", {lo4, wifi, mobile}, "192.168.1.20", "", F::IPv4},
        {"a wire that is down is skipped", {downWire, mobile, lo4}, "10.64.3.9", "", F::IPv4},
        {"IPv6 only", {lo6, wifi6}, "", "2001:db8::20", F::IPv6},
        {"nothing at all", {}, "", "", F::IPv4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkAddress network([&] { return c.list; });
        EXPECT_EQ(network.Current(F::IPv4), c.ipv4);
        EXPECT_EQ(network.Current(F::IPv6), c.ipv6);
        EXPECT_EQ(network.PreferredFamily(), c.preferred);
    }
}

TEST(NetworkAddressTest, RefreshReadsTheListAgain) {
    std::vector<InterfaceAddress> list{{"lo", "127.0.0.1", AddressFamily::IPv4, true, true}};
    // The list is read during construction, so the entry added next stays unseen until Refresh.
    // The lambda captures by reference, which is what lets Refresh find it.
    NetworkAddress network([&] { return list; });
    list.push_back({"wlan0", "192.168.7.7", AddressFamily::IPv4, false, true});
    EXPECT_EQ(network.Current(), "127.0.0.1");
    network.Refresh();
    EXPECT_EQ(network.Current(), "192.168.7.7");
}

TEST(NetworkAddressTest, ThisMachineHasAWellFormedAddress) {
    // Without a list function the real interfaces of the machine are used, so the test checks only
    // the form of the address and not its value.
    NetworkAddress network;
    const AddressFamily family = network.PreferredFamily();
    const std::string address = network.Current(family);
    ASSERT_FALSE(address.empty()) << "no address at all, not even loopback";
    // Sixteen bytes hold an IPv6 address, the larger of the two. inet_pton returns 1 only if the
    // text is valid for the family given.
    unsigned char parsed[16];
    EXPECT_EQ(inet_pton(family == AddressFamily::IPv4 ? AF_INET : AF_INET6, address.c_str(), parsed), 1) << address;
}

// ---- Desktop folders ----

TEST(UserFoldersTest, PicturesComeFromTheUserDirsFileInItsOwnTwoFormsOnly) {
    TemporaryFolder folder;
    const fs::path home = folder.path / "home";
    const fs::path config = folder.path / "config";
    fs::create_directories(config);
    // Two forms are accepted: a path starting with $HOME/ and an absolute one, with spaces around
    // the line allowed. A command substitution, a relative path, a path with .. in it, a commented
    // line or another key all lead to Pictures under the home folder.
    const struct {
        const char* line;
        fs::path expected;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", home / "Bilder"},
        {"  XDG_PICTURES_DIR=\"/srv/photos\"  ", "/srv/photos"},
        {"XDG_PICTURES_DIR=\"$(touch /tmp/x)\"", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"relative/pics\"", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/../../etc\"", home / "Pictures"},
        {"# XDG_PICTURES_DIR=\"/commented\"", home / "Pictures"},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"", home / "Pictures"},
    };
    std::map<std::string, std::string> environment{{"HOME", home.string()}, {"XDG_CONFIG_HOME", config.string()}};
    // Takes the place of the process environment, so the result doesn't depend on who runs the
    // test. An unset name gives nullopt, which differs from a name set to an empty value.
    auto reader = [&](const std::string& name) -> std::optional<std::string> {
        auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Rewrites the file for each row. The desktop line in front makes the parser pass over a
        // key it doesn't want first.
        WriteFile(config / "user-dirs.dirs", std::string("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n") + c.line + "\n");
        EXPECT_EQ(PicturesFolder(reader), c.expected);
    }
    fs::remove(config / "user-dirs.dirs");
    EXPECT_EQ(PicturesFolder(reader), home / "Pictures");
}

// ---- Permissions and the automation view ----

TEST(PermissionAnswerTest, ADeniedPermissionStaysDeniedWhenAskedAndAGrantedOneHolds) {
    Platform platform;
    platform.SetPermissionAnswer("android.permission.RECORD_AUDIO", Deny);
    // Asking must not overwrite the answer already set, although a request without one is granted
    // further down.
    platform.RequestPermission("android.permission.RECORD_AUDIO");
    EXPECT_FALSE(platform.HasPermission("android.permission.RECORD_AUDIO"));
    platform.SetPermissionAnswer("android.permission.RECORD_AUDIO", Grant);
    // No request is needed in between: setting the answer to Grant takes effect at once.
    EXPECT_TRUE(platform.HasPermission("android.permission.RECORD_AUDIO"));
    platform.SetPermissionAnswer("android.permission.RECORD_AUDIO", Deny);
    EXPECT_FALSE(platform.HasPermission("android.permission.RECORD_AUDIO")) << "a deny takes a grant back";
    // With no answer set, a desktop grants what is asked.
    platform.RequestPermission("android.permission.CAMERA");
    EXPECT_TRUE(platform.HasPermission("android.permission.CAMERA"));
}

class AutomationViewTest : public ::testing::Test {
protected:
    AutomationViewTest() {
        app.Application().RegisterScene(0, [](Scene& scene) {
            auto* card = scene.Root().Add<Image>("Card");
            card->size = {200, 100};
            card->rotation = 90;
            auto* hint = scene.Root().Add<Line>("Hint");
            hint->localPosition = {100, 0};
            hint->points = {{0, 0}, {50, 0}, {50, 30}};
        });
        app.Application().Start(0);
        app.RunFrame();
    }
    HeadlessApp app;
    // Has to follow app, because members are built in order of declaration and this one is
    // constructed from it.
    Automation automation{app};
};

TEST_F(AutomationViewTest, TreeGivesRotationSizeTheCanvasRectangleAndLinePoints) {
    const auto card = automation.Execute("tree Card")["tree"];
    EXPECT_EQ(card["rotation"], 90.0);
    EXPECT_EQ(card["size"], nlohmann::json({200.0, 100.0}));
    // Turned a quarter, the 200 x 100 card covers 100 x 200 of the canvas around its centre.
    const auto at = card["position"];
    EXPECT_NEAR(card["rect"]["width"].get<double>(), 100.0, 0.01);
    EXPECT_NEAR(card["rect"]["height"].get<double>(), 200.0, 0.01);
    // The rectangle's x and y are its lowest corner: the centre less half the turned size, 50
    // across and 100 up.
    EXPECT_NEAR(card["rect"]["x"].get<double>(), at[0].get<double>() - 50.0, 0.01);
    EXPECT_NEAR(card["rect"]["y"].get<double>(), at[1].get<double>() - 100.0, 0.01);

    const auto hint = automation.Execute("tree Hint")["tree"];
    ASSERT_EQ(hint["points"].size(), 3u);
    const double x0 = hint["position"][0].get<double>(), y0 = hint["position"][1].get<double>();
    EXPECT_EQ(hint["points"][0], nlohmann::json({x0, y0}));
    // Points are reported on the canvas, not relative to the line: the local point (50, 30) has
    // the line's own position added.
    EXPECT_EQ(hint["points"][2], nlohmann::json({x0 + 50.0, y0 + 30.0}));
    EXPECT_FALSE(automation.Execute("tree Card")["tree"].contains("points"));
}

TEST_F(AutomationViewTest, PermissionCommandsSetTheAnswerAndRefuseWhatTheyDoNotKnow) {
    const auto denied = automation.Execute("permission deny android.permission.RECORD_AUDIO");
    EXPECT_EQ(denied["granted"], false);
    EXPECT_FALSE(app.Device().HasPermission("android.permission.RECORD_AUDIO"));
    app.Device().RequestPermission("android.permission.RECORD_AUDIO");
    EXPECT_FALSE(app.Device().HasPermission("android.permission.RECORD_AUDIO"));
    EXPECT_EQ(automation.Execute("permission grant android.permission.RECORD_AUDIO")["granted"], true);
    EXPECT_TRUE(app.Device().HasPermission("android.permission.RECORD_AUDIO"));
    // In turn: no arguments, an unknown verb, no permission name and one word too many.
    for (const char* bad : {"permission", "permission allow X", "permission deny", "permission deny A B"})
        EXPECT_FALSE(automation.Execute(bad)["ok"].get<bool>()) << bad;
}

TEST_F(AutomationViewTest, MicrophoneCommandsFeedSoundAndTakeTheDeviceAway) {
    TemporaryFolder folder;
    const fs::path voice = folder.path / "voice.wav";
    ASSERT_TRUE(WriteWav(voice.string(), PcmAudio{16000, 1, Ramp(800)}));
    // Pending counts the fed samples that capture has not consumed yet, here all 800, since
    // nothing is capturing.
    EXPECT_EQ(automation.Execute("microphone feed " + voice.string())["pending"], 800);
    EXPECT_FALSE(automation.Execute("microphone feed " + (folder.path / "none.wav").string())["ok"].get<bool>());
    EXPECT_FALSE(automation.Execute("microphone sing")["ok"].get<bool>());
    automation.Execute("microphone absent");
    app.Device().SetPermissionAnswer(Microphone::kPermission, Grant);
    EXPECT_EQ(app.Mic().Start(app.Device(), 16000), Microphone::StartResult::NoDevice);
    // Without arguments the command reports the state, including the error left by the Start that
    // just failed.
    EXPECT_EQ(automation.Execute("microphone")["error"], "no input device");
    automation.Execute("microphone present");
    ASSERT_EQ(app.Mic().Start(app.Device(), 16000), Microphone::StartResult::Started);
    // Half a second at 16000 is 8000 samples: the 800 fed ones, then 7200 of silence, which leaves
    // nothing pending.
    automation.Execute("advance 0.5");
    const auto state = automation.Execute("microphone");
    EXPECT_EQ(state["capturing"], true);
    EXPECT_EQ(state["pending"], 0);
    EXPECT_EQ(app.Mic().TakeSamples().size(), 8000u);
}

TEST_F(AutomationViewTest, CaptureWithoutADrawingBackendIsAClearError) {
    const auto reply = automation.Execute("capture /tmp/never.png");
    EXPECT_FALSE(reply["ok"].get<bool>());
    EXPECT_EQ(reply["error"], "this app cannot draw");
    // The refusal must come before any file is created.
    EXPECT_FALSE(fs::exists("/tmp/never.png"));
}

}  // namespace
}  // namespace tolvani::engine
