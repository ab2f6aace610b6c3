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

namespace {

constexpr Color kDim = Color::Rgba(0x0b1120f0);
constexpr Color kCard = Color::Rgb(0x1f2a44);
constexpr Color kAccent = Color::Rgb(0xffc83d);
constexpr Color kLight = Color::Rgb(0xffffff);
constexpr Color kButton = Color::Rgb(0x2e9e4f);

Text* AddLabel(Element& parent, const std::string& name, const std::string& text, float fontSize, float y, float height,
               Color color, bool bold) {
    auto* label = parent.Add<Text>(name, text, fontSize);
    label->size = {740, height};
    label->localPosition = {0, y};
    label->color = color;
    label->bold = bold;
    return label;
}

// A full-screen cover that takes every tap, with a card in the middle.
Image* AddCover(Element& parent, const std::string& name, const std::string& title, const std::string& badge) {
    auto* cover = parent.Add<Image>(name);
    cover->Stretch();
    cover->color = kDim;
    cover->raycastTarget = true;
    cover->SetActive(false);
    auto* card = cover->Add<Image>("Card");
    card->size = {860, 900};
    card->color = kCard;
    card->cornerRadius = 44;
    auto* ring = card->Add<Image>("Badge");
    ring->size = {200, 200};
    ring->localPosition = {0, 270};
    ring->cornerRadius = 100;
    ring->color = kAccent;
    AddLabel(*ring, "Mark", badge, 120, 0, 200, Color::Rgb(0x1f2a44), true)->size = {200, 200};
    AddLabel(*card, "Title", title, 60, 90, 100, kAccent, true);
    return card;
}

Button* AddCardButton(Element& card, const std::string& name, const std::string& caption) {
    auto* button = card.Add<Button>(name);
    button->size = {440, 130};
    button->localPosition = {0, -330};
    button->color = kButton;
    button->cornerRadius = 65;
    auto* label = button->Add<Text>("Label", caption, 52);
    label->Stretch();
    label->color = kLight;
    label->bold = true;
    return button;
}

}  // namespace

CheckInternet& CheckInternet::Create(Element& parent) {
    Element* holder = parent.Add("CheckInternet");
    holder->Stretch();

    auto* netfailed = AddCover(*holder, "NetfailedUI", "No Internet", "!");
    AddLabel(*netfailed, "Message", "Please check your internet connection and try again.", 42, -80, 180, kLight, false);
    auto* ok = AddCardButton(*netfailed, "btnOK", "OK");

    auto* version = AddCover(*holder, "VersionUI", "Update Required", "\u2191");
    AddLabel(*version, "Message", "A new version of the game is out. Please update to keep playing.", 42, -80, 180, kLight,
             false);
    auto* update = AddCardButton(*version, "btnUpdate", "Update");

    auto* maintenance = AddCover(*holder, "UnderMaintanceUI", "Under Maintenance", "i");
    auto* note = AddLabel(*maintenance, "txtUnderMaintMesssage", "We are improving the game. Please come back soon.", 42,
                          -150, 320, kLight, false);

    auto* monitor = holder->AddBehaviour<CheckInternet>();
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
    if (Instance != this) {
        Owner().Destroy();
        return;
    }
    Routines().Start(WatchLoop(), this, "CheckInternet watch");
}

engine::Routine CheckInternet::WatchLoop() {
    for (;;) {
        engine::App& app = Application();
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
        co_await engine::Seconds(kCheckSeconds);
    }
}

engine::Routine CheckInternet::InternetTimeOut() {
    SetNetfailedShown(true);
    co_await engine::Seconds(kTimeOutSeconds);
    SetNetfailedShown(true);
}

void CheckInternet::CheckInternetOK() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayTapSound();
    Application().LoadScene(kSplashScene);
    Hide();
}

void CheckInternet::Hide() {
    if (NetfailedShown() || Application().CurrentSceneNumber() == kSplashScene) return;
    SetNetfailedShown(true);
    Routines().Start(InternetTimeOut(), this, "CheckInternet time-out");
    GameDefaults::MyLog("Internet not availble");
}

void CheckInternet::Show() {
    if (!NetfailedShown()) Routines().Start(InternetTimeOut(), this, "CheckInternet time-out");
}

void CheckInternet::ShowOther(int id) {
    if (!NetfailedShown() && id == 1) SetNetfailedShown(true);
}

void CheckInternet::ShowUpdatePanel(std::string link) {
    if (!link.empty()) updateLink_ = std::move(link);
    if (VersionUI) VersionUI->SetActive(true);
}

void CheckInternet::ShowMaintenancePanel(std::optional<std::string> note) {
    if (note && txtUnderMaintMesssage) txtUnderMaintMesssage->SetText(*note);
    if (UnderMaintanceUI) UnderMaintanceUI->SetActive(true);
}

void CheckInternet::OnUpdateButton() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayTapSound();
    if (!updateLink_.empty()) Application().Device().OpenBrowser(updateLink_);
}

bool CheckInternet::NetfailedShown() const { return NetfailedUI && NetfailedUI->Active(); }

void CheckInternet::SetNetfailedShown(bool shown) {
    if (NetfailedUI) NetfailedUI->SetActive(shown);
}

}  // namespace tolvani
