// The lobby, the profile and the connectivity gate through the game's own --headless program,
// against the real stand-in servers started in test mode on free loopback ports. Users are made
// through the web API and its development OTP endpoint; the game signs in through its login panel.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "tests/app/StandInGames.h"

namespace fs = std::filesystem;
using nlohmann::json;
using tolvani::testing::Game;

namespace {

// A 1 x 1 PNG.
const unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d,
    0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The base fixture supplies the servers, the helper and the folder; what is added here is a
// picture file for the device's picker to hand over.
class LobbyEndToEndTest : public tolvani::testing::StandInGamesTest {
protected:
    // The stream is a temporary that closes at the end of its statement, so the bytes are written
    // out before the path is given to the game, which is another process.
    std::string WritePng(const std::string& name) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng);
        return path.string();
    }
};

// Each change is made in the game and then looked for in its stored preferences and in the
// server's profile as the helper reports it; the name and the picture are looked for on the screen
// as well.
TEST_F(LobbyEndToEndTest, NameEmailAndPictureChangesReachTheServer) {
    Helper("user 9000000001 asha asha@tolvani.test");
    auto game = StartGame("asha");
    SignIn(*game, "9000000001");
    ASSERT_TRUE(game->Ok("tap btnProfile"));
    game->Send("advance 1");
    EXPECT_EQ(game->Tree("inpusername").value("text", ""), "asha");

    ASSERT_TRUE(game->Ok("type inpusername asha_rao"));
    ASSERT_TRUE(game->WaitFor([&] { return game->Prefs().value("USERNAME", "") == "asha_rao"; }));
    EXPECT_EQ(Helper("profile 9000000001").value("name", ""), "asha_rao");
    EXPECT_EQ(game->Text("PlayerStrip/txtusername"), "asha_rao");

    ASSERT_TRUE(game->Ok("type inpprofileEmail rao@tolvani.test"));
    ASSERT_TRUE(game->WaitFor([&] { return game->Prefs().value("EMAIL", "") == "rao@tolvani.test"; }));
    EXPECT_EQ(Helper("profile 9000000001").value("email", ""), "rao@tolvani.test");

    // A name another user holds is refused and the field shows the stored one again.
    Helper("user 9000000002 bina bina@tolvani.test");
    ASSERT_TRUE(game->Ok("type inpusername bina"));
    // A refusal leaves the preferences as they were, so there is no new value to wait for and the
    // HUD going away is used instead.
    ASSERT_TRUE(game->WaitFor([&] { return !game->HudShown(); }));
    EXPECT_EQ(game->Tree("inpusername").value("text", ""), "asha_rao");
    EXPECT_EQ(game->Prefs().value("USERNAME", ""), "asha_rao");

    const std::string before = game->Tree("ProfileImage").value("sprite", "");
    ASSERT_TRUE(game->Ok("tap btnSelectProfile"));
    ASSERT_TRUE(game->Ok("pick " + WritePng("face.png")));
    ASSERT_TRUE(game->WaitFor([&] { return !game->Prefs().value("PROFILEPIC", "").empty(); }));
    // The picker hands over the picture as a PNG of its own making, so only its presence is known.
    EXPECT_GT(Helper("profile 9000000001").value("picture", 0), 0);
    // A filled PROFILEPIC does not say that the HUD is gone, so the sprite is compared only after
    // this second wait.
    ASSERT_TRUE(game->WaitFor([&] { return !game->HudShown(); }));
    EXPECT_NE(game->Tree("ProfileImage").value("sprite", ""), before);
    game->Send("quit");
}

