/*
 * Assembles the whole title scene: background, title panel, update link, lobby, colour choice,
 * how-to-play entry, and then the account, room and profile panels. Each builder creates its
 * elements, attaches listeners that call the title screen, and leaves pointers to the main
 * elements there. Later builders read those pointers to add their own parts to earlier panels, so
 * the order of the calls in BuildTitleScene matters.
 */
#include "frontend/TitleScene.h"

#include <string>

#include "engine/App.h"
#include "engine/Elements.h"
#include "frontend/AccountPanels.h"
#include "frontend/HowToPlayPanel.h"
#include "frontend/LobbyPanels.h"
#include "frontend/ProfilePanels.h"
#include "frontend/TitleScreen.h"
#include "net/HttpClient.h"
#include "services/AutoDownLoadScript.h"
#include "services/SoundManager.h"
#include "ui/OnOffAnimation.h"
#include "ui/SceneBuilding.h"
#include "ui/UiLook.h"

namespace tolvani {

namespace {

using engine::Button;
using engine::Color;
using engine::Element;
using engine::Image;
using engine::Text;
using engine::Vec2;

// The position in this array is the colour number passed to the title screen, and the name forms
// both the element and the sprite names. Reordering it changes which colour a tap selects.
const char* kColourNames[4] = {"green", "yellow", "blue", "red"};

// Fixes the last argument of the shared helper to true for this scene. The label is returned so
// that callers can adjust it in the same statement, for instance with an outline or `bold =
// false`.
Text* AddText(Element& parent, const std::string& name, const std::string& text, float fontSize, Vec2 at, Vec2 size,
              Color color = look::kLightText) {
    return ui::AddText(parent, name, text, fontSize, at, size, color, true);
}

using ui::AddButton;


// The card of an overlay pops in each time the overlay is shown; it is drawn at nothing until
// the pop-in's first frame.
void PopIn(Element& card) {
    card.scale = {0, 0};
    card.AddBehaviour<OnOffAnimation>();
}

// Creates a full-screen layer that starts hidden. The caller adds its card after the dim image and
// shows the layer when needed.
Element* AddOverlay(Element& root, const std::string& name) {
    auto* overlay = root.Add<Element>(name);
    overlay->Stretch();
    auto* dim = overlay->Add<Image>("Dim");
    dim->Stretch();
    dim->color = look::kDim;
    // Makes the dim area catch touches itself, so they don't go through to the controls behind the
    // overlay.
    dim->raycastTarget = true;
    overlay->SetActive(false);
    return overlay;
}

void BuildTitlePanel(Element& root, TitleScreen& title) {
    auto* panel = root.Add<Element>("TitleUI");
    panel->Stretch();
    auto* logo = panel->Add<Image>("Logo");
    logo->sprite = "title/logo";
    logo->size = {660, 616};
    logo->localPosition = {0, 380};
    logo->preserveAspect = true;
    AddText(*panel, "Title", "TOLVANI", 150, {0, -10}, {1000, 180}, look::kAccent)->outline = look::kTitleOutline;
    AddText(*panel, "Subtitle", "L U D O", 64, {0, -140}, {800, 90});
    // The sign-in controls are built elsewhere but placed on this same panel, so they are shown
    // and hidden with it.
    BuildTitleSignIn(*panel, title);
    auto* play = AddButton(*panel, "btnPlay", "board/button_skip", "Play offline", {0, -610}, {600, 140}, 54);
    play->AddListener([&title] { title.Action_Lobby_Open(); });
    AddText(*panel, "Hint", "Play against the computer or pass the phone around", 34, {0, -730}, {900, 60},
            look::kFaintText)->bold = false;
    // Has to be set before the update link and the how-to-play button are built, since both are
    // placed on this panel.
    title.TitleUI = panel;
}

// The app update: a quiet link under the title panel, with the status label its download writes
// each step into. Without an HTTP client (a bare test app) there is nothing to download with.
void BuildUpdateLink(Element& panel, engine::App& app) {
    auto* http = app.Find<net::HttpClient>();
    if (!http) return;
    auto* link = AddButton(panel, "btnUpdateApp", "", "Update the app", {0, -825}, {520, 100}, 34);
    link->color = look::kClear;
    // The link is a button without a background, so its label is recoloured and loses its outline
    // to read as plain text.
    if (auto* label = link->FindAs<Text>("Label")) {
        label->color = look::kAccent;
        label->outline.reset();
    }
    AddText(panel, "TextDebug", "", 30, {0, -905}, {1000, 50}, look::kFaintText)->bold = false;
    // The updater is attached to the same panel that holds the link. That lets the listener below
    // keep a plain pointer to it: both belong to one panel.
    auto* updater = panel.AddBehaviour<AutoDownLoadScript>(*http, AutoDownLoadScript::BuildSettings(app.Services().dataDirectory));
    link->AddListener([updater] { updater->Action_Open_Web(); });
}

// Builds the lobby card with its player strip, the quick start against the computer, and three
// groups for setting up a match. The groups for mode, number of players and colour share one place
// on the card, so just one of them may be active at a time; the mode group is the one left active
// here.
void BuildLobby(Element& root, TitleScreen& title) {
    auto* lobby = AddOverlay(root, "LobbyUI");
    auto* card = lobby->Add<Image>("Panel");
    card->sprite = "title/panel";
    card->size = {960, 1800};
    PopIn(*card);
    BuildPlayerStrip(*card, title);
    // The strip's builder chooses its own position, so it is looked up by name and moved
    // afterwards. The name has to match the one used there, or the strip stays where it was put.
    if (Element* strip = card->Find("PlayerStrip")) strip->localPosition = {0, 630};
    AddText(*card, "Header", "Play", 64, {0, 790}, {700, 90}, look::kAccent)->outline = look::kTitleOutline;
    auto* close = AddButton(*card, "btnClose", "board/button_exit", "", {400, 800}, {100, 100});
    close->AddListener([&title] { title.Action_Lobby_Close(); });

    // The button's own caption is left empty because two separate texts, a large title and a
    // smaller line below it, are laid over it.
    auto* quick = AddButton(*card, "btnComputer", "title/card", "", {0, 70}, {860, 260});
    AddText(*quick, "Caption", "Play with Computer", 58, {0, 40}, {800, 80});
    AddText(*quick, "Detail", "Pick your colour and start", 36, {0, -40}, {800, 60}, look::kSoftText)->bold = false;
    quick->AddListener([&title] { title.Action_AIColor_Open(); });

    auto* mode = card->Add<Element>("UILevelSelection");
    mode->size = {900, 600};
    mode->localPosition = {0, -470};
    AddText(*mode, "Caption", "Or set up a match", 44, {0, 230}, {800, 70});
    // The title screen takes the mode as a plain int, hence the cast; the enum still keeps the
    // number out of this file.
    AddButton(*mode, "btnVsComputer", "board/button_blue", "Vs Computer", {0, 90}, {620, 150}, 52)
        ->AddListener([&title] { title.Action_SelectMode(static_cast<int>(GAMEMODE::AIMODE)); });
    AddButton(*mode, "btnPassAndPlay", "board/button_skip", "Pass & Play", {0, -90}, {620, 150}, 52)
        ->AddListener([&title] { title.Action_SelectMode(static_cast<int>(GAMEMODE::LOCAL)); });

    auto* players = card->Add<Element>("UIPlayerSelection");
    players->size = {900, 600};
    players->localPosition = {0, -470};
    AddText(*players, "Caption", "How many players?", 44, {0, 230}, {800, 70});
    AddButton(*players, "btnTwoPlayers", "board/button_blue", "2 Players", {0, 90}, {620, 150}, 52)
        ->AddListener([&title] { title.Action_SelectPlayers(2); });
    AddButton(*players, "btnFourPlayers", "board/button_blue", "4 Players", {0, -90}, {620, 150}, 52)
        ->AddListener([&title] { title.Action_SelectPlayers(4); });
    AddButton(*players, "btnBack", "board/button_red", "Back", {0, -270}, {360, 120}, 46)
        ->AddListener([&title] { title.Action_BackToMain(); });
    // Hidden at first because it covers the same area as the mode group. The colour group below
    // starts hidden for the same reason.
    players->SetActive(false);

    auto* colours = card->Add<Element>("UIPlayerColorSelection");
    colours->size = {900, 600};
    colours->localPosition = {0, -470};
    AddText(*colours, "Caption", "Choose your colour", 44, {0, 230}, {800, 70});
    // Places the four buttons at x = -300, -100, 100 and 300. With a width of 170 there is a gap
    // of 30 between neighbours. The listener copies `c`, so each button keeps its own number after
    // the loop has moved on.
    for (int c = 0; c < 4; ++c) {
        auto* button = AddButton(*colours, std::string("btnColour_") + kColourNames[c], std::string("title/colour_") + kColourNames[c], "",
                                 {-300.0f + 200 * c, 40}, {170, 170});
        button->AddListener([&title, c] { title.Action_Select_Color(c); });
    }
    AddButton(*colours, "btnBack", "board/button_red", "Back", {0, -270}, {360, 120}, 46)
        ->AddListener([&title] { title.Action_BackToMain(); });
    colours->SetActive(false);

    title.LobbyUI = lobby;
    // The card is kept apart from its overlay because the how-to-play, room and profile builders
    // add their parts to the card itself.
    title.lobbyCard = card;
    title.UILevelSelection = mode;
    title.UIPlayerSelection = players;
    title.UIPlayerColorSelection = colours;
}

// Builds the colour choice for a game against the computer. Unlike the lobby's colour buttons,
// which act at once, these are toggles: the choice is held in their state until OK is tapped.
void BuildComputerColour(Element& root, TitleScreen& title) {
    auto* overlay = AddOverlay(root, "AIColorUI");
    auto* card = overlay->Add<Image>("Panel");
    card->sprite = "title/panel";
    card->size = {900, 760};
    PopIn(*card);
    // The header keeps clear of the close button in the corner: its rect ends before the button
    // on both sides, and a long header shrinks to fit it.
    AddText(*card, "Header", "Choose your colour", 60, {0, 270}, {580, 90}, look::kAccent)->outline = look::kTitleOutline;
    auto* close = AddButton(*card, "btnClose", "board/button_exit", "", {370, 290}, {100, 100});
    close->AddListener([&title] { title.Action_AIClor_Close(); });
    for (int c = 0; c < 4; ++c) {
        auto* toggle = card->Add<engine::Toggle>(std::string("AIColorToggle_") + kColourNames[c]);
        toggle->sprite = std::string("title/colour_") + kColourNames[c];
        toggle->size = {170, 170};
        toggle->localPosition = {-300.0f + 200 * c, 40};
        auto* tick = toggle->Add<Image>("Tick");
        tick->sprite = "title/tick";
        tick->size = {70, 70};
        tick->localPosition = {50, -50};
        // The tick starts hidden, and the toggle's handler below shows or hides it together with
        // the state.
        tick->SetActive(false);
        toggle->graphic = tick;
        // Added in colour order, so a toggle's index in the list is its colour number. The
        // handlers also walk this list to find the other toggles.
        title.AIColorToggle.push_back(toggle);
    }
    // One colour at a time: turning one on turns the others off.
    for (engine::Toggle* toggle : title.AIColorToggle) {
        toggle->onValueChanged.push_back([&title, toggle](bool on) {
            if (auto* tick = toggle->graphic.Get()) tick->SetActive(on);
            // Turning a toggle off needs just its own tick hidden, which is done by now; clearing
            // the others is for the one that was turned on.
            if (!on) return;
            for (engine::Toggle* other : title.AIColorToggle)
                if (other != toggle) {
                    // With green on, tapping blue shows blue's tick, then sets green, yellow and
                    // red to off and hides their ticks right here, so the result doesn't depend on
                    // their own handlers running.
                    other->SetIsOn(false, false);
                    if (auto* tick = other->graphic.Get()) tick->SetActive(false);
                }
        });
    }
    AddButton(*card, "btnOK", "board/button_green", "OK", {0, -230}, {420, 140}, 58)
        ->AddListener([&title] { title.Action_AIColor_OK(); });
    title.AIColorUI = overlay;
}

// The "How to play" panel, opened from the top of the title panel and from the lobby, above the
// ways to play, for players who are signed in and never see the title panel.
void BuildHowToPlayEntry(Element& root, Element& titlePanel, Element* lobbyCard) {
    // The panel has to be built first, because the opener below finds it under `root` by name.
    BuildHowToPlayPanel(root);
    // One handler serves both buttons, each with its own copy. The weak reference means that a tap
    // plays the sound but opens nothing if the panel wasn't found or is gone.
    const auto opener = [panel = engine::Weak<Element>(root.Find("HowToPlayUI"))] {
        if (auto* sound = SoundManager::Instance()) sound->PlayTapSound();
        if (Element* shown = panel.Get()) shown->SetActive(true);
    };
    AddButton(titlePanel, "btnHowToPlay", "board/button_blue", "How to play", {0, 820}, {460, 120}, 46)->AddListener(opener);
    // The lobby's button is fitted into a narrow gap: the quick-start card ends at -60, this
    // button spans -92 to -188, and the caption of the match set-up starts at -205.
    if (lobbyCard)
        AddButton(*lobbyCard, "btnHowToPlay", "board/button_blue", "How to play", {0, -140}, {400, 96}, 38)->AddListener(opener);
}

}  // namespace

// The colour sprites are written out here, although the builders put their names together from
// `kColourNames`; a changed colour name has to be changed in both places.
std::vector<std::string> TitleSceneSprites() {
    return {"board/background", "title/logo",   "board/button_green", "board/button_blue", "board/button_skip",
            "title/panel",      "title/card",   "board/button_exit",  "board/button_red",  "board/avatar_ring",
            "board/avatar",     "title/tick",   "title/colour_green", "title/colour_yellow", "title/colour_blue",
            "title/colour_red"};
}

void BuildTitleScene(engine::Scene& scene) {
    Element& root = scene.Root();
    auto* background = root.Add<Image>("Background");
    background->Stretch();
    background->sprite = "board/background";
    background->coverAspect = true;
    auto* title = root.AddBehaviour<TitleScreen>();
    // The behaviours are added before any panel is built, because the builders store pointers in
    // them while they run.
    title->AddBehaviours();
    BuildTitlePanel(root, *title);
    BuildUpdateLink(*title->TitleUI, scene.Application());
    // Sets `lobbyCard`, which three of the later calls depend on. BuildLobbyRooms and
    // BuildProfilePanels dereference it without a check, so they can't be moved above this line.
    BuildLobby(root, *title);
    BuildComputerColour(root, *title);
    BuildHowToPlayEntry(root, *title->TitleUI, title->lobbyCard);
    BuildAccountPanels(root, *title);
    BuildLobbyRooms(root, *title->lobbyCard, *title);
    BuildProfilePanels(root, *title->lobbyCard, *title);
}

}  // namespace tolvani
