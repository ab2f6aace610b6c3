#pragma once
// The lobby's online panels: the entry cards in the lobby, the public fee room panel, the private
// room panels (choice, create, join, created room) and the open-table list.

#include "engine/Elements.h"

namespace tolvani {

class TitleScreen;

// `lobbyCard` is the lobby's card, which gets the online entry cards and the online count;
// the panels go on `root`, above the lobby.
void BuildLobbyRooms(engine::Element& root, engine::Element& lobbyCard, TitleScreen& title);

}  // namespace tolvani
