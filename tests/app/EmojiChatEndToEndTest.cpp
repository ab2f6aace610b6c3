// Emoji, chat and the board share between two players of a private room, through the game's own
// --headless program against the real stand-in servers (started on free loopback ports).
//
// With TOLVANI_SCREENSHOT_DIR set, the test also leaves pictures of the emoji picker, a rising
// emoji and a chat bubble there, for a person to look at.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/app/LineProcess.h"
#include "tests/app/StandInGames.h"

namespace fs = std::filesystem;
using nlohmann::json;
using tolvani::testing::LineProcess;

namespace {

using tolvani::testing::SourceDir;

// The shared game driver, which also knows its data folder.
class Player : public tolvani::testing::Game {
public:
    // The folder goes to the base driver and is also kept here, so that a test can check where the
    // game writes its files.
    Player(const fs::path& data, const json& servers) : Game(data, servers), data_(data) {}

    const fs::path& DataFolder() const { return data_; }
    // This test's waits are shorter than the shared default.
    bool WaitFor(const std::function<bool()>& condition, double seconds = 20) { return Game::WaitFor(condition, seconds); }

private:
    fs::path data_;
};

class EmojiChatEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tolvani-chat-e2e-" + std::to_string(::getpid()));
        // Process ids are reused, so a folder left by an interrupted run could carry the same name
        // and bring old player data into this one.
        fs::remove_all(folder);
        fs::create_directories(folder);
        standIn = std::make_unique<LineProcess>("node", std::vector<std::string>{SourceDir() + "/tests/app/stand_in_servers.js"});
        servers = standIn->ReadJson(30);
        // Every Player is built from this JSON, so the test stops here when it is not usable.
        ASSERT_TRUE(servers.is_object() && servers.contains("api")) << "the stand-in servers did not start: " << servers.dump();
        if (const char* shots = std::getenv("TOLVANI_SCREENSHOT_DIR")) screenshots = shots;
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, hence the null test. The
        // server process is asked to quit and released before the folder is deleted.
        if (standIn) standIn->Send("quit", 5);
        standIn.reset();
        fs::remove_all(folder);
    }

    json Helper(const std::string& command) {
        json reply = standIn->Send(command);
        EXPECT_TRUE(reply.is_object() && reply.value("ok", false)) << command << ": " << reply.dump();
        return reply;
    }
    std::unique_ptr<Player> SignedIn(const std::string& name, const std::string& mobile) {
        auto game = std::make_unique<Player>(folder / name, servers);
        game->Send("advance 3");
        EXPECT_TRUE(game->WaitFor([&] { return game->Scene() == 1 && !game->HudShown(); }));
        EXPECT_TRUE(game->Ok("tap TitleUI/btnLogin"));
        game->Send("advance 1");
        EXPECT_TRUE(game->Ok("type inploginPhone " + mobile));
        EXPECT_TRUE(game->Ok("tap LoginUI/Panel/btnLogin"));
        EXPECT_TRUE(game->WaitFor([&] { return !game->HudShown() && game->Visible("OtpUI"); }));
        game->Send("advance 1");
        EXPECT_TRUE(game->Ok("type inpOtp " + Helper("otp " + mobile + " login").value("otp", "")));
        EXPECT_TRUE(game->Ok("tap btnOtpOk"));
        game->Send("advance 2.2");
        EXPECT_TRUE(game->WaitFor([&] { return !game->HudShown() && game->Visible("LobbyUI"); }));
        return game;
    }
    // The first player opens a private room of two and the second joins it by its code; both
    // end on the started board.
    void StartMatch() {
        Helper("user 9000000061 jaya jaya@tolvani.test");
        Helper("user 9000000062 kiran kiran@tolvani.test");
        Helper("deposit 9000000061 100");
        Helper("deposit 9000000062 100");
        creator = SignedIn("jaya", "9000000061");
        std::string code;
        ASSERT_NO_FATAL_FAILURE(tolvani::testing::CreatePrivateRoom(*creator, code));

        joiner = SignedIn("kiran", "9000000062");
        ASSERT_NO_FATAL_FAILURE(tolvani::testing::JoinPrivateRoom(*joiner, code));
        for (Player* game : {creator.get(), joiner.get()})
            ASSERT_TRUE(game->WaitFor([&] { return game->Scene() == 3 && !game->Visible("JoinWaitScreen") && game->Visible("Panel0"); }));
    }
    void Screenshot(Player& game, const std::string& name) {
        if (!screenshots.empty()) game.Send("screenshot " + (fs::path(screenshots) / name).string());
    }

    fs::path folder;
    std::unique_ptr<LineProcess> standIn;
    json servers;
    std::string screenshots;
    std::unique_ptr<Player> creator;
    std::unique_ptr<Player> joiner;
};

