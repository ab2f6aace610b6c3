#pragma once
// Wires the game into an App: the stores, the objects that outlive scenes, and the four scenes.
// The window and the headless runner both call it, so they run the same game.

#include "app/AppOptions.h"
#include "engine/App.h"
#include "online/MatchLog.h"
#include "online/MatchReplay.h"

#include <vector>

namespace tolvani {

void InstallApp(engine::App& app, const AppOptions& options);
// For --replay (after InstallApp): the match connection is a scripted socket that plays the log's
// server side; the caller starts scene 3.
MatchReplay& InstallReplay(engine::App& app, std::vector<MatchLogEntry> entries, double speed);
// Undoes the static wiring (the profile store's settings store) before the App goes away.
void UninstallApp();

}  // namespace tolvani
