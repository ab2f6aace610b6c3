/*
 * Draws and hides the hint lines; the first living manager holds Instance, and later ones leave it
 * alone.
 */
#include "board/HintManager.h"

#include "board/GridElement.h"

namespace tolvani {

HintManager::HintManager() {
    if (!Instance) Instance = this;
}

HintManager::~HintManager() {
    if (Instance == this) Instance = nullptr;
}

void HintManager::ClearHint() {
    for (engine::Line* line : Lrs) {
        line->SetActive(false);
        line->points.assign(2, engine::Vec2{});
    }
}

void HintManager::ShowHint(const std::vector<GridElement*>& way, const std::vector<int>& Startpos, int DiceTotal) {
    for (std::size_t k = 0; k < Startpos.size() && k < Lrs.size(); ++k) {
        const int start = Startpos[k];
        // The line is left as it was, so an earlier hint stays until ClearHint.
        if (start == -1) continue;
        engine::Line* line = Lrs[k];
        line->points.clear();
        for (int i = start; i <= start + DiceTotal; ++i) {
            // Stops at the path's end: from 54 with 4 steps, only cells 54 to 56 are drawn.
            if (i < 0 || i >= static_cast<int>(way.size())) break;
            const engine::Vec2 at = way[i]->localPosition;
            line->points.push_back({at.x, at.y});
        }
        line->SetActive(true);
    }
}

}  // namespace tolvani
