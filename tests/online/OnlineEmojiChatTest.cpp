// The online board's emoji, chat bubbles and share against a scripted match server (the fake
// socket), on the virtual clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <memory>
#include <string>

#include "board/TitleChoices.h"
#include "engine/EventLog.h"
#include "engine/Log.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "online/BoardShare.h"
#include "online/OnLineGameManager.h"
#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"
#include "tests/online/OnlineBoardFixture.h"
#include "services/SoundManager.h"
#include "ui/EmojiAnimation.h"

namespace tolvani {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Handed to the fixture as the room being joined and repeated in the join answer and the payloads,
// so all three agree. The cases for another table work only because their room differs from this
// one.
constexpr const char* kRoom = "5150";

// A two-player table: seats 0 and 2 play, 1 and 3 stay empty.
json Snapshot(int localSeat) {
    json users = json::array();
    // All four seats are listed even for two players. The empty name and id of seats 1 and 3 mark
    // them as free, which the "no player sits" cases depend on.
    for (int s = 0; s < 4; ++s) {
        const bool seated = s % 2 == 0;
        users.push_back({{"name", seated ? "P" + std::to_string(s) : ""},
                         {"id", seated ? "u" + std::to_string(s) : ""},
                         {"position", s},
                         {"is_active", seated},
                         {"tokens", {-1, -1, -1, -1}},
                         {"life", 3}});
    }
    return {{"status", 1}, {"position", localSeat}, {"table", {{"room", kRoom}, {"room_fee", 10}, {"no_of_players", 2}, {"users", users}}}};
}

// Each test starts on a joined two-player board with the local player at seat 0, the log captured
// and a sound manager running. Tests then deliver server events or call the board's actions, and
// check emoji, bubbles, sent events and log entries. Server events need a frame to reach the
// board, which the inherited Deliver and Step provide.
class OnlineEmojiChatTest : public online_test::OnlineBoardFixture {
protected:
    OnlineEmojiChatTest() : OnlineBoardFixture("emoji-test-device", kRoom) {}

    void SetUp() override {
        OnlineBoardFixture::SetUp();
        // The event log is one instance for the whole process, so entries from an earlier test
        // would otherwise still be found by LastEvent.
        engine::EventLog::Instance().Clear();
        // Ignored payloads log the same line many times in one test second.
        CaptureLog();
        // Built only now because it takes the app's audio and store, and before Open so that the
        // board starts with sound in place.
        sound.emplace(app.Audio(), soundRunner, app.Store());
        GameDefaults::REFCODE("REF42");
        Open();
        // Open has to run the start sequence far enough for joinTable to go out, or there is no
        // request to answer here. The assert stops the test at that point instead of letting every
        // later check fail.
        ASSERT_TRUE(server->AnswerLast("joinTable", Snapshot(0)));
        Step();
        ASSERT_TRUE(gm->IsJoinSuccess);
        // Opening and joining may log lines of their own. Dropping them means Logged sees only
        // what the test itself causes.
        logLines.clear();
    }
    void TearDown() override {
        OnlineBoardFixture::TearDown();
        // Only the share test sets a folder. In the others the path stays empty and nothing is
        // removed.
        if (!folder.empty()) fs::remove_all(folder);
    }

    // Elements already marked for destruction are left out, since they can still be among the
    // children. The pointers are borrowed from the board and must not be used once an emoji's
    // lifetime is over.
    std::vector<engine::Image*> Emoji() const {
        std::vector<engine::Image*> shown;
        for (const auto& child : gm->EmojiParent->Children())
            if (!child->PendingDestroy()) shown.push_back(dynamic_cast<engine::Image*>(child.get()));
        return shown;
    }
    engine::Element& Bubble(int seat) const { return *gm->seatChat[seat].chatPopUp; }
    std::string BubbleText(int seat) const { return Bubble(seat).FindAs<engine::Text>("Content/txtMessage")->text; }
    // A running total since the log was last cleared, so callers compare the count before and
    // after an action.
    static int TapSounds() {
        int taps = 0;
        for (const auto& entry : engine::EventLog::Instance().Peek())
            taps += entry["kind"] == "sound" && entry["detail"] == "PlayTapSound";
        return taps;
    }
    // Each match overwrites the one before, so the newest entry of that kind wins. Without a match
    // the result is a null value.
    json LastEvent(const std::string& kind) const {
        json found;
        for (const auto& entry : engine::EventLog::Instance().Peek())
            if (entry["kind"] == kind) found = entry["detail"];
        return found;
    }

