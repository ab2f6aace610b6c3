/*
 * Builds the panel as one tree: an overlay holds a card, the card holds a clipped pager, two
 * buttons and the dots, and the pager holds the clip and the rule pages. The SwipeMenu on the
 * pager is the hub that receives the resting points, pages, sprites, buttons and dots. Page order
 * is the order of the pushes into Cards, so the clip is page 0, which the paging callback relies
 * on.
 */
#include "frontend/HowToPlayPanel.h"

#include <string>

#include "engine/Elements.h"
#include "services/SoundManager.h"
#include "ui/Howtovideo.h"
#include "ui/OnOffAnimation.h"
#include "ui/SceneBuilding.h"
#include "ui/SwipeMenu.h"
#include "ui/UiLook.h"

namespace tolvani {
namespace {

using engine::Element;
using engine::Image;
using engine::Vec2;

constexpr Vec2 kPagerSize{900, 1130};
// The clip is a portrait 9:16 picture.
constexpr Vec2 kClipSize{630, 1120};
// A card centred 1000 to the side begins at 1000 - 410 = 590, past the pager's edge at 450.
// Widening the card or the pager means checking kAside again.
constexpr Vec2 kCardSize{820, 1000};
// Where the cards wait beside the one in view: out of the pager, which cuts them off.
constexpr float kAside = 1000;

struct Rule {
    const char* name;
    const char* title;
    const char* text;
};

const Rule kRules[] = {
    {"CardRoll", "Roll the dice",
     "Tap the dice on your turn. A six brings a token out of home and gives you another roll."},
    {"CardMove", "Move and capture",
     "Tap the token to move. Land on another player's token to send it home; the starred cells are safe."},
    {"CardWin", "Reach the centre",
     "Take all four tokens round the board and up your own colour's lane. The first home wins."},
};

}  // namespace

SwipeMenu& BuildHowToPlayPanel(Element& root) {
    Element* overlay = ui::AddOverlay(root, "HowToPlayUI");
    Image* card = ui::AddCard(*overlay, "How to play", {960, 1640}, [overlay] {
        if (auto* sound = SoundManager::Instance()) sound->PlayTapSound();
        overlay->SetActive(false);
    });
    // Nothing in this function enlarges the card again, so it stays at zero size until other code
    // scales it.
    card->scale = {0, 0};
    card->AddBehaviour<OnOffAnimation>();

    auto* pager = card->Add<Element>("Pager");
    pager->size = kPagerSize;
    pager->localPosition = {0, 40};
    pager->clipChildren = true;
    auto* menu = pager->AddBehaviour<SwipeMenu>();
    const auto addPoint = [&](const char* name, float x) {
        auto* point = pager->Add<Element>(name);
        point->localPosition = {x, 0};
        return point;
    };
    menu->PosLeft = addPoint("PosLeft", -kAside);
    menu->PosCenter = addPoint("PosCenter", 0);
    menu->PosRight = addPoint("PosRight", kAside);

    // The clip, in a black frame of its own shape until its first picture arrives.
    auto* clip = ui::AddImage(*pager, "CardVideo", "", {0, 0}, kClipSize);
    clip->color = look::kClipFrame;
    auto* video = clip->Add<Image>("VideoImage");
    video->Stretch();
    auto* player = clip->AddBehaviour<Howtovideo>();
    player->rawImage = video;
    player->loop = true;
    menu->Cards.push_back(clip);
    // Only the card in view plays: the clip waits while a rule card is read.
    menu->onPaged = [player = engine::Weak<Element>(clip)](int index) {
        // The callback holds the clip weakly: once the element is gone, Get gives null and a page
        // change does nothing.
        Element* holder = player.Get();
        auto* clipPlayer = holder ? holder->GetBehaviour<Howtovideo>() : nullptr;
        if (!clipPlayer) return;
        if (index == 0)
            clipPlayer->Resume();
        else
            clipPlayer->Pause();
    };

    for (const Rule& rule : kRules) {
        auto* page = ui::AddImage(*pager, rule.name, "", {kAside, 0}, kCardSize);
        page->color = look::kRulePage;
        page->cornerRadius = 48;
        ui::AddText(*page, "Title", rule.title, 64, {0, 300}, {720, 100}, look::kAccent)->outline = look::kTitleOutline;
        auto* text = ui::AddText(*page, "Text", rule.text, 46, {0, -40}, {700, 520}, look::kLightText, false);
        text->verticalAlign = engine::TextVerticalAlign::Top;
        menu->Cards.push_back(page);
    }

    menu->spriteEnable = "board/button_blue";
    menu->spriteDisable = "board/button_blue";
    menu->SpriteActiveDots = "ui/dot_on";
    menu->SpriteDeactiveDots = "ui/dot_off";
    // The buttons and dots hang on the card, not on the pager: the pager's lower edge is at 40 -
    // 565 = -525, so anything at -680 inside it would be cut off.
    auto* previous = ui::AddButton(*card, "PrvButton", "board/button_blue", "Back", {-300, -680}, {240, 120}, 46);
    previous->AddListener([menu] { menu->Action_Prv(); });
    auto* next = ui::AddButton(*card, "NextButton", "board/button_blue", "Next", {300, -680}, {240, 120}, 46);
    next->AddListener([menu] { menu->Action_Next(); });
    menu->PrvButton = previous;
    menu->NextButton = next;
    const int count = static_cast<int>(menu->Cards.size());
    for (int i = 0; i < count; ++i) {
        // Centres the row: four pages give x = -84, -28, 28 and 84. Between the buttons' inner
        // edges at -180 and 180 six dots fit (5 * 56 + 34 = 314), while seven would need 370.
        auto* dot = ui::AddImage(*card, "Dot" + std::to_string(i), menu->SpriteDeactiveDots,
                                 {(i - (count - 1) * 0.5f) * 56, -680}, {34, 34});
        menu->Dots.push_back(dot);
    }
    return *menu;
}

}  // namespace tolvani
