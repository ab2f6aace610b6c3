// The results screen's elements, shared by both board scenes: the win panel with its trophy, rank,
// amount and room-code lines and confetti, and the loss panel with four standings rows that close
// up around the middle when some are hidden.

#include <string>
#include <utility>

#include "online/WinLossScreen.h"
#include "ui/OnOffAnimation.h"
#include "ui/SceneBuilding.h"
#include "ui/VerticalLayout.h"

namespace tolvani {
namespace {

using engine::Button;
using engine::Color;
using engine::Element;
using engine::Image;
using engine::Text;
using engine::Vec2;

constexpr Color kCardText = Color::Rgb(0xffffff);
constexpr Color kGold = Color::Rgb(0xffc83d);
constexpr Color kDim = Color::Rgba(0x000000b0);

Text* AddText(Element& parent, const std::string& name, const std::string& text, float fontSize, Vec2 at, Vec2 size,
              Color color = kCardText, bool bold = false) {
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
    dim->color = kDim;
    dim->raycastTarget = true;  // the board below takes no taps while a panel is up
}

LosserUI BuildStandingRow(Element& card, int row, float y) {
    LosserUI out;
    auto* parent = AddImage(card, "Row" + std::to_string(row), "board/row_card", {0, y}, {700, 120});
    out.Parent = parent;
    AddImage(*parent, "Place", row == 0 ? "board/winner_1" : "board/place_badge", {-290, 0}, {84, 84});
    out.ProfilePic = AddImage(*parent, "ProfilePic", "board/avatar", {-180, 0}, {92, 92});
    out.ProfilePic->roundMask = true;
    out.txtName = AddText(*parent, "txtName", "", 42, {40, 0}, {320, 60}, Color::Rgb(0x2b2340), true);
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
    auto* winCard = AddImage(*win, "Card", "board/result_card", {0, 40}, {880, 1060});
    PopIn(*winCard);
    AddImage(*winCard, "Rays", "board/rays", {0, 255}, {540, 540});
    AddImage(*winCard, "Trophy", "board/trophy", {0, 260}, {380, 380});
    AddText(*winCard, "Title", "Congratulations!", 72, {0, -20}, {800, 100}, kGold, true)->outline = Color::Rgb(0x5d2a00);
    screen->txtwinuserrank = AddText(*winCard, "txtwinuserrank", "", 60, {0, -130}, {760, 90}, kCardText, true);
    screen->txtwinuseramount = AddText(*winCard, "txtwinuseramount", "", 40, {0, -215}, {760, 70});
    screen->txtwinroomcode = AddText(*winCard, "txtwinroomcode", "", 36, {0, -280}, {760, 60});
    auto* winHome = AddButton(*winCard, "btnHome", "board/button_green", "Home", {0, -400}, {420, 130}, 52);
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
    auto* lossCard = AddImage(*loss, "Card", "board/result_card", {0, 40}, {880, 1060});
    PopIn(*lossCard);
    AddImage(*lossCard, "Badge", "board/loss_badge", {0, 370}, {220, 220});
    AddText(*lossCard, "Title", "Better luck next time", 58, {0, 215}, {800, 90}, kCardText, true);
    const float rows[4] = {90, -40, -170, -300};
    for (int k = 0; k < 4; ++k) screen->lossers.push_back(BuildStandingRow(*lossCard, k, rows[k]));
    for (auto& row : screen->lossers) row.Parent->SetActive(false);
    // A table of two or three shows only some of the four rows: they close up around the middle
    // of the rows' place instead of leaving the hidden rows' gaps between them.
    std::vector<engine::Weak<Element>> standing;
    for (auto& row : screen->lossers) standing.push_back(row.Parent);
    lossCard->AddBehaviour<VerticalLayout>(standing, (rows[0] + rows[3]) * 0.5f, 10.0f);
    screen->txtlossroomcode = AddText(*lossCard, "txtlossroomcode", "", 34, {0, -385}, {760, 50});
    auto* lossHome = AddButton(*lossCard, "btnHome", "board/button_green", "Home", {0, -460}, {420, 120}, 50);
    lossHome->AddListener(std::move(onHome));
    loss->SetActive(false);
    screen->LossUI = loss;
    return screen;
}

}  // namespace tolvani
