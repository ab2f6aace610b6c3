/*
 * Builds three full-screen notices, for a lost connection, an update and maintenance, and keeps
 * the first in step with the device's reachability. Create wires the elements to one monitor, and
 * Start begins a loop that checks at a fixed interval. Other code can raise the notices directly;
 * the update and maintenance panels are reached through the shared Instance. The first monitor
 * alive holds Instance, and a second one removes itself at Start.
 */
#include "services/CheckInternet.h"

#include "engine/App.h"
#include "services/GameDefaults.h"
#include "services/SoundManager.h"

namespace tolvani {

using engine::Button;
using engine::Color;
using engine::Element;
using engine::Image;
using engine::Text;
using engine::Vec2;

namespace {

constexpr Color kGold = Color::Rgb(0xffc83d);
constexpr Color kWhite = Color::Rgb(0xffffff);

Image* AddPicture(Element& parent, const std::string& name, const std::string& sprite, Vec2 at, Vec2 size) {
    auto* image = parent.Add<Image>(name);
    image->sprite = sprite;
    image->localPosition = at;
    image->size = size;
    return image;
}

Text* AddLabel(Element& parent, const std::string& name, const std::string& text, float fontSize, Vec2 at, Vec2 size,
               Color color, bool bold) {
    auto* label = parent.Add<Text>(name, text, fontSize);
    label->localPosition = at;
    label->size = size;
    label->color = color;
    label->bold = bold;
    return label;
}

// A full-screen cover that takes every tap, with a card in the middle.
Image* AddNoticeCard(Element& parent, const std::string& name, const std::string& title, const std::string& icon) {
    auto* overlay = parent.Add<Image>(name);
    overlay->Stretch();
    overlay->color = Color::Rgba(0x000000c8);
    overlay->raycastTarget = true;
    // Notices start hidden; activating the overlay shows the card and everything on it.
    overlay->SetActive(false);
    auto* card = AddPicture(*overlay, "Panel", "title/panel", {0, 0}, {900, 900});
    AddPicture(*card, "Icon", icon, {0, 250}, {220, 220})->preserveAspect = true;
    auto* header = AddLabel(*card, "Header", title, 62, {0, 80}, {800, 90}, kGold, true);
    header->outline = Color::Rgb(0x5d2a00);
    // Callers get the card to add their contents to; the overlay that must be switched on and off
    // is its parent.
    return card;
}

Button* AddCardButton(Element& card, const std::string& name, const std::string& caption) {
    auto* button = card.Add<Button>(name);
    button->sprite = "board/button_green";
    button->localPosition = {0, -280};
    button->size = {460, 140};
    auto* label = button->Add<Text>("Label", caption, 56);
    label->Stretch(20, 8, 20, 8);
    label->bold = true;
    return button;
}

}  // namespace

CheckInternet& CheckInternet::Create(Element& parent) {
    Element* holder = parent.Add("CheckInternet");
    holder->Stretch();

    auto* netfailed = AddNoticeCard(*holder, "NetfailedUI", "No internet", "ui/no_network");
    AddLabel(*netfailed, "Message", "Please check your internet connection and try again.", 40, {0, -60}, {780, 160},
             kWhite, false);
    auto* ok = AddCardButton(*netfailed, "btnOK", "OK");

    auto* version = AddNoticeCard(*holder, "VersionUI", "Update available", "title/logo");
    AddLabel(*version, "Message", "A new version of the game is out. Install it to keep playing.", 40, {0, -60},
             {780, 160}, kWhite, false);
    auto* update = AddCardButton(*version, "btnUpdate", "Update");

    // This card gets no button. Its text is kept in the monitor so that ShowMaintenancePanel can
    // replace it.
    auto* maintenance = AddNoticeCard(*holder, "UnderMaintanceUI", "Under maintenance", "ui/maintenance");
    auto* note = AddLabel(*maintenance, "txtUnderMaintMesssage", "We are improving the game. Please come back soon.", 40,
                          {0, -130}, {780, 300}, kWhite, false);

    auto* monitor = holder->AddBehaviour<CheckInternet>();
    // The overlay is stored, not the card: switching only the card would leave the dark cover up,
    // taking taps.
    monitor->NetfailedUI = netfailed->Parent();
    monitor->VersionUI = version->Parent();
    monitor->UnderMaintanceUI = maintenance->Parent();
    monitor->txtUnderMaintMesssage = note;
    ok->AddListener([monitor] { monitor->CheckInternetOK(); });
    update->AddListener([monitor] { monitor->OnUpdateButton(); });
    return *monitor;
}

CheckInternet::CheckInternet() {
    if (!Instance) Instance = this;
}

CheckInternet::~CheckInternet() {
    if (Instance == this) Instance = nullptr;
}

void CheckInternet::Start() {
    // Destroying the owner removes the duplicate's notices along with it, and returning here keeps
    // a second watch loop from starting. Until Start runs, the duplicate still exists, so the
    // reference from Create may be to it.
    if (Instance != this) {
        Owner().Destroy();
        return;
    }
    Routines().Start(WatchLoop(), this, "CheckInternet watch");
}

engine::Routine CheckInternet::WatchLoop() {
    for (;;) {
        engine::App& app = Application();
        // The online board is exempt from the reachability check; there the loop only takes down a
        // notice that is already up. Elsewhere, a regained connection hides the notice and
        // restarts from the splash scene, but only if the notice was showing.
        if (app.CurrentSceneNumber() != kOnlineBoardScene) {
            if (!app.Device().Reachable()) {
                SetNetfailedShown(true);
            } else if (NetfailedShown()) {
                SetNetfailedShown(false);
                app.LoadScene(kSplashScene);
            }
        } else if (NetfailedShown()) {
            SetNetfailedShown(false);
        }
        // The wait comes after the check, so the first check is made as soon as the loop starts.
        co_await engine::Seconds(kCheckSeconds);
    }
}

engine::Routine CheckInternet::InternetTimeOut() {
    SetNetfailedShown(true);
    co_await engine::Seconds(kTimeOutSeconds);
    // Raises the notice again if something, such as WatchLoop on finding a connection, hid it
    // during the wait.
    SetNetfailedShown(true);
}

void CheckInternet::CheckInternetOK() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayTapSound();
    Application().LoadScene(kSplashScene);
    Hide();
}

