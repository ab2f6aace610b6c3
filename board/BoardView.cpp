/*
 * Builds the element trees that board scenes share (seat panels, the value bubble, the exit
 * question) and steers the bubble while a value is being chosen. Each builder hangs its elements
 * under the given root, hides the parts that wait for play and returns a struct of pointers into
 * that tree, so the pointers are good only while those elements live. For a choice, OfferValues
 * fills the buttons and PlaceValuePanel moves the panel to the token; AdjustValueContainerPopup
 * comes after the placement, since it measures world positions that depend on it.
 */
#include "board/BoardView.h"

#include <algorithm>

#include "board/DiceCue.h"
#include "engine/App.h"
#include "ui/OnOffAnimation.h"
#include "ui/SceneBuilding.h"
#include "ui/UiLook.h"

namespace tolvani::board_view {
namespace {

using engine::Button;
using engine::Color;
using engine::Element;
using engine::Image;
using engine::Text;
using engine::Vec2;

constexpr Color kValueInk = Color::Rgb(0x3b2a14);
// The value row: one button every kValueStep, centred in the bubble.
constexpr float kValueStep = 112;

// Gives the board's buttons one common last argument for ui::AddButton. The default font size
// serves the dice and value buttons, which pass an empty caption.
Button* AddButton(Element& parent, const std::string& name, const std::string& sprite, const std::string& caption, Vec2 at,
                  Vec2 size, float fontSize = 44) {
    return ui::AddButton(parent, name, sprite, caption, at, size, fontSize, {12, 6});
}

}  // namespace

// The corner indexes both seat tables unchecked, so it must be 0 to 3.
PlayerUI BuildSeatPanel(Element& root, int corner, const std::string& name) {
    const Vec2 centre = kSeatCentres[corner];
    const float mirror = kSeatMirrors[corner];
    PlayerUI panel;
    auto* parent = ui::AddImage(root, "Panel" + std::to_string(corner), "board/panel_card", centre, kSeatPanelSize);
    panel.Parent = parent;
    panel.profilebg = parent;

    // Side offsets are multiplied by the mirror: the picture sits at x = -170 in a left panel and
    // 170 in a right one, the dice at 178 and -178.
    const Vec2 picture{-170 * mirror, 0};
    panel.profileboard = ui::AddImage(*parent, "profileboard", "board/seat_green", picture, {176, 176});
    panel.ProfilePic = ui::AddImage(*parent, "ProfilePic", "board/avatar", picture, {136, 136});
    panel.ProfilePic->roundMask = true;
    panel.profilering = ui::AddImage(*parent, "profilering", "board/avatar_ring", picture, {150, 150});
    panel.txtPlayerName = ui::AddText(*parent, "txtPlayerName", name, 40, {10 * mirror, 76}, {250, 56}, look::kLightText, true);

    // Only the shift of 10 is mirrored, so hearts run left to right on both sides: x = -40, 10, 60
    // in a left panel and -60, -10, 40 in a right one.
    for (int i = 0; i < 3; ++i)
        panel.Health[i] =
            ui::AddImage(*parent, "Health" + std::to_string(i), panel.HealthOn, {(-50.0f + 50 * i) + 10 * mirror, 24}, {44, 40});

    panel.Scorebg = ui::AddImage(*parent, "Scorebg", "board/timer_pill", {10 * mirror, -34}, {124, 54});
    panel.Timertext =
        ui::AddText(*panel.Scorebg, "Timertext", std::to_string(corner), 38, {0, 0}, {120, 50}, look::kLightText, true);
    // Has to follow the two assignments above, because ShowTimerLook skips null pointers and would
    // leave the pill unchanged.
    panel.ShowTimerLook(PlayerUI::TimerLook::Idle);

    for (int i = 0; i < 3; ++i) {
        auto* history = ui::AddImage(*parent, "imgDiceHistory" + std::to_string(i), "1",
                                     {(-52.0f + 52 * i) + 10 * mirror, -90}, {44, 44});
        history->SetActive(false);
        panel.imgDiceHistory[i] = history;
    }

    // Added before the dice, at the same centre but larger (190 against 140), so it shows around
    // the button from behind.
    auto* glow = ui::AddImage(*parent, "DiceGlow", "board/dice_glow", {178 * mirror, 0}, {190, 190});
    glow->SetActive(false);
    Button* dice = AddButton(*parent, "Dice", "board/dice_idle", "", {178 * mirror, 0}, {140, 140});
    dice->SetActive(false);
    dice->interactable = false;
    // A die that cannot be tapped still shows its rolled value at full brightness; the glow says
    // when it is the seat's roll.
    dice->disabledTint = Color{1, 1, 1, 1};
    // One button under two pointers: PlayerUI draws faces through DiceImage, while Dice keeps it
    // reachable as a button.
    panel.DiceImage = dice;
    panel.Dice = dice;
    panel.DefaultDiceSprite = "board/dice_idle";
    auto* cue = parent->AddBehaviour<DiceCue>();
    cue->dice = dice;
    cue->glow = glow;

    // Shares the avatar's centre and is added after it, so a badge from ShowBadge appears over the
    // picture.
    panel.LeftImage = ui::AddImage(*parent, "LeftImage", kLeftSprite, picture, {128, 128});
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

ValuePanel BuildValuePanel(Element& root) {
    ValuePanel built;
    auto* panel = root.Add<Element>("ValueSelectionPanel");
    panel->size = {360, 150};
    auto* row = panel->Add<Image>("valueSelectionContainer");
    row->sprite = "board/value_bubble";
    row->size = {360, 150};
    row->localPosition = {0, 30};
    // The handles mark the row's ends at half its width of 360. As children of the row they move
    // with it, which lets AdjustValueContainerPopup read its edges in world space.
    auto* left = row->Add<Element>("leftHandle");
    left->size = {1, 1};
    left->localPosition = {-180, 0};
    auto* right = row->Add<Element>("rightHandle");
    right->size = {1, 1};
    right->localPosition = {180, 0};
    for (int i = 0; i < 3; ++i) {
        // Starts at x = -112, 0 and 112, leaving gaps of 12 between buttons 100 wide. OfferValues
        // later sets x again but keeps this y.
        auto* button = AddButton(*row, "dbutton" + std::to_string(i), "board/value_button", "", {-112.0f + 112 * i, 10}, {100, 100});
        auto* label = button->Add<Text>("Label", "", 56);
        label->Stretch();
        label->bold = true;
        label->color = kValueInk;
        button->SetActive(false);
        built.dbuttons[i] = button;
    }
    panel->SetActive(false);
    built.ValueSelectionPanel = panel;
    built.valueSelectionContainer = row;
    built.leftHandle = left;
    built.rightHandle = right;
    built.minScreenX = 0;
    built.maxScreenX = engine::kReferenceWidth;
    return built;
}

// Values beyond the number of buttons are dropped, and an empty list hides the buttons. A null
// button is skipped along with the value at its index; that value does not move to the next
// button.
void OfferValues(const std::array<Button*, 3>& dbuttons, const std::vector<int>& values, const std::function<bool(int)>& usable, const std::function<void(int)>& choose) {
    const int shown = static_cast<int>(std::min(values.size(), dbuttons.size()));
    for (int i = 0; i < static_cast<int>(dbuttons.size()); ++i) {
        Button* button = dbuttons[i];
        if (!button) continue;
        button->SetActive(i < shown);
        if (i >= shown) continue;
        const int value = values[i];
        // Centres the shown buttons around x = 0: one value gives 0, two give -56 and 56, three
        // give -112, 0 and 112.
        button->localPosition.x = kValueStep * (static_cast<float>(i) - (shown - 1) * 0.5f);
        if (auto* label = button->FindAs<Text>("Label")) label->SetText(std::to_string(value));
        button->interactable = usable(value);
        // The buttons are reused for later offers; without this a tap would also call the choices
        // of earlier ones.
        button->RemoveAllListeners();
        // Both are captured by copy because the tap comes after this function has returned.
        button->AddListener([choose, value] { choose(value); });
    }
}

void PlaceValuePanel(Element& panel, const Element& token, float raise) {
    panel.SetWorldPosition(token.WorldPosition() + Vec2{0, raise});
}

// The overhang is measured in world units but added to a local position, so the two match only
// while the parents are unscaled. With minScreenX at 0 and the left handle at -80, the row moves
// right by 80.
void AdjustValueContainerPopup(Element* container, const Element* leftHandle, const Element* rightHandle, float minScreenX,
                               float maxScreenX, Vec2 rest) {
    if (!container) return;
    // Starting from rest keeps shifts made for earlier tokens from adding up, so the handles are
    // read only after this.
    container->localPosition = rest;
    if (leftHandle) {
        const float x = leftHandle->WorldPosition().x;
        if (x < minScreenX) container->localPosition.x += minScreenX - x;
    }
    // Measured after any left correction, so for a row wider than the range the right edge wins.
    if (rightHandle) {
        const float x = rightHandle->WorldPosition().x;
        if (x > maxScreenX) container->localPosition.x -= x - maxScreenX;
    }
}

// The buttons only run the given callbacks; hiding the question again is up to those.
ExitQuestion BuildExitQuestion(Element& root, const std::string& text, std::function<void()> onYes, std::function<void()> onNo) {
    ExitQuestion built;
    auto* exit = root.Add<Element>("ExitUI");
    exit->Stretch();
    auto* dim = exit->Add<Image>("Dim");
    dim->Stretch();
    dim->color = look::kBoardDim;
    dim->raycastTarget = true;  // the board below takes no taps while the question is up
    auto* card = ui::AddImage(*exit, "Card", "board/dialog_card", {0, 0}, {820, 600});
    // The card pops in each time the question is shown; it is drawn at nothing until the
    // pop-in's first frame.
    card->scale = {0, 0};
    card->AddBehaviour<OnOffAnimation>();
    auto* header = ui::AddImage(*card, "textHeader", "board/dialog_header", {0, 240}, {560, 120});
    ui::AddText(*header, "Label", "Warning!", 56, {0, 4}, {520, 100}, look::kLightText, true)->outline = Color::Rgba(0x00000066);
    built.infoTxt = ui::AddText(*card, "infoTxt", text, 50, {0, 40}, {720, 220}, look::kDialogInk, true);
    AddButton(*card, "btnYes", "board/button_red", "Yes", {-190, -200}, {320, 120}, 50)->AddListener(std::move(onYes));
    AddButton(*card, "btnNo", "board/button_green", "No", {190, -200}, {320, 120}, 50)->AddListener(std::move(onNo));
    // Dim and card are both children of this element, so activating ExitUI shows the whole
    // question at once.
    exit->SetActive(false);
    built.ExitUI = exit;
    built.textHeader = header;
    return built;
}

// Index 0 holds the badge of rank 1. The array is built on the first call and lives until the
// program ends, so the reference stays valid.
const std::array<std::string, 4>& WinnerSprites() {
    static const std::array<std::string, 4> sprites{"board/winner_1", "board/winner_2", "board/winner_3", "board/winner_4"};
    return sprites;
}

}  // namespace tolvani::board_view
