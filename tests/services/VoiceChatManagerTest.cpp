// VoiceChatManager on the recording voice engine: creation and start, the channel calls, the mute
// button, the leave callback, the loudspeaker rule and the application id label.

#include "services/VoiceChatManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/headless/HeadlessApp.h"
#include "services/RecordingVoiceEngine.h"

namespace tolvani {
namespace {

using Calls = std::vector<std::string>;

// Gives each test a headless app whose voice services are recorded fakes. Open builds the board,
// MarkStart notes how many engine calls exist, and Later returns those made after that point, so a
// test can compare exact call lists without the start-up calls.
class VoiceChatManagerTest : public ::testing::Test {
protected:
    // The services are kept in the application before a test opens its scene, so the manager can
    // find them while the board starts. The headset begins unplugged, so each test starts from the
    // loudspeaker case.
    void SetUp() override {
        headset = std::make_shared<SettingHeadsetDetector>();
        headset->Set(false);
        auto services = std::make_shared<VoiceChatServices>();
        services->headset = headset;
        // The caller owns the returned engine. The fixture keeps only a plain pointer to look at
        // it, replaced each time another engine is made, so it is usable only while the owner
        // holds that engine.
        services->makeEngine = [this](const std::string& appId) -> std::unique_ptr<VoiceEngine> {
            auto made = std::make_unique<RecordingVoiceEngine>(appId);
            engine = made.get();
            return made;
        };
        app.Application().Keep(services);
    }

    // A board with the mute button (and the id label unless told otherwise); runs its first frame.
    VoiceChatManager& Open(VoiceChatManager::RoomKind room, std::string appId = "7a41c9e05b2d8f36a0e4c71b9d52f8e3",
                           bool withLabel = true) {
        // The builder captures room, appId and withLabel by value, so it does not depend on the
        // arguments of Open still being alive when the scene is built. Opening again registers
        // scene 3 anew, and the manager pointer then moves to the newer board.
        app.Application().RegisterScene(3, [=, this](engine::Scene& scene) {
            if (withLabel) scene.Root().Add<engine::Text>("AppIDText");
            auto* holder = scene.Root().Add<engine::Element>("VoiceChatManager");
            auto* voice = holder->AddBehaviour<VoiceChatManager>();
            voice->appID = appId;
            voice->muteButton = scene.Root().Add<engine::Button>("muteButton");
            voice->muteButton->sprite = voice->muteSprite;
            // Awake is called by hand because it takes the room kind. It comes after appID and
            // muteButton are set, so the manager has both from the beginning.
            voice->Awake(room);
            manager = voice;
        });
        app.Application().Start(3);
        app.RunFrame();
        return *manager;
    }
    // The calls since the engine's start-up calls.
    Calls Later() const { return Calls(engine->calls.begin() + static_cast<std::ptrdiff_t>(startCalls), engine->calls.end()); }
    // Call this after Open, because it reads through the engine pointer, which is null until the
    // factory has run. Without it startCalls stays 0 and Later returns the start-up calls too.
    void MarkStart() { startCalls = engine->calls.size(); }
    engine::Button& Button() { return *app.Application().CurrentScene()->Root().FindAs<engine::Button>("muteButton"); }
    engine::Text& Label() { return *app.Application().CurrentScene()->Root().FindAs<engine::Text>("AppIDText"); }

