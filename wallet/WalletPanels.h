#pragma once
// The wallet's panels in scene 1: the add-cash and withdraw buttons on the lobby's card, the
// add-cash panel, the withdrawal panel with its four forms, and the withdrawal history. Built
// after the rest of the title scene, whose controller and lobby card they attach to.

#include "engine/Scene.h"

namespace tolvani {

void BuildWalletPanels(engine::Scene& scene);

}  // namespace tolvani
