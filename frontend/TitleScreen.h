#pragma once
// Scene 1's controller. For now it holds the way to an offline match: the title panel's Play
// button opens the lobby without signing in, and the lobby's offline steps set the choices the
// offline board reads (mode, players, colour) before loading it.

#include <vector>

#include "board/TitleChoices.h"
#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "frontend/WebApi.h"
#include "tolvani/BuildSettings.h"

namespace tolvani {

class TitleScreen : public engine::Behaviour, public TitleScreenChoices {
public:
    static constexpr int kOfflineBoardScene = 2;

    engine::Element* TitleUI = nullptr;
    engine::Element* LobbyUI = nullptr;
    engine::Element* UILevelSelection = nullptr;
    engine::Element* UIPlayerSelection = nullptr;
    engine::Element* UIPlayerColorSelection = nullptr;
    engine::Element* AIColorUI = nullptr;
    std::vector<engine::Toggle*> AIColorToggle;

    void Start() override;

    // Account and start-up
    // Developer mode: a setting of the scene that nothing changes at run time (tests set it).
    static inline bool ISDeveloperMode = build::kDeveloperMode;
    // The request core every web operation of the title screen goes through.
    WebApi Api() const;

    void Action_Lobby_Open();
    // Closes the lobby and goes back to the title panel.
    void Action_Lobby_Close();
    void Action_SelectMode(int id);
    void Action_SelectPlayers(int count);
    void Action_Select_Color(int id);
    void Action_BackToMain();
    void Action_AIColor_Open();
    void Action_AIClor_Close();
    void Action_AIColor_OK();

    // The index of the last toggle that is on, or `current` when none is.
    static int ChosenColor(const std::vector<engine::Toggle*>& toggles, int current);

private:
    void Tap();
};

}  // namespace tolvani