    // Declared before `sound` so that it outlives it: members are destroyed in reverse order, and
    // the sound manager was given this runner.
    engine::RoutineRunner soundRunner;
    std::optional<SoundManager> sound;
    fs::path folder;
};

TEST_F(OnlineEmojiChatTest, AReceivedEmojiRisesFromTheSendersSeat) {
    // Seat and index travel as decimal text, not as numbers. Deliver also runs one frame, so the
    // emoji may already have moved a little when it is first measured.
    Deliver("received_emoji", {{"room", kRoom}, {"position", "2"}, {"emoji_index", "4"}});
    const auto shown = Emoji();
    ASSERT_EQ(shown.size(), 1u);
    const engine::Vec2 at = shown[0]->localPosition;
    const engine::Vec2 seat = gm->seatChat[2].EmojiPos;
    EXPECT_NEAR(at.x, seat.x, 1);
    EXPECT_GT(at.y, seat.y - 1) << "it starts at the seat and rises";
    // Seat 2 sits top right on the local player's board: the emoji rises onto its picture.
    app.Advance(EmojiAnimation::kRiseSeconds + 0.05);
    EXPECT_NEAR(shown[0]->WorldPosition().x, gm->UIPlayer[2].ProfilePic->WorldPosition().x, 1);
    EXPECT_NEAR(shown[0]->WorldPosition().y, gm->UIPlayer[2].ProfilePic->WorldPosition().y, 30);
    EXPECT_FLOAT_EQ(shown[0]->scale.x, 1);
    EXPECT_EQ(shown[0]->GetBehaviour<EmojiAnimation>()->sprites, gm->Emojis[4].sprites);
    EXPECT_TRUE(shown[0]->ActiveInHierarchy());
    // Together with the rise above, this adds up to the full lifetime plus 0.05 s and the frame
    // Deliver ran, so the animation is just over. The pointers in `shown` are not to be used from
    // here on.
    app.Advance(EmojiAnimation::Lifetime(gm->Emojis[4].sprites.size()) - EmojiAnimation::kRiseSeconds);
    EXPECT_TRUE(Emoji().empty()) << "gone once its animation ends";
}

TEST_F(OnlineEmojiChatTest, EmojiThatAreNotForThisBoardAreIgnoredWithALogLine) {
    struct Case {
        const char* what;
        json payload;
        const char* logged;  // empty: ignored in silence (another table)
    };
    // Each object differs from an acceptable payload in one field, so the expected log text shows
    // which check refused it. "-1" reads as a number and fails on range, while "1x" already fails
    // as decimal text. Seats run from 0 to 3, so "4" is the first one off the table.
    const Case cases[] = {
        {"another table", {{"room", "9999"}, {"position", "2"}, {"emoji_index", "1"}}, ""},
        {"index past the set", {{"room", kRoom}, {"position", "2"}, {"emoji_index", "8"}}, "no such emoji"},
        {"negative index", {{"room", kRoom}, {"position", "2"}, {"emoji_index", "-1"}}, "no such emoji"},
        {"index as a number", {{"room", kRoom}, {"position", "2"}, {"emoji_index", 1}}, "decimal text"},
        {"index with trailing text", {{"room", kRoom}, {"position", "2"}, {"emoji_index", "1x"}}, "decimal text"},
        {"no index", {{"room", kRoom}, {"position", "2"}}, "decimal text"},
        {"seat off the table", {{"room", kRoom}, {"position", "4"}, {"emoji_index", "1"}}, "no player sits"},
        {"empty seat", {{"room", kRoom}, {"position", "1"}, {"emoji_index", "1"}}, "no player sits"},
        {"the local seat", {{"room", kRoom}, {"position", "0"}, {"emoji_index", "1"}}, "own emoji"},
        {"not an object", json::array({kRoom, "2", "1"}), "not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that a line logged by the case before cannot satisfy this one.
        logLines.clear();
        Deliver("received_emoji", c.payload);
        EXPECT_TRUE(Emoji().empty());
        if (*c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << (logLines.empty() ? "no log line" : logLines.back());
        }
    }
}

TEST_F(OnlineEmojiChatTest, AFloodOfEmojiIsBoundedOnScreen) {
    // Queued straight on the server, because the fixture's Deliver would run a frame after each
    // event and spread the flood over 40 frames.
    for (int i = 0; i < 40; ++i) server->Deliver("received_emoji", {{"room", kRoom}, {"position", "2"}, {"emoji_index", "1"}});
    // The connection hands over only so many events a frame (fewer on a slow build), so the
    // flood may take a few frames to arrive; 20 frames stay well inside one emoji's life.
    for (int frame = 0; frame < 20 && !Logged("too many emoji"); ++frame) Step();
    EXPECT_EQ(Emoji().size(), OnLineGameManager::kMaxEmojiShown);
    EXPECT_TRUE(Logged("too many emoji"));
    // Emoji over the limit are dropped, not held back: once the shown ones have ended, a single
    // new one brings the count to exactly one.
    app.Advance(EmojiAnimation::Lifetime(gm->Emojis[1].sprites.size()) + 0.05);
    Deliver("received_emoji", {{"room", kRoom}, {"position", "2"}, {"emoji_index", "1"}});
    EXPECT_EQ(Emoji().size(), 1u) << "room again once the earlier ones are gone";
}

TEST_F(OnlineEmojiChatTest, SendingAnEmojiTellsTheTableAndShowsItAtOnceAtTheLocalSeat) {
    gm->Action_Emoji_Open();
    EXPECT_TRUE(gm->EmojiUI->Active());
    ASSERT_EQ(app.Tap("EmojiUI/Panel/btnEmoji3"), "");
    const auto* sent = server->LastSent("send_emoji");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->data, json({{"room", kRoom}, {"position", "0"}, {"emoji_index", "3"}}));
    EXPECT_FALSE(gm->EmojiUI->Active());
    const auto shown = Emoji();
    ASSERT_EQ(shown.size(), 1u) << "shown without waiting for the server";
    EXPECT_NEAR(shown[0]->WorldPosition().x, gm->UIPlayer[0].ProfilePic->WorldPosition().x, 1);
    EXPECT_EQ(shown[0]->GetBehaviour<EmojiAnimation>()->sprites, gm->Emojis[3].sprites);
    ASSERT_TRUE(server->AnswerLast("send_emoji", {{"status", 0}, {"message", "Invalid emoji"}}));
    Step();
    // This counts every event sent since the connection was made, so anything else the board
    // starts sending by this point breaks the check.
    EXPECT_EQ(server->Sent().size(), 2u) << "nothing is retried: joinTable and send_emoji only";

    // Closed by its button or by a tap beside it.
    for (const char* path : {"EmojiUI/Panel/btnClose", "EmojiUI/btnOutside"}) {
        SCOPED_TRACE(path);
        gm->Action_Emoji_Open();
        app.Advance(0.6);
        ASSERT_EQ(app.Tap(path), "");
        EXPECT_FALSE(gm->EmojiUI->Active());
    }
}

TEST_F(OnlineEmojiChatTest, AReceivedTextShowsInTheSendersBubbleForFiveSeconds) {
    const std::string typed = "say \"hi\"\nback\\slash \xe0\xa4\xa8\xe0\xa4\xae";
    Deliver("received_message", {{"room", kRoom}, {"position", "2"}, {"message", typed}});
    EXPECT_TRUE(Bubble(2).Active());
    EXPECT_EQ(BubbleText(2), typed) << "quotes, line breaks and other scripts arrive as typed";
    EXPECT_FALSE(Bubble(0).Active());
    // 4.9 s stays just short of the five seconds, and the next 0.15 s brings the total to 5.05 s,
    // plus the frame Deliver ran.
    app.Advance(4.9);
    EXPECT_TRUE(Bubble(2).Active());
    app.Advance(0.15);
    EXPECT_FALSE(Bubble(2).Active());
    EXPECT_EQ(BubbleText(2), "");
}

TEST_F(OnlineEmojiChatTest, TextsThatAreNotForThisBoardAreIgnoredWithALogLine) {
    struct Case {
        const char* what;
        json payload;
        const char* logged;
    };
    // The limit is 500, so 501 letters are one too many. As with emoji, the seat must be decimal
    // text, and a number in place of the message is refused, not converted.
    const Case cases[] = {
        {"another table", {{"room", "1"}, {"position", "2"}, {"message", "hi"}}, ""},
        {"text too long", {{"room", kRoom}, {"position", "2"}, {"message", std::string(501, 'a')}}, "too long"},
        {"text not a text", {{"room", kRoom}, {"position", "2"}, {"message", 12}}, "not a text"},
        {"no text", {{"room", kRoom}, {"position", "2"}}, "not a text"},
        {"seat as a number", {{"room", kRoom}, {"position", 2}, {"message", "hi"}}, "decimal text"},
        {"empty seat", {{"room", kRoom}, {"position", "3"}, {"message", "hi"}}, "no player sits"},
        {"the local seat", {{"room", kRoom}, {"position", "0"}, {"message", "hi"}}, "own text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logLines.clear();
        Deliver("received_message", c.payload);
        // All four bubbles are checked, as a wrongly handled seat could open one other than the
        // sender's.
        for (int seat = 0; seat < 4; ++seat) EXPECT_FALSE(Bubble(seat).Active()) << seat;
        if (*c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << (logLines.empty() ? "no log line" : logLines.back());
        }
    }
    // The longest text the server relays, counted in characters, not bytes.
    std::string longest;
    // Each character here takes two bytes, so the text is 500 characters but 1000 bytes, and a
    // limit on bytes would refuse it.
    for (std::size_t i = 0; i < OnLineGameManager::kMaxChatLength; ++i) longest += "\xc3\xa9";
    Deliver("received_message", {{"room", kRoom}, {"position", "2"}, {"message", longest}});
    EXPECT_TRUE(Bubble(2).Active());
}

TEST_F(OnlineEmojiChatTest, EachBubbleGoesFiveSecondsAfterItsOwnFirstText) {
    // Seats 0 (the local player) and 2 within five seconds: each keeps its own time.
    gm->OpenMessageBox();
    gm->messageInput->SetText("first");
    gm->SentMessage();
    app.Advance(2);
    Deliver("received_message", {{"room", kRoom}, {"position", "2"}, {"message", "second"}});
    // Seat 0's text is now 5.05 s old and gone, while seat 2's is only 3.05 s old. Two more
    // seconds bring seat 2 to 5.05 s as well. A timer shared by both seats would fail one of these
    // checks.
    app.Advance(3.05);
    EXPECT_FALSE(Bubble(0).Active());
    EXPECT_TRUE(Bubble(2).Active()) << "the first time-out leaves the other seat's bubble";
    EXPECT_EQ(BubbleText(2), "second");
    app.Advance(2);
    EXPECT_FALSE(Bubble(2).Active());

    // A second text from the same seat replaces the first, and the bubble still goes 5 s after
    // the first one.
    Deliver("received_message", {{"room", kRoom}, {"position", "2"}, {"message", "one"}});
    app.Advance(3);
    Deliver("received_message", {{"room", kRoom}, {"position", "2"}, {"message", "two"}});
    EXPECT_EQ(BubbleText(2), "two");
    // "one" is now 3 + 2.05 = 5.05 s old but "two" only 2.05 s. If the second text restarted the
    // timer, the bubble would still be open.
    app.Advance(2.05);
    EXPECT_FALSE(Bubble(2).Active());
    EXPECT_EQ(BubbleText(2), "");
}

TEST_F(OnlineEmojiChatTest, SendingATextTellsTheTableShowsTheOwnBubbleAndClearsTheInput) {
    ASSERT_EQ(app.Tap("ChatBar/btnChat"), "");
    EXPECT_TRUE(gm->MessagePanel->Active());
    gm->messageInput->SetText("good game");
    ASSERT_EQ(app.Tap("MessagePanel/Panel/btnSend"), "");
    const auto* sent = server->LastSent("send_message");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->data, json({{"room", kRoom}, {"position", "0"}, {"message", "good game"}}));
    EXPECT_TRUE(Bubble(0).Active());
    EXPECT_EQ(BubbleText(0), "good game");
    EXPECT_EQ(gm->messageInput->TextValue(), "");
    EXPECT_FALSE(gm->MessagePanel->Active());
    gm->OpenMessageBox();
    ASSERT_EQ(app.Tap("MessagePanel/btnOutside"), "");
    EXPECT_FALSE(gm->MessagePanel->Active()) << "a tap beside the panel closes it";

    // An empty text goes out unchecked and shows an empty bubble.
    app.Advance(5.1);
    // The wait of 5.1 s has let the "good game" bubble run out, so the active bubble checked below
    // can only come from the empty text.
    gm->OpenMessageBox();
    gm->SentMessage();
    EXPECT_EQ(server->LastSent("send_message")->data["message"], "");
    EXPECT_TRUE(Bubble(0).Active());
    EXPECT_EQ(BubbleText(0), "");
    // Typing stops at the server's limit.
    gm->messageInput->SetText(std::string(600, 'x'));
    // The size is in bytes, which matches the character count here only because each letter takes
    // one byte.
    EXPECT_EQ(gm->messageInput->TextValue().size(), OnLineGameManager::kMaxChatLength);
}

// "\xf0\x9f\x98\x80" is one emoji beyond U+FFFF: one character, two UTF-16 units.
std::string Emojis(std::size_t count) {
    // Each emoji adds four bytes and two UTF-16 units, so 250 of them make 500 units, exactly the
    // limit, and 251 make 502.
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "\xf0\x9f\x98\x80";
    return text;
}

TEST_F(OnlineEmojiChatTest, TextsAreCountedInUtf16UnitsAsTheServerCountsThem) {
    // Typing stops where the server's count stops: 250 emoji are 500 units.
    gm->messageInput->SetText(Emojis(300));
    EXPECT_EQ(gm->messageInput->TextValue(), Emojis(250));
    // 249 emoji are 498 units and the two letters make 500, so the text fits exactly and nothing
    // is cut.
    gm->messageInput->SetText(Emojis(249) + "ab");
    EXPECT_EQ(gm->messageInput->TextValue(), Emojis(249) + "ab");

    // A text longer than that (pasted past the field) is refused here, not sent, and kept.
    gm->OpenMessageBox();
    // SetText would cut the text to the limit. This call skips that, so 502 units reach
    // SentMessage and its own length check is what gets tested.
    gm->messageInput->SetTextWithoutNotify(Emojis(251));
    gm->SentMessage();
    EXPECT_EQ(server->LastSent("send_message"), nullptr);
    EXPECT_FALSE(Bubble(0).Active());
    EXPECT_EQ(gm->toasts.back(), "Message too long");
    EXPECT_EQ(gm->messageInput->TextValue(), Emojis(251)) << "kept to be shortened";

    // Relayed texts are held to the same count.
    Deliver("received_message", {{"room", kRoom}, {"position", "2"}, {"message", Emojis(251)}});
    EXPECT_FALSE(Bubble(2).Active());
    Deliver("received_message", {{"room", kRoom}, {"position", "2"}, {"message", Emojis(250)}});
    EXPECT_TRUE(Bubble(2).Active());
}

TEST_F(OnlineEmojiChatTest, ATextTheServerRefusesLeavesNoBubbleAndSaysWhy) {
    gm->OpenMessageBox();
    gm->messageInput->SetText("hello");
    gm->SentMessage();
    ASSERT_TRUE(Bubble(0).Active());
    // The own bubble opens before the server has answered, so a refusal has to take it back. The
    // answer's message becomes the toast.
    ASSERT_TRUE(server->AnswerLast("send_message", {{"status", 0}, {"message", "Too many requests, please slow down"}}));
    Step();
    EXPECT_FALSE(Bubble(0).Active());
    EXPECT_EQ(BubbleText(0), "");
    EXPECT_EQ(gm->toasts.back(), "Too many requests, please slow down");

    // An accepted text keeps its bubble, and a late refusal of an older text leaves a newer one.
    app.Advance(5.1);
    gm->messageInput->SetText("first");
    gm->SentMessage();
    gm->messageInput->SetText("second");
    gm->SentMessage();
    const auto sent = server->Sent();
    std::vector<std::uint64_t> ids;
    // Collects the acknowledgement ids in sending order: "hello", "first", "second". The last but
    // one therefore belongs to "first", which AnswerLast could not reach because it answers the
    // newest request.
    for (const auto& event : sent)
        if (event.event == "send_message" && event.ackId) ids.push_back(*event.ackId);
    ASSERT_GE(ids.size(), 3u);
    // The refusal of "first" arrives while "second" is showing. Closing the bubble on any refusal,
    // without checking which text it belongs to, would remove the wrong one.
    ASSERT_TRUE(server->Answer(ids[ids.size() - 2], {{"status", 0}, {"message", "Message too long"}}));
    ASSERT_TRUE(server->Answer(ids.back(), {{"status", 1}}));
    Step();
    EXPECT_TRUE(Bubble(0).Active());
    EXPECT_EQ(BubbleText(0), "second");
}

TEST_F(OnlineEmojiChatTest, ThePickerAndTheSendsPlayTheTapSoundOpeningTheChatDoesNot) {
    // Inside this test the name hides the fixture's Step(), so running a frame here would need
    // `this->Step()`.
    struct Step {
        const char* what;
        std::function<void()> act;
        int taps;
    };
    const Step steps[] = {
        {"open the picker", [this] { gm->Action_Emoji_Open(); }, 1},
        {"close the picker", [this] { gm->Action_Emoji_Close(); }, 1},
        {"send an emoji", [this] { gm->Action_Emoji_Send(0); }, 1},
        {"open the chat", [this] { gm->OpenMessageBox(); }, 0},
        {"send a text", [this] { gm->SentMessage(); }, 1},
        {"share", [this] { gm->OnShareButtonClick(); }, 0},
    };
    // The steps run in order on the same board and no frame passes in between, so a tap sound has
    // to be logged during the call itself.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = TapSounds();
        step.act();
        EXPECT_EQ(TapSounds(), before + step.taps);
    }
}

