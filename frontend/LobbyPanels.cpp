/*
 * Builds the lobby's two entry cards and the panels for public and private rooms. The builders
 * create elements, store pointers to the controls and overlays in title.Lobby(), and attach
 * listeners that forward to its actions, so no game rule is decided here. Balance labels are bound
 * to the wallet model instead of being stored. The listeners capture the title screen by
 * reference, so it must outlive the panels. BuildLobbyRooms runs the builders first and fills the
 * dropdowns last, when their pointers are set.
 */
#include "frontend/LobbyPanels.h"

#include <string>
#include <vector>

#include "frontend/OnlinePlayerScreen.h"
#include "frontend/AccountSession.h"
#include "frontend/LobbyRooms.h"
#include "frontend/LoginSignup.h"
#include "frontend/ProfileKyc.h"
#include "frontend/TitleScreen.h"
#include "ui/SceneBuilding.h"
#include "ui/UiLook.h"

namespace tolvani {

namespace {

using engine::Button;
using engine::Element;
using engine::Image;
using engine::Text;
using engine::Vec2;

// The index here is also the index in each toggle vector handed to the lobby (0 green, 3 red), and
// the name is part of both the element name and the sprite path. Reordering the array therefore
// changes which colour a toggle's position stands for.
const char* kColourNames[4] = {"green", "yellow", "blue", "red"};

using ui::AddButton;
using ui::AddCard;
using ui::AddOverlay;
using ui::AddText;





// A caption above a control.
void AddCaption(Element& parent, const std::string& name, const std::string& caption, Vec2 at) {
    AddText(parent, name, caption, 40, at, {760, 60}, look::kSoftText, false);
}

// Returns the dropdown without any options; AddValuesInDropDown is called for those once all the
// panels exist.
engine::Dropdown* AddDropdown(Element& parent, const std::string& name, Vec2 at) {
    auto* dropdown = parent.Add<engine::Dropdown>(name);
    dropdown->localPosition = at;
    dropdown->size = {620, 110};
    dropdown->color = look::kPaper;
    dropdown->cornerRadius = 24;
    dropdown->fontSize = 44;
    dropdown->textColor = look::kDarkText;
    return dropdown;
}

// Four colour toggles; turning one on turns the others off.
std::vector<engine::Toggle*> AddColourToggles(Element& parent, const std::string& prefix, float y) {
    // The centres fall at x = -270, -90, 90 and 270, which leaves 30 between toggles 150 wide. No
    // colour is chosen here: each tick starts hidden and no toggle is switched on.
    std::vector<engine::Toggle*> toggles;
    for (int c = 0; c < 4; ++c) {
        auto* toggle = parent.Add<engine::Toggle>(prefix + "_" + kColourNames[c]);
        toggle->sprite = std::string("title/colour_") + kColourNames[c];
        toggle->size = {150, 150};
        toggle->localPosition = {-270.0f + 180 * c, y};
        auto* tick = toggle->Add<Image>("Tick");
        tick->sprite = "title/tick";
        tick->size = {64, 64};
        tick->localPosition = {46, -46};
        tick->SetActive(false);
        toggle->graphic = tick;
        toggles.push_back(toggle);
    }
    // A second loop is needed because each listener copies the vector. Copied inside the first
    // loop, green's listener would hold an incomplete list and could not turn the later colours
    // off. The copy also keeps the list available after this function returns.
    for (engine::Toggle* toggle : toggles) {
        toggle->onValueChanged.push_back([toggles, toggle](bool on) {
            if (auto* tick = toggle->graphic.Get()) tick->SetActive(on);
            if (!on) return;
            for (engine::Toggle* other : toggles)
                if (other != toggle) {
                    // With blue on, turning yellow on shows yellow's tick, then sets green, blue
                    // and red off and hides their ticks directly, without depending on their own
                    // listeners. Turning a colour off only hides its own tick and returns above,
                    // so this code lets all four be off at once.
                    other->SetIsOn(false, false);
                    if (auto* tick = other->graphic.Get()) tick->SetActive(false);
                }
        });
    }
    return toggles;
}

// The two balances side by side, as the fee check sees them.
void AddBalances(Element& parent, TitleScreen& title, float y) {
    const char* names[2] = {"Main", "Win"};
    for (int i = 0; i < 2; ++i) {
        auto* box = parent.Add<Image>(std::string("Balance") + names[i]);
        box->size = {360, 130};
        box->localPosition = {-200.0f + 400 * i, y};
        box->color = look::kWell;
        box->cornerRadius = 24;
        AddText(*box, "Caption", i == 0 ? "Main Balance" : "Win Balance", 32, {0, 30}, {340, 50}, look::kSoftText, false);
        auto* amount = AddText(*box, i == 0 ? "txtMainBalance" : "txtWinBalance", "0", 46, {0, -24}, {340, 64}, look::kAccent);
        // The "0" is only the starting text. AccountSession::SetUserData puts new figures into the
        // wallet model after a sign-in or refresh, and the bound labels follow, so the public-room
        // and create-room cards show the same balances without either being updated by hand.
        title.Wallet().BindLabel(amount, i == 0 ? WalletModel::Figure::main : WalletModel::Figure::win);
    }
}

void BuildEntryCards(Element& lobbyCard, TitleScreen& title) {
    auto* online = lobbyCard.Add<Element>("OnlineEntry");
    online->size = {900, 300};
    online->localPosition = {0, 360};
    // The button's own caption is left empty because the card carries two lines of different size
    // and colour, added as its children. Two cards 420 wide at -220 and 220 leave a gap of 20.
    auto* money = AddButton(*online, "btnPlayOnline", "title/card", "", {-220, 0}, {420, 280});
    AddText(*money, "Caption", "Play Online", 52, {0, 50}, {380, 80});
    AddText(*money, "Detail", "Win real cash", 34, {0, -30}, {380, 60}, look::kSoftText, false);
    money->AddListener([&title] { title.Lobby().Action_Open_Random_Money(); });

    auto* privateRoom = AddButton(*online, "btnPrivateRoom", "title/card", "", {220, 0}, {420, 280});
    AddText(*privateRoom, "Caption", "Private Room", 52, {0, 50}, {380, 80});
    AddText(*privateRoom, "Detail", "Play with friends", 34, {0, -30}, {380, 60}, look::kSoftText, false);
    privateRoom->AddListener([&title] { title.Lobby().Action_Private_Open(); });
}

void BuildPublicRoom(Element& root, TitleScreen& title) {
    auto* overlay = AddOverlay(root, "PlayWithMoneyUI");
    auto* card = AddCard(*overlay, "Play Online", {960, 1500}, [&title] { title.Lobby().Action_Close_Random_Money(); });
    AddBalances(*card, title, 500);
    AddCaption(*card, "PlayersCaption", "Players", {0, 370});
    title.Lobby().dropdownMoneyPlayer = AddDropdown(*card, "dropdownMoneyPlayer", {0, 290});
    AddCaption(*card, "FeeCaption", "Entry fee (Rs)", {0, 180});
    title.Lobby().dropdownMoneyAmount = AddDropdown(*card, "dropdownMoneyAmount", {0, 100});
    AddCaption(*card, "ColourCaption", "Your colour", {0, -20});
    title.Lobby().MoneyColorToggles = AddColourToggles(*card, "MoneyColorToggles", -130);
    AddButton(*card, "btnJoin", "board/button_green", "Play", {0, -340}, {520, 150}, 60)
        ->AddListener([&title] { title.Lobby().Action_Join_Random_Money(); });
    // Opens the list of tables, which is a separate screen that BuildLobbyRooms creates after this
    // panel.
    AddButton(*card, "btnOnlineRooms", "board/button_blue", "Open Tables", {0, -520}, {520, 130}, 48)
        ->AddListener([&title] { title.Lobby().ShowOnlinePlayers(); });
    title.Lobby().PlayWithMoneyUI = overlay;
}

// Builds four overlays: the choice between creating and joining, and the create, join and
// created-room panels. The last three are children of the first rather than of root, so they
// belong to PrivateRoomUI and must be built after it.
void BuildPrivateRoom(Element& root, TitleScreen& title) {
    auto* overlay = AddOverlay(root, "PrivateRoomUI");
    auto* card = AddCard(*overlay, "Private Room", {900, 900}, [&title] { title.Lobby().Action_Private_Close(); });
    AddText(*card, "Detail", "Open a room and share its code, or join a friend's room with theirs.", 38, {0, 170},
            {760, 140}, look::kSoftText, false);
    AddButton(*card, "btnCreate", "board/button_green", "Create Room", {0, -30}, {560, 150}, 56)
        ->AddListener([&title] { title.Lobby().Action_Pvt_Create_Open(); });
    // The public room's Play button is also named "btnJoin". The names differ only by their parent
    // card, so a lookup by name has to start from the right panel.
    AddButton(*card, "btnJoin", "board/button_blue", "Join Room", {0, -220}, {560, 150}, 56)
        ->AddListener([&title] { title.Lobby().Action_Pvt_Join_Open(); });
    title.Lobby().PrivateRoomUI = overlay;

    // The create, join and created-room panels sit above the private room panel.
    auto* create = AddOverlay(*overlay, "PvtCreateUI");
    auto* createCard = AddCard(*create, "Create Room", {960, 1360}, [&title] { title.Lobby().Action_Pvt_Create_Close(); });
    AddBalances(*createCard, title, 430);
    AddCaption(*createCard, "PlayersCaption", "Players", {0, 300});
    title.Lobby().dropdownCreatePlayer = AddDropdown(*createCard, "dropdownCreatePlayer", {0, 220});
    AddCaption(*createCard, "FeeCaption", "Entry fee (Rs)", {0, 110});
    title.Lobby().dropdownCreateAmount = AddDropdown(*createCard, "dropdownCreateAmount", {0, 30});
    AddCaption(*createCard, "ColourCaption", "Your colour", {0, -90});
    title.Lobby().CreateColorToggles = AddColourToggles(*createCard, "CreateColorToggles", -200);
    // Refusals of the server show here, in front of the player.
    title.Lobby().txtCreatedRoomInfo = AddText(*createCard, "txtCreatedRoomInfo", "", 36, {0, -340}, {800, 90},
                                       look::kWarningText, false);
    AddButton(*createCard, "btnCreateRoom", "board/button_green", "Create", {0, -500}, {520, 150}, 60)
        ->AddListener([&title] { title.Lobby().Action_Create_Room(); });
    title.Lobby().PvtCreateUI = create;

    auto* join = AddOverlay(*overlay, "PvtJoinUI");
    auto* joinCard = AddCard(*join, "Join Room", {960, 1100}, [&title] { title.Lobby().Action_Pvt_Join_Close(); });
    AddCaption(*joinCard, "CodeCaption", "Room code", {0, 280});
    auto* code = joinCard->Add<engine::InputField>("inpjoinroom");
    code->localPosition = {0, 190};
    code->size = {620, 120};
    code->color = look::kPaper;
    code->cornerRadius = 24;
    code->fontSize = 52;
    code->textColor = look::kDarkText;
    code->placeholder = "Enter code";
    // This caps the length only; the field is given no rule about which characters it takes.
    code->characterLimit = 12;
    title.Lobby().inpjoinroom = code;
    AddCaption(*joinCard, "ColourCaption", "Your colour", {0, 50});
    title.Lobby().PvtJoinColorToggle = AddColourToggles(*joinCard, "PvtJoinColorToggle", -60);
    AddButton(*joinCard, "btnJoinRoom", "board/button_green", "Join", {0, -320}, {520, 150}, 60)
        ->AddListener([&title] { title.Lobby().Action_Pvt_Join_Room(); });
    title.Lobby().PvtJoinUI = join;

    auto* created = AddOverlay(*overlay, "CreatedRoomUI");
    auto* createdCard = AddCard(*created, "Room Created", {900, 1100}, [&title] { title.Lobby().Action_Created_Room_Close(); });
    AddText(*createdCard, "Detail", "Share this code with your friends", 38, {0, 300}, {760, 70}, look::kSoftText, false);
    // The box is a button so that the code itself can be tapped; it runs the same action as the
    // Copy button below. Its caption is empty because the code has a text of its own, which the
    // lobby reaches through txtCreatedRoomCode.
    auto* codeBox = AddButton(*createdCard, "btnCode", "", "", {0, 160}, {560, 160});
    codeBox->color = look::kPaper;
    codeBox->cornerRadius = 30;
    codeBox->AddListener([&title] { title.Lobby().Action_Created_RoomClick(); });
    title.Lobby().txtCreatedRoomCode = AddText(*codeBox, "txtCreatedRoomCode", "", 84, {0, 0}, {520, 140}, look::kDarkText);
    AddText(*createdCard, "CopyHint", "Tap the code to copy it", 32, {0, 45}, {760, 50}, look::kSoftText, false);
    AddButton(*createdCard, "btnCopy", "board/button_blue", "Copy", {-190, -110}, {340, 130}, 50)
        ->AddListener([&title] { title.Lobby().Action_Created_RoomClick(); });
    AddButton(*createdCard, "btnShare", "board/button_skip", "Share", {190, -110}, {340, 130}, 50)
        ->AddListener([&title] { title.Lobby().Action_Created_RoomShare(); });
    AddButton(*createdCard, "btnJoinCreatedRoom", "board/button_green", "Join Room", {0, -320}, {560, 150}, 58)
        ->AddListener([&title] { title.Lobby().Action_Created_JoinRoom(); });
    title.Lobby().CreatedRoomUI = created;
}

}  // namespace

// Must run once title.Lobby() and title.Wallet() can be used, since the builders write to both.
// AddValuesInDropDown stays last: the two public-room and two create-room dropdowns have to be
// stored before they can be filled. Only the address of the online player screen is kept, so that
// screen must live as long as the lobby uses it.
void BuildLobbyRooms(Element& root, Element& lobbyCard, TitleScreen& title) {
    BuildEntryCards(lobbyCard, title);
    BuildPublicRoom(root, title);
    BuildPrivateRoom(root, title);
    title.Lobby().onlinePlayerScreen = &OnlinePlayerScreen::Create(root);
    title.Lobby().AddValuesInDropDown();
}

}  // namespace tolvani
