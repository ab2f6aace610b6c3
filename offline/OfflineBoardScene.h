#pragma once
// Scene 2, the offline board: its elements, names and layout, and its controller.

#include <string>
#include <vector>

#include "engine/Scene.h"

namespace tolvani {

void BuildOfflineBoardScene(engine::Scene& scene);

// The sprites the scene shows, for a background load.
const std::vector<std::string>& OfflineBoardSprites();

}  // namespace tolvani
