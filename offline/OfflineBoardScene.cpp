#include "offline/OfflineBoardScene.h"

#include <string>

#include "board/BoardLayout.h"
#include "board/DiceCue.h"
#include "engine/App.h"
#include "engine/Elements.h"
#include "offline/GameManager.h"
#include "online/WinLossScreen.h"
#include "services/GameDefaults.h"
#include "ui/LayoutFitting.h"
#include "ui/OnOffAnimation.h"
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
constexpr float kPanelWidth = 520;
constexpr float kPanelHeight = 240;
constexpr float kPanelRow = 680;    // panel centres above and below the screen centre
constexpr float kPanelColumn = 275;
constexpr float kTopBar = 880;

constexpr Color kCardText = Color::Rgb(0xffffff);
constexpr Color kGold = Color::Rgb(0xffc83d);
constexpr Color kDim = Color::Rgba(0x000000b0);

const char* kComputerNames[4] = {"You", "Aarav", "Diya", "Kabir"};

Text* AddText(Element& parent, const std::string& name, const std::string& text, float fontSize, Vec2 at, Vec2 size,
              Color color = kCardText, bool bold = false) {
    return ui::AddText(parent, name, text, fontSize, at, size, color, bold);
}

Button* AddButton(Element& parent, const std::string& name, const std::string& sprite, const std::string& caption, Vec2 at,
                  Vec2 size, float fontSize = 44) {
    return ui::AddButton(parent, name, sprite, caption, at, size, fontSize, {12, 6});
}

Image* AddImage(Element& parent, const std::string& name, const std::string& sprite, Vec2 at, Vec2 size) {
    return ui::AddImage(parent, name, sprite, at, size);
}

// The card of a panel that starts hidden pops in each time it is shown; it is drawn at nothing
// until the pop-in's first frame.
void PopIn(Element& card) {
    card.scale = {0, 0};
    card.AddBehaviour<OnOffAnimation>();
}

Image* AddDim(Element& parent, const std::string& name) {
    auto* dim = parent.Add<Image>(name);
    dim->Stretch();
    dim->color = kDim;
    dim->raycastTarget = true;  // the board below takes no taps while a panel is up
    return dim;
}

// One seat panel. `mirror` is 1 for the panels on the left (picture outside, dice inside) and
// -1 for those on the right.
PlayerUI BuildSeatPanel(Element& root, int seat, Vec2 centre, float mirror, Button*& dice) {
    PlayerUI panel;
    auto* parent = AddImage(root, "Panel" + std::to_string(seat), "board/panel_card", centre, {kPanelWidth, kPanelHeight});
    panel.Parent = parent;
    panel.profilebg = parent;

    const Vec2 picture{-170 * mirror, 0};
    panel.profileboard = AddImage(*parent, "profileboard", "board/seat_green", picture, {176, 176});
    panel.ProfilePic = AddImage(*parent, "ProfilePic", "board/avatar", picture, {136, 136});
    panel.ProfilePic->roundMask = true;
    panel.profilering = AddImage(*parent, "profilering", "board/avatar_ring", picture, {150, 150});

    std::string name = kComputerNames[seat];
    if (seat == 0) {
        const std::string stored = GameDefaults::USERNAME();
        if (!stored.empty()) name = stored;
    } else if (TitleScreenChoices::GameMode == GAMEMODE::LOCAL) {
        name = "Player " + std::to_string(seat + 1);
    }
    panel.txtPlayerName = AddText(*parent, "txtPlayerName", name, 40, {10 * mirror, 76}, {250, 56}, kCardText, true);

    for (int i = 0; i < 3; ++i)
        panel.Health[i] = AddImage(*parent, "Health" + std::to_string(i), panel.HealthOn, {(-50.0f + 50 * i) + 10 * mirror, 24}, {44, 40});

    panel.Scorebg = AddImage(*parent, "Scorebg", "board/timer_pill", {10 * mirror, -34}, {124, 54});
    panel.Timertext = AddText(*panel.Scorebg, "Timertext", std::to_string(seat), 38, {0, 0}, {120, 50}, kCardText, true);
    panel.ShowTimerLook(PlayerUI::TimerLook::Idle);

    for (int i = 0; i < 3; ++i) {
        auto* history = AddImage(*parent, "imgDiceHistory" + std::to_string(i), "1", {(-52.0f + 52 * i) + 10 * mirror, -90}, {44, 44});
        history->SetActive(false);
        panel.imgDiceHistory[i] = history;
    }

    auto* glow = AddImage(*parent, "DiceGlow", "board/dice_glow", {178 * mirror, 0}, {190, 190});
    glow->SetActive(false);
    dice = AddButton(*parent, "Dice", "board/dice_idle", "", {178 * mirror, 0}, {140, 140});
    dice->SetActive(false);
    dice->interactable = false;
    // A die that cannot be tapped still shows its rolled value at full brightness; the glow says
    // when it is the seat's roll.
    dice->disabledTint = Color{1, 1, 1, 1};
    panel.DiceImage = dice;
    auto* cue = parent->AddBehaviour<DiceCue>();
    cue->dice = dice;
    cue->glow = glow;

    panel.LeftImage = AddImage(*parent, "LeftImage", "board/left_badge", picture + Vec2{0, 0}, {128, 128});
    panel.LeftImage->SetActive(false);

    auto* particle = parent->Add<engine::ParticleEffect>("HomeParticle");
    particle->localPosition = picture;
    particle->sprite = "board/spark";
    particle->palette = {Color::Rgb(0xffd54f), Color::Rgb(0xffffff), Color::Rgb(0xff8a65)};
    particle->speed = 420;
    particle->lifetime = 0.9f;
    panel.HomeParticle = particle;
    return panel;
}