TEST_F(OnlineEmojiChatTest, ShareCapturesTheBoardIntoTheCacheAndSharesItWithTheReferralText) {
    char pattern[] = "/tmp/tolvani-share-XXXXXX";
    // mkdtemp writes the unique name into the array, which is why it cannot be a string literal.
    // Setting `folder` also makes TearDown delete the directory.
    folder = mkdtemp(pattern);
    // The "cache" subfolder does not exist yet. Sharing has to create it, because the capturer's
    // file stream would not and no picture would be written.
    gm->shareFolder = (folder / "cache").string();
    std::string capturedAt;
    // A capturer returns an empty string for success and a reason for failure. This one refers to
    // a local of the test, so it must not be called after the test body ends.
    app.Device().SetScreenCapturer([&](const std::string& file) {
        capturedAt = file;
        std::ofstream(file, std::ios::binary) << "picture";
        return std::string();
    });
    ASSERT_EQ(app.Tap("ChatBar/btnShare"), "");
    EXPECT_TRUE(capturedAt.empty()) << "the capture waits for the end of the frame";
    Step();
    const fs::path expected = folder / "cache" / "shared img.png";
    EXPECT_EQ(capturedAt, expected.string());
    EXPECT_TRUE(fs::exists(expected));
    const json share = LastEvent("share");
    EXPECT_EQ(share["image"], expected.string());
    EXPECT_EQ(share["subject"], kShareWebSite);
    EXPECT_EQ(share["text"], std::string("Welcome to Tolvani ! Tap here ") + kShareWebSite +
                                 "tolvani.apk to download the game and sign up using my referral code REF42 to get "
                                 "Rs.10 bonus. Msg & data rates may apply.");

    // A capture that fails still shares the invitation, without a picture.
    engine::EventLog::Instance().Clear();
    app.Device().SetScreenCapturer([](const std::string&) { return std::string("no renderer"); });
    // With the event log cleared, the entry found below can only be from this second share. Its
    // image must be empty, not the path of the picture taken before.
    gm->OnShareButtonClick();
    Step();
    EXPECT_EQ(LastEvent("share")["image"], "");
    EXPECT_TRUE(Logged("could not be captured"));
}

}  // namespace
}  // namespace tolvani
