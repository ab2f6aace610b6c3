/*
 * Plays many offline matches without a screen and reports wins, moves and speed. RunSimulation
 * checks the options and prints, while Simulate seeds one generator for rolls and one for random
 * taps, sets the title-screen choices and picks one of two ways to play. SimulateOnModel drives a
 * Match directly; SimulateOnPresenter builds the board scene for each match and clicks its buttons
 * on a virtual clock. Both add to the same SimulationResult. The two agree on a seed only if they
 * draw from both generators in the same order, so a change to how one way chooses has to be
 * carried to the other.
 */
#include "offline/Simulator.h"

#include <chrono>
#include <iomanip>
#include <random>
#include <tuple>
#include <vector>

#include "board/Match.h"
#include "board/TitleChoices.h"
#include "engine/EventLog.h"
#include "engine/headless/HeadlessApp.h"
#include "offline/GameManager.h"
#include "offline/OfflineBoardScene.h"
#include "services/SecurePrefs.h"

namespace tolvani {

namespace {

constexpr int kBoardScene = 2;
// A model match that has not ended after this many turns is counted as unfinished.
constexpr long kMaximumTurns = 200000;

// Needs count to be at least 1: with 0, count - 1 wraps to the largest size_t and the index means
// nothing.
std::size_t Pick(std::size_t count, std::mt19937_64& random) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
}

std::int32_t PackMove(const MatchEvent& event) {
    // One byte per field, so each must fit in 0 to 255. The + 1 stores a start of -1 as 0; without
    // it the sign bits would overwrite the seat and token. Seat 2, token 1, from 5 to 9 gives
    // 0x02010609.
    return (event.seat << 24) | (event.token << 16) | ((event.from + 1) << 8) | event.to;
}

// Both ways draw every roll from here, so a seed gives the same rolls in the same order.
struct Dice {
    // Copying this struct copies the generator's state, and the copy would repeat the same rolls,
    // so it is passed and captured by reference throughout.
    std::mt19937_64 engine;
    int operator()() { return std::uniform_int_distribution<int>(1, 6)(engine); }
};

// ---- The model alone ----

// The computer's turn as the controller plays it: roll until rolling is over, then one choice
// at a time until no queued value can be used.
void PlayComputerTurn(Match& match) {
    match.ResetRolls();
    for (;;) {
        const RollResult roll = match.Roll();
        if (roll.outcome == RollOutcome::RollAgain) continue;
        if (roll.outcome == RollOutcome::ThreeSixes) {
            match.Forfeit();
            return;
        }
        break;
    }
    const int seat = match.CurrentTurn();
    for (;;) {
        // Asked afresh after every move, since a move changes both the board and the queue the
        // choice depends on.
        const rules::AIMove move = match.ChooseComputerMove();
        if (move.kind == rules::AIMoveKind::None) {
            match.DropQueue();
            return;
        }
        // The value is spent before the kind is looked at, so a Drop uses it up without moving a
        // token.
        match.UseValue(move.value);
        if (move.kind != rules::AIMoveKind::Drop) {
            // A negative index means the token is not on its path yet, so it enters; only a walk
            // needs the value as a number of steps.
            if (match.Index(seat, move.token) < 0) {
                match.Enter(seat, move.token);
            } else {
                match.Walk(seat, move.token, move.value);
            }
        }
        if (match.Over() || !match.CanMoveAgain()) return;
    }
}

// A person's roll and moves with a chooser that taps uniformly among the tokens offered and, when
// the value panel opens, among its usable buttons: the same choices the presenter run taps.
void PlayRandomTurn(Match& match, std::mt19937_64& random) {
    const RollResult roll = match.Roll();
    // One roll per call: the caller's next pass carries on, and that pass counts towards
    // kMaximumTurns. The computer's repeated rolls stay inside a single call.
    if (roll.outcome == RollOutcome::RollAgain) return;
    if (roll.outcome == RollOutcome::ThreeSixes) {
        match.Forfeit();
        return;
    }
    const int seat = match.CurrentTurn();
    for (;;) {
        const rules::MovePhasePlan plan = match.PlanMoves();
        switch (plan.step) {
            case rules::MovePhaseStep::PassTurn:
            // Neither step has a move to make, and the model has no clock to wait on, so both
            // simply end the turn.
            case rules::MovePhaseStep::DropAfterWait: return;
            // These plans already name the token and the value, so nothing is drawn from the
            // chooser.
            case rules::MovePhaseStep::MoveAlone:
            case rules::MovePhaseStep::EnterFirst:
            case rules::MovePhaseStep::WalkOnly: match.Move(plan.token, plan.value); break;
            case rules::MovePhaseStep::Offer: {
                const int token = plan.offered[Pick(plan.offered.size(), random)];
                const std::vector<int>& queue = match.Queue();
                int value = queue.front();
                // With a single queued value there is nothing to choose. With more, a token still
                // off the path takes the six or one directly: for a queue of 6 and 3 it enters
                // with the 6. A token on the path, or a queue without a six or one, picks among
                // the values that token can use.
                if (queue.size() >= 2) {
                    const int sixOrOne = rules::GetSixOrOne(queue);
                    if (match.Index(seat, token) >= 0 || sixOrOne == -1) {
                        std::array<int, 3> usable{};
                        std::size_t count = 0;
                        for (std::size_t i = 0; i < queue.size() && i < usable.size(); ++i)
                            if (match.Tokens(seat).CanUse(token, queue[i])) usable[count++] = queue[i];
                        // The choice is by queue entry, so with 6, 6 and 4 all usable, 6 comes up
                        // two times in three.
                        value = usable[Pick(count, random)];
                    } else {
                        value = sixOrOne;
                    }
                }
                match.Move(token, value);
                break;
            }
        }
        if (match.Over() || !match.CanMoveAgain()) return;
    }
}

void SimulateOnModel(const SimulationOptions& options, int players, const std::array<bool, 4>& computer, Dice& dice,
                     std::mt19937_64& chooser, SimulationResult& result) {
    Match match([&dice] { return dice(); });
    // The observer is set once and captures this pointer by reference, so it follows the pointer
    // from match to match. Each emplace_back may move the earlier records, which is why the
    // pointer is taken again for every match.
    MatchRecord* record = nullptr;
    if (options.record)
        match.SetObserver([&record](const MatchEvent& event) {
            if (record && (event.kind == MatchEvent::Kind::Entered || event.kind == MatchEvent::Kind::Walked))
                record->moves.push_back(PackMove(event));
        });
    for (long game = 0; game < options.matches; ++game) {
        if (options.record) record = &result.records.emplace_back();
        match.Reset(players);
        match.BeginTurn();
        for (long turn = 0; turn < kMaximumTurns && !match.Over(); ++turn) {
            if (computer[match.CurrentTurn()]) {
                PlayComputerTurn(match);
            } else {
                PlayRandomTurn(match, chooser);
            }
            match.BeginTurn();
        }
        // A match stopped by the turn limit still counts here and in moves, but not in finished or
        // wins, and its record keeps winner -1.
        ++result.matches;
        result.moves += match.Moves();
        if (match.Over() && !match.Winner().empty()) {
            ++result.finished;
            ++result.wins[match.Winner().front()];
            if (record) record->winner = match.Winner().front();
        }
    }
}

// ---- Through the presenter ----

// A seat the computer does not play (seat 0 always): one uniformly random legal tap whenever one
// is open to it.
bool TapForRandomSeat(GameManager& manager, int seat, std::mt19937_64& random) {
    // The caller tries each random seat in every step, so this turns away those whose turn it is
    // not before anything is drawn from the chooser.
    if (manager.MatchOver() || !manager.TurnStarted() || manager.CurrentTurn != seat) return false;
    engine::Button* dice = manager.Game[seat].Dice;
    if (dice && dice->Active() && dice->interactable) {
        dice->Click();
        return true;
    }
    std::array<engine::Button*, 4> usable{};
    std::size_t count = 0;
    // While the value panel is open only its buttons count, so no token can be tapped over it.
    // Four slots are enough for the tokens as well as the three value buttons.
    if (manager.ValueSelectionPanel && manager.ValueSelectionPanel->Active()) {
        for (engine::Button* button : manager.dbuttons)
            if (button && button->Active() && button->interactable) usable[count++] = button;
    } else {
        for (Player* token : manager.Game[seat].Player)
            if (token && token->interactable) usable[count++] = token;
    }
    if (count == 0) return false;
    usable[Pick(count, random)]->Click();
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

void SimulateOnPresenter(const SimulationOptions& options, const std::array<bool, 4>& computer, Dice& dice,
                         std::mt19937_64& chooser, SimulationResult& result) {
    engine::HeadlessApp headless;
    // A store that is already attached is left in place. One attached here belongs to the local
    // headless app, so it is detached again at the end, before that app is destroyed.
    const bool attach = SecurePrefs::Store() == nullptr;
    if (attach) SecurePrefs::Attach(&headless.Store(), [] { return std::string("simulator"); });
    headless.Application().RegisterScene(kBoardScene, BuildOfflineBoardScene);
    engine::VirtualClock& clock = headless.Time();
    for (long game = 0; game < options.matches; ++game) {
        // Starting the scene again builds a fresh board and controller, so the manager has to be
        // looked up for each match and no pointer may be kept from the last one.
        headless.Application().Start(kBoardScene);
        engine::Element* holder = headless.Locate("GameManager");
        GameManager* manager = holder ? holder->GetBehaviour<GameManager>() : nullptr;
        if (!manager) break;
        // Seats, unseen mode and dice are set before the first RunFrame, because that frame starts
        // the behaviours.
        manager->ComputerSeats = computer;
        manager->SetUnseen(true);
        manager->SetDiceSource([&dice] { return dice(); });
        MatchRecord* record = options.record ? &result.records.emplace_back() : nullptr;
        if (record)
            manager->Model().SetObserver([record](const MatchEvent& event) {
                if (event.kind == MatchEvent::Kind::Entered || event.kind == MatchEvent::Kind::Walked)
                    record->moves.push_back(PackMove(event));
            });
        const double matchStart = clock.Now();
        headless.RunFrame();
        while (!manager->MatchOver() && clock.Now() - matchStart < options.maximumMatchSeconds) {
            bool tapped = false;
            // The call stands to the left of || so that it runs even when tapped is already true.
            for (int seat = 0; seat < 4; ++seat)
                if (!computer[seat]) tapped = TapForRandomSeat(*manager, seat, chooser) || tapped;
            // With no tap, the clock jumps straight to the next wake time: at 12.0 with a wake at
            // 13.5 it advances 1.5 seconds. After a tap, or when the manager reports no wake time
            // (negative), it moves by one frame, so the loop still makes progress towards the time
            // limit.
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
            if (record) record->winner = manager->Winner.front();
        }
        // The observer holds a raw pointer into result.records, which the next match's
        // emplace_back may move, so it is removed first.
        manager->Model().SetObserver({});
        // The run records a scene load per match; nobody reads the log here.
        engine::EventLog::Instance().Clear();
    }
    if (attach) SecurePrefs::Attach(nullptr, {});
}

}  // namespace

// Seeds the controller's own dice. Simulate does not use them: it draws from options.seed and
// replaces the manager's dice source.
void SetDiceSeed(std::uint64_t seed) { GameManager::SetDiceSeed(seed); }

SimulationResult Simulate(const SimulationOptions& options) {
    SimulationResult result;
    const int players = options.players == 4 ? 4 : 2;
    const std::uint64_t seed = options.seed.value_or(std::random_device{}());
    // The chooser gets a different seed from the dice; with the same one, both engines would
    // produce the same sequence and the taps would be tied to the rolls.
    std::mt19937_64 chooser(seed ^ 0x9e3779b97f4a7c15ULL);
    Dice dice{std::mt19937_64(seed)};

    std::array<bool, 4> computer{};
    const std::vector<int> seats = players == 4 ? std::vector<int>{1, 2, 3} : std::vector<int>{2};
    // With four players and computers = 1, seat 1 is played by the computer and seats 2 and 3 at
    // random. A negative count gives the computer every seat in the list.
    for (std::size_t i = 0; i < seats.size(); ++i) computer[seats[i]] = options.computers < 0 || static_cast<int>(i) < options.computers;
    // Copied before the unused seats are marked below, so the report and the win rate see only the
    // seats really given to the computer.
    result.computer = computer;
    // Unused seats of a two-player match are never asked to play.
    if (players != 4) computer[1] = computer[3] = true;

    // These choices are global and the board scene reads them while it is built. They are put back
    // after the run, and the std::tie there must list them in this same order.
    const auto saved = std::make_tuple(TitleScreenChoices::NoOfPlayer, TitleScreenChoices::GameMode, TitleScreenChoices::LocalColor);
    TitleScreenChoices::NoOfPlayer = players;
    TitleScreenChoices::GameMode = GAMEMODE::AIMODE;
    TitleScreenChoices::LocalColor = 0;

    const auto wallStart = std::chrono::steady_clock::now();
    if (options.presenter) {
        SimulateOnPresenter(options, computer, dice, chooser, result);
    } else {
        SimulateOnModel(options, players, computer, dice, chooser, result);
    }
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    long computerWins = 0;
    for (int seat = 0; seat < 4; ++seat)
        if (result.computer[seat]) computerWins += result.wins[seat];
    // Unfinished matches are left out of the divisor: 760 computer wins in 1000 finished matches
    // give 0.76. With none finished the rate is 0, which avoids dividing by zero.
    result.computerWinRate = result.finished ? static_cast<double>(computerWins) / result.finished : 0;

    std::tie(TitleScreenChoices::NoOfPlayer, TitleScreenChoices::GameMode, TitleScreenChoices::LocalColor) = saved;
    return result;
}

int RunSimulation(const SimulationOptions& options, std::ostream& out) {
    // Simulate would quietly play any count other than 4 as a two-player match, so wrong counts
    // are refused here. Zero matches is accepted and prints a summary of zeros.
    if (options.matches < 0 || (options.players != 2 && options.players != 4)) {
        out << "simulate: N must be 0 or more and --players 2 or 4\n";
        return 2;
    }
    const SimulationResult result = Simulate(options);
    out << std::fixed;
    out << "matches " << result.matches << " (finished " << result.finished << ")\n";
    out << "moves " << result.moves << "\n";
    out << "wins per seat";
    for (int seat = 0; seat < 4; ++seat) {
        if (options.players != 4 && (seat == 1 || seat == 3)) continue;
        out << "  " << seat << (seat == 0 ? " (random)" : result.computer[seat] ? " (computer)" : " (random)") << ": "
            << result.wins[seat];
    }
    out << "\n";
    out << "computer win rate " << std::setprecision(2) << 100.0 * result.computerWinRate << "%\n";
    // A precision stays in force until it is changed, so each number sets its own: one decimal for
    // the rate, three for the seconds and none for the play time.
    out << "matches per second " << std::setprecision(1) << result.MatchesPerSecond() << " (" << std::setprecision(3)
        << result.wallSeconds << " s on one core";
    if (options.presenter) out << ", " << std::setprecision(0) << result.virtualSeconds << " s of play";
    out << (options.presenter ? ", through the board scene" : ", on the match model") << ")\n";
    return 0;
}

}  // namespace tolvani
