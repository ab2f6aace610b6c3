#include "offline/Simulator.h"

#include <chrono>
#include <iomanip>
#include <random>
#include <vector>

#include "board/TitleChoices.h"
#include "engine/EventLog.h"
#include "engine/headless/HeadlessApp.h"
#include "offline/GameManager.h"
#include "offline/OfflineBoardScene.h"
#include "services/SecurePrefs.h"

namespace tolvani {

namespace {

constexpr int kBoardScene = 2;

// A seat the computer does not play (seat 0 always): one uniformly random legal tap whenever one
// is open to it.
bool TapForRandomSeat(GameManager& manager, int seat, std::mt19937_64& random) {
    if (manager.MatchOver() || !manager.TurnStarted() || manager.CurrentTurn != seat) return false;
    engine::Button* dice = manager.Game[seat].Dice;
    if (dice && dice->Active() && dice->interactable) {
        dice->Click();
        return true;
    }
    if (manager.ValueSelectionPanel && manager.ValueSelectionPanel->Active()) {
        std::vector<engine::Button*> usable;
        for (engine::Button* button : manager.dbuttons)
            if (button && button->Active() && button->interactable) usable.push_back(button);
        if (usable.empty()) return false;
        usable[std::uniform_int_distribution<std::size_t>(0, usable.size() - 1)(random)]->Click();
        return true;
    }
    std::vector<Player*> tappable;
    for (Player* token : manager.Game[seat].Player)
        if (token && token->interactable) tappable.push_back(token);
    if (tappable.empty()) return false;
    tappable[std::uniform_int_distribution<std::size_t>(0, tappable.size() - 1)(random)]->Click();
    return true;
}

// One frame of the board's timed sequences and tweens, in the frame loop's order. The first
// frame of a match runs the whole app frame (it starts the behaviours); after that nothing in
// the board scene needs a behaviour update (they watch the back key and move particles) and
// nothing is destroyed, so the simulator leaves out the two walks over the element tree that
// would otherwise cost most of its time.
void StepBoard(engine::Scene& scene, double now) {
    scene.BeginFrame(now);
    scene.StepRoutines(now);
    scene.StepTweens(now);
    scene.Routines().StepEndOfFrame();
}

}  // namespace

void SetDiceSeed(std::uint64_t seed) { GameManager::SetDiceSeed(seed); }

SimulationResult Simulate(const SimulationOptions& options) {
    SimulationResult result;
    const int players = options.players == 4 ? 4 : 2;
    std::mt19937_64 chooser(options.seed.value_or(std::random_device{}()) ^ 0x9e3779b97f4a7c15ULL);
    if (options.seed) SetDiceSeed(*options.seed);

    const auto saved = std::make_tuple(TitleScreenChoices::NoOfPlayer, TitleScreenChoices::GameMode, TitleScreenChoices::LocalColor);
    TitleScreenChoices::NoOfPlayer = players;
    TitleScreenChoices::GameMode = GAMEMODE::AIMODE;
    TitleScreenChoices::LocalColor = 0;

    std::array<bool, 4> computer{};
    const std::vector<int> seats = players == 4 ? std::vector<int>{1, 2, 3} : std::vector<int>{2};
    for (std::size_t i = 0; i < seats.size(); ++i) computer[seats[i]] = options.computers < 0 || static_cast<int>(i) < options.computers;
    result.computer = computer;

    engine::HeadlessApp headless;
    const bool attach = SecurePrefs::Store() == nullptr;
    if (attach) SecurePrefs::Attach(&headless.Store(), [] { return std::string("simulator"); });
    headless.Application().RegisterScene(kBoardScene, BuildOfflineBoardScene);
    engine::VirtualClock& clock = headless.Time();

    const auto wallStart = std::chrono::steady_clock::now();
    for (long match = 0; match < options.matches; ++match) {
        headless.Application().Start(kBoardScene);
        engine::Element* holder = headless.Locate("GameManager");
        GameManager* manager = holder ? holder->GetBehaviour<GameManager>() : nullptr;
        if (!manager) break;
        manager->ComputerSeats = computer;
        const double matchStart = clock.Now();
        headless.RunFrame();
        while (!manager->MatchOver() && clock.Now() - matchStart < options.maximumMatchSeconds) {
            bool tapped = TapForRandomSeat(*manager, 0, chooser);
            for (int seat : seats)
                if (!computer[seat]) tapped = TapForRandomSeat(*manager, seat, chooser) || tapped;
            double next = manager->NextWakeTime(clock.Now());
            if (tapped || next < 0) next = clock.Now() + engine::HeadlessApp::kFrameStep;
            clock.Advance(next - clock.Now());
            StepBoard(*headless.Application().CurrentScene(), clock.Now());
        }
        ++result.matches;
        result.moves += manager->MovesMade();
        result.virtualSeconds += clock.Now() - matchStart;
        if (manager->MatchOver() && !manager->Winner.empty()) {
            ++result.finished;
            ++result.wins[manager->Winner.front()];
        }
        // The run records a scene load per match; nobody reads the log here.
        engine::EventLog::Instance().Clear();
    }
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    long computerWins = 0;
    for (int seat = 0; seat < 4; ++seat)
        if (computer[seat]) computerWins += result.wins[seat];
    result.computerWinRate = result.finished ? static_cast<double>(computerWins) / result.finished : 0;

    if (attach) SecurePrefs::Attach(nullptr, {});
    std::tie(TitleScreenChoices::NoOfPlayer, TitleScreenChoices::GameMode, TitleScreenChoices::LocalColor) = saved;
    return result;
}

int RunSimulation(const SimulationOptions& options, std::ostream& out) {
    if (options.matches < 0 || (options.players != 2 && options.players != 4)) {
        out << "simulate: N must be 0 or more and --players 2 or 4\n";
        return 2;
    }
    const SimulationResult result = Simulate(options);
    out << std::fixed;
    out << "matches " << result.matches << " (finished " << result.finished << ")\n";
    out << "moves " << result.moves << "\n";
    out << "wins per seat";
    const int seats[4] = {0, 1, 2, 3};
    for (int seat : seats) {
        if (options.players != 4 && (seat == 1 || seat == 3)) continue;
        out << "  " << seat << (seat == 0 ? " (random)" : result.computer[seat] ? " (computer)" : " (random)") << ": "
            << result.wins[seat];
    }
    out << "\n";
    out << "computer win rate " << std::setprecision(2) << 100.0 * result.computerWinRate << "%\n";
    out << "matches per second " << std::setprecision(1) << result.MatchesPerSecond() << " (" << std::setprecision(3)
        << result.wallSeconds << " s on one core, " << std::setprecision(0) << result.virtualSeconds << " s of play)\n";
    return 0;
}

}  // namespace tolvani
