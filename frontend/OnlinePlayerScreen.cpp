/*
 * Builds a table-list panel once, hidden, and then refills and reveals it each time a list is
 * handed in. Create wires the widgets into the screen's weak references and the two buttons into
 * its close handlers. Show keeps a copy of the data, and the rows are rebuilt from that copy.
 * Closing only deactivates the overlay, so the old rows stay in place until the next Show replaces
 * them.
 */
#include "frontend/OnlinePlayerScreen.h"

#include "ui/OrvuHud.h"
#include "ui/SceneBuilding.h"
#include "ui/UiLook.h"

namespace tolvani {

using engine::Element;
using engine::Image;
using engine::Text;

namespace {
}  // namespace

OnlinePlayerScreen& OnlinePlayerScreen::Create(Element& parent) {
    auto* overlay = parent.Add<Element>("OnlinePlayerScreen");
    overlay->Stretch();
    auto* dim = overlay->Add<Image>("Dim");
    dim->Stretch();
    // The dim layer takes the touches that miss the card, so they do not reach what lies beneath
    // the overlay.
    dim->color = look::kDim;
    dim->raycastTarget = true;

    auto* card = ui::AddImage(*overlay, "Panel", "title/panel", {0, 0}, {900, 1100});
    auto* title = ui::AddText(*card, "noOfPlayers", "", 60, {0, 450}, {700, 90}, look::kAccent, true);
    title->outline = look::kTitleOutline;
    ui::AddText(*card, "HeaderFee", "Entry Fee", 38, {-200, 350}, {360, 60}, look::kLightText, true);
    ui::AddText(*card, "HeaderPlayers", "Players", 38, {200, 350}, {360, 60}, look::kLightText, true);

    auto* list = card->Add<engine::ScrollList>("Scroll");
    list->size = {780, 560};
    list->localPosition = {0, 20};
    list->color = look::kWell;
    list->cornerRadius = 20;
    list->clipChildren = true;

    auto* empty = ui::AddText(*list, "txtNoTables", "No open tables right now", 38, {0, 0}, {700, 80},
                              look::kFaintText, false);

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
    // Rows from the last call go first, or the new ones would pile up behind them. The empty hint
    // hangs on the list itself and not on Content(), so it survives this.
    list->Content()->DestroyChildren();
    int index = 0;
    for (const OnlinePlayerData& data : OnlinePlayerData_) {
        auto* row = list->Content()->Add<Image>("OnlinePlayerCellView_" + std::to_string(index++));
        row->size = {740, kRowHeight};
        row->color = look::kRowBand;
        row->cornerRadius = 14;
        // Two columns of 340 centred at -190 and 190 cover -360 to -20 and 20 to 360, which fits
        // the row's 740 width and leaves a gap of 40 between them.
        ui::AddText(*row, "money", data.tablePrice, 34, {-190, 0}, {340, kRowHeight - 8}, look::kLightText, true);
        ui::AddText(*row, "liveUsers", data.noOfPlayers, 34, {190, 0}, {340, kRowHeight - 8}, look::kLightText, false);
    }
    if (emptyHint) emptyHint->SetActive(OnlinePlayerData_.empty());
    list->LayoutItems(8, 12);
    list->ScrollToStart();
}

void OnlinePlayerScreen::OnOkButtonClick() {
    if (panel) panel->SetActive(false);
}

void OnlinePlayerScreen::OnCloseButtonClick() {
    if (panel) panel->SetActive(false);
}

// A panel that has already been destroyed counts as not shown.
bool OnlinePlayerScreen::Shown() const { return panel && panel->Active(); }

}  // namespace tolvani
