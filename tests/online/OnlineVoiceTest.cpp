// The online board's voice chat calls, against a scripted match server and the recording voice
// engine: the private join joins the room's channel, "playerLeft" leaves it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/TitleChoices.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeHttpClient.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "online/OnLineGameManager.h"
#include "services/GameDefaults.h"
#include "services/RecordingVoiceEngine.h"
#include "services/SecurePrefs.h"
#include "tests/online/OnlineBoardFixture.h"
#include "services/VoiceChatManager.h"

namespace tolvani {
namespace {

using nlohmann::json;

constexpr const char* kRoom = "4711";
constexpr const char* kToken = "v1.4711.102.1900000000.signature";

// The local user sits at position 2: that entry alone is active, carries the voice token and takes
// numericId, while the others get 100 plus their index. The default "102" in Join therefore
// follows the same numbering.
json Snapshot(const std::string& numericId) {
    json users = json::array();
    for (int s = 0; s < 4; ++s) {
        // A table of two seats its players at 0 and 2; entries 1 and 3 stay in the list with an
        // empty name, so the list always has four users.
        const bool seated = s % 2 == 0;
        users.push_back({{"name", seated ? "P" + std::to_string(s) : ""}, {"id", "u" + std::to_string(s)},
                         {"numeric_id", s == 2 ? numericId : std::to_string(100 + s)}, {"profile_pic", ""}, {"position", s},
                         {"is_active", s == 2}, {"is_done", false}, {"is_left", false}, {"rank", 0},
                         {"tokens", {-1, -1, -1, -1}}, {"life", 3}, {"agora_token", s == 2 ? kToken : ""}});
    }
    return {{"status", 1}, {"position", 2}, {"timerStart", 0},
            {"table", {{"room", kRoom}, {"room_fee", 0}, {"no_of_players", 2}, {"users", users}}}};
}

class OnlineVoiceTest : public online_test::OnlineBoardFixture {
protected:
    OnlineVoiceTest() : OnlineBoardFixture("online-voice-device") {}

    void SetUp() override {
        OnlineBoardFixture::SetUp();
        auto voice = std::make_shared<VoiceChatServices>();
        voice->headset = std::make_shared<SettingHeadsetDetector>();
        // The caller owns the engine it gets back; the fixture keeps only a raw pointer to the
        // latest one made, valid as long as that owner keeps it. The lambda captures the fixture,
        // so it must not run after the fixture is gone.
        voice->makeEngine = [this](const std::string& appId) -> std::unique_ptr<VoiceEngine> {
            auto made = std::make_unique<RecordingVoiceEngine>(appId);
            engine = made.get();
            return made;
        };
        app.Application().Keep(voice);
    }

    // Opens the board for a private (or public) room and answers its join with the snapshot.
    void Join(bool privateRoom, const std::string& numericId = "102") {
        // These choices are static and outlive a test, so both are set on each call, before scene
        // 3 starts.
        TitleScreenChoices::GameMode = privateRoom ? GAMEMODE::PRIVATE : GAMEMODE::ONLINE;
        TitleScreenChoices::ISRandomJoin = !privateRoom;
        app.Application().Start(3);
        app.RunFrame();
        app.Advance(3.5);
        const char* event = privateRoom ? "joinTable" : "joinPublicTabel";
        // Fails if the board has not sent this join event by now. A fatal assertion here ends only
        // Join, not the test that called it.
        ASSERT_TRUE(server->AnswerLast(event, Snapshot(numericId)));
        app.Advance(engine::HeadlessApp::kFrameStep);
    }
    // Keeps joins and leaves in the order they were made and drops every other recorded call. It
    // dereferences engine, so a scene must have built one first.
    std::vector<std::string> Joins() const {
        std::vector<std::string> joins;
        for (const std::string& call : engine->calls)
            if (call.rfind("join ", 0) == 0 || call == "leave") joins.push_back(call);
        return joins;
    }
    bool MuteShown() { return app.Locate("muteButton")->Active(); }

