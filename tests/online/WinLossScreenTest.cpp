// The results screen both boards share, filled on its own scene: which panel shows, the lines,
// and the standings rows with the names, amounts and pictures of the right seats.

#include "board/WinLossScreen.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/headless/HeadlessApp.h"
#include "online/OnlineResults.h"
#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"

namespace tolvani {
namespace {

using OnlinePlayClasses::GameData;

// Puts four player panels and the results screen on one scene, so that a row's name and picture
// can be traced back to the seat they came from. The element pointers belong to the running scene;
// SetUp fills them again whenever it runs.
class WinLossScreenTest : public ::testing::Test {
protected:
    // Also called from inside tests that need a clean screen more than once: it registers and
    // starts scene 3 again, and the builder points screen, panels and pictures at the new
    // elements. homeTaps is not reset.
    void SetUp() override {
        SecurePrefs::Attach(&app.Store(), [] { return std::string("results-test-device"); });
        // The name the two-player standings show for the local user in place of the entry's own,
        // P0.
        GameDefaults::USERNAME("Stored Name");
        app.Application().RegisterScene(3, [this](engine::Scene& scene) {
            engine::Element& root = scene.Root();
            for (int seat = 0; seat < 4; ++seat) {
                const std::string n = std::to_string(seat);
                panels[seat].ProfilePic = root.Add<engine::Image>("Picture" + n);
                // Each sprite and panel name carries its seat number, so a row filled from the
                // wrong seat shows up in the comparison.
                panels[seat].ProfilePic->sprite = "picture:seat" + n;
                panels[seat].txtPlayerName = root.Add<engine::Text>("Name" + n);
                panels[seat].txtPlayerName->text = "Panel " + n;
                pictures[seat] = panels[seat].ProfilePic;
            }
            screen = BuildWinLossScreen(root, [this] { ++homeTaps; });
        });
        app.Application().Start(3);
        app.RunFrame();
        ASSERT_NE(screen, nullptr);
    }
    // app is a member and is destroyed after this, so the preferences must let go of its store
    // first.
    void TearDown() override { SecurePrefs::Attach(nullptr, {}); }

    // The online results as the board hands them over: the server's ranking worked out first.
    void ShowOnline(const std::vector<GameData>& entries, int local, int size, const std::string& room) {
        screen->ShowLocalWinnerLosserOnline(RankOnlineResults(entries, local, size, room, GameDefaults::USERNAME()), pictures);
    }
    // Entry i is seat i, named "P" and its number. amounts is indexed by the length of ranks, so
    // it needs at least as many values.
    static std::vector<GameData> Entries(std::vector<int> ranks, std::vector<float> amounts) {
        std::vector<GameData> data;
        for (std::size_t i = 0; i < ranks.size(); ++i)
            data.push_back({static_cast<int>(i), ranks[i], amounts[i], "P" + std::to_string(i), 0});
        return data;
    }
    struct Row {
        bool shown;
        std::string name, amount, picture;
    };
    Row RowAt(int k) {
        const LosserUI& row = screen->lossers[k];
        return {row.Parent->Active(), row.txtName->text, row.txtWinamount->text, row.ProfilePic->sprite};
    }