TEST_F(LobbyEndToEndTest, AVerifiedEmailShowsItsBadgeAfterTheNextStart) {
    Helper("user 9000000011 chitra chitra@tolvani.test");
    {
        auto game = StartGame("chitra");
        SignIn(*game, "9000000011");
        ASSERT_TRUE(game->Ok("tap btnProfile"));
        game->Send("advance 1");
        EXPECT_TRUE(game->Visible("imgEditEmail"));
        EXPECT_FALSE(game->Visible("imgEmailVerified"));
        EXPECT_TRUE(game->Visible("txtEmailVerifed"));
        ASSERT_TRUE(game->Ok("tap ProfileUI/Panel/btnClose"));
        ASSERT_TRUE(game->Ok("tap btnSettings"));
        game->Send("advance 1");
        ASSERT_TRUE(game->Ok("tap btnVerifyEmail"));
        game->Send("advance 1");
        ASSERT_TRUE(game->Ok("type inpVerifyEmail chitra@tolvani.test"));
        ASSERT_TRUE(game->Ok("tap btnVerify"));
        // A hidden HUD alone would also hold before the request has begun, so the information text
        // must have been filled as well.
        ASSERT_TRUE(game->WaitFor([&] { return !game->HudShown() && !game->Text("txtVerifyemailInfo").empty(); }));
        game->Send("quit");
    }
    const std::string mail = Helper("mail chitra@tolvani.test").value("text", "");
    const auto at = mail.find("/verify_email?token=");
    ASSERT_NE(at, std::string::npos) << mail;
    // Only the path and the token are kept, cut at the first space, line break, quote or angle
    // bracket: a mail with /verify_email?token=abc followed by a line break gives
    // /verify_email?token=abc. Without any of these the rest of the mail is taken whole.
    std::string link = mail.substr(at);
    link = link.substr(0, link.find_first_of(" \n\"'<"));
    EXPECT_EQ(Helper("get " + link).value("status", 0), 200);
    EXPECT_TRUE(Helper("profile 9000000011").value("email_verified", false));

    // The second run uses the folder of the first and makes no SignIn call, so it has to come back
    // with the stored key and pick up the verified flag on the way.
    auto again = std::make_unique<Game>(folder / "chitra", servers);
    again->Send("advance 3");
    ASSERT_TRUE(again->SignedInAgain());
    EXPECT_TRUE(again->Prefs().value("EMAIL_VERIFIED", false));
    ASSERT_TRUE(again->Ok("tap btnProfile"));
    again->Send("advance 1");
    EXPECT_TRUE(again->Visible("imgEmailVerified"));
    EXPECT_FALSE(again->Visible("imgEditEmail"));
    EXPECT_FALSE(again->Visible("txtEmailVerifed"));
    again->Send("quit");
}

// The key is revoked on the server behind the game's back, so the game still shows the lobby and
// learns of it only from the answer to the room action.
TEST_F(LobbyEndToEndTest, ARoomActionWithARevokedKeySignsOut) {
    Helper("user 9000000021 dev dev@tolvani.test");
    auto game = StartGame("dev");
    SignIn(*game, "9000000021");
    Helper("revoke 9000000021");
    ASSERT_TRUE(game->Ok("tap btnPlayOnline"));
    game->Send("advance 1");
    ASSERT_TRUE(game->WaitFor([&] { return game->Tree("PlayWithMoneyUI/Panel/btnJoin").value("visible", false); }));
    ASSERT_TRUE(game->Ok("tap PlayWithMoneyUI/Panel/btnJoin"));
    ASSERT_TRUE(game->WaitFor([&] { return game->Scene() == 0; }));
    // The default x makes a missing key fail, so the test asks for an entry that is there and
    // empty.
    EXPECT_EQ(game->Prefs().value("AUTH_KEY", "x"), "");
    game->Send("advance 4");
    EXPECT_EQ(game->Scene(), 1);
    EXPECT_TRUE(game->Visible("TitleUI/btnLogin")) << "signed out, the title panel offers the login again";
    game->Send("quit");
}

TEST_F(LobbyEndToEndTest, AFeeAboveBothBalancesIsRefused) {
    Helper("user 9000000031 esha esha@tolvani.test");
    auto game = StartGame("esha");
    SignIn(*game, "9000000031");
    // Events from the sign-in are dropped here, so the toast found below belongs to the join.
    game->Events();
    ASSERT_TRUE(game->Ok("tap btnPlayOnline"));
    game->Send("advance 1");
    ASSERT_TRUE(game->Ok("choose dropdownMoneyAmount 10"));  // 50000
    ASSERT_TRUE(game->Ok("tap PlayWithMoneyUI/Panel/btnJoin"));
    // The flag is kept outside the loop and only turns true, so another event after the toast in
    // the same batch does not undo it.
    bool refused = false;
    ASSERT_TRUE(game->WaitFor([&] {
        for (const json& event : game->Events())
            refused |= event.value("kind", "") == "toast" &&
                       event.value("detail", "") == "Not enough amount in both wallet to play the game.";
        return refused;
    }));
    EXPECT_EQ(game->Scene(), 1);
    game->Send("quit");
}

