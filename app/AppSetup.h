#pragma once
// Wires the game into an App: the stores, the objects that outlive scenes, and the four scenes.
// The window and the headless runner both call it, so they run the same game.

#include "app/AppOptions.h"
#include "engine/App.h"

namespace tolvani {

void InstallApp(engine::App& app, const AppOptions& options);
// Undoes the static wiring (the profile store's settings store) before the App goes away.
void UninstallApp();

}  // namespace tolvani
