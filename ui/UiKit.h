#pragma once
// Sets up the UI kit's app-wide objects on the app root, in drawing order: the loading indicator
// (OrvuHud), the message box (WarningScreen), the delayed-call runner (CallBackDelay) and the
// toast layer on top. Called once at start-up; calling it again adds nothing.

namespace tolvani::engine {
class App;
}

namespace tolvani {

void InstallUiKit(engine::App& app);

}  // namespace tolvani
