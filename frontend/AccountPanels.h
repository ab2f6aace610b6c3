#pragma once
// The title screen's account panels: the title panel's sign-in buttons, login, sign-up, the
// one-time-password panel, forgot and change password, e-mail verification, settings, the exit
// question, the coming-soon notice and the lobby's player strip. Layout only; the handlers are
// the title screen's.

#include "engine/Element.h"

namespace tolvani {

class TitleScreen;

// Adds the login, sign-up and play buttons to the title panel.
void BuildTitleSignIn(engine::Element& titlePanel, TitleScreen& title);
// The lobby's top strip: picture, names, balance, online count and the settings button.
void BuildPlayerStrip(engine::Element& lobbyCard, TitleScreen& title);
// Every other account panel, on top of what the root holds already.
void BuildAccountPanels(engine::Element& root, TitleScreen& title);

}  // namespace tolvani
