// The results screen's elements, shared by both board scenes: the win panel with its trophy, rank,
// amount and room-code lines and confetti, and the loss panel with four standings rows that close
// up around the middle when some are hidden.

#include <string>
#include <utility>

#include "board/WinLossScreen.h"
#include "ui/OnOffAnimation.h"
#include "ui/SceneBuilding.h"
#include "ui/UiLook.h"
#include "ui/VerticalLayout.h"

namespace tolvani {
namespace {

using engine::Button;
using engine::Color;
using engine::Element;
using engine::Image;
using engine::Text;
using engine::Vec2;

// Both cards, centred a little above the screen's middle. Every line sits inside them, clear of
// the Home button at the bottom.
constexpr Vec2 kCardSize{880, 1160};
constexpr Vec2 kCardCentre{0, 40};

Text* AddText(Element& parent, const std::string& name, const std::string& text, float fontSize, Vec2 at, Vec2 size,
              Color color = look::kLightText, bool bold = false) {
    return ui::AddText(parent, name, text, fontSize, at, size, color, bold);
}

Button* AddButton(Element& parent, const std::string& name, const std::string& sprite, const std::string& caption, Vec2 at,
                  Vec2 size, float fontSize) {
    return ui::AddButton(parent, name, sprite, caption, at, size, fontSize, {12, 6});
}

Image* AddImage(Element& parent, const std::string& name, const std::string& sprite, Vec2 at, Vec2 size) {
    return ui::AddImage(parent, name, sprite, at, size);
}

// The card pops in each time its panel is shown; it is drawn at nothing until the first frame.
void PopIn(Element& card) {
    card.scale = {0, 0};
    card.AddBehaviour<OnOffAnimation>();
}

void AddDim(Element& parent) {
    auto* dim = parent.Add<Image>("Dim");
    dim->Stretch();
    dim->color = look::kBoardDim;
    dim->raycastTarget = true;  // the board below takes no taps while a panel is up
}

LosserUI BuildStandingRow(Element& card, int row, float y) {
    LosserUI out;
    auto* parent = AddImage(card, "Row" + std::to_string(row), "board/row_card", {0, y}, {700, 120});
    out.Parent = parent;
    AddImage(*parent, "Place", row == 0 ? "board/winner_1" : "board/place_badge", {-290, 0}, {84, 84});
    out.ProfilePic = AddImage(*parent, "ProfilePic", "board/avatar", {-180, 0}, {92, 92});
    out.ProfilePic->roundMask = true;
    out.txtName = AddText(*parent, "txtName", "", 42, {40, 0}, {320, 60}, look::kDialogInk, true);
    out.txtName->align = engine::TextAlign::Left;
    out.txtWinamount = AddText(*parent, "txtWinamount", "", 38, {260, 0}, {140, 60}, Color::Rgb(0x2e7d32), true);
    return out;
}

}  // namespace

WinLossScreen* BuildWinLossScreen(Element& root, std::function<void()> onHome) {
    auto* holder = root.Add<Element>("WinLossScreen");
    holder->Stretch();
    auto* screen = holder->AddBehaviour<WinLossScreen>();

    auto* win = holder->Add<Element>("WinUI");
    win->Stretch();
    AddDim(*win);
    auto* winCard = AddImage(*win, "Card", "board/result_card", kCardCentre, kCardSize);
    PopIn(*winCard);
    AddImage(*winCard, "Rays", "board/rays", {0, 305}, {540, 540});
    AddImage(*winCard, "Trophy", "board/trophy", {0, 310}, {380, 380});
    AddText(*winCard, "Title", "Congratulations!", 72, {0, 30}, {800, 100}, look::kAccent, true)->outline = look::kTitleOutline;
    screen->txtwinuserrank = AddText(*winCard, "txtwinuserrank", "", 60, {0, -75}, {760, 90}, look::kLightText, true);
    screen->txtwinuseramount = AddText(*winCard, "txtwinuseramount", "", 40, {0, -160}, {760, 64});
    screen->txtwinroomcode = AddText(*winCard, "txtwinroomcode", "", 36, {0, -225}, {760, 56});
    // A verdict that is not "Dice verified" says why, on up to two lines.
    screen->txtDiceVerdict[0] = AddText(*winCard, "txtDiceVerdict", "", 30, {0, -295}, {760, 80}, look::kAccent, true);
    auto* winHome = AddButton(*winCard, "btnHome", "board/button_green", "Home", {0, -425}, {420, 130}, 52);
    winHome->AddListener(onHome);
    auto* confetti = win->Add<engine::ParticleEffect>("WinParticle");
    confetti->localPosition = {0, 700};
    confetti->direction = 270;
    confetti->spread = 120;
    confetti->speed = 300;
    confetti->gravity = {0, -250};
    confetti->lifetime = 3;
    confetti->emissionRate = 60;
    confetti->sprite = "board/confetti";
    confetti->palette = {Color::Rgb(0xffd54f), Color::Rgb(0x4fc3f7), Color::Rgb(0xef5350), Color::Rgb(0x66bb6a)};
    screen->WinParticle = confetti;
    win->SetActive(false);
    screen->WinUI = win;

    auto* loss = holder->Add<Element>("LossUI");
    loss->Stretch();
    AddDim(*loss);
    auto* lossCard = AddImage(*loss, "Card", "board/result_card", kCardCentre, kCardSize);
    PopIn(*lossCard);
    AddImage(*lossCard, "Badge", "board/loss_badge", {0, 420}, {220, 220});
    AddText(*lossCard, "Title", "Better luck next time", 58, {0, 265}, {800, 90}, look::kLightText, true);
    const float rows[4] = {140, 10, -120, -250};
    for (int k = 0; k < 4; ++k) screen->lossers.push_back(BuildStandingRow(*lossCard, k, rows[k]));
    for (auto& row : screen->lossers) row.Parent->SetActive(false);
    // A table of two or three shows only some of the four rows: they close up around the middle
    // of the rows' place instead of leaving the hidden rows' gaps between them.
    std::vector<engine::Weak<Element>> standing;
    for (auto& row : screen->lossers) standing.push_back(row.Parent);
    lossCard->AddBehaviour<VerticalLayout>(standing, (rows[0] + rows[3]) * 0.5f, 10.0f);
    screen->txtlossroomcode = AddText(*lossCard, "txtlossroomcode", "", 34, {0, -332}, {760, 44});
    screen->txtDiceVerdict[1] = AddText(*lossCard, "txtDiceVerdict", "", 30, {0, -394}, {760, 80}, look::kAccent, true);
    auto* lossHome = AddButton(*lossCard, "btnHome", "board/button_green", "Home", {0, -495}, {420, 120}, 50);
    lossHome->AddListener(std::move(onHome));
    loss->SetActive(false);
    screen->LossUI = loss;
    return screen;
}

}  // namespace tolvani