// Both players get 100 before they sign in, enough for the room's fee of 20. The creator goes
// first, because the joiner needs the code shown on the creator's screen.
TEST_F(LobbyEndToEndTest, APrivateRoomCodeTakesASecondPlayerToTheOnlineBoard) {
    Helper("user 9000000041 farah farah@tolvani.test");
    Helper("user 9000000042 gita gita@tolvani.test");
    Helper("deposit 9000000041 100");
    Helper("deposit 9000000042 100");
    auto creator = StartGame("farah");
    SignIn(*creator, "9000000041");
    ASSERT_TRUE(creator->Ok("tap btnPrivateRoom"));
    creator->Send("advance 1");
    ASSERT_TRUE(creator->Ok("tap PrivateRoomUI/Panel/btnCreate"));
    creator->Send("advance 1");
    ASSERT_TRUE(creator->Ok("choose dropdownCreatePlayer 0"));
    ASSERT_TRUE(creator->Ok("choose dropdownCreateAmount 0"));  // 20
    ASSERT_TRUE(creator->Ok("tap btnCreateRoom"));
    ASSERT_TRUE(creator->WaitFor([&] { return creator->Visible("CreatedRoomUI"); }));
    const std::string code = creator->Text("txtCreatedRoomCode");
    ASSERT_FALSE(code.empty());
    creator->Events();
    ASSERT_TRUE(creator->Ok("tap btnCopy"));
    bool copied = false;
    for (const json& event : creator->Events()) copied |= event.value("kind", "") == "clipboard" && event.value("detail", "") == code;
    EXPECT_TRUE(copied);
    ASSERT_TRUE(creator->Ok("tap btnJoinCreatedRoom"));
    creator->Send("advance 0.1");
    EXPECT_EQ(creator->Scene(), 3);

    auto joiner = StartGame("gita");
    SignIn(*joiner, "9000000042");
    ASSERT_TRUE(joiner->Ok("tap btnPrivateRoom"));
    joiner->Send("advance 1");
    ASSERT_TRUE(joiner->Ok("tap PrivateRoomUI/Panel/btnJoin"));
    joiner->Send("advance 1");
    ASSERT_TRUE(joiner->Ok("type inpjoinroom " + code));
    ASSERT_TRUE(joiner->Ok("tap btnJoinRoom"));
    ASSERT_TRUE(joiner->WaitFor([&] { return joiner->Scene() == 3; }));
    creator->Send("quit");
    joiner->Send("quit");
}

// One game goes through the scenes 0 to 3 in turn, with the network cut in each and, up to scene
// 2, given back. In scene 0 the game just goes on to scene 1, while in scenes 1 and 2 it loads the
// splash again. The sign-in made in scene 1 is what the two restarts rely on.
TEST_F(LobbyEndToEndTest, NoInternetCoversEveryScreenButTheOnlineBoardAndItsReturnRestarts) {
    Helper("user 9000000051 hari hari@tolvani.test");
    Helper("deposit 9000000051 50");
    // Made without StartGame, so that the game is still in scene 0 when the network goes.
    auto game = std::make_unique<Game>(folder / "hari", servers);
    // Scene 0: the first look comes with the first frame.
    ASSERT_TRUE(game->Ok("net off"));
    EXPECT_EQ(game->Scene(), 0);
    EXPECT_TRUE(game->Visible("NetfailedUI"));
    ASSERT_TRUE(game->Ok("net on"));
    game->Send("advance 4.1");
    EXPECT_FALSE(game->Visible("NetfailedUI"));
    ASSERT_TRUE(game->WaitFor([&] { return game->Scene() == 1 && !game->HudShown(); }));
    SignIn(*game, "9000000051");

    // Scene 1, then back on: a restart at the splash that signs in again.
    ASSERT_TRUE(game->Ok("net off"));
    // Unlike in scene 0 the panel is not expected at once; the clock moves 4.1 s before the look.
    game->Send("advance 4.1");
    EXPECT_TRUE(game->Visible("NetfailedUI"));
    EXPECT_EQ(game->Scene(), 1);
    game->Events();
    ASSERT_TRUE(game->Ok("net on"));
    game->Send("advance 4.1");
    EXPECT_FALSE(game->Visible("NetfailedUI"));
    EXPECT_TRUE(game->Loaded(0)) << "the return of the network restarts at the splash";
    game->Send("advance 3");
    // No credentials are entered here; the stored key must carry the player past the splash.
    ASSERT_TRUE(game->SignedInAgain()) << "signed in again after the restart";

    // Scene 2: the offline board.
    ASSERT_TRUE(game->Ok("tap btnComputer"));
    game->Send("advance 1");
    ASSERT_TRUE(game->Ok("tap AIColorUI/Panel/btnOK"));
    game->Send("advance 1");
    // An ASSERT, because a game left in scene 1 would pass the checks below without having tested
    // the offline board.
    ASSERT_EQ(game->Scene(), 2);
    ASSERT_TRUE(game->Ok("net off"));
    game->Send("advance 4.1");
    EXPECT_TRUE(game->Visible("NetfailedUI"));
    game->Events();
    ASSERT_TRUE(game->Ok("net on"));
    game->Send("advance 4.1");
    EXPECT_TRUE(game->Loaded(0)) << "the return of the network restarts at the splash";
    game->Send("advance 3");
    ASSERT_TRUE(game->SignedInAgain());

    // Scene 3: the online board keeps its own upkeep; the panel never shows there.
    ASSERT_TRUE(game->Ok("tap btnPrivateRoom"));
    game->Send("advance 1");
    ASSERT_TRUE(game->Ok("tap PrivateRoomUI/Panel/btnJoin"));
    game->Send("advance 1");
    // No room is made in this test, so the code belongs to none; getting onto the board is all
    // that is needed here.
    ASSERT_TRUE(game->Ok("type inpjoinroom 424242"));
    ASSERT_TRUE(game->Ok("tap btnJoinRoom"));
    ASSERT_TRUE(game->WaitFor([&] { return game->Scene() == 3; }));
    ASSERT_TRUE(game->Ok("net off"));
    // 9 s is longer than two of the 4.1 s spans used above (8.2 s), so a panel that came late
    // would still be caught.
    game->Send("advance 9");
    EXPECT_EQ(game->Scene(), 3);
    EXPECT_FALSE(game->Visible("NetfailedUI"));
    game->Send("quit");
}

}  // namespace

