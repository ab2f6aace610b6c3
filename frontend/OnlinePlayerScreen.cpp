/*
 * Builds and drives a pop-up table list that is created once, starts hidden and is refilled on
 * every Show. Create assembles the elements and attaches the behaviour that holds weak references
 * to them; Show stores a copy of the data, and RebuildRows turns that copy into row elements. The
 * weak references are tested before use, so calls made after the elements are gone do nothing to
 * them. Both buttons merely hide the panel, and the stored rows stay until the next Show.
 */
#include "frontend/OnlinePlayerScreen.h"

#include "ui/OrvuHud.h"
#include "ui/SceneBuilding.h"

namespace tolvani {

using engine::Color;
using engine::Element;
using engine::Image;
using engine::Text;

namespace {
constexpr Color kGold = Color::Rgb(0xffc83d);
constexpr Color kWhite = Color::Rgb(0xffffff);
constexpr Color kRow = Color::Rgba(0xffffff1f);
}  // namespace

OnlinePlayerScreen& OnlinePlayerScreen::Create(Element& parent) {
    auto* overlay = parent.Add<Element>("OnlinePlayerScreen");
    overlay->Stretch();
    auto* dim = overlay->Add<Image>("Dim");
    dim->Stretch();
    dim->color = Color::Rgba(0x000000a0);
    // The dim layer covers the whole parent and takes the touches, so controls behind the list
    // cannot be pressed while it is open.
    dim->raycastTarget = true;

    auto* card = ui::AddImage(*overlay, "Panel", "title/panel", {0, 0}, {900, 1100});
    auto* title = ui::AddText(*card, "noOfPlayers", "", 60, {0, 450}, {700, 90}, kGold, true);
    title->outline = Color::Rgb(0x5d2a00);
    ui::AddText(*card, "HeaderFee", "Entry Fee", 38, {-200, 350}, {360, 60}, kWhite, true);
    ui::AddText(*card, "HeaderPlayers", "Players", 38, {200, 350}, {360, 60}, kWhite, true);

    auto* list = card->Add<engine::ScrollList>("Scroll");
    list->size = {780, 560};
    list->localPosition = {0, 20};
    list->color = Color::Rgba(0x00000033);
    list->cornerRadius = 20;
    list->clipChildren = true;

    // The hint is a child of the list itself and not of its Content(), because RebuildRows
    // destroys all children of the content and would remove the hint with them.
    auto* empty = ui::AddText(*list, "txtNoTables", "No open tables right now", 38, {0, 0}, {700, 80},
                              Color::Rgba(0xffffffa0), false);

    // The behaviour is attached before the buttons are made, since their listeners capture this
    // pointer.
    auto* screen = overlay->AddBehaviour<OnlinePlayerScreen>();
    screen->emptyHint = empty;
    ui::AddButton(*card, "btnOK", "board/button_green", "OK", {0, -420}, {380, 130}, 54, {20, 8})
        ->AddListener([screen] { screen->OnOkButtonClick(); });
    ui::AddButton(*card, "btnClose", "board/button_exit", "", {380, 470}, {100, 100}, 0, {0, 0})
        ->AddListener([screen] { screen->OnCloseButtonClick(); });
    screen->panel = overlay;
    screen->noOfPlayers = title;
    screen->scroll = list;
    overlay->SetActive(false);
    return *screen;
}

void OnlinePlayerScreen::Show(const std::vector<OnlinePlayerData>& list, const std::string& title) {
    if (panel) panel->SetActive(true);
    OnlinePlayerData_ = list;
    if (noOfPlayers) noOfPlayers->SetText(title);
    RebuildRows();
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
}

void OnlinePlayerScreen::RebuildRows() {
    engine::ScrollList* list = scroll.Get();
    if (!list) return;
    // Old rows go first; otherwise every Show would append its tables below those of the previous
    // one.
    list->Content()->DestroyChildren();
    int index = 0;
    for (const OnlinePlayerData& data : OnlinePlayerData_) {
        auto* row = list->Content()->Add<Image>("OnlinePlayerCellView_" + std::to_string(index++));
        row->size = {740, kRowHeight};
        row->color = kRow;
        row->cornerRadius = 14;
        // The two columns mirror each other: 340 wide at x = -190 and 190, they cover -360 to -20
        // and 20 to 360, inside the row's half width of 370.
        ui::AddText(*row, "money", data.tablePrice, 34, {-190, 0}, {340, kRowHeight - 8}, kWhite, true);
        ui::AddText(*row, "liveUsers", data.noOfPlayers, 34, {190, 0}, {340, kRowHeight - 8}, kWhite, false);
    }
    if (emptyHint) emptyHint->SetActive(OnlinePlayerData_.empty());
    // Layout waits until all rows are in place, and the scroll position is reset so that a new
    // list does not open halfway down.
    list->LayoutItems(8, 12);
    list->ScrollToStart();
}

void OnlinePlayerScreen::OnOkButtonClick() {
    if (panel) panel->SetActive(false);
}

void OnlinePlayerScreen::OnCloseButtonClick() {
    if (panel) panel->SetActive(false);
}

bool OnlinePlayerScreen::Shown() const { return panel && panel->Active(); }

}  // namespace tolvani
