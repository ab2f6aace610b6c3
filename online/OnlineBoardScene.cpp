// Scene 3: the online board. The same board and token pictures as the offline board; the seat
// panels, the waiting room, the join-failed panel, the value panel and the results are this
// scene's own, laid out per screen corner (0 bottom-left, clockwise).

#include <string>

#include "board/BoardLayout.h"
#include "engine/App.h"
#include "engine/Elements.h"
#include "online/OnLineGameManager.h"
#include "online/WinLossScreen.h"
#include "ui/LayoutFitting.h"
#include "ui/SceneBuilding.h"

namespace tolvani {
namespace {

using engine::Button;
using engine::Color;
using engine::Element;
using engine::Image;
using engine::Text;
using engine::Vec2;

constexpr float kBoardSize = 1040;
constexpr Color kWhite = Color::Rgb(0xffffff);
constexpr Color kGold = Color::Rgb(0xffc83d);
constexpr Color kDim = Color::Rgba(0x000000c0);
constexpr Color kInk = Color::Rgb(0x3e2723);  // text on the light cards

Text* AddText(Element& parent, const std::string& name, const std::string& text, float fontSize, Vec2 at, Vec2 size,
              Color color = kWhite, bool bold = false) {
    return ui::AddText(parent, name, text, fontSize, at, size, color, bold);
}

Button* AddButton(Element& parent, const std::string& name, const std::string& sprite, const std::string& caption, Vec2 at,
                  Vec2 size, float fontSize = 44) {
    return ui::AddButton(parent, name, sprite, caption, at, size, fontSize, {12, 6});
}

Image* AddPanel(Element& root, const std::string& name) {
    auto* dim = root.Add<Image>(name);
    dim->Stretch();
    dim->color = kDim;
    dim->raycastTarget = true;  // the board takes no taps while a panel is up
    dim->SetActive(false);
    return dim;
}

OnlineSeatPanel BuildSeatPanel(Element& root, int corner, Vec2 centre, OnLineGameManager& manager) {
    OnlineSeatPanel panel;
    auto* card = ui::AddImage(root, "Panel" + std::to_string(corner), "board/panel_card", centre, {520, 240});
    const float mirror = corner < 2 ? 1 : -1;
    panel.Parent = card;
    panel.frame = card;
    panel.ProfilePic = ui::AddImage(*card, "ProfilePic", "board/avatar", {-170 * mirror, 0}, {136, 136});
    panel.ProfilePic->roundMask = true;
    panel.txtPlayerName = AddText(*card, "txtPlayerName", "", 40, {10 * mirror, 76}, {250, 56}, kWhite, true);
    panel.txtLife = AddText(*card, "txtLife", "***", 44, {10 * mirror, 24}, {200, 44}, Color::Rgb(0xff5252), true);
    panel.txtTimer = AddText(*card, "txtTimer", std::to_string(corner), 38, {10 * mirror, -34}, {120, 50}, kWhite, true);
    for (int i = 0; i < 3; ++i) {
        auto* slot = AddText(*card, "imgDiceHistory" + std::to_string(i), "", 34, {(-52.0f + 52 * i) + 10 * mirror, -90},
                             {44, 44}, kGold, true);
        slot->SetActive(false);
        panel.imgDiceHistory[i] = slot;
    }
    auto* dice = AddButton(*card, "Dice", "board/dice_idle", "", {178 * mirror, 0}, {140, 140});
    dice->SetActive(false);
    dice->interactable = false;
    dice->disabledTint = Color{1, 1, 1, 1};
    panel.Dice = dice;
    panel.txtDice = AddText(*dice, "txtDice", "", 64, {0, 0}, {120, 120}, Color::Rgb(0x3e2723), true);
    panel.txtMarker = AddText(*card, "txtMarker", "", 40, {-170 * mirror, -90}, {180, 50}, kGold, true);
    (void)manager;
    return panel;
}

void BuildWaitingRoom(Element& root, OnLineGameManager& manager) {
    auto* panel = AddPanel(root, "JoinWaitScreen");
    manager.JoinWaitScreen = panel;
    auto* card = ui::AddImage(*panel, "Card", "board/dialog_card", {0, 0}, {940, 1100});
    AddText(*card, "Title", "Waiting for players", 60, {0, 430}, {860, 90}, kGold, true);
    manager.txtjoincode = AddText(*card, "txtjoincode", "", 46, {0, 320}, {860, 70}, kInk, true);
    manager.txtjoinamount = AddText(*card, "txtjoinamount", "", 46, {0, 240}, {860, 70}, kInk, true);
    manager.txtWaitJoinTime = AddText(*card, "txtWaitJoinTime", "", 80, {0, 130}, {500, 110}, kGold, true);
    const Vec2 spots[4] = {{-220, -150}, {-220, 50}, {220, 50}, {220, -150}};
    for (int corner = 0; corner < 4; ++corner) {
        auto* seat = ui::AddImage(*card, "joinProfile" + std::to_string(corner), "board/row_card", spots[corner] + Vec2{0, -120},
                                  {400, 160});
        auto* picture = ui::AddImage(*seat, "profilepic", "board/avatar", {-130, 0}, {110, 110});
        picture->roundMask = true;
        manager.joinProfiles[corner] = {seat, picture, AddText(*seat, "txtname", "", 38, {50, 0}, {240, 60}, kInk, true)};
    }
    auto* leave = AddButton(*card, "btnLeave", "board/button_red", "Leave", {0, -470}, {360, 120});
    leave->AddListener([&manager] { manager.Action_Exit_Yes(); });
}

void BuildJoinFailed(Element& root, OnLineGameManager& manager) {
    auto* panel = AddPanel(root, "JoinfaliedUI");
    manager.JoinfaliedUI = panel;
    auto* card = ui::AddImage(*panel, "Card", "board/dialog_card", {0, 0}, {900, 600});
    manager.txtJoinfaliedInfo = AddText(*card, "txtJoinfaliedInfo", "", 46, {0, 80}, {800, 260}, kInk, true);
    auto* back = AddButton(*card, "btnBack", "board/button_green", "Back", {0, -200}, {360, 120});
    back->AddListener([&manager] { manager.Action_Back(); });
}

void BuildValuePanel(Element& root, OnLineGameManager& manager) {
    auto* panel = root.Add<Element>("ValueSelectionPanel");
    panel->size = {600, 160};
    panel->localPosition = {0, -560};
    panel->SetActive(false);
    manager.ValueSelectionPanel = panel;
    for (int i = 0; i < 3; ++i) {
        manager.dbuttons[i] = AddButton(*panel, "dbutton" + std::to_string(i), "board/value_button", "", {-180.0f + 180 * i, 0},
                                        {150, 150}, 64);
        AddText(*manager.dbuttons[i], "Label", "", 64, {0, 0}, {140, 140}, Color::Rgb(0x3e2723), true);
    }
}

void BuildResults(Element& root, OnLineGameManager& manager) {
    WinLossScreen* screen = BuildWinLossScreen(root, [&manager] { manager.Action_Back(); });
    manager.winLossScreen = screen;
    manager.WinUI = screen->WinUI;
    manager.LossUI = screen->LossUI;
    // Under the card, on the dimmed board: whether the match's dice checked out.
    Element* panels[2] = {screen->WinUI, screen->LossUI};
    for (int i = 0; i < 2; ++i)
        manager.txtDiceVerdict[i] = AddText(*panels[i], "txtDiceVerdict", "", 38, {0, -560}, {960, 70}, kGold, true);
}

void BuildExitQuestion(Element& root, OnLineGameManager& manager) {
    auto* exit = AddPanel(root, "ExitUI");
    auto* card = ui::AddImage(*exit, "Card", "board/dialog_card", {0, 0}, {820, 600});
    auto* header = ui::AddImage(*card, "textHeader", "board/dialog_header", {0, 240}, {560, 120});
    AddText(*header, "Label", "Warning!", 56, {0, 4}, {520, 100}, kWhite, true);
    manager.infoTxt = AddText(*card, "infoTxt", manager.warningMessage, 50, {0, 40}, {720, 220}, kInk, true);
    auto* yes = AddButton(*card, "btnYes", "board/button_red", "Yes", {-190, -200}, {320, 120}, 50);
    yes->AddListener([&manager] { manager.Action_Exit_Yes(); });
    auto* no = AddButton(*card, "btnNo", "board/button_green", "No", {190, -200}, {320, 120}, 50);
    no->AddListener([&manager] { manager.Action_Close_Exit(); });
    manager.ExitUI = exit;
    manager.textHeader = header;
}

}  // namespace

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
    picture->sprite = board.GameBoard->sprite;
    picture->rotation = 180;
    board.GameBoard->sprite.clear();
    board.GameBoard->color = Color::Rgba(0x00000000);
    manager->setChild = board.setChild;
    manager->TopUI = board.TopUI;
    manager->turnTimer = board.Board->AddBehaviour<TurnTimer>();
    const Vec2 centres[4] = {{-275, -680}, {-275, 680}, {275, 680}, {275, -680}};
    for (int corner = 0; corner < 4; ++corner) {
        manager->cornerWays[corner] = board.Way[corner];
        for (int k = 0; k < 4; ++k) {
            Player* token = board.tokens[corner][k];
            manager->cornerTokens[corner][k] = token;
            token->AddListener([manager, k] { manager->Action_MovePlayer(k); });
        }
        manager->UIPlayer[corner] = BuildSeatPanel(root, corner, centres[corner], *manager);
        manager->turnTimer->images.push_back(manager->UIPlayer[corner].frame);
    }