// Two players of a private room reach the started online board, each at the bottom of his own
// screen; the first roll shows the same value on both, and over the turns that follow both boards
// hold every token in the same place after every move.
TEST_F(LobbyEndToEndTest, TwoPlayersStartAnOnlineMatchAndAgreeOnEveryMove) {
    Helper("seed " + std::string(64, 'a'));
    Helper("user 9000000051 hari hari@tolvani.test");
    Helper("user 9000000052 indu indu@tolvani.test");
    Helper("deposit 9000000051 100");
    Helper("deposit 9000000052 100");
    auto creator = StartGame("hari");
    SignIn(*creator, "9000000051");
    std::string code;
    ASSERT_NO_FATAL_FAILURE(tolvani::testing::CreatePrivateRoom(*creator, code));
    EXPECT_EQ(creator->Text("txtjoincode"), "Room code : " + code);

    auto joiner = StartGame("indu");
    SignIn(*joiner, "9000000052");
    ASSERT_NO_FATAL_FAILURE(tolvani::testing::JoinPrivateRoom(*joiner, code));
    Game* games[2] = {creator.get(), joiner.get()};
    for (Game* game : games) {
        ASSERT_TRUE(game->WaitFor([&] { return game->MatchStarted(); })) << "the game starts on both boards";
    }
    EXPECT_EQ(creator->Text("Panel0/txtPlayerName"), "hari") << "each player sits at the bottom of his own board";
    EXPECT_EQ(joiner->Text("Panel0/txtPlayerName"), "indu");
    EXPECT_EQ(creator->Text("Panel2/txtPlayerName"), "indu");

    // Whoever has the first roll taps his dice; the other board replays the same value.
    auto rolls = [](Game& game) {
        const json dice = game.Tree("Panel0/Dice");
        return dice.is_object() && dice.value("visible", false) && dice.value("interactable", false);
    };
    ASSERT_TRUE(creator->WaitFor([&] { return rolls(*creator) || rolls(*joiner); }));
    Game& roller = rolls(*creator) ? *creator : *joiner;
    Game& watcher = &roller == creator.get() ? *joiner : *creator;
    ASSERT_TRUE(roller.Ok("tap Panel0/Dice"));
    ASSERT_TRUE(roller.WaitFor([&] {
        roller.Send("advance 0.1");
        return !roller.DiceFace("Panel0").empty();
    }));
    roller.Send("advance 1");
    const std::string value = roller.DiceFace("Panel0");
    ASSERT_TRUE(watcher.WaitFor([&] {
        watcher.Send("advance 0.1");
        return watcher.DiceFace("Panel2") == value;
    })) << "rolled " << value << ", the other board shows " << watcher.Sprite("Panel2/Dice");

    // Play on: each side rolls when its dice is offered and taps its first tappable token (and the
    // first value it may use). The boards must agree whenever both have settled.
    auto tappable = [](Game& game, const std::string& path) {
        const json element = game.Tree(path);
        return element.is_object() && element.value("visible", false) && element.value("interactable", false);
    };
    std::set<std::string> states;
    for (int step = 0; step < 120 && states.size() < 8; ++step) {
        for (Game* game : games) {
            if (tappable(*game, "Panel0/Dice")) game->Send("tap Panel0/Dice");
            for (int k = 0; k < 4; ++k)
                if (tappable(*game, "Token0_" + std::to_string(k))) {
                    game->Send("tap Token0_" + std::to_string(k));
                    break;
                }
            for (int i = 0; i < 3; ++i)
                if (tappable(*game, "ValueSelectionPanel/valueSelectionContainer/dbutton" + std::to_string(i))) {
                    game->Send("tap ValueSelectionPanel/valueSelectionContainer/dbutton" + std::to_string(i));
                    break;
                }
            game->Send("advance 0.5");
        }
        ASSERT_TRUE(creator->WaitFor([&] {
            joiner->Send("frame");
            return creator->Text("MatchTree") == joiner->Text("MatchTree");
        })) << "after step " << step << ":\n" << creator->Text("MatchTree") << "vs\n" << joiner->Text("MatchTree");
        states.insert(creator->Text("MatchTree"));
    }
    std::string seen;
    for (const std::string& state : states) seen += state + "--\n";
    EXPECT_GE(states.size(), 4u) << "tokens moved on both boards:\n" << seen;
    creator->Send("quit");
    joiner->Send("quit");
}

