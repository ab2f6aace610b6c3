/*
 * Builds the message box once and then reuses it: each Show overload goes through Present, which
 * fills in the texts, replaces the actions, remembers the current scene and turns the canvas on.
 * OK runs the actions and hides the box, while close just hides it. Update watches the remembered
 * scene and takes the box down when that scene ends. Constructor and destructor keep live_ and
 * instance in step.
 */
#include "ui/WarningScreen.h"

#include <algorithm>

#include "engine/App.h"
#include "services/SoundManager.h"
#include "ui/OnOffAnimation.h"
#include "ui/UiLook.h"

namespace tolvani {

using engine::Button;
using engine::Element;
using engine::Image;
using engine::Text;

namespace {
void PlayTap() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayTapSound();
}
}  // namespace

WarningScreen& WarningScreen::Create(Element& parent) {
    Element* holder = parent.Add("WarningScreen");
    holder->Stretch();

    auto* panel = holder->Add<Image>("canvas");
    panel->Stretch();
    panel->color = look::kDim;
    panel->raycastTarget = true;
    // Only this panel is switched off, not the holder that carries the behaviour; Shown and Hide
    // work on this same element.
    panel->SetActive(false);

    auto* box = panel->Add<Image>("Box");
    box->size = {880, 640};
    box->color = look::kPaper;
    box->cornerRadius = 40;
    // Drawn at nothing until the pop-in's first frame.
    box->scale = {0, 0};
    box->AddBehaviour<OnOffAnimation>();

    auto* titleText = box->Add<Text>("title", "", 54);
    titleText->size = {700, 90};
    titleText->localPosition = {0, 220};
    titleText->color = look::kDarkText;
    titleText->bold = true;

    auto* message = box->Add<Text>("warningText", "", 42);
    message->size = {780, 300};
    message->localPosition = {0, 20};
    message->color = look::kDarkText;

    auto* ok = box->Add<Button>("btnOk");
    ok->size = {320, 110};
    ok->localPosition = {0, -220};
    ok->color = look::kOkButton;
    ok->cornerRadius = 55;
    auto* okLabel = ok->Add<Text>("Text", "OK", 48);
    okLabel->Stretch();
    okLabel->color = look::kLightText;
    okLabel->bold = true;

    auto* close = box->Add<Button>("btnClose");
    close->size = {96, 96};
    // Anchor and pivot share the top right corner, so the offset below insets the button 24 units
    // from both edges.
    close->anchorMin = close->anchorMax = {1, 1};
    close->localPosition = {-24, -24};
    close->pivot = {1, 1};
    close->color = look::kCloseButton;
    close->cornerRadius = 48;
    auto* cross = close->Add<Image>("Icon");
    cross->sprite = look::kCloseSprite;
    cross->size = {56, 56};

    auto* screen = holder->AddBehaviour<WarningScreen>();
    screen->title = titleText;
    screen->warningText = message;
    screen->canvas = panel;
    // The listeners hold a plain pointer, so the screen must outlive any click; both buttons sit
    // under the holder that carries it.
    ok->AddListener([screen] { screen->OnOkButtonClick(); });
    close->AddListener([screen] { screen->OnCloseButtonClick(); });
    return *screen;
}

WarningScreen::WarningScreen() {
    live_.push_back(this);
    instance = this;
}

// Erasing keeps the others in order of creation, so the newest survivor takes over. With box A
// made before box B, destroying B makes A the instance, while destroying A leaves B.
WarningScreen::~WarningScreen() {
    std::erase(live_, this);
    instance = live_.empty() ? nullptr : live_.back();
}

void WarningScreen::Update(double) {
    // An empty weak_ptr also counts as expired, so the flag is what separates a scene that ended
    // from a box shown with no scene at all. Without it, the latter would vanish on its first
    // update.
    if (shownWithScene_ && shownInScene_.expired() && Shown()) {
        actions.clear();
        Hide();
    }
}

void WarningScreen::Show(const std::string& titleText, const std::string& message) {
    Present(&titleText, message, {});
}

void WarningScreen::Show(const std::string& warningMessage) { Present(nullptr, warningMessage, {}); }

void WarningScreen::Show(const std::string& warningMessage, Actions newActions) {
    Present(nullptr, warningMessage, std::move(newActions));
}

void WarningScreen::Show(const std::string& titleText, const std::string& message, Actions newActions) {
    Present(&titleText, message, std::move(newActions));
}

// A null titleText hides the title element, whereas an empty string keeps it active with no text.
// Replacing the actions even with an empty list stops OK from running those of an earlier message.
void WarningScreen::Present(const std::string* titleText, const std::string& message, Actions newActions) {
    if (title) {
        if (titleText) title->SetText(*titleText);
        title->SetActive(titleText != nullptr);
    }
    if (warningText) warningText->SetText(message);
    actions = std::move(newActions);
    engine::Scene* scene = Application().CurrentScene();
    shownWithScene_ = scene != nullptr;
    // Holds the scene root's life token weakly, so the box can notice the scene ending without
    // prolonging it.
    shownInScene_ = scene ? std::weak_ptr<const bool>(scene->Root().Life()) : std::weak_ptr<const bool>();
    if (canvas) canvas->SetActive(true);
}

void WarningScreen::OnOkButtonClick() {
    PlayTap();
    engine::InvokeHandlers(actions, "message box action");
    Hide();
}

// Skips the actions but leaves them stored until the next Show replaces them.
void WarningScreen::OnCloseButtonClick() {
    PlayTap();
    Hide();
}

void WarningScreen::Hide() {
    if (canvas) canvas->SetActive(false);
}

bool WarningScreen::Shown() const { return canvas && canvas->Active(); }

}  // namespace tolvani