    auto* landscape = root.AddBehaviour<LandscapeBoard>();
    landscape->board = board.Board;
    for (int corner = 0; corner < 4; ++corner) landscape->seats.push_back(manager->UIPlayer[corner].Parent);

    auto* bar = root.Add<Element>("TopBar");
    bar->size = {1080, 130};
    // Held at the top edge on any canvas, not at the middle's distance.
    bar->SetAnchor({0.5f, 1});
    bar->localPosition = {0, 880 - engine::kReferenceHeight / 2};
    manager->txtroomcode = AddText(*bar, "txtroomcode", "", 40, {-300, 0}, {400, 100}, kWhite, true);
    manager->txtRoomAmount = AddText(*bar, "txtRoomAmount", "", 40, {250, 0}, {300, 100}, kGold, true);
    auto* exitButton = AddButton(*bar, "btnExit", "board/button_exit", "", {450, 0}, {120, 120});
    exitButton->AddListener([manager] { manager->Action_Open_Exit(); });
    BuildVoiceChat(*bar);

    manager->MatchTree = AddText(root, "MatchTree", "", 20, {0, 0}, {10, 10});
    manager->MatchTree->SetActive(false);

    BuildEmojiChat(root, *manager);
    BuildValuePanel(root, *manager);
    BuildWaitingRoom(root, *manager);
    BuildJoinFailed(root, *manager);
    BuildResults(root, *manager);
    BuildExitQuestion(root, *manager);
    AddConnectionNotices(*manager);
}

}  // namespace tolvani
