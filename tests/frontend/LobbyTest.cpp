// The lobby's online side on a scripted web API and match server: room actions after the sign-in
// check, the fee check, private rooms, the open-table list, and the lobby events.

#include "tests/frontend/LobbyFixture.h"

#include "engine/Log.h"
#include "frontend/OnlinePlayerScreen.h"

namespace tolvani {
namespace {

using nlohmann::json;

class LobbyTest : public testing::LobbyFixture {
protected:
    // The balances as the server pushes them; a later start reads them back from the store.
    void SetWallets(float main, float win) {
        // The values go in as a server push, so the title screen's own handler has to store them;
        // the title scene must therefore be current.
        socket->Deliver("wallet_update", nlohmann::json{{"main_wallet", main}, {"win_wallet", win}});
        headless.Advance(0.1);
        // A failed ASSERT returns from this helper, not from the test that called it.
        ASSERT_FLOAT_EQ(GameDefaults::WALLET(), main);
        ASSERT_FLOAT_EQ(GameDefaults::WINAMOUNT(), win);
    }
    void Tap(const std::string& path) {
        // An empty text means that the tap landed; otherwise the text is printed with the failure.
        ASSERT_EQ(headless.Tap(path), "") << path;
        headless.Advance(0.1);
    }
    void OpenLobby() { Tap("btnPlay"); }
    std::string Text(const std::string& path) {
        auto* text = dynamic_cast<engine::Text*>(headless.Locate(path));
        return text ? text->text : "<missing " + path + ">";
    }
    // Goes as far as answering the sign-in check. If the balances cover the fee, a "createTable"
    // is then waiting and the test supplies its acknowledgement; if not, nothing has been sent.
    void CreateRoomUpToTheAck(int players, int feeIndex) {
        OpenLobby();
        Tap("btnPrivateRoom");
        Tap("PrivateRoomUI/Panel/btnCreate");
        // The list starts at two players, so 3 players is index 1. The fee is given as an index
        // too: 1 is the option "50".
        title().Lobby().dropdownCreatePlayer->SetValue(players - 2);
        title().Lobby().dropdownCreateAmount->SetValue(feeIndex);
        Tap("btnCreateRoom");
        AnswerAutoLogin(R"({"status":1,"message":"ok","data":{}})");
    }
};

TEST_F(LobbyTest, TheListsHoldTheirOptionsInOrder) {
    const std::vector<std::string> fees = {"20", "50", "100", "200", "500", "1000", "2500", "5000", "10000", "25000", "50000"};
    EXPECT_EQ(title().Lobby().dropdownCreatePlayer->options, (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(title().Lobby().dropdownMoneyPlayer->options, (std::vector<std::string>{"1 TO 1", "3 PLAYERS", "4 PLAYERS"}));
    EXPECT_EQ(title().Lobby().dropdownCreateAmount->options, fees);
    EXPECT_EQ(title().Lobby().dropdownMoneyAmount->options, fees);
    // A choice other than the first is made before the refill, so that the return to index 0 can
    // be seen. A refill that appended would give 22 options in place of 11.
    title().Lobby().dropdownMoneyAmount->SetValue(4);
    title().Lobby().AddValuesInDropDown();
    EXPECT_EQ(title().Lobby().dropdownMoneyAmount->Value(), 0);
    EXPECT_EQ(title().Lobby().dropdownMoneyAmount->options.size(), fees.size()) << "filled afresh, not appended";
}

TEST_F(LobbyTest, TheFeeCheckTakesBothBalancesTogether) {
    struct Case {
        float wallet, win;
        int fee;
        bool covered;
    };
    // The sum is compared with the fee, and an equal sum is enough: 60 + 40 covers 100, while 60 +
    // 39.5 = 99.5 does not. A fee of 0 is covered by empty balances, and either balance may pay
    // alone.
    const Case cases[] = {
        {60, 40, 100, true}, {60, 39.5f, 100, false}, {0, 0, 0, true}, {0, 0, 20, false},
        {0, 20, 20, true},   {19.99f, 0, 20, false},  {50000, 0, 50000, true},
    };
    for (const Case& c : cases) {
        WalletModel wallet;
        wallet.SetBalances(c.wallet, c.win);
        EXPECT_EQ(wallet.Covers(c.fee), c.covered) << c.wallet << "+" << c.win << " vs " << c.fee;
    }
}

TEST_F(LobbyTest, APublicRoomIsJoinedWhenBothBalancesPayTheFee) {
    struct Case {
        int playersIndex;
        int feeIndex;  // 100 at index 2
        float wallet, win;
        bool joins;
        int players;
    };
    // The player count is the index plus 2. The last case pays the lowest fee, 20 at index 0, from
    // the winnings alone.
    const Case cases[] = {
        {0, 2, 60, 40, true, 2},
        {1, 2, 60, 39.5f, false, 3},
        {2, 0, 0, 20, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playersIndex);
        // A case that joins ends in scene 3, so the next one needs the title screen started again.
        StartTitle();
        // Cleared after the start, so that the toast counted below belongs to this case.
        engine::EventLog::Instance().Clear();
        SetWallets(c.wallet, c.win);
        OpenLobby();
        Tap("btnPlayOnline");
        title().Lobby().dropdownMoneyPlayer->SetValue(c.playersIndex);
        title().Lobby().dropdownMoneyAmount->SetValue(c.feeIndex);
        Tap("MoneyColorToggles_blue");
        Tap("PlayWithMoneyUI/Panel/btnJoin");
        // The start's own check is already answered, so the newest one comes from the tap on join.
        // It must carry the stored key.
        const auto* check = http->Last("/auto_login");
        ASSERT_NE(check, nullptr);
        ASSERT_NE(check->form.Find("token"), nullptr);
        EXPECT_EQ(*check->form.Find("token"), "KEY-1");
        EXPECT_EQ(Scene(), 1) << "nothing happens before the check answers";
        AnswerAutoLogin(R"({"status":1,"message":"","data":{}})");
        // Mode, player count and colour are expected in the refused case too: they are set even
        // when the fee check then stops the join.
        EXPECT_EQ(TitleScreen::GameMode, GAMEMODE::ONLINE);
        EXPECT_EQ(TitleScreen::NoOfPlayer, c.players);
        EXPECT_EQ(TitleScreen::LocalColor, 2);
        EXPECT_EQ(GameDefaults::LASTCOLOR(), 2);
        if (c.joins) {
            EXPECT_EQ(Scene(), 3);
            EXPECT_TRUE(TitleScreen::ISRandomJoin);
            EXPECT_EQ(TitleScreen::RandomJoinPlayer, c.players);
            EXPECT_EQ(TitleScreen::RandomJoinAmount, TitleScreen::BatAmount);
            EXPECT_TRUE(HudShown());
        } else {
            EXPECT_EQ(Scene(), 1);
            // The case before this one left the flag true, so a refused join must not be left with
            // the old value.
            EXPECT_FALSE(TitleScreen::ISRandomJoin);
            EXPECT_EQ(Recorded("toast", "Not enough amount in both wallet to play the game."), 1);
        }
    }
}

TEST_F(LobbyTest, TheSignInCheckActsOnlyOnItsTwoStatuses) {
    enum class Outcome { Nothing, Action, SignedOut };
    struct Case {
        const char* body;
        Outcome outcome;
    };
    // A status counts as the number 1 or 3 or as the same digit in text. The boolean true, other
    // numbers, a missing status and a body that is not a JSON object change nothing, whatever
    // message comes along.
    const Case cases[] = {
        {"", Outcome::Nothing},
        {"<html>busy</html>", Outcome::Nothing},
        {"[1]", Outcome::Nothing},
        {R"({"message":"no status"})", Outcome::Nothing},
        {R"({"status":true})", Outcome::Nothing},
        {R"({"status":0,"message":"later"})", Outcome::Nothing},
        {R"({"status":2})", Outcome::Nothing},
        {R"({"status":1})", Outcome::Action},
        {R"({"status":"1"})", Outcome::Action},
        {R"({"status":3,"message":"expired"})", Outcome::SignedOut},
        {R"({"status":"3"})", Outcome::SignedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A signed-out case empties the key, and StartTitle would then skip the sign-in, so it is
        // stored again for each case.
        GameDefaults::AUTH_KEY("KEY-1");
        StartTitle();
        // Enough money and a code below, so that the status alone decides whether the room is
        // joined.
        SetWallets(100, 0);
        OpenLobby();
        Tap("btnPrivateRoom");
        Tap("PrivateRoomUI/Panel/btnJoin");
        title().Lobby().inpjoinroom->SetText("4711");
        Tap("btnJoinRoom");
        // Answers the check started by btnJoinRoom; the one from StartTitle is completed and is
        // passed over.
        AnswerAutoLogin(c.body);
        switch (c.outcome) {
            case Outcome::Nothing:
                EXPECT_EQ(Scene(), 1);
                EXPECT_EQ(GameDefaults::AUTH_KEY(), "KEY-1");
                break;
            case Outcome::Action:
                EXPECT_EQ(Scene(), 3);
                EXPECT_EQ(TitleScreen::RoomCode, "4711");
                break;
            case Outcome::SignedOut:
                EXPECT_EQ(Scene(), 0);
                EXPECT_EQ(GameDefaults::AUTH_KEY(), "");
                // The balance was 100 before the answer, so 0 shows that more than the key was
                // cleared.
                EXPECT_FLOAT_EQ(GameDefaults::WALLET(), 0) << "the whole store is gone";
                break;
        }
    }
}

TEST_F(LobbyTest, ARegistrationRefusedByTheMatchServerSignsOut) {
    struct Case {
        json ack;
        bool signedOut;
    };
    // A numeric status other than 1 signs out, as 0 and 2 show. Unlike the sign-in check, the text
    // "0" is not read as a status, and an answer with no status or one that is not an object
    // leaves the player signed in.
    const Case cases[] = {
        {json{{"status", 0}, {"server_time", "1766570400000"}, {"joined", 0}}, true},
        {json{{"status", 2}}, true},
        {json{{"status", 1}, {"server_time", "1766570400000"}, {"joined", 0}}, false},
        {json{{"status", "0"}}, false},
        {json::object(), false},
        {json("refused"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ack.dump());
        GameDefaults::AUTH_KEY("KEY-1");
        StartTitle();
        // StartTitle has already had a registration acknowledged, so the flag is cleared and the
        // registration run again; that puts a second "join" in wait for the case's own answer.
        title().Session().ISRegistred = false;
        title().Session().RegisterSocket();
        headless.Advance(0.1);
        ASSERT_TRUE(socket->AnswerLast("join", c.ack));
        headless.Advance(0.1);
        EXPECT_EQ(Scene(), c.signedOut ? 0 : 1);
        EXPECT_EQ(GameDefaults::AUTH_KEY(), c.signedOut ? "" : "KEY-1");
    }
}

TEST_F(LobbyTest, APrivateJoinNeedsSomeMoneyThenACode) {
    struct Case {
        float wallet, win;
        const char* code;
        bool joins;
        // Serves as a yes or no: null means that no toast is expected. The text compared is the
        // one written out in the check at the end of the loop.
        const char* toast;
    };
    // Money is looked at before the code: with nothing in either balance the toast comes even when
    // the code is empty. With money and no code the tap is ignored without a toast. No fee is
    // compared here, so 0.5 in winnings is enough.
    const Case cases[] = {
        {0, 0, "4711", false, "Not enough amount in both wallet to join the game."},
        {0, 0, "", false, "Not enough amount in both wallet to join the game."},
        {5, 0, "", false, nullptr},
        {0, 0.5f, "AB12", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        engine::EventLog::Instance().Clear();
        StartTitle();
        SetWallets(c.wallet, c.win);
        // Set after the start, as a mark that a refused join must leave in place.
        TitleScreen::RoomCode = "OLD";
        OpenLobby();
        Tap("btnPrivateRoom");
        Tap("PrivateRoomUI/Panel/btnJoin");
        title().Lobby().inpjoinroom->SetText(c.code);
        Tap("PvtJoinColorToggle_yellow");
        Tap("btnJoinRoom");
        AnswerAutoLogin(R"({"status":1})");
        EXPECT_EQ(Scene(), c.joins ? 3 : 1);
        // The code is taken over only when the join goes ahead, so "OLD" must survive the other
        // cases.
        EXPECT_EQ(TitleScreen::RoomCode, c.joins ? c.code : "OLD");
        if (c.joins) {
            EXPECT_FALSE(TitleScreen::ISRandomJoin);
            EXPECT_EQ(TitleScreen::GameMode, GAMEMODE::PRIVATE);
            EXPECT_EQ(TitleScreen::LocalColor, 1);
            EXPECT_EQ(GameDefaults::LASTCOLOR(), 1);
        }
        EXPECT_EQ(Recorded("toast", "Not enough amount in both wallet to join the game."), c.toast ? 1 : 0);
    }
}

TEST_F(LobbyTest, WithNoColourOnThePreviousColourIsUsedAndStored) {
    SetWallets(10, 0);
    // Set before the lobby opens, so that it is the previous colour when the toggles are read.
    TitleScreen::LocalColor = 3;
    OpenLobby();
    Tap("btnPrivateRoom");
    Tap("PrivateRoomUI/Panel/btnJoin");
    // Switched off after the panel is open, so that opening it cannot turn one on again before the
    // join.
    for (engine::Toggle* toggle : title().Lobby().PvtJoinColorToggle) toggle->SetIsOn(false);
    title().Lobby().inpjoinroom->SetText("99");
    Tap("btnJoinRoom");
    AnswerAutoLogin(R"({"status":1})");
    EXPECT_EQ(TitleScreen::LocalColor, 3);
    EXPECT_EQ(GameDefaults::LASTCOLOR(), 3);
}

TEST_F(LobbyTest, CreatingARoomSendsTextValuesAndShowsTheCode) {
    SetWallets(30, 30);
    // 3 players and fee index 1, which is 50; the balances add up to 60 and cover it.
    CreateRoomUpToTheAck(3, 1);
    const auto* sent = socket->LastSent("createTable");
    ASSERT_NE(sent, nullptr);
    // Compared as a whole object, so an extra field would fail, and so would a 3 or a 50 sent as a
    // number.
    EXPECT_EQ(sent->data, (json{{"token", "KEY-1"}, {"no_of_players", "3"}, {"room_fee", "50"}}));
    // The indicator stays up while the acknowledgement is awaited and must be gone once the code
    // is shown.
    EXPECT_TRUE(HudShown());
    ASSERT_TRUE(socket->AnswerLast("createTable", json{{"status", 1}, {"room", "K7Q2P9"}}));
    headless.Advance(0.1);
    EXPECT_TRUE(title().Lobby().CreatedRoomUI->ActiveInHierarchy());
    EXPECT_EQ(Text("txtCreatedRoomCode"), "K7Q2P9");
    EXPECT_EQ(TitleScreen::RoomCode, "K7Q2P9");
    EXPECT_FALSE(HudShown());

    Tap("btnCopy");
    EXPECT_EQ(headless.Device().Clipboard(), "K7Q2P9");
    Tap("btnShare");
    bool shared = false;
    for (const auto& entry : engine::EventLog::Instance().Peek())
        shared |= entry.at("kind") == "share" && entry.at("detail") == json{{"text", "Join the room with K7Q2P9"},
                                                                               {"image", ""},
                                                                               {"title", "Tolvani"},
                                                                               {"subject", " "}};
    EXPECT_TRUE(shared);
    // A different mode is put in first, so that PRIVATE below can only come from the join button.
    TitleScreen::GameMode = GAMEMODE::AIMODE;
    Tap("btnJoinCreatedRoom");
    EXPECT_EQ(Scene(), 3);
    EXPECT_EQ(TitleScreen::GameMode, GAMEMODE::PRIVATE);
    EXPECT_FALSE(TitleScreen::ISRandomJoin);
    // The player count chosen when the room was created still holds at the join.
    EXPECT_EQ(TitleScreen::NoOfPlayer, 3);
}

TEST_F(LobbyTest, ARoomAboveBothBalancesIsNotCreated) {
    // 30 + 19 = 49, one short of the fee of 50.
    SetWallets(30, 19);
    CreateRoomUpToTheAck(2, 1);  // fee 50
    // The refusal comes before anything is sent, so the indicator is not raised either.
    EXPECT_EQ(socket->LastSent("createTable"), nullptr);
    EXPECT_EQ(Recorded("toast", "Not enough amount in both wallet to create the game."), 1);
    EXPECT_FALSE(HudShown());
}

TEST_F(LobbyTest, CreateTableAnswersOfTheWrongFormChangeNothing) {
    struct Case {
        json ack;
        bool shown;
        const char* info;
        bool hudLeftUp;
    };
    // One kind of answer here is understood: the number 0 with a text message, which is shown and
    // takes the indicator down. The status "1" as text, a room that is missing, null or a number,
    // a message that is not text, and an unknown status are ignored, with the indicator left up.
    const Case cases[] = {
        {json{{"status", 0}, {"message", "Room limit reached"}}, false, "Room limit reached", false},
        {json{{"status", "1"}, {"room", "R1"}}, false, "", true},
        {json{{"status", 1}}, false, "", true},
        {json{{"status", 1}, {"room", 4711}}, false, "", true},
        {json{{"status", 1}, {"room", nullptr}}, false, "", true},
        {json{{"status", 0}}, false, "", true},
        {json{{"status", 0}, {"message", 5}}, false, "", true},
        {json{{"status", 2}, {"room", "R1"}}, false, "", true},
        {json::array({1, 2}), false, "", true},
        {json("text"), false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ack.dump());
        StartTitle();
        // An ignored answer in the case before leaves the indicator up, which would spoil this
        // case's check. Instance may still be null.
        if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
        TitleScreen::RoomCode = "OLD";
        // 100 covers the fee of 20 at index 0, so each case gets as far as "createTable".
        SetWallets(100, 0);
        CreateRoomUpToTheAck(2, 0);
        ASSERT_TRUE(socket->AnswerLast("createTable", c.ack));
        headless.Advance(0.1);
        EXPECT_EQ(title().Lobby().CreatedRoomUI->Active(), c.shown);
        EXPECT_EQ(Text("txtCreatedRoomInfo"), c.info);
        // Holds for the first case too: a refusal with a message must not touch the room code.
        EXPECT_EQ(TitleScreen::RoomCode, "OLD");
        EXPECT_EQ(HudShown(), c.hudLeftUp) << "a reply the client cannot read leaves the indicator to its watchdog";
    }
}

TEST_F(LobbyTest, TheOpenTablesListShowsTheServersValuesAsTheirJsonText) {
    OpenLobby();
    Tap("btnPlayOnline");
    // Index 1 is "3 PLAYERS", which goes out as the text "3" and comes back in the heading "3
    // Player Rooms".
    title().Lobby().dropdownMoneyPlayer->SetValue(1);
    Tap("btnOnlineRooms");
    EXPECT_TRUE(HudShown());
    const auto* sent = socket->LastSent("get_online_players_in_table");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->data, (json{{"no_of_players", "3"}}));
    // The first two rows have both fields, as numbers and as text. The third is not an object and
    // the fourth has no players, so two rows remain.
    const json list = json::array({json{{"fee", 100}, {"players", 2}}, json{{"fee", "50"}, {"players", "1"}},
                                   json("not a table"), json{{"fee", 20}}});
    ASSERT_TRUE(socket->AnswerLast("get_online_players_in_table", json{{"list", list}}));
    headless.Advance(0.1);
    OnlinePlayerScreen& screen = *title().Lobby().onlinePlayerScreen;
    EXPECT_TRUE(screen.Shown());
    EXPECT_FALSE(HudShown());
    EXPECT_EQ(Text("OnlinePlayerScreen/Panel/noOfPlayers"), "3 Player Rooms");
    ASSERT_EQ(screen.OnlinePlayerData_.size(), 2u) << "rows the server wrote badly are left out";
    EXPECT_EQ(screen.OnlinePlayerData_[0].tablePrice, "100");
    EXPECT_EQ(screen.OnlinePlayerData_[0].noOfPlayers, "2");
    // The value's JSON text is kept, so a fee sent as text keeps its quotes, while the number 100
    // gives a plain 100.
    EXPECT_EQ(screen.OnlinePlayerData_[1].tablePrice, "\"50\"");
    // The cells are numbered from 0, so this is the second row.
    EXPECT_EQ(Text("OnlinePlayerScreen/Panel/Scroll/Content/OnlinePlayerCellView_1/liveUsers"), "\"1\"");
    auto* row = headless.Locate("OnlinePlayerScreen/Panel/Scroll/Content/OnlinePlayerCellView_0");
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row->size.y, OnlinePlayerScreen::kRowHeight);
    Tap("OnlinePlayerScreen/Panel/btnOK");
    EXPECT_FALSE(screen.Shown());
}

TEST_F(LobbyTest, TheOpenTablesListTakesEachSizeAndSurvivesBadAnswers) {
    struct Case {
        int playersIndex;
        const char* size;
        // Compared only when the list is shown, so it is empty in the cases whose answer is
        // refused.
        const char* title;
        json ack;
        bool shown;
        std::size_t rows;
    };
    // An empty list is a valid answer: the screen opens with no rows and the hint in their place.
    // A list that is not an array, a missing list or a bare number keeps the screen closed.
    const Case cases[] = {
        {0, "2", "2 Player Rooms", json{{"list", json::array()}}, true, 0},
        {2, "4", "4 Player Rooms", json{{"list", json::array({json{{"fee", 20}, {"players", 3}}})}}, true, 1},
        {0, "2", "", json{{"list", "none"}}, false, 0},
        {0, "2", "", json::object(), false, 0},
        {0, "2", "", json(7), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ack.dump());
        StartTitle();
        OpenLobby();
        Tap("btnPlayOnline");
        title().Lobby().dropdownMoneyPlayer->SetValue(c.playersIndex);
        Tap("btnOnlineRooms");
        EXPECT_EQ(socket->LastSent("get_online_players_in_table")->data, (json{{"no_of_players", c.size}}));
        ASSERT_TRUE(socket->AnswerLast("get_online_players_in_table", c.ack));
        headless.Advance(0.1);
        EXPECT_EQ(title().Lobby().onlinePlayerScreen->Shown(), c.shown);
        // The indicator goes down only when the list opens, so a bad answer leaves it up.
        EXPECT_EQ(HudShown(), !c.shown);
        if (c.shown) {
            EXPECT_EQ(Text("OnlinePlayerScreen/Panel/noOfPlayers"), c.title);
            EXPECT_EQ(title().Lobby().onlinePlayerScreen->OnlinePlayerData_.size(), c.rows);
            EXPECT_EQ(title().Lobby().onlinePlayerScreen->emptyHint->ActiveInHierarchy(), c.rows == 0);
        }
        // Taken down by hand, so that a case with a bad answer does not hand its indicator to the
        // next one.
        if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
    }
}

TEST_F(LobbyTest, TheOnlineCountTakesOnlyNumbers) {
    struct Case {
        json payload;
        const char* shown;
    };
    // The cases share one title screen and run in order, so an ignored payload is expected to show
    // the last good count. The text "58" leaves 57; 3.0 is taken and shown as 3; 2.5 is not whole
    // and leaves 3.
    const Case cases[] = {
        {json{{"count", 57}}, "57"}, {json{{"count", "58"}}, "57"}, {json::object(), "57"},
        {json{{"count", 3.0}}, "3"}, {json{{"count", 2.5}}, "3"},  {json(nullptr), "3"},
        {json{{"count", nullptr}}, "3"}, {json::array({9}), "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        socket->Deliver("broadcast_count", c.payload);
        headless.Advance(0.1);
        EXPECT_EQ(Text("txtOnlinePlayerCount"), c.shown);
    }
}

TEST_F(LobbyTest, PushedBalancesAreStoredAndShown) {
    struct Case {
        json payload;
        float wallet, win;
        const char* mainText;
    };
    // The cases build on each other without a restart. A value that cannot be read drops the whole
    // update: "abc" for the main balance also leaves out the 5 beside it, so 150.5 and 20 stay. A
    // missing or null field counts as 0 instead, so an empty object clears both balances. Numbers
    // written as text are read.
    const Case cases[] = {
        {json{{"main_wallet", 150.5}, {"win_wallet", "20"}}, 150.5f, 20, "150.5"},
        {json{{"main_wallet", "abc"}, {"win_wallet", 5}}, 150.5f, 20, "150.5"},
        {json{{"main_wallet", true}}, 150.5f, 20, "150.5"},
        {json::array({1}), 150.5f, 20, "150.5"},
        {json{{"win_wallet", 5}}, 0, 5, "0"},
        {json{{"main_wallet", "75.25"}, {"win_wallet", nullptr}}, 75.25f, 0, "75.25"},
        {json::object(), 0, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        socket->Deliver("wallet_update", c.payload);
        headless.Advance(0.1);
        EXPECT_FLOAT_EQ(GameDefaults::WALLET(), c.wallet);
        EXPECT_FLOAT_EQ(GameDefaults::WINAMOUNT(), c.win);
        EXPECT_EQ(Label("PlayWithMoneyUI/Panel/BalanceMain/txtMainBalance"), c.mainText);
        EXPECT_EQ(Label("PlayWithMoneyUI/Panel/BalanceWin/txtWinBalance"), WalletModel::BalanceText(c.win));
        // After the first case this is 150.5 + 20, shown as 170.5.
        EXPECT_EQ(Label("LobbyUI/Panel/PlayerStrip/txtWallet"), WalletModel::BalanceText(c.wallet + c.win))
            << "the strip shows both together";
    }
}

TEST_F(LobbyTest, BalanceTextsAreThePlainDecimalForm) {
    // Large amounts get no exponent and no grouping, whole amounts no decimal point, and 0.1f must
    // not show its binary rounding.
    const std::pair<float, const char*> cases[] = {{0, "0"}, {150, "150"}, {150.5f, "150.5"}, {1234567, "1234567"}, {0.1f, "0.1"}};
    for (const auto& [amount, text] : cases) EXPECT_EQ(WalletModel::BalanceText(amount), text);
}

TEST_F(LobbyTest, AShareTextCarriesOnlyTheCode) {
    EXPECT_EQ(LobbyRooms::RoomShareText("K7Q2P9"), "Join the room with K7Q2P9");
    // The code is form-encoded: a space becomes a plus sign, & becomes %26 and = becomes %3D. The
    // fixed words before it keep their spaces.
    EXPECT_EQ(LobbyRooms::RoomShareText("a b&c=d"), "Join the room with a+b%26c%3Dd");
}

TEST_F(LobbyTest, TheSignInKeyNeverReachesTheLog) {
    // A key unlike the one in the other tests, so that a match in a line can only be this key.
    const std::string key = "KEY-SECRET-4711";
    GameDefaults::AUTH_KEY(key);
    StartTitle();
    std::vector<std::string> lines;
    engine::Log::SetEnabled(true);
    // Set after the start, so the lines collected are those of the balance push, the check and the
    // creation of the room.
    engine::Log::SetSinkForTesting([&lines](engine::LogLevel, std::string_view text) { lines.emplace_back(text); });
    SetWallets(100, 0);
    CreateRoomUpToTheAck(2, 0);
    ASSERT_NE(socket->LastSent("createTable"), nullptr);
    EXPECT_EQ(socket->LastSent("createTable")->data.value("token", ""), key) << "the key itself is sent";
    ASSERT_TRUE(socket->AnswerLast("createTable", json{{"status", 1}, {"room", "R9"}}));
    headless.Advance(0.1);
    engine::Log::SetSinkForTesting({});
    engine::Log::SetEnabled(false);
    // Without this the search below would pass on an empty list even if nothing had been captured.
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_EQ(line.find(key), std::string::npos) << line;
}

TEST_F(LobbyTest, TheTitleScreensHandlersGoWithItsScene) {
    // Loading a plain scene takes the title screen away while the connection, kept by the app,
    // goes on receiving.
    app().LoadScene(2);
    headless.Advance(0.1);
    socket->Deliver("wallet_update", json{{"main_wallet", 9}});
    // Has no value to check afterwards; it must simply arrive without a screen to show it.
    socket->Deliver("broadcast_count", json{{"count", 4}});
    headless.Advance(0.1);
    // The stored balance starts at 0 in this test, so a handler still in place would have made it
    // 9.
    EXPECT_FLOAT_EQ(GameDefaults::WALLET(), 0) << "no title screen, no handler";
}

}  // namespace
}  // namespace tolvani