void BuildValuePanel(Element& root, GameManager& manager) {
    auto* panel = root.Add<Element>("ValueSelectionPanel");
    panel->size = {360, 150};
    auto* row = panel->Add<Image>("valueSelectionContainer");
    row->sprite = "board/value_bubble";
    row->size = {360, 150};
    row->localPosition = {0, 30};
    auto* left = row->Add<Element>("leftHandle");
    left->size = {1, 1};
    left->localPosition = {-180, 0};
    auto* right = row->Add<Element>("rightHandle");
    right->size = {1, 1};
    right->localPosition = {180, 0};
    for (int i = 0; i < 3; ++i) {
        auto* button = AddButton(*row, "dbutton" + std::to_string(i), "board/value_button", "", {-112.0f + 112 * i, 10}, {100, 100});
        auto* label = button->Add<Text>("Label", "", 56);
        label->Stretch();
        label->bold = true;
        label->color = Color::Rgb(0x3b2a14);
        button->SetActive(false);
        manager.dbuttons[i] = button;
    }
    panel->SetActive(false);
    manager.ValueSelectionPanel = panel;
    manager.valueSelectionContainer = row;
    manager.leftHandle = left;
    manager.rightHandle = right;
    manager.minScreenX = 0;
    manager.maxScreenX = engine::kReferenceWidth;
}

void BuildResults(Element& root, GameManager& manager) {
    manager.winLossScreen = BuildWinLossScreen(root, [&manager] { manager.Action_Back(); });
}

void BuildExitQuestion(Element& root, GameManager& manager) {
    auto* exit = root.Add<Element>("ExitUI");
    exit->Stretch();
    AddDim(*exit, "Dim");
    auto* card = AddImage(*exit, "Card", "board/dialog_card", {0, 0}, {820, 600});
    PopIn(*card);
    auto* header = AddImage(*card, "textHeader", "board/dialog_header", {0, 240}, {560, 120});
    AddText(*header, "Label", "Warning!", 56, {0, 4}, {520, 100}, kCardText, true)->outline = Color::Rgba(0x00000066);
    manager.infoTxt = AddText(*card, "infoTxt", manager.warningMessage, 50, {0, 40}, {720, 220}, Color::Rgb(0x2b2340), true);
    auto* yes = AddButton(*card, "btnYes", "board/button_red", "Yes", {-190, -200}, {320, 120}, 50);
    yes->AddListener([&manager] { manager.Action_Exit_Yes(); });
    auto* no = AddButton(*card, "btnNo", "board/button_green", "No", {190, -200}, {320, 120}, 50);
    no->AddListener([&manager] { manager.Action_Close_Exit(); });
    exit->SetActive(false);
    manager.ExitUI = exit;
    manager.textHeader = header;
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
    manager->turnTimer = board.Board->AddBehaviour<TurnTimer>();

    const Vec2 centres[4] = {{-kPanelColumn, -kPanelRow}, {-kPanelColumn, kPanelRow}, {kPanelColumn, kPanelRow}, {kPanelColumn, -kPanelRow}};
    const float mirrors[4] = {1, 1, -1, -1};
    for (int seat = 0; seat < 4; ++seat) {
        GameElements& game = manager->Game[seat];
        game.Way = board.Way[seat];
        for (int k = 0; k < 4; ++k) {
            Player* token = board.tokens[seat][k];
            game.Player[k] = token;
            manager->playerImages[seat].image[k] = token;
            token->AddListener([manager, k] { manager->Action_MovePlayer(k); });
        }
        Button* dice = nullptr;
        manager->UIPlayer[seat] = BuildSeatPanel(root, seat, centres[seat], mirrors[seat], dice);
        game.Dice = dice;
        game.EmojiPos = centres[seat];
        manager->Dice.push_back(dice);
        manager->turnTimer->images.push_back(manager->UIPlayer[seat].profileboard);
    }

    auto* landscape = root.AddBehaviour<LandscapeBoard>();
    landscape->board = board.Board;
    for (int seat = 0; seat < 4; ++seat) landscape->seats.push_back(manager->UIPlayer[seat].Parent);

    auto* bar = root.Add<Element>("TopBar");
    bar->size = {1080, 130};
    // Held at the top edge on any canvas, not at the middle's distance.
    bar->SetAnchor({0.5f, 1});
    bar->localPosition = {0, kTopBar - engine::kReferenceHeight / 2};
    auto* exit = AddButton(*bar, "btnExit", "board/button_exit", "", {-450, 0}, {120, 120});
    exit->AddListener([manager] { manager->Action_Open_Exit(); });
    AddText(*bar, "Title", "LUDO", 64, {0, 0}, {400, 110}, kGold, true)->outline = Color::Rgb(0x5d2a00);
    auto* skip = AddButton(*bar, "btnSkip", "board/button_skip", "Skip", {400, 0}, {220, 110}, 42);
    skip->AddListener([manager] { manager->Action_Skip(); });

    BuildValuePanel(root, *manager);
    BuildResults(root, *manager);
    BuildExitQuestion(root, *manager);
}

const std::vector<std::string>& OfflineBoardSprites() {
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
            list.push_back(std::to_string(v));
            list.push_back("board/dice_roll_" + std::to_string(v));
        }
        for (int place = 1; place <= 4; ++place) list.push_back("board/winner_" + std::to_string(place));
        return list;
    }();
    return sprites;
}

}  // namespace tolvani
