// The title panel's "How to play" entry: a pager whose first card plays the how-to clip.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/Elements.h"
#include "tests/frontend/TitleTestApp.h"
#include "ui/Howtovideo.h"
#include "ui/SwipeMenu.h"
#include <tolvani/BuildSettings.h>

namespace tolvani {
namespace {

class HowToPlayTest : public testing::TitleTestApp {
protected:
    void SetUp() override {
        TitleTestApp::SetUp();
        // Gives the same facts for whatever path is asked about, so they do not come from the clip
        // itself.
        app.Video().SetProbe([](const std::string&, std::string&) {
            return std::optional<engine::VideoFacts>({8.0, 360, 640, true});
        });
        // The scene must exist before the card can be located, and the clip's path must be set
        // before the panel is first shown, since that is when the player is opened.
        StartTitle();
        // This app bundles no assets: the clip is the source tree's.
        std::string clip = build::kSourceDir;
        clip += "/assets/video/howto.mp4";
        app.Locate("HowToPlayUI/Panel/Pager/CardVideo")->GetBehaviour<Howtovideo>()->videoUrl = clip;
    }
    // Gives the first player, or null while none is open. It does not notice a second one, so the
    // test below counts them at its end.
    engine::VideoPlayer* Player() {
        const auto players = app.Video().Players();
        return players.empty() ? nullptr : players.front();
    }
    // A path that is not found counts as not shown, so a false answer does not tell a hidden
    // element from a missing one.
    bool Shown(const std::string& path) {
        engine::Element* element = app.Locate(path);
        return element && element->ActiveInHierarchy();
    }
};

TEST_F(HowToPlayTest, TheTitlePanelOpensThePagerAndOnlyItsClipCardPlays) {
    EXPECT_FALSE(Shown("HowToPlayUI"));
    EXPECT_EQ(Player(), nullptr) << "nothing is opened before the panel is shown";
    Tap("TitleUI/btnHowToPlay");
    ASSERT_TRUE(Shown("HowToPlayUI"));
    ASSERT_NE(Player(), nullptr);
    EXPECT_TRUE(Player()->IsPlaying());
    EXPECT_EQ(Player()->Target(), app.Locate("HowToPlayUI/Panel/Pager/CardVideo/VideoImage"));
    auto* menu = app.Locate("HowToPlayUI/Panel/Pager")->GetBehaviour<SwipeMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Cards.size(), 4u);
    // The app's own Tap is used here because its result is text: empty when the tap lands,
    // something else when it does not.
    EXPECT_NE(app.Tap("HowToPlayUI/Panel/PrvButton"), "") << "no card before the first";

    struct Step {
        const char* button;
        int card;
        bool playing;
    };
    // The cards go 0, 1, 2, 1, 0, so the clip must stay paused on card 1 in both directions and
    // play again on the return to card 0.
    const Step steps[] = {{"NextButton", 1, false}, {"NextButton", 2, false}, {"PrvButton", 1, false}, {"PrvButton", 0, true}};
    for (const auto& step : steps) {
        Tap(std::string("HowToPlayUI/Panel/") + step.button);
        // Time for the slide to end: the position check below allows a difference of just 1 from
        // the pager's x.
        app.Advance(0.6);
        EXPECT_EQ(menu->currentIndex1, step.card) << step.button;
        EXPECT_EQ(Player()->IsPlaying(), step.playing) << "card " << step.card;
        const engine::Element* card = menu->Cards[step.card].Get();
        EXPECT_NEAR(card->WorldPosition().x, app.Locate("HowToPlayUI/Panel/Pager")->WorldPosition().x, 1) << "in view";
    }
    // The steps end on card 0, so its dot is the one that must carry the "on" sprite.
    const auto* dot = app.Locate("HowToPlayUI/Panel/Dot0");
    EXPECT_EQ(static_cast<const engine::Image*>(dot)->sprite, "ui/dot_on");

    // Closing pauses the clip; opening again goes on with it.
    Tap("HowToPlayUI/Panel/btnClose");
    EXPECT_FALSE(Shown("HowToPlayUI"));
    EXPECT_FALSE(Player()->IsPlaying());
    Tap("TitleUI/btnHowToPlay");
    EXPECT_TRUE(Player()->IsPlaying());
    EXPECT_EQ(app.Video().Players().size(), 1u) << "the same clip, not a second player";
}

TEST_F(HowToPlayTest, TheLobbyOpensItTooForPlayersWhoNeverSeeTheTitlePanel) {
    // The lobby is opened through its action, not by a tap on the title panel.
    Title().Action_Lobby_Open();
    app.Advance(0.6);
    ASSERT_TRUE(Shown("LobbyUI/Panel/btnHowToPlay"));
    Tap("LobbyUI/Panel/btnHowToPlay");
    EXPECT_TRUE(Shown("HowToPlayUI"));
    ASSERT_NE(Player(), nullptr);
    EXPECT_TRUE(Player()->IsPlaying());
    Tap("HowToPlayUI/Panel/btnClose");
    EXPECT_TRUE(Shown("LobbyUI")) << "closing goes back to the lobby";
}

}  // namespace
}  // namespace tolvani
