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
}

}  // namespace tolvani