// One signed-in player invites another to a private room; the invitation comes through the push
// service as a desktop notification, and a tap on it shows the room.
TEST_F(LobbyEndToEndTest, APrivateRoomInvitationArrivesAsANotificationThatShowsTheRoom) {
    Helper("user 9000000041 host host@tolvani.test");
    Helper("user 9000000042 guest guest@tolvani.test");
    auto game = StartGame("guest");
    // The device registered with the push service at start (the first request of the run), and
    // the sign-in told the web API its subscriber id, which the invitation is addressed to.
    SignIn(*game, "9000000042");
    const std::string pushId = game->Prefs().value("PUSHID", "");
    EXPECT_EQ(pushId.size(), 36u) << pushId;
    game->Events();

    const json invited = Helper("invite 9000000041 9000000042");
    ASSERT_EQ(invited.value("status", 0), 1) << invited.dump();
    const std::string room = invited.value("room", "");
    json shown;
    ASSERT_TRUE(game->WaitFor([&] {
        for (const json& event : game->Events())
            if (event.value("kind", "") == "notification") shown = event;
        return shown.is_object();
    }));
    EXPECT_EQ(shown["detail"]["data"], (json{{"method", "join"}, {"room", room}})) << shown.dump();

    EXPECT_EQ(shown["detail"]["actions"], (json{"allow", "deny"})) << shown.dump();

    auto toastedRoom = [&] {
        bool toasted = false;
        for (const json& event : game->Events())
            toasted |= event.value("kind", "") == "toast" && event.value("detail", "") == room;
        return toasted;
    };
    ASSERT_TRUE(game->Ok("notify click " + shown["detail"]["data"].dump()));
    EXPECT_FALSE(toastedRoom()) << "a tap on the body only brings the app to the front";
    ASSERT_TRUE(game->Ok("notify press allow " + shown["detail"]["data"].dump()));
    EXPECT_TRUE(toastedRoom()) << "the allow button shows the room";
    game->Send("quit");
}

