#pragma once
// Scene 1, the title screen: its elements, names and layout, and its controller.

#include "engine/Scene.h"

namespace tolvani {

void BuildTitleScene(engine::Scene& scene);

}  // namespace tolvani
