#include "services/CheckInternet.h"


namespace tolvani {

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

Image* AddNoticeCard(Element& parent, const std::string& name, const std::string& title, const std::string& icon) {
    auto* overlay = parent.Add<Image>(name);
    overlay->Stretch();
    overlay->color = Color::Rgba(0x000000c8);
    overlay->raycastTarget = true;
    overlay->SetActive(false);
    auto* card = AddPicture(*overlay, "Panel", "title/panel", {0, 0}, {900, 900});
    AddPicture(*card, "Icon", icon, {0, 250}, {220, 220})->preserveAspect = true;
    auto* header = AddLabel(*card, "Header", title, 62, {0, 80}, {800, 90}, kGold, true);
    header->outline = Color::Rgb(0x5d2a00);
    return overlay;
}

}  // namespace

CheckInternet& CheckInternet::Create(Element& parent) {
    Element* holder = parent.Add("CheckInternet");
    holder->Stretch();
    auto* monitor = holder->AddBehaviour<CheckInternet>();

    auto* version = AddNoticeCard(*holder, "VersionUI", "Update available", "title/logo");
    auto* card = version->Find("Panel");
    AddLabel(*card, "Message", "A new version of the game is out. Install it to keep playing.", 40, {0, -60},
                {780, 160}, kWhite, false);
    auto* update = card->Add<engine::Button>("btnUpdate");
    update->sprite = "board/button_green";
    update->localPosition = {0, -280};
    update->size = {460, 140};
    auto* caption = update->Add<Text>("Label", "Update", 56);
    caption->Stretch(20, 8, 20, 8);
    caption->bold = true;
    update->AddListener([monitor] {
        if (monitor->onUpdate) monitor->onUpdate();
    });

    auto* maintenance = AddNoticeCard(*holder, "UnderMaintanceUI", "Under maintenance", "board/trophy");
    auto* note = AddLabel(*maintenance->Find("Panel"), "txtUnderMaintMesssage",
                             "We are improving the game. Please come back soon.", 40, {0, -130}, {780, 300},
                             kWhite, false);

    monitor->VersionUI = version;
    monitor->UnderMaintanceUI = maintenance;
    monitor->txtUnderMaintMesssage = note;
    return *monitor;
}

CheckInternet::CheckInternet() {
    if (!Instance) Instance = this;
}

CheckInternet::~CheckInternet() {
    if (Instance == this) Instance = nullptr;
}

void CheckInternet::ShowUpdatePanel() {
    if (!Instance) return;
    if (auto* panel = Instance->VersionUI.Get()) panel->SetActive(true);
}

void CheckInternet::ShowMaintenancePanel(const std::optional<std::string>& note) {
    if (!Instance) return;
    if (auto* panel = Instance->UnderMaintanceUI.Get()) panel->SetActive(true);
    if (note)
        if (auto* text = Instance->txtUnderMaintMesssage.Get()) text->SetText(*note);
}

}  // namespace tolvani
