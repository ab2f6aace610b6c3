// Scene 3: the online board. The board, tokens, seat panels, value panel, exit question and
// results are the offline board's (board/BoardView); the room code and amount, the waiting
// room, the join-failed panel, emoji, chat, share and mute sit around them. Seat panels are laid
// out per screen corner (0 bottom-left, clockwise).

#include <string>

#include "board/BoardLayout.h"
#include "board/BoardView.h"
#include "engine/App.h"
#include "engine/Elements.h"
#include "online/OnLineGameManager.h"
#include "board/WinLossScreen.h"
#include "ui/LayoutFitting.h"
#include "ui/SceneBuilding.h"
#include "ui/UiLook.h"

namespace tolvani {
namespace {

using engine::Button;
using engine::Color;
using engine::Element;
using engine::Image;
using engine::Text;
using engine::Vec2;

// Side of the square board in canvas units; against the 1080-wide top bar it leaves 20 on either
// side.
constexpr float kBoardSize = 1040;

Text* AddText(Element& parent, const std::string& name, const std::string& text, float fontSize, Vec2 at, Vec2 size,
              Color color = look::kLightText, bool bold = false) {
    return ui::AddText(parent, name, text, fontSize, at, size, color, bold);
}

Button* AddButton(Element& parent, const std::string& name, const std::string& sprite, const std::string& caption, Vec2 at,
                  Vec2 size, float fontSize = 44) {
    return ui::AddButton(parent, name, sprite, caption, at, size, fontSize, {12, 6});
}

// Returns a hidden full-screen dim. Callers put their card inside it and hand the dim to the
// manager, so switching that one element shows or hides the whole panel.
Image* AddPanel(Element& root, const std::string& name) {
    auto* dim = root.Add<Image>(name);
    dim->Stretch();
    dim->color = look::kBoardDim;
    dim->raycastTarget = true;  // the board takes no taps while a panel is up
    dim->SetActive(false);
    return dim;
}

void BuildWaitingRoom(Element& root, OnLineGameManager& manager) {
    auto* panel = AddPanel(root, "JoinWaitScreen");
    manager.JoinWaitScreen = panel;
    auto* card = ui::AddImage(*panel, "Card", "board/dialog_card", {0, 0}, {940, 1100});
    AddText(*card, "Title", "Waiting for players", 60, {0, 430}, {860, 90}, look::kAccent, true);
    manager.txtjoincode = AddText(*card, "txtjoincode", "", 46, {0, 320}, {860, 70}, look::kCardInk, true);
    manager.txtjoinamount = AddText(*card, "txtjoinamount", "", 46, {0, 240}, {860, 70}, look::kCardInk, true);
    manager.txtWaitJoinTime = AddText(*card, "txtWaitJoinTime", "", 80, {0, 130}, {500, 110}, look::kAccent, true);
    // Listed in corner order, bottom-left first and then clockwise, and lowered by 120 below:
    // corner 0 lands at (-220, -270), corner 1 at (-220, -70). Cards of 400 by 160 are thus 40
    // apart both ways.
    const Vec2 spots[4] = {{-220, -150}, {-220, 50}, {220, 50}, {220, -150}};
    for (int corner = 0; corner < 4; ++corner) {
        auto* seat = ui::AddImage(*card, "joinProfile" + std::to_string(corner), "board/row_card", spots[corner] + Vec2{0, -120},
                                  {400, 160});
        auto* picture = ui::AddImage(*seat, "profilepic", "board/avatar", {-130, 0}, {110, 110});
        picture->roundMask = true;
        manager.joinProfiles[corner] = {seat, picture, AddText(*seat, "txtname", "", 38, {50, 0}, {240, 60}, look::kCardInk, true)};
    }
    auto* leave = AddButton(*card, "btnLeave", "board/button_red", "Leave", {0, -470}, {360, 120});
    // Goes straight to Action_Exit_Yes, while the top bar's exit button goes through
    // Action_Open_Exit.
    leave->AddListener([&manager] { manager.Action_Exit_Yes(); });
}

void BuildJoinFailed(Element& root, OnLineGameManager& manager) {
    auto* panel = AddPanel(root, "JoinfaliedUI");
    manager.JoinfaliedUI = panel;
    auto* card = ui::AddImage(*panel, "Card", "board/dialog_card", {0, 0}, {900, 600});
    manager.txtJoinfaliedInfo = AddText(*card, "txtJoinfaliedInfo", "", 46, {0, 80}, {800, 260}, look::kCardInk, true);
    auto* back = AddButton(*card, "btnBack", "board/button_green", "Back", {0, -200}, {360, 120});
    back->AddListener([&manager] { manager.Action_Back(); });
}

void BuildResults(Element& root, OnLineGameManager& manager) {
    WinLossScreen* screen = BuildWinLossScreen(root, [&manager] { manager.Action_Back(); });
    manager.winLossScreen = screen;
    manager.WinUI = screen->WinUI;
    manager.LossUI = screen->LossUI;
    manager.txtDiceVerdict = screen->txtDiceVerdict;
}

}  // namespace

// Builds in order of dependency. The manager comes first, because the later steps store their
// elements in it and their listeners call it; the board and seat panels follow, since the chat is
// placed from them. The panels that cover the table are added after these, so that they come later
// among the root's children.
void BuildOnlineBoardScene(engine::Scene& scene) {
    Element& root = scene.Root();
    auto* background = root.Add<Image>("Background");
    background->Stretch();
    background->sprite = "board/background";
    background->coverAspect = true;

    auto* controller = root.Add<Element>("OnLineGameManager");
    controller->size = {0, 0};
    auto* manager = controller->AddBehaviour<OnLineGameManager>();

    BoardElements board = BuildBoard(root, kBoardSize, {0, 0});
    // The board is turned by a quarter per colour from green at the bottom-left; the picture
    // itself is drawn with blue there, so it sits half a turn round inside the turned element.
    manager->GameBoard = board.GameBoard;
    auto* picture = board.GameBoard->Add<Image>("Picture");
    picture->Stretch();
    // The sprite has to be copied before it is cleared below, or the picture would be left empty.
    // With its own sprite gone and its colour transparent, GameBoard shows only through this
    // child.
    picture->sprite = board.GameBoard->sprite;
    picture->rotation = 180;
    board.GameBoard->sprite.clear();
    board.GameBoard->color = Color::Rgba(0x00000000);
    manager->setChild = board.setChild;
    manager->TopUI = board.TopUI;
    manager->turnTimer = board.Board->AddBehaviour<TurnTimer>();
    for (int corner = 0; corner < 4; ++corner) {
        manager->cornerWays[corner] = board.Way[corner];
        for (int k = 0; k < 4; ++k) {
            Player* token = board.tokens[corner][k];
            manager->cornerTokens[corner][k] = token;
            // Only the token's number within its corner is passed on, not the corner: the third
            // token of corner 1 and that of corner 2 both call Action_MovePlayer(2).
            token->AddListener([manager, k] { manager->Action_MovePlayer(k); });
        }
        manager->UIPlayer[corner] = board_view::BuildSeatPanel(root, corner, "");
        // Pushed in corner order, so the timer's images follow the same order as UIPlayer.
        manager->turnTimer->images.push_back(manager->UIPlayer[corner].profileboard);
    }

    auto* landscape = root.AddBehaviour<LandscapeBoard>();
    landscape->board = board.Board;
    // Has to come after the loop above, which fills UIPlayer.
    for (int corner = 0; corner < 4; ++corner) landscape->seats.push_back(manager->UIPlayer[corner].Parent);

    auto* bar = root.Add<Element>("TopBar");
    bar->size = {1080, 130};
    // Held at the top edge on any canvas, not at the middle's distance.
    bar->SetAnchor({0.5f, 1});
    // 880 is a height above the middle; taking off half the reference height makes it an offset
    // from the top edge. With a reference height of 1920 it would be 880 - 960 = -80, the bar's
    // centre 80 below the edge.
    bar->localPosition = {0, 880 - engine::kReferenceHeight / 2};
    manager->txtroomcode = AddText(*bar, "txtroomcode", "", 40, {-300, 0}, {400, 100}, look::kLightText, true);
    manager->txtRoomAmount = AddText(*bar, "txtRoomAmount", "", 40, {250, 0}, {300, 100}, look::kAccent, true);
    auto* exitButton = AddButton(*bar, "btnExit", "board/button_exit", "", {450, 0}, {120, 120});
    exitButton->AddListener([manager] { manager->Action_Open_Exit(); });
    BuildVoiceChat(*bar);

    manager->MatchTree = AddText(root, "MatchTree", "", 20, {0, 0}, {10, 10});
    manager->MatchTree->SetActive(false);

    // Needs the seat panels in place: bubbles and emoji positions are computed from each panel's
    // localPosition, and a seat without a panel would get them around the middle of the screen.
    BuildEmojiChat(root, *manager);
    board_view::BuildValuePanelInto(root, *manager);
    BuildWaitingRoom(root, *manager);
    BuildJoinFailed(root, *manager);
    BuildResults(root, *manager);
    board_view::BuildExitQuestionInto(root, *manager);
    // Call this once per upkeep: each call appends another pair of listeners.
    AddConnectionNotices(manager->Upkeep());
}

}  // namespace tolvani
