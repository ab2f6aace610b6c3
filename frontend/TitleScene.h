#pragma once
// Scene 1, the title screen: its elements, names and layout, and its controller.

#include <string>
#include <vector>

#include "engine/Scene.h"

namespace tolvani {

void BuildTitleScene(engine::Scene& scene);
// The pictures the title screen shows first, prepared while the splash's bar fills.
std::vector<std::string> TitleSceneSprites();

}  // namespace tolvani
