#pragma once
// A headless app showing the offline board, with helpers to arrange tokens and to wait on the
// virtual clock.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/TitleChoices.h"
#include "engine/EventLog.h"
#include "engine/headless/HeadlessApp.h"
#include "offline/GameManager.h"
#include "offline/OfflineBoardScene.h"
#include "board/WinLossScreen.h"
#include "services/SecurePrefs.h"
#include "services/SoundManager.h"

namespace tolvani::testing {

class OfflineMatchTest : public ::testing::Test {
protected:
    void TearDown() override { SecurePrefs::Attach(nullptr, {}); }

    // Opens the offline board; `firstTurn` waits until the first turn has begun.
    void Open(int players, GAMEMODE mode, int colour = 0, bool firstTurn = true) {
        engine::EventLog::Instance().Clear();
        SecurePrefs::Attach(&app.Store(), [] { return std::string("offline-test-device"); });
        app.Application().Keep(std::make_shared<SoundManager>(app.Audio(), app.Application().Persistent().Routines(), app.Store()));
        TitleScreenChoices::NoOfPlayer = players;
        TitleScreenChoices::GameMode = mode;
        TitleScreenChoices::LocalColor = colour;
        app.Application().RegisterScene(1, [](engine::Scene& scene) { scene.Root().Add<engine::Element>("Title"); });
        app.Application().RegisterScene(2, BuildOfflineBoardScene);
        app.Application().Start(2);
        app.RunFrame();
        gm = app.Locate("GameManager")->GetBehaviour<GameManager>();
        ASSERT_NE(gm, nullptr);
        gm->SetDiceSource([this] {
            if (ScriptedDice.empty()) return std::uniform_int_distribution<int>(1, 6)(randomDice);
            const int value = ScriptedDice.front();
            ScriptedDice.pop_front();
            return value;
        });
        if (firstTurn) {
            ASSERT_TRUE(RunUntil([&] { return gm->TurnStarted(); }, 5));
        }
    }

    // Runs frames until the condition holds; false when it did not within the time.
    bool RunUntil(const std::function<bool()>& condition, double seconds) {
        const long frames = static_cast<long>(seconds / engine::HeadlessApp::kFrameStep) + 1;
        for (long i = 0; i < frames; ++i) {
            if (condition()) return true;
            app.Advance(engine::HeadlessApp::kFrameStep);
        }
        return condition();
    }
    double Now() { return app.Time().Now(); }

    // Waits for the next turn (or roll) to begin and returns its seat.
    int NextTurn(double within = 40) {
        const int serial = gm->TurnSerial();
        EXPECT_TRUE(RunUntil([&] { return gm->TurnSerial() != serial; }, within));
        return gm->CurrentTurn;
    }

    Player& Token(int seat, int k) { return *gm->Game[seat].Player[k]; }

    // Puts a token on its seat's path index (-1 home, 56 finished) as a finished move would.
    void Place(int seat, int k, int index) { gm->PlaceToken(seat, k, index); }

    std::string TapDice(int seat) { return app.Tap("Panel" + std::to_string(seat) + "/Dice"); }
    std::string TapToken(int seat, int k) { return app.Tap("Token" + std::to_string(seat) + "_" + std::to_string(k)); }

    // Rolls the seat's dice and lets the rolling animation finish.
    void Roll(int seat, int value) {
        ScriptedDice.push_back(value);
        ASSERT_EQ(TapDice(seat), "");
        app.Advance(0.6);
    }

    std::vector<std::string> Sounds() const {
        std::vector<std::string> cues;
        for (const auto& entry : engine::EventLog::Instance().Peek())
            if (entry.at("kind") == "sound") cues.push_back(entry.at("detail").get<std::string>());
        return cues;
    }
    int CountSound(const std::string& cue) const {
        int count = 0;
        for (const auto& each : Sounds()) count += each == cue ? 1 : 0;
        return count;
    }
    int CountEvents(const std::string& kind) const {
        int count = 0;
        for (const auto& entry : engine::EventLog::Instance().Peek()) count += entry.at("kind") == kind ? 1 : 0;
        return count;
    }
    void ClearEvents() { engine::EventLog::Instance().Clear(); }

    std::string Text(const std::string& path) {
        auto* text = dynamic_cast<engine::Text*>(app.Locate(path));
        return text ? text->text : "<no text at " + path + ">";
    }
    engine::Image& History(int seat, int i) { return *gm->UIPlayer[seat].imgDiceHistory[i]; }
    std::vector<std::string> ShownHistory(int seat) {
        std::vector<std::string> faces;
        for (int i = 0; i < 3; ++i)
            if (History(seat, i).Active()) faces.push_back(History(seat, i).sprite);
        return faces;
    }

    engine::HeadlessApp app;
    GameManager* gm = nullptr;
    // The values of the next rolls, in order; random ones once they are used up.
    std::deque<int> ScriptedDice;
    std::mt19937_64 randomDice{20240607};
};

}  // namespace tolvani::testing