    engine::HeadlessApp app;
    std::array<PlayerUI, 4> panels{};
    std::array<engine::Image*, 4> pictures{};
    WinLossScreen* screen = nullptr;
    int homeTaps = 0;
};

// The local seat 3 has rank 3 and amount 20, which gives "3rd Winner" and the 20 in the line below
// it.
TEST_F(WinLossScreenTest, APayingPlaceShowsTheWinPanelWithItsAmount) {
    ShowOnline(Entries({2, 1, 0, 3}, {40, 60, 0, 20}), 3, 4, "4711");
    EXPECT_TRUE(screen->WinShowing());
    EXPECT_FALSE(screen->LossShowing());
    EXPECT_EQ(screen->txtwinuserrank->text, "3rd Winner");
    EXPECT_EQ(screen->txtwinuseramount->text, "You are a winner of 20 credits");
    EXPECT_EQ(screen->txtwinroomcode->text, "Room Code : 4711");
    EXPECT_TRUE(screen->WinParticle->Playing());
    app.Advance(0.6);
    ASSERT_EQ(app.Tap("WinLossScreen/WinUI/Card/btnHome"), "");
    EXPECT_EQ(homeTaps, 1);
}

// The standings rows per table size: which rows show, and each row's name, amount and the
// picture of the seat it names (the local seat's for the two-player row 3).
TEST_F(WinLossScreenTest, OnlineStandingsFillTheRowsOfTheTableSize) {
    struct Case {
        const char* what;
        int size, local;
        std::vector<int> ranks;
        std::vector<float> amounts;
        std::array<Row, 4> rows;
    };
    // Three players leave row 1 unused and two players leave rows 1 and 2 unused, so the last
    // place stays in row 3. With three players the local second place has an amount of 5 and still
    // gets the loss panel. At four players seats 0 and 2 have rank 0 and come after the ranked
    // seats 3 and 1; with nobody at rank 2, rank 3 moves up to the second row.
    const Case cases[] = {
        {"three players, local second",
         3, 0, {2, 1, 0, 0}, {5, 30, 0, 0},
         {Row{true, "P1", "30", "picture:seat1"}, Row{false, "", "", "board/avatar"}, Row{true, "P0", "5", "picture:seat0"},
          Row{true, "P2", "0", "picture:seat2"}}},
        {"two players, local loser",
         2, 0, {0, 0, 1, 0}, {0, 0, 18, 0},
         {Row{true, "P2", "18", "picture:seat2"}, Row{false, "", "", "board/avatar"}, Row{false, "", "", "board/avatar"},
          Row{true, "Stored Name", "0", "picture:seat0"}}},
        {"four players, the local seat unranked",
         4, 2, {0, 3, 0, 1}, {0, 0, 0, 50},
         {Row{true, "P3", "50", "picture:seat3"}, Row{true, "P1", "0", "picture:seat1"}, Row{true, "P0", "0", "picture:seat0"},
          Row{true, "P2", "0", "picture:seat2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene per case, so no text from the case before can pass for this one's.
        SetUp();
        ShowOnline(Entries(c.ranks, c.amounts), c.local, c.size, "88");
        EXPECT_TRUE(screen->LossShowing());
        EXPECT_FALSE(screen->WinShowing());
        EXPECT_EQ(screen->txtlossroomcode->text, "Room Code : 88");
        for (int k = 0; k < 4; ++k) {
            const Row row = RowAt(k);
            EXPECT_EQ(row.shown, c.rows[k].shown) << k;
            // Hidden rows are compared by visibility alone; the texts listed for them are not
            // checked.
            if (!c.rows[k].shown) continue;
            EXPECT_EQ(row.name, c.rows[k].name) << k;
            EXPECT_EQ(row.amount, c.rows[k].amount) << k;
            EXPECT_EQ(row.picture, c.rows[k].picture) << k;
        }
    }
}

TEST_F(WinLossScreenTest, OfflineResultsShowNoAmountsOrRoomCode) {
    // The local seat first of a table passed as four: "1st Winner", and the lines an earlier
    // online result could have left are cleared.
    screen->txtwinuseramount->text = "old";
    screen->txtwinroomcode->text = "old";
    screen->ShowLocalWinnerLosser({0, 2}, 0, panels, 4);
    EXPECT_TRUE(screen->WinShowing());
    EXPECT_EQ(screen->txtwinuserrank->text, "1st Winner");
    EXPECT_EQ(screen->txtwinuseramount->text, "");
    EXPECT_EQ(screen->txtwinroomcode->text, "");

    // Another seat won a two-seat match: its panel's name and picture in row 0, the user's in row 3.
    SetUp();
    // Offline the names come from the panels, so row 3 reads "Panel 0" and not the stored name the
    // online standings use.
    screen->ShowLocalWinnerLosser({2}, 0, panels, 2);
    EXPECT_TRUE(screen->LossShowing());
    EXPECT_EQ(screen->txtlossroomcode->text, "");
    EXPECT_EQ(RowAt(0).name, "Panel 2");
    EXPECT_EQ(RowAt(0).picture, "picture:seat2");
    EXPECT_FALSE(RowAt(1).shown);
    EXPECT_FALSE(RowAt(2).shown);
    EXPECT_EQ(RowAt(3).name, "Panel 0");
    EXPECT_EQ(RowAt(3).picture, "picture:seat0");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(RowAt(k).amount, "") << k;
}

TEST_F(WinLossScreenTest, InstanceFollowsTheScreensScene) {
    EXPECT_EQ(WinLossScreen::Instance, screen);
    app.Application().RegisterScene(1, [](engine::Scene& scene) { scene.Root().Add<engine::Element>("Title"); });
    // After this load the test reads only Instance: screen belonged to the scene that was left.
    app.Application().LoadScene(1);
    app.Advance(0.1);
    EXPECT_EQ(WinLossScreen::Instance, nullptr);
}

// Every line of both cards, the dice verdict and the room code included, lies inside its card,
// and none of them runs into the card's Home button.
TEST_F(WinLossScreenTest, EveryLineSitsInsideItsCardClearOfTheHomeButton) {
    struct Box {
        float left, right, bottom, top;
    };
    // Positions are centres, relative to the card. A line at y 10 with height 40 spans -10 to 30.
    auto box = [](const engine::Element& e) {
        return Box{e.localPosition.x - e.size.x / 2, e.localPosition.x + e.size.x / 2, e.localPosition.y - e.size.y / 2,
                   e.localPosition.y + e.size.y / 2};
    };
    for (const char* panel : {"WinUI", "LossUI"}) {
        SCOPED_TRACE(panel);
        engine::Element* card = app.Locate(std::string("WinLossScreen/") + panel + "/Card");
        ASSERT_NE(card, nullptr);
        const engine::Element* home = card->Find("btnHome");
        ASSERT_NE(home, nullptr);
        const Box button = box(*home);
        int lines = 0;
        for (const auto& child : card->Children()) {
            if (child->Kind() != engine::ElementKind::Text) continue;
            ++lines;
            const Box line = box(*child);
            // The card's own origin is its centre, so its edges lie at plus and minus half its
            // size.
            EXPECT_GE(line.left, -card->size.x / 2) << child->Name();
            EXPECT_LE(line.right, card->size.x / 2) << child->Name();
            EXPECT_GE(line.bottom, -card->size.y / 2) << child->Name();
            EXPECT_LE(line.top, card->size.y / 2) << child->Name();
            // Asks for the whole line to be above the button, not merely beside it, so no
            // horizontal check is needed.
            EXPECT_GE(line.bottom, button.top) << child->Name() << " runs into the Home button";
        }
        // Without a count, a card with no text would pass the loop unchecked.
        EXPECT_GE(lines, 3);
        ASSERT_NE(card->Find("txtDiceVerdict"), nullptr) << "the verdict line is the card's own";
    }
}

}  // namespace
}  // namespace tolvani