// The emoji and the text one player sends appear by his seat on the other's board, which shows
// the opponent in its top-right corner; the share writes a PNG of the board at the screen's size.
TEST_F(EmojiChatEndToEndTest, EmojiAndTextReachTheOtherBoardAndTheShareIsAPictureOfTheBoard) {
    StartMatch();
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(creator->Ok("tap ChatBar/btnEmoji"));
    creator->Send("advance 0.6");
    EXPECT_TRUE(creator->Visible("EmojiUI/Panel"));
    Screenshot(*creator, "emoji-panel.png");
    ASSERT_TRUE(creator->Ok("tap EmojiUI/Panel/btnEmoji2"));
    EXPECT_FALSE(creator->Visible("EmojiUI"));
    // Read without a wait: the sender's own emoji must not depend on a round trip through the
    // server.
    EXPECT_EQ(creator->Tree("EmojiParent").value("children", json::array()).size(), 1u) << "the sender sees his own emoji at once";

    json emoji;
    ASSERT_TRUE(joiner->WaitFor([&] {
        const json children = joiner->Tree("EmojiParent").value("children", json::array());
        // emoji starts as JSON null and becomes an object only when a child is found, which ends
        // the wait. It is kept as a copy because the element itself disappears later in the test.
        if (children.is_array() && !children.empty()) emoji = children[0];
        return emoji.is_object();
    })) << "the emoji reaches the other board";
    // rfind with position 0 matches only at the start, so this is a prefix test; whatever follows
    // "emoji/love_" may vary.
    EXPECT_EQ(emoji.value("sprite", "").rfind("emoji/love_", 0), 0u) << emoji.dump();
    // It starts under the picture of the opponent's seat, top right, and rises onto it.
    const json seatPicture = joiner->Tree("Panel2/ProfilePic");
    ASSERT_TRUE(emoji["position"].is_array() && seatPicture["position"].is_array()) << emoji.dump();
    EXPECT_EQ(emoji["position"][0], seatPicture["position"][0]);
    // The horizontal positions must be equal and the vertical one 150 less: with the picture at
    // 800, the emoji starts at 650.
    EXPECT_EQ(emoji["position"][1].get<int>(), seatPicture["position"][1].get<int>() - 150);
    joiner->Send("advance 0.25");
    Screenshot(*joiner, "emoji-rising.png");
    joiner->Send("advance 1");
    EXPECT_TRUE(joiner->Tree("EmojiParent").value("children", json::array()).empty()) << "gone once it has risen and faded";

    ASSERT_TRUE(creator->Ok("tap ChatBar/btnChat"));
    creator->Send("advance 0.6");
    ASSERT_TRUE(creator->Ok("type messageInput Well played, \"partner\"!"));
    ASSERT_TRUE(creator->Ok("tap MessagePanel/Panel/btnSend"));
    // On each board seat 0 is the player's own and seat 2 the opponent's, so the same message is
    // expected in chatPopUp0 here and in chatPopUp2 on the other side. The quotation marks show
    // that the text survives the trip unchanged.
    EXPECT_EQ(creator->Text("chatPopUp0/Content/txtMessage"), "Well played, \"partner\"!");
    ASSERT_TRUE(joiner->WaitFor([&] { return joiner->Visible("chatPopUp2"); })) << "the text reaches the other board";
    EXPECT_EQ(joiner->Text("chatPopUp2/Content/txtMessage"), "Well played, \"partner\"!");
    Screenshot(*joiner, "chat-bubble.png");
    // The bubble has to be gone once another 5.1 seconds have passed on the joiner's clock.
    joiner->Send("advance 5.1");
    EXPECT_FALSE(joiner->Visible("chatPopUp2"));

    joiner->Events();
    ASSERT_TRUE(joiner->Ok("tap ChatBar/btnShare"));
    json share;
    // The share is reported as an event, so the events are read until one of that kind turns up;
    // share stays null until then.
    ASSERT_TRUE(joiner->WaitFor([&] {
        for (const json& event : joiner->Events())
            if (event.value("kind", "") == "share") share = event["detail"];
        return share.is_object();
    }));
    const std::string picture = share.value("image", "");
    EXPECT_EQ(fs::path(picture).filename(), "shared img.png");
    EXPECT_EQ(fs::path(picture).parent_path(), joiner->DataFolder() / "cache") << "in the app's own cache folder";
    EXPECT_NE(share.value("text", "").find("referral code"), std::string::npos);
    // Decoding the file proves that it is a complete picture and not merely present. IMG_Load
    // gives null on failure, so the ASSERT must come before the size is read.
    SDL_Surface* image = IMG_Load(picture.c_str());
    ASSERT_NE(image, nullptr) << IMG_GetError();
    EXPECT_EQ(image->w, 540) << "the headless screen's size";
    EXPECT_EQ(image->h, 960);
    SDL_FreeSurface(image);

    creator->Send("quit");
    joiner->Send("quit");
}

}  // namespace
