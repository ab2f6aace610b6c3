#pragma once
// Scene 1's hub: the choices carried to a board scene, the title panel and the lobby's offline
// steps, the wallet model, and the four behaviours that each own a part of the screen:
// `LoginSignup` (login, sign-up, passwords, e-mail, Facebook), `AccountSession` (start-up, the
// signed-in state, refresh, settings, sign-out), `LobbyRooms` (public and private rooms, lobby
// events) and `ProfileKyc` (profile, pictures, identity document).
//
// The wallet's panels see the hub only as a `WalletHost`.

#include <functional>
#include <string>
#include <vector>

#include "board/TitleChoices.h"
#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "frontend/AccountSession.h"
#include "frontend/LobbyRooms.h"
#include "frontend/LoginSignup.h"
#include "frontend/ProfileKyc.h"
#include "frontend/WalletHost.h"
#include "frontend/WalletModel.h"
#include "frontend/WebApi.h"
#include "tolvani/BuildSettings.h"

namespace tolvani {

class TitleScreen : public engine::Behaviour, public TitleScreenChoices, public WalletHost {
public:
    static constexpr int kSplashScene = 0;
    static constexpr int kOfflineBoardScene = 2;
    static constexpr int kOnlineBoardScene = 3;

    TitleScreen();
    ~TitleScreen() override;

    // Developer mode: a setting of the scene that nothing changes at run time (tests set it).
    static inline bool ISDeveloperMode = build::kDeveloperMode;
    // The title screen while it is active.
    static inline TitleScreen* Instance = nullptr;

    engine::Element* TitleUI = nullptr;
    engine::Element* LobbyUI = nullptr;
    engine::Element* lobbyCard = nullptr;
    engine::Element* UILevelSelection = nullptr;
    engine::Element* UIPlayerSelection = nullptr;
    engine::Element* UIPlayerColorSelection = nullptr;
    engine::Element* AIColorUI = nullptr;
    std::vector<engine::Toggle*> AIColorToggle;

    void OnEnable() override;
    void OnDisable() override;

    // The lobby's offline steps.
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

    // The behaviours of the screen, made with the scene (AddBehaviours).
    LoginSignup& Login() const { return *login_; }
    AccountSession& Session() const { return *session_; }
    LobbyRooms& Lobby() const { return *lobby_; }
    ProfileKyc& Profile() const { return *profile_; }
    // Adds the four behaviours beside this one on its element.
    void AddBehaviours();

    // WalletHost
    WalletModel& Wallet() override { return wallet_; }
    WebApi Api() const override;
    void RefreshData() override;
    engine::Element* LobbyCard() const override { return lobbyCard; }
    void AddContactLabels(engine::Text* number, engine::Text* email) override;
    void OnUserData(std::function<void()> refresh) override;

    // Every refresh registered through OnUserData, after a user record is shown.
    void RunUserDataRefreshes();

private:
    void Tap();
    WalletModel wallet_;
    std::vector<std::function<void()>> onUserData_;
    LoginSignup* login_ = nullptr;
    AccountSession* session_ = nullptr;
    LobbyRooms* lobby_ = nullptr;
    ProfileKyc* profile_ = nullptr;
};

}  // namespace tolvani