// Puts the notice up instead of taking it down, except on the splash scene or when it is already
// showing. CheckInternetOK therefore changes nothing by calling it while the notice is still up.
void CheckInternet::Hide() {
    if (NetfailedShown() || Application().CurrentSceneNumber() == kSplashScene) return;
    SetNetfailedShown(true);
    Routines().Start(InternetTimeOut(), this, "CheckInternet time-out");
    GameDefaults::MyLog("Internet not availble");
}

void CheckInternet::Show() {
    // InternetTimeOut raises the notice itself. Unlike Hide, this also works on the splash scene;
    // the test avoids starting another time-out while the notice is up.
    if (!NetfailedShown()) Routines().Start(InternetTimeOut(), this, "CheckInternet time-out");
}

void CheckInternet::ShowOther(int id) {
    // Ids other than 1 are ignored, and no time-out is started.
    if (!NetfailedShown() && id == 1) SetNetfailedShown(true);
}

void CheckInternet::ShowUpdatePanel() {
    if (!Instance) return;
    if (auto* panel = Instance->VersionUI.Get()) panel->SetActive(true);
}

void CheckInternet::ShowMaintenancePanel(const std::optional<std::string>& note) {
    if (!Instance) return;
    // Without a note the label keeps its present text, which may come from an earlier call; an
    // empty note is still a note and blanks it.
    if (note)
        if (auto* text = Instance->txtUnderMaintMesssage.Get()) text->SetText(*note);
    if (auto* panel = Instance->UnderMaintanceUI.Get()) panel->SetActive(true);
}

void CheckInternet::OnUpdateButton() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayTapSound();
    // With no handler set, the button only plays its sound; the panel stays up either way unless
    // the handler hides it.
    if (onUpdate) onUpdate();
}

// A missing panel counts as hidden, so callers need no null check of their own.
bool CheckInternet::NetfailedShown() const { return NetfailedUI && NetfailedUI->Active(); }

void CheckInternet::SetNetfailedShown(bool shown) {
    if (NetfailedUI) NetfailedUI->SetActive(shown);
}

}  // namespace tolvani
