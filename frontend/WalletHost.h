#pragma once
// What the wallet's panels (wallet/) need from the rest of the title screen, and all they get:
// the wallet model, the request core, a refresh of the user record, the lobby card to put their
// buttons on, and a place for the contact labels that the version check fills.

#include <functional>

#include "engine/Elements.h"
#include "frontend/WalletModel.h"
#include "frontend/WebApi.h"

namespace tolvani {

class WalletHost {
public:
    virtual ~WalletHost() = default;
    virtual WalletModel& Wallet() = 0;
    virtual WebApi Api() const = 0;
    // Fetches the user record again; the model follows when it arrives.
    virtual void RefreshData() = 0;
    // The lobby's card, where the wallet's buttons sit; null when the scene has no lobby.
    virtual engine::Element* LobbyCard() const = 0;
    // The support number and e-mail labels, filled by every version check.
    virtual void AddContactLabels(engine::Text* number, engine::Text* email) = 0;
    // Runs after every user record is shown (the referral code labels follow it).
    virtual void OnUserData(std::function<void()> refresh) = 0;
};

}  // namespace tolvani
