#pragma once
// Move hints: a line along the cells a highlighted token would walk. Optional in a board scene;
// reachable through Instance while it lives.

#include <vector>

#include "engine/Behaviour.h"
#include "engine/Elements.h"

namespace tolvani {

class GridElement;

class HintManager : public engine::Behaviour {
public:
    HintManager();
    ~HintManager() override;
    HintManager(const HintManager&) = delete;
    HintManager& operator=(const HintManager&) = delete;

    static inline HintManager* Instance = nullptr;

    std::vector<engine::Line*> Lrs;

    void ClearHint();
    // Line k follows `way` from Startpos[k] over DiceTotal steps; -1 entries get no line.
    void ShowHint(const std::vector<GridElement*>& way, const std::vector<int>& Startpos, int DiceTotal);
};

}  // namespace tolvani
