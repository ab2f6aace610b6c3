/*
 * Turns the title screen's button presses into panel changes and, at the end of a path, into a
 * scene load. The offline path goes from mode to player count to colour, each step storing its
 * choice in a field before the next panel shows; the AI path needs only a colour. Account,
 * sign-in, room and profile work belongs to four sibling behaviours, and AddBehaviours must have
 * run before their accessors are used, because these dereference the stored pointers.
 */
#include "frontend/TitleScreen.h"

#include "engine/App.h"
#include "frontend/AccountSession.h"
#include "frontend/LobbyRooms.h"
#include "frontend/LoginSignup.h"
#include "frontend/ProfileKyc.h"
#include "net/HttpClient.h"
#include "services/SoundManager.h"
#include "ui/OrvuHud.h"

namespace tolvani {

namespace {
void Show(engine::Element* element, bool shown) {
    if (element) element->SetActive(shown);
}
}  // namespace

TitleScreen::TitleScreen() = default;

TitleScreen::~TitleScreen() {
    if (Instance == this) Instance = nullptr;
}

void TitleScreen::AddBehaviours() {
    engine::Element& owner = Owner();
    session_ = owner.AddBehaviour<AccountSession>(*this);
    login_ = owner.AddBehaviour<LoginSignup>(*this);
    lobby_ = owner.AddBehaviour<LobbyRooms>(*this);
    profile_ = owner.AddBehaviour<ProfileKyc>(*this);
}

void TitleScreen::OnEnable() { Instance = this; }

void TitleScreen::OnDisable() {
    // Cleared only while it still points here, so another screen enabled in the meantime keeps its
    // place.
    if (Instance == this) Instance = nullptr;
}

void TitleScreen::RefreshData() { Session().RefreshData(); }

void TitleScreen::AddContactLabels(engine::Text* number, engine::Text* email) { Session().AddContactLabels(number, email); }

void TitleScreen::OnUserData(std::function<void()> refresh) {
    // An empty function is dropped here because RunUserDataRefreshes calls every entry without a
    // check, and calling an empty std::function throws.
    if (refresh) onUserData_.push_back(std::move(refresh));
}

void TitleScreen::RunUserDataRefreshes() {
    for (auto& refresh : onUserData_) refresh();
}

WebApi TitleScreen::Api() const { return WebApi(Application().Find<net::HttpClient>(), ISDeveloperMode); }

void TitleScreen::Tap() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayTapSound();
}

void TitleScreen::Action_Lobby_Open() {
    Tap();
    // Playing without signing in: whatever sign-in panel was open makes way.
    Login().MakeWayForLobby();
    Show(LobbyUI, true);
    // Puts the steps back to the first one, so a lobby left halfway does not reopen on the player
    // or colour panel.
    Action_BackToMain();
}

void TitleScreen::Action_Lobby_Close() {
    Tap();
    Show(LobbyUI, false);
}

void TitleScreen::Action_SelectMode(int id) {
    Tap();
    GameMode = static_cast<GAMEMODE>(id);
    Show(UILevelSelection, false);
    Show(UIPlayerSelection, true);
}

void TitleScreen::Action_SelectPlayers(int count) {
    Tap();
    NoOfPlayer = count;
    Show(UIPlayerSelection, false);
    Show(UIPlayerColorSelection, true);
}

void TitleScreen::Action_Select_Color(int id) {
    Tap();
    LocalColor = id;
    Application().LoadScene(kOfflineBoardScene);
}

void TitleScreen::Action_BackToMain() {
    Show(UILevelSelection, true);
    Show(UIPlayerSelection, false);
    Show(UIPlayerColorSelection, false);
}

void TitleScreen::Action_AIColor_Open() {
    Tap();
    // Only the toggle whose index equals LocalColor goes on: with LocalColor 2 that is the third.
    for (std::size_t i = 0; i < AIColorToggle.size(); ++i)
        AIColorToggle[i]->SetIsOn(static_cast<int>(i) == LocalColor, false);
    Show(AIColorUI, true);
}

void TitleScreen::Action_AIClor_Close() {
    Tap();
    Show(AIColorUI, false);
}

void TitleScreen::Action_AIColor_OK() {
    Tap();
    // LocalColor is also the fallback, so confirming with no toggle on keeps the earlier colour.
    LocalColor = ChosenColor(AIColorToggle, LocalColor);
    GameMode = GAMEMODE::AIMODE;
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
    Application().LoadScene(kOfflineBoardScene);
}

int TitleScreen::ChosenColor(const std::vector<engine::Toggle*>& toggles, int current) {
    int chosen = current;
    for (std::size_t i = 0; i < toggles.size(); ++i)
        if (toggles[i] && toggles[i]->IsOn()) chosen = static_cast<int>(i);
    return chosen;
}

}  // namespace tolvani
