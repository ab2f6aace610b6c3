/*
 * Builds the toast layer, finds it again by its object name, and runs one routine per toast that
 * shows, waits, fades and hides the plate. Toast::Show tells the device first and then draws
 * through the presenter if the layer exists. The plate and text are reused for every toast, so
 * Present must end the previous run before starting the next.
 */
#include "ui/Toast.h"

#include "engine/App.h"
#include "ui/UiLook.h"

namespace tolvani {

using engine::Element;
using engine::Image;
using engine::Text;

ToastPresenter& ToastPresenter::Create(Element& parent) {
    Element* layer = parent.Add(kObjectName);
    layer->Stretch();

    // Nothing here is a raycast target, so the toast never takes a tap.
    auto* plate = layer->Add<Image>("ToastBackground");
    // Anchor and pivot both sit at the bottom centre, so the plate's lower edge stays 200 units
    // above the layer's.
    plate->anchorMin = plate->anchorMax = {0.5f, 0};
    plate->pivot = {0.5f, 0};
    plate->localPosition = {0, 200};
    plate->size = {900, 120};
    plate->color = look::kToast;
    plate->cornerRadius = 60;
    plate->SetActive(false);

    auto* line = plate->Add<Text>("ToastText", "", 38);
    line->Stretch(40, 10, 40, 10);
    line->color = look::kLightText;

    auto* presenter = layer->AddBehaviour<ToastPresenter>();
    presenter->background = plate;
    presenter->message = line;
    return *presenter;
}

ToastPresenter* ToastPresenter::Of(engine::App& app) {
    Element* layer = app.Persistent().Root().Find(kObjectName);
    return layer ? layer->GetBehaviour<ToastPresenter>() : nullptr;
}

void ToastPresenter::Present(const std::string& text) {
    if (!background || !message) return;
    message->SetText(text);
    // Left running, the old routine would fade and hide the new toast on the old schedule; fades
    // already started are ended separately below.
    Routines().Stop(showing_);
    Tweens().KillAll(background.Get());
    Tweens().KillAll(message.Get());
    showing_ = Routines().Start(ShowFor(kShortDuration), "toast");
}

engine::Routine ToastPresenter::ShowFor(double seconds) {
    // An earlier fade may have left both elements transparent, so full colours are restored before
    // the plate appears.
    background->color = look::kToast;
    message->color = look::kLightText;
    background->SetActive(true);
    // The fade counts towards the total: of 2 seconds, 1.75 are at full strength and 0.25 fading.
    // The elements can go away during a wait, hence the checks after each one.
    co_await engine::Seconds(seconds - kFadeSeconds);
    if (background) Tweens().Fade(*background, 0, kFadeSeconds);
    if (message) Tweens().Fade(*message, 0, kFadeSeconds);
    co_await engine::Seconds(kFadeSeconds);
    if (background) background->SetActive(false);
}

bool ToastPresenter::Showing() const { return background && background->Active(); }

std::string ToastPresenter::Current() const { return Showing() && message ? message->text : std::string(); }

void Toast::Show(engine::App& app, const std::string& text) {
    app.Device().ShowToast(text);
    if (ToastPresenter* presenter = ToastPresenter::Of(app)) presenter->Present(text);
}

}  // namespace tolvani