    engine::HeadlessApp app;
    std::shared_ptr<SettingHeadsetDetector> headset;
    RecordingVoiceEngine* engine = nullptr;
    VoiceChatManager* manager = nullptr;
    std::size_t startCalls = 0;
};

TEST_F(VoiceChatManagerTest, TheMuteButtonShowsInAPrivateRoomOnly) {
    EXPECT_FALSE(Open(VoiceChatManager::RoomKind::Public).muteButton->Active());
    EXPECT_TRUE(Open(VoiceChatManager::RoomKind::Private).muteButton->Active());
    // Two boards were opened by now, so this also shows that the newer manager has taken over the
    // shared instance pointer.
    EXPECT_EQ(VoiceChatManager::instance, manager);
}

TEST_F(VoiceChatManagerTest, StartMakesTheEngineForTheAppIdWithInfoLoggingAndACallProfile) {
    // The refusal is arranged before Open, because the board asks for the microphone while it
    // starts.
    app.Device().SetPermissionAnswer(engine::Microphone::kPermission, engine::Platform::PermissionAnswer::Deny);
    Open(VoiceChatManager::RoomKind::Private);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->appId, "7a41c9e05b2d8f36a0e4c71b9d52f8e3");
    // The indexes fix the order as well as the content: the log filter comes first and the profile
    // second. The number is taken from the enum, so renumbering it does not break the test.
    EXPECT_EQ(engine->calls[0], "log-filter " + std::to_string(static_cast<int>(VoiceLogFilter::Info)));
    EXPECT_EQ(engine->calls[1], "profile communication");
    EXPECT_TRUE(static_cast<bool>(engine->callbacks.onLeaveChannel) && static_cast<bool>(engine->callbacks.onError) &&
                static_cast<bool>(engine->callbacks.onRequestToken) && static_cast<bool>(engine->callbacks.onConnectionLost));
    // A refused permission was asked for once and leaves the board running without the voice.
    EXPECT_FALSE(app.Device().HasPermission(engine::Microphone::kPermission));
    // The engine must still be polled after the refusal, otherwise its callbacks would have no
    // frame to arrive in.
    EXPECT_GT(engine->polls, 0);
}

TEST_F(VoiceChatManagerTest, JoinAndLeaveGoToTheEngineWithTheFixedInfoText) {
    VoiceChatManager& voice = Open(VoiceChatManager::RoomKind::Private);
    MarkStart();
    voice.JoinChannel("v1.4711.101.99.sig", "4711", 101);
    voice.LeaveChannel();
    // The recorded line puts the fixed info text between the second and third arguments of
    // JoinChannel, so swapped arguments would show up here.
    EXPECT_EQ(Later(), (Calls{"join v1.4711.101.99.sig 4711 Tolvani Voice Chat 101", "leave"}));
    EXPECT_EQ(voice.getSdkVersion(), "recording 1");
}

TEST_F(VoiceChatManagerTest, TappingTheButtonTwiceReturnsToSendingWithTheMuteSprite) {
    VoiceChatManager& voice = Open(VoiceChatManager::RoomKind::Private);
    MarkStart();
    ASSERT_TRUE(app.Tap("muteButton").empty());
    EXPECT_FALSE(voice.isMicOn);
    // The sprite follows isMicOn: muteSprite while the microphone sends, unMuteSprite while it is
    // off.
    EXPECT_EQ(Button().sprite, voice.unMuteSprite);
    ASSERT_TRUE(app.Tap("muteButton").empty());
    EXPECT_TRUE(voice.isMicOn);
    EXPECT_EQ(Button().sprite, voice.muteSprite);
    EXPECT_EQ(Later(), (Calls{"local-audio off", "local-audio on"}));
}

TEST_F(VoiceChatManagerTest, LeavingTheChannelSwitchesTheMicrophoneOffAndKeepsItOff) {
    VoiceChatManager& voice = Open(VoiceChatManager::RoomKind::Private);
    voice.JoinChannel("t", "4711", 101);
    // Marked after the join, so that the expected list holds only what leaving causes.
    MarkStart();
    voice.LeaveChannel();
    // One frame is allowed to pass before the checks, by which time the leave must have been
    // handled and the local audio switched off after it.
    app.RunFrame();
    EXPECT_FALSE(voice.isMicOn);
    EXPECT_EQ(Button().sprite, voice.unMuteSprite);
    EXPECT_EQ(Later(), (Calls{"leave", "local-audio off"}));

    // A second leave report while the microphone is off does not switch it back on.
    engine->callbacks.onLeaveChannel(VoiceCallStats{});
    // A handler that toggled the microphone instead of switching it off would turn it on here.
    EXPECT_FALSE(voice.isMicOn);
}

TEST_F(VoiceChatManagerTest, TheSoundLeavesTheLoudspeakerWithinAFrameOfAHeadsetAndComesBack) {
    Open(VoiceChatManager::RoomKind::Private);
    EXPECT_TRUE(engine->speakerphone) << "no headset: the loudspeaker";
    MarkStart();
    headset->Set(true);
    app.RunFrame();
    EXPECT_FALSE(engine->speakerphone);
    // This frame brings no headset change, so it must add no call. A rule that set the
    // speakerphone on every frame would record "speakerphone off" twice.
    app.RunFrame();
    headset->Set(false);
    app.RunFrame();
    EXPECT_TRUE(engine->speakerphone);
    EXPECT_EQ(Later(), (Calls{"speakerphone off", "speakerphone on"})) << "each change once, nothing on quiet frames";
}

TEST_F(VoiceChatManagerTest, TheAppIdLabelShowsTheEndsOfTheIdOrUndefinedInRed) {
    Open(VoiceChatManager::RoomKind::Private);
    // The first four and last four characters stay readable, with eight asterisks in place of the
    // 24 between them in this 32-character id.
    EXPECT_EQ(Label().text, "AppID: 7a41********f8e3");
    Open(VoiceChatManager::RoomKind::Private, "");
    EXPECT_EQ(Label().text, "AppID: UNDEFINED!");
    EXPECT_EQ(Label().color, (engine::Color{1, 0, 0, 1}));
    // Without the label nothing is shown and nothing fails.
    EXPECT_NO_FATAL_FAILURE(Open(VoiceChatManager::RoomKind::Private, "", false));
}

// Here no voice services are kept in the app, and the manager gets neither a mute button nor a
// label. Joining, tapping and leaving must all return normally with a null engine, and the
// microphone flag must end up off.
TEST(VoiceChatManagerWithoutEngine, TheBoardRunsWithoutVoice) {
    engine::HeadlessApp app;
    VoiceChatManager* voice = nullptr;
    app.Application().RegisterScene(3, [&](engine::Scene& scene) {
        voice = scene.Root().Add<engine::Element>("Voice")->AddBehaviour<VoiceChatManager>();
        voice->Awake(VoiceChatManager::RoomKind::Private);
    });
    app.Application().Start(3);
    app.RunFrame();
    voice->JoinChannel("t", "1", 1);
    voice->MuteButtonTapped();
    voice->LeaveChannel();
    app.RunFrame();
    EXPECT_EQ(voice->mRtcEngine, nullptr);
    EXPECT_FALSE(voice->isMicOn);
}

}  // namespace
}  // namespace tolvani
