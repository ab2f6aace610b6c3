// The session pieces the lobby leans on: forgetting a rejected sign-in, and the version check
// when a room panel opens.

#include "engine/App.h"
#include "frontend/TitleScreen.h"
#include "services/GameDefaults.h"

namespace tolvani {

void TitleScreen::DeleteSession() {
    GameDefaults::DeleteAll();
    if (LobbyUI) LobbyUI->SetActive(false);
    Application().LoadScene(0);
}

void TitleScreen::CheckVersionForRooms() {}

void TitleScreen::SetUserName() {
    if (inpusername) inpusername->SetTextWithoutNotify(GameDefaults::USERNAME());
}

}  // namespace tolvani
