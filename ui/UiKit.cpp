#include "ui/UiKit.h"

#include "engine/App.h"
#include "ui/CallBackDelay.h"
#include "ui/OrvuHud.h"
#include "ui/Toast.h"
#include "ui/WarningScreen.h"

namespace tolvani {

void InstallUiKit(engine::App& app) {
    engine::Element& root = app.Persistent().Root();
    if (!root.Find("OrvuHud")) OrvuHud::Create(root);
    if (!root.Find("WarningScreen")) WarningScreen::Create(root);
    CallBackDelay::Instace(app);
    if (!root.Find(ToastPresenter::kObjectName)) ToastPresenter::Create(root);
    // Toasts the device raises by itself (where a shared picture went) are drawn like the game's.
    app.Device().presentToast = [&app](const std::string& text) {
        if (ToastPresenter* presenter = ToastPresenter::Of(app)) presenter->Present(text);
    };
}

}  // namespace tolvani
