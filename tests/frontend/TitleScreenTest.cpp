/*
 * Drives the title screen, its lobby panels and the offline board with simulated taps in a
 * headless app. The fixture puts the real offline board in scene 2 and starts the title, so a test
 * can begin by tapping Play. The taps fill static fields of TitleScreen, which the board reads
 * once the colour choice opens it, and the tests look at both ends of that path.
 */
#include "frontend/TitleScreen.h"

#include <gtest/gtest.h>

#include "offline/GameManager.h"
#include "offline/OfflineBoardScene.h"
#include "tests/frontend/TitleTestApp.h"

namespace tolvani {
namespace {

class TitleScreenTest : public testing::TitleTestApp {
protected:
    void SetUp() override {
        TitleTestApp::SetUp();
        app.Application().RegisterScene(2, BuildOfflineBoardScene);
        StartTitle();
    }
};

TEST_F(TitleScreenTest, StartForgetsPublicJoinsAndRunningTables) {
    // The base SetUp sets both flags to true, so false here shows that they were cleared while the
    // title started.
    EXPECT_FALSE(TitleScreen::ISRandomJoin);
    EXPECT_FALSE(TitleScreen::AlreadyJoined);
    EXPECT_FALSE(app.Locate("LobbyUI")->Active());
}

TEST_F(TitleScreenTest, TheOfflineStepsSetModePlayersAndColourAndOpenTheBoard) {
    struct Case {
        const char* mode;
        GAMEMODE expectedMode;
        const char* players;
        int expectedPlayers;
        const char* colour;
        int expectedColour;
    };
    const Case cases[] = {
        {"btnPassAndPlay", GAMEMODE::LOCAL, "btnFourPlayers", 4, "btnColour_blue", 2},
        {"btnVsComputer", GAMEMODE::AIMODE, "btnTwoPlayers", 2, "btnColour_red", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The previous round ended on the board, so each case starts the title again before it can
        // tap Play.
        app.Application().Start(1);
        app.Advance(0.1);
        Tap("TitleUI/btnPlay");
        ASSERT_TRUE(app.Locate("LobbyUI")->Active());
        Tap(std::string("LobbyUI/Panel/UILevelSelection/") + c.mode);
        EXPECT_FALSE(app.Locate("LobbyUI/Panel/UILevelSelection")->Active());
        Tap(std::string("LobbyUI/Panel/UIPlayerSelection/") + c.players);
        Tap(std::string("LobbyUI/Panel/UIPlayerColorSelection/") + c.colour);
        EXPECT_EQ(TitleScreen::GameMode, c.expectedMode);
        EXPECT_EQ(TitleScreen::NoOfPlayer, c.expectedPlayers);
        EXPECT_EQ(TitleScreen::LocalColor, c.expectedColour);
        ASSERT_EQ(app.Application().CurrentSceneNumber(), 2);
        // The board reads the choices: seat 0 shows the chosen colour and the board turns.
        app.Advance(0.5);
        auto* manager = GameManager::Instance;
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(GameManager::MYCOLORID, c.expectedColour);
        // The sprite and rotation checks know only the two colours in the table: 2 gives blue at
        // rotation 0, 3 gives red at 90. A case with another colour needs both expressions
        // extended.
        EXPECT_EQ(manager->Game[0].Player[0]->sprite, std::string("board/token_") + (c.expectedColour == 2 ? "blue" : "red"));
        EXPECT_FLOAT_EQ(manager->GameBoard->rotation, c.expectedColour == 2 ? 0 : 90);
        EXPECT_EQ(manager->Game[1].Player[0]->Active(), c.expectedPlayers == 4);
    }
}

TEST_F(TitleScreenTest, LeavingAnOfflineMatchLeavesNoLoadingIndicatorOverTheTitle) {
    Tap("TitleUI/btnPlay");
    Tap("LobbyUI/Panel/UILevelSelection/btnVsComputer");
    Tap("LobbyUI/Panel/UIPlayerSelection/btnTwoPlayers");
    Tap("LobbyUI/Panel/UIPlayerColorSelection/btnColour_green");
    ASSERT_EQ(Scene(), 2);
    app.Advance(0.5);
    Tap("TopBar/btnExit");
    Tap("btnYes");
    ASSERT_EQ(Scene(), 1);
    EXPECT_FALSE(HudShown()) << "the title screen's start hides the indicator the exit showed";
    // The player can go straight on: Play opens the lobby at once, long before any watchdog.
    Tap("TitleUI/btnPlay");
    EXPECT_TRUE(Shown("LobbyUI"));
    // Gives a timer left over from the match time to fire; none may move the player off the title.
    app.Advance(25);
    EXPECT_EQ(Scene(), 1);
}

TEST_F(TitleScreenTest, BackToMainShowsTheModeStepAgain) {
    Tap("TitleUI/btnPlay");
    Tap("LobbyUI/Panel/UILevelSelection/btnVsComputer");
    Tap("LobbyUI/Panel/UIPlayerSelection/btnBack");
    EXPECT_TRUE(app.Locate("LobbyUI/Panel/UILevelSelection")->Active());
    EXPECT_FALSE(app.Locate("LobbyUI/Panel/UIPlayerSelection")->Active());
    EXPECT_FALSE(app.Locate("LobbyUI/Panel/UIPlayerColorSelection")->Active());
}

TEST_F(TitleScreenTest, ComputerColourPanelTakesTheLastToggleOnOrKeepsTheColour) {
    // Both values differ from the fixture's defaults: LOCAL must turn into AIMODE on the way to
    // the board, while the count of 4 must survive.
    TitleScreen::GameMode = GAMEMODE::LOCAL;
    TitleScreen::NoOfPlayer = 4;
    Tap("TitleUI/btnPlay");
    Tap("LobbyUI/Panel/btnComputer");
    ASSERT_TRUE(app.Locate("AIColorUI")->Active());
    Tap("AIColorUI/Panel/btnClose");
    EXPECT_FALSE(app.Locate("AIColorUI")->Active());
    Tap("LobbyUI/Panel/btnComputer");
    Tap("AIColorUI/Panel/AIColorToggle_yellow");
    Tap("AIColorUI/Panel/btnOK");
    EXPECT_EQ(TitleScreen::LocalColor, 1);
    EXPECT_EQ(TitleScreen::GameMode, GAMEMODE::AIMODE);
    EXPECT_EQ(TitleScreen::NoOfPlayer, 4);
    EXPECT_EQ(app.Application().CurrentSceneNumber(), 2);

    engine::Element parent("Toggles");
    std::vector<engine::Toggle*> toggles;
    for (int i = 0; i < 4; ++i) toggles.push_back(parent.Add<engine::Toggle>("T" + std::to_string(i)));
    // With no toggle on, the second argument comes back, here 3.
    EXPECT_EQ(TitleScreen::ChosenColor(toggles, 3), 3);
    toggles[1]->SetIsOn(true);
    toggles[2]->SetIsOn(true);
    // Toggles 1 and 2 are both on; the later one wins over the earlier one and over the fallback
    // 0.
    EXPECT_EQ(TitleScreen::ChosenColor(toggles, 0), 2);
}

}  // namespace
}  // namespace tolvani
