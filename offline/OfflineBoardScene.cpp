/*
 * Builds the element tree of the offline board scene and wires it to its controller. The
 * GameManager is created first, because the board, seat panels, timer, bar buttons and dialogs
 * built after it are stored in its fields or call it when tapped. Seats are filled in order 0 to
 * 3, so a position in the controller's lists is a seat number. A separate function lists the
 * sprite names to load, and it has to be kept in step by hand with what the scene shows.
 */
#include "offline/OfflineBoardScene.h"

#include <string>

#include "board/BoardLayout.h"
#include "board/BoardView.h"
#include "engine/App.h"
#include "engine/Elements.h"
#include "offline/GameManager.h"
#include "board/WinLossScreen.h"
#include "services/GameDefaults.h"
#include "ui/LayoutFitting.h"
#include "ui/SceneBuilding.h"
#include "ui/UiLook.h"

namespace tolvani {

namespace {

using engine::Button;
using engine::Color;
using engine::Element;
using engine::Image;
using engine::Vec2;

constexpr float kBoardSize = 1040;
// Height of the top bar's centre above the middle of the reference canvas; converted below to an
// offset from the top edge.
constexpr float kTopBar = 880;

const char* kComputerNames[4] = {"You", "Aarav", "Diya", "Kabir"};

Button* AddButton(Element& parent, const std::string& name, const std::string& sprite, const std::string& caption, Vec2 at,
                  Vec2 size, float fontSize = 44) {
    return ui::AddButton(parent, name, sprite, caption, at, size, fontSize, {12, 6});
}

// Seat 0 shows the stored user name in either mode and falls back to "You" when none is stored.
// For the others the mode decides: seat 2 is "Player 3" in a LOCAL match and "Diya" otherwise.
std::string SeatName(int seat) {
    if (seat == 0) {
        const std::string stored = GameDefaults::USERNAME();
        if (!stored.empty()) return stored;
    } else if (TitleScreenChoices::GameMode == GAMEMODE::LOCAL) {
        return "Player " + std::to_string(seat + 1);
    }
    return kComputerNames[seat];
}

}  // namespace

void BuildOfflineBoardScene(engine::Scene& scene) {
    Element& root = scene.Root();
    auto* background = root.Add<Image>("Background");
    background->Stretch();
    background->sprite = "board/background";
    background->coverAspect = true;

    auto* controller = root.Add<Element>("GameManager");
    controller->size = {0, 0};
    auto* manager = controller->AddBehaviour<GameManager>();

    BoardElements board = BuildBoard(root, kBoardSize, {0, 0});
    manager->GameBoard = board.GameBoard;
    manager->TopUI = board.TopUI;
    manager->setChild = board.setChild;
    // Must exist before the seat loop, which appends each seat's profile board to its images.
    manager->turnTimer = board.Board->AddBehaviour<TurnTimer>();

    for (int seat = 0; seat < 4; ++seat) {
        GameElements& game = manager->Game[seat];
        game.Way = board.Way[seat];
        for (int k = 0; k < 4; ++k) {
            Player* token = board.tokens[seat][k];
            game.Player[k] = token;
            manager->playerImages[seat].image[k] = token;
            // The handler gets the token number but not the seat, so token 2 of every seat makes
            // the same call, and whose token is meant has to come from the controller's own state.
            // `k` is captured by value because the loop variable is gone by the time of a tap.
            token->AddListener([manager, k] { manager->Action_MovePlayer(k); });
        }
        manager->UIPlayer[seat] = board_view::BuildSeatPanel(root, seat, SeatName(seat));
        // The panel has to be built first: the seat's dice is taken from it, and the same button
        // also goes into the controller's dice list.
        game.Dice = manager->UIPlayer[seat].Dice;
        game.EmojiPos = board_view::kSeatCentres[seat];
        manager->Dice.push_back(game.Dice);
        manager->turnTimer->images.push_back(manager->UIPlayer[seat].profileboard);
    }

    // Added after the loop because it collects the panel parents that the loop creates.
    auto* landscape = root.AddBehaviour<LandscapeBoard>();
    landscape->board = board.Board;
    for (int seat = 0; seat < 4; ++seat) landscape->seats.push_back(manager->UIPlayer[seat].Parent);

    auto* bar = root.Add<Element>("TopBar");
    bar->size = {1080, 130};
    // Held at the top edge on any canvas, not at the middle's distance.
    bar->SetAnchor({0.5f, 1});
    // With the anchor on the top edge, the offset is the bar's height above the middle less half
    // the canvas height, which gives the same place on a canvas of reference height.
    bar->localPosition = {0, kTopBar - engine::kReferenceHeight / 2};
    auto* exit = AddButton(*bar, "btnExit", "board/button_exit", "", {-450, 0}, {120, 120});
    exit->AddListener([manager] { manager->Action_Open_Exit(); });
    ui::AddText(*bar, "Title", "LUDO", 64, {0, 0}, {400, 110}, look::kAccent, true)->outline = look::kTitleOutline;
    auto* skip = AddButton(*bar, "btnSkip", "board/button_skip", "Skip", {400, 0}, {220, 110}, 42);
    skip->AddListener([manager] { manager->Action_Skip(); });

    board_view::BuildValuePanelInto(root, *manager);
    manager->winLossScreen = BuildWinLossScreen(root, [manager] { manager->Action_Back(); });
    board_view::BuildExitQuestionInto(root, *manager);
}

const std::vector<std::string>& OfflineBoardSprites() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<std::string> sprites = [] {
        std::vector<std::string> list = {"board/background", "board/board", "board/panel_card", "board/avatar",
                                         "board/avatar_ring", "board/heart_on", "board/heart_off", "board/timer_pill",
                                         "board/dice_idle", "board/dice_glow", "board/timer_pill_idle",
                                         "board/timer_pill_hurry", "board/left_badge", "board/spark", "board/value_bubble",
                                         "board/value_button", "board/result_card", "board/trophy", "board/rays",
                                         "board/loss_badge", "board/row_card", "board/place_badge", "board/dialog_card",
                                         "board/dialog_header", "board/button_green", "board/button_red",
                                         "board/button_exit", "board/button_skip", "board/token_glow", "board/confetti"};
        for (const char* colour : {"green", "yellow", "blue", "red"}) {
            list.push_back(std::string("board/token_") + colour);
            list.push_back(std::string("board/seat_") + colour);
        }
        for (int v = 1; v <= 6; ++v) {
            // The settled faces are named by the bare number, such as "3", without the "board/"
            // prefix that the rolling picture "board/dice_roll_3" has.
            list.push_back(std::to_string(v));
            list.push_back("board/dice_roll_" + std::to_string(v));
        }
        for (int place = 1; place <= 4; ++place) list.push_back("board/winner_" + std::to_string(place));
        return list;
    }();
    return sprites;
}

}  // namespace tolvani
