/*
 * Plays the tap sound, then shows or hides the add-cash panel; a missing sound manager or panel
 * just skips that step.
 */
#include "wallet/WalletBalances.h"

#include "services/SoundManager.h"

namespace tolvani {

namespace {
void Tap() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayTapSound();
}
}  // namespace

void WalletBalances::Action_AddWallete_Open() {
    Tap();
    if (WalletAddUI) WalletAddUI->SetActive(true);
}

void WalletBalances::Action_AddWallete_Close() {
    Tap();
    if (WalletAddUI) WalletAddUI->SetActive(false);
}

}  // namespace tolvani