// The Facebook button signs in at the identity service in the browser; with no account yet the
// sign-up panel opens, and the sign-up links the new account, so the next Facebook sign-in finds it.
TEST_F(LobbyEndToEndTest, FacebookSignInWithoutAnAccountLeadsToTheSignUpThenToTheAccount) {
    Helper("identity_user ravi pw-2 Ravi picture");
    // The browser's part of the sign-in. The game reports the login page as a browser event, and
    // the helper answers that page with the user's credentials; with follow the helper also goes
    // on to the redirect, which brings the answer back to the game. The checks are EXPECTs, so a
    // failure is recorded and the caller's own ASSERT ends the test.
    auto signInAtTheService = [&](Game& game) {
        game.Events();
        EXPECT_TRUE(game.Ok("tap TitleUI/btnFbLogin"));
        std::string page;
        EXPECT_TRUE(game.WaitFor([&] {
            for (const json& event : game.Events())
                if (event.value("kind", "") == "browser") page = event.value("detail", "");
            return !page.empty();
        }));
        const json answer = Helper("authorize " + page + " ravi pw-2 follow");
        EXPECT_EQ(answer.value("status", 0), 302) << answer.dump();
    };
    {
        auto game = StartGame("ravi");
        signInAtTheService(*game);
        ASSERT_TRUE(game->WaitFor([&] { return game->Visible("FacbookSignUpUI") && !game->HudShown(); }))
            << game->Tree("FacbookSignUpUI").dump();
        // The profile's picture was downloaded from the service and shown on the panel.
        EXPECT_EQ(game->Tree("FbPicture").value("sprite", "").rfind("picked/", 0), 0u) << game->Tree("FbPicture").dump();
        game->Send("advance 1");
        // The form is sent three times to fix the order of its checks: empty, it asks for the
        // inputs; filled in, it asks for the terms; with the toggle set as well, it goes to the
        // server.
        ASSERT_TRUE(game->Ok("tap btnFbSignUp"));
        EXPECT_EQ(game->Text("txtfbsignupinfo"), "Please check the inputs");
        ASSERT_TRUE(game->Ok("type inpfbname Ravi"));
        ASSERT_TRUE(game->Ok("type inpfbusername ravi"));
        ASSERT_TRUE(game->Ok("type inpfbphone 9123400077"));
        ASSERT_TRUE(game->Ok("tap btnFbSignUp"));
        EXPECT_EQ(game->Text("txtfbsignupinfo"), "Please Select T&C");
        ASSERT_TRUE(game->Ok("tap tglFBSinupT_C"));
        ASSERT_TRUE(game->Ok("tap btnFbSignUp"));
        ASSERT_TRUE(game->WaitFor([&] { return !game->HudShown() && game->Visible("OtpUI"); }));
        // The game shows a stored key only as ***, so this proves that there is one and not which.
        EXPECT_EQ(game->Prefs().value("AUTH_KEY", ""), "***");
        EXPECT_EQ(Helper("profile 9123400077").value("name", ""), "ravi");
        game->Send("quit");
    }
    // Another device: the same person now has an account, whose number still needs its code.
    auto game = StartGame("ravi-again");
    signInAtTheService(*game);
    ASSERT_TRUE(game->WaitFor([&] { return game->Prefs().value("AUTH_KEY", "") == "***"; }));
    ASSERT_TRUE(game->WaitFor([&] { return !game->HudShown() && game->Visible("OtpUI"); }));
    // The number typed in the first run has a code waiting, which ties this sign-in to the account
    // made there.
    EXPECT_FALSE(Helper("otp 9123400077 verify").value("otp", "").empty());
    game->Send("quit");
}

// A profile picture that cannot be downloaded leaves the panel's picture as it was; the sign-in
// goes on to the sign-up panel all the same.
TEST_F(LobbyEndToEndTest, FacebookPictureThatFailsToDownloadLeavesThePanelPicture) {
    Helper("identity_user asha pw-3 Asha broken");
    auto game = StartGame("asha");
    const std::string before = game->Tree("FbPicture").value("sprite", "");
    // An empty name must not pass here: the default for a missing sprite is empty too, and the
    // comparison at the end would then hold without a picture.
    ASSERT_FALSE(before.empty());
    game->Events();
    ASSERT_TRUE(game->Ok("tap TitleUI/btnFbLogin"));
    std::string page;
    ASSERT_TRUE(game->WaitFor([&] {
        for (const json& event : game->Events())
            if (event.value("kind", "") == "browser") page = event.value("detail", "");
        return !page.empty();
    }));
    EXPECT_EQ(Helper("authorize " + page + " asha pw-3 follow").value("status", 0), 302);
    ASSERT_TRUE(game->WaitFor([&] { return game->Visible("FacbookSignUpUI") && !game->HudShown(); }));
    EXPECT_EQ(game->Tree("FbPicture").value("sprite", ""), before);
    game->Send("quit");
}
