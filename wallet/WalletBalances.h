#pragma once
// The add-cash panel of the title screen. The balance labels themselves, their number form and
// "wallet_update" belong to the title screen (it shows them after every sign-in and refresh);
// this panel holds two more of those labels and the way to the deposit page.

#include "engine/Behaviour.h"
#include "engine/Elements.h"

namespace tolvani {

class WalletBalances : public engine::Behaviour {
public:
    engine::Element* WalletAddUI = nullptr;

    // Opening or closing the panel changes nothing else.
    void Action_AddWallete_Open();
    void Action_AddWallete_Close();
};

}  // namespace tolvani