    // Null until the board first asks for an engine; not owned here.
    RecordingVoiceEngine* engine = nullptr;
};

TEST_F(OnlineVoiceTest, APrivateJoinJoinsTheRoomChannelWithTheUsersOwnTokenAndNumber) {
    Join(true);
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(MuteShown());
    // The recorded line holds the token, the room code as channel, a fixed text and the numeric
    // id. Only seat 2's own entry can supply both this token and 102.
    EXPECT_EQ(Joins(), std::vector<std::string>{std::string("join ") + kToken + " 4711 Tolvani Voice Chat 102"});
}

TEST_F(OnlineVoiceTest, APublicJoinJoinsNoChannelAndHidesTheButton) {
    Join(false);
    // The engine is built for a public room too; only the join is left out.
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(MuteShown());
    EXPECT_TRUE(Joins().empty());
}

TEST_F(OnlineVoiceTest, ANumericIdThatIsNotAnUnsignedNumberJoinsNothing) {
    // A sign, trailing letters and 4294967296, one more than the largest 32-bit unsigned number,
    // must all be refused rather than cut down to some other id.
    for (const char* bad : {"", "-5", "12ab", "4294967296"}) {
        Join(true, bad);
        EXPECT_TRUE(Joins().empty()) << bad;
    }
}

TEST_F(OnlineVoiceTest, PlayerLeftOfAnyoneLeavesTheChannelAndSwitchesTheMicrophoneOff) {
    Join(true);
    auto* voice = VoiceChatManager::instance;
    ASSERT_NE(voice, nullptr);
    // Another table's event still leaves: the leave comes before the room filter.
    server->Deliver("playerLeft", {{"room", "9999"}, {"position", 0}});
    app.Advance(0.1);
    // The join from above is already in the list, so without a leave the last entry would be that
    // join.
    EXPECT_EQ(Joins().back(), "leave");
    EXPECT_FALSE(voice->isMicOn);
    EXPECT_EQ(app.Application().CurrentSceneNumber(), 3) << "the match goes on";
}

TEST_F(OnlineVoiceTest, ARejoinOfAPrivateRoomJoinsItsChannelAgain) {
    // The private round comes first, so the empty list expected in the public round also shows
    // that the restarted scene records into a new engine.
    for (const bool privateRoom : {true, false}) {
        SCOPED_TRACE(privateRoom);
        TitleScreenChoices::GameMode = privateRoom ? GAMEMODE::PRIVATE : GAMEMODE::ONLINE;
        // Makes the board ask for "join_previous" instead of sending a new join.
        TitleScreenChoices::AlreadyJoined = true;
        app.Application().Start(3);
        app.RunFrame();
        app.Advance(2.5);
        json snapshot = Snapshot("102");
        snapshot["game_started"] = false;
        snapshot["timerStart"] = 60;  // a waiting room with time left (0 would leave at once)
        ASSERT_TRUE(server->AnswerLast("join_previous", snapshot));
        app.Advance(engine::HeadlessApp::kFrameStep);
        ASSERT_NE(engine, nullptr);
        if (privateRoom) EXPECT_EQ(Joins(), std::vector<std::string>{std::string("join ") + kToken + " 4711 Tolvani Voice Chat 102"});
        else EXPECT_TRUE(Joins().empty());
    }
    // Static as well: left true, it would carry over into later tests, whose Join waits for an
    // ordinary join event.
    TitleScreenChoices::AlreadyJoined = false;
}

// After a restart the title screen's mode is its default, not the room's: the snapshot's room
// type decides the voice join and the mute button.
TEST_F(OnlineVoiceTest, AFreshRejoinAfterARestartTakesTheModeFromTheRoomType) {
    struct Case {
        const char* roomType;
        GAMEMODE modeAfter;
        bool joins;
    };
    // "private" and "public" replace the mode, while a snapshot with no room type leaves AIMODE as
    // it was and joins nothing.
    for (const Case& c : {Case{"private", GAMEMODE::PRIVATE, true}, Case{"public", GAMEMODE::ONLINE, false},
                          Case{"", GAMEMODE::AIMODE, false}}) {
        SCOPED_TRACE(c.roomType);
        TitleScreenChoices::GameMode = GAMEMODE::AIMODE;
        TitleScreenChoices::AlreadyJoined = true;
        app.Application().Start(3);
        app.RunFrame();
        app.Advance(2.5);
        // Until the snapshot is answered the mode is still AIMODE, so the button starts hidden and
        // only the private case brings it up.
        EXPECT_FALSE(MuteShown());
        json snapshot = Snapshot("102");
        snapshot["game_started"] = false;
        snapshot["timerStart"] = 60;
        // The key is added only when the case names a type, so a snapshot lacking the field is
        // covered too.
        if (*c.roomType) snapshot["table"]["room_type"] = c.roomType;
        ASSERT_TRUE(server->AnswerLast("join_previous", snapshot));
        app.Advance(engine::HeadlessApp::kFrameStep);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(TitleScreenChoices::GameMode, c.modeAfter);
        EXPECT_EQ(MuteShown(), c.joins);
        if (c.joins) EXPECT_EQ(Joins(), std::vector<std::string>{std::string("join ") + kToken + " 4711 Tolvani Voice Chat 102"});
        else EXPECT_TRUE(Joins().empty());
    }
    TitleScreenChoices::AlreadyJoined = false;
}

}  // namespace
}  // namespace tolvani
