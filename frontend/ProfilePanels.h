#pragma once
// The profile panel and the identity-document pop-up of the title screen.

#include "engine/Elements.h"

namespace tolvani {

class TitleScreen;

// The profile button goes on the lobby's card; the panels go on `root`.
void BuildProfilePanels(engine::Element& root, engine::Element& lobbyCard, TitleScreen& title);

}  // namespace tolvani
