/*
 * Builds the splash picture with its loading bar and loads the title scene behind it. Start()
 * begins the load with activation held back, and Update() then copies the progress to the bar each
 * frame until the load is far enough to let the new scene take over.
 */
#include "frontend/Splash.h"

#include "engine/Log.h"
#include "net/MatchConnection.h"
#include "tolvani/BuildSettings.h"
#include "ui/UiLook.h"

namespace tolvani {

namespace {
constexpr const char* kMicrophonePermission = "android.permission.RECORD_AUDIO";
constexpr int kTitleScene = 1;
}  // namespace

void Splash::Start() {
    // Either switch is enough to keep the log on; with neither, logging is turned off from here.
    engine::Log::SetEnabled(keepDevelopmentLog || build::kDevelopmentBuild);
    engine::Platform& device = Application().Device();
    // The request isn't waited for: loading goes on whatever the player answers.
    if (!device.HasPermission(kMicrophonePermission)) device.RequestPermission(kMicrophonePermission);
    // Sign-out closes the connection; every pass through the splash opens it again.
    if (net::MatchConnection* connection = net::MatchConnection::Find()) connection->EnsureConnected();
    load_ = Application().LoadSceneAsync(kTitleScene);
    // Holds the switch back so that Update() decides when the splash ends.
    load_->allowSceneActivation = false;
}

void Splash::Update(double) {
    // Nothing is done until Start() has created the load.
    if (!load_) return;
    // The bar is held weakly and may be gone; the load still has to be completed without it.
    engine::Image* loader = Loader.Get();
    if (loader) loader->fillAmount = load_->progress;
    // From 0.9 on the load counts as ready. The bar jumps to full first, so it doesn't stop short
    // of the end when the scene changes.
    if (load_->progress >= 0.9f) {
        if (loader) loader->fillAmount = 1;
        load_->allowSceneActivation = true;
    }
}

void BuildSplashScene(engine::Scene& scene) {
    using namespace engine;
    Element& root = scene.Root();

    auto* background = root.Add<Image>("Background");
    background->Stretch();
    background->sprite = "splash/background";
    background->coverAspect = true;
    background->spriteDetail = 0.5f;

    auto* logo = root.Add<Image>("Logo");
    logo->sprite = "splash/logo";
    logo->size = {620, 620};
    logo->localPosition = {0, 260};
    logo->preserveAspect = true;

    auto* title = root.Add<Text>("Title", "TOLVANI", 150);
    title->bold = true;
    title->size = {1000, 180};
    title->localPosition = {0, -170};
    title->color = look::kAccent;
    title->outline = look::kTitleOutline;

    auto* subtitle = root.Add<Text>("Subtitle", "L U D O", 64);
    subtitle->bold = true;
    subtitle->size = {800, 90};
    subtitle->localPosition = {0, -300};
    subtitle->color = look::kLightText;

    auto* track = root.Add<Image>("LoaderTrack");
    track->sprite = "common/rounded_bar";
    track->color = look::kRingTrack;
    track->size = {760, 44};
    // Anchored to the middle of the bottom edge, so the bar stays 300 above it on any screen
    // height. The caption below uses the same anchor at 220.
    track->anchorMin = track->anchorMax = {0.5f, 0};
    track->localPosition = {0, 300};

    auto* loader = track->Add<Image>("Loader");
    loader->sprite = "common/bar_fill";
    loader->Stretch();
    loader->fillMethod = FillMethod::Horizontal;
    loader->fillAmount = 0;

    auto* caption = root.Add<Text>("LoadingText", "Loading...", 40);
    caption->size = {760, 60};
    caption->anchorMin = caption->anchorMax = {0.5f, 0};
    caption->localPosition = {0, 220};
    caption->color = look::kSoftText;

    // Added last because the behaviour takes the finished bar in its constructor.
    root.AddBehaviour<Splash>(*loader);
}

}  // namespace tolvani
