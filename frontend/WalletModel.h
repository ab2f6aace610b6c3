#pragma once
// The signed-in user's wallet as the title screen's panels see it: the two balances, what the
// account may do with them (deposit, withdraw, refer), and where its identity document stands.
//
// The user-record readers (every sign-in and refresh) and the match server's "wallet_update"
// write it; the lobby, add-cash and withdrawal panels read it and follow its changes, so a label
// always shows the figure last received, whichever way it came.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/Elements.h"

namespace tolvani {

// Where the identity document stands: nothing asked, asked by the server (with its words), or
// sent and accepted.
enum class KycState { none, required, submitted };

class WalletModel {
public:
    using Listener = std::function<void(const WalletModel&)>;

    float Main() const { return main_; }
    float Win() const { return win_; }
    // The main and the win balance together, as the lobby's strip shows them.
    float Total() const { return main_ + win_; }
    bool CanDeposit() const { return canDeposit_; }
    bool CanWithdraw() const { return canWithdraw_; }
    bool CanRefer() const { return canRefer_; }
    // True once a user record has been read: a guest has no wallet to show.
    bool HasAccount() const { return hasAccount_; }
    KycState Kyc() const { return kyc_; }
    const std::string& KycMessage() const { return kycMessage_; }
    // Counts the server's asks for the document: each one opens the pop-up again.
    int KycAsks() const { return kycAsks_; }

    void SetBalances(float main, float win);
    void SetPermissions(bool canDeposit, bool canWithdraw, bool canRefer);
    // A user record was read (balances set with it); the account's panels may show.
    void MarkAccount();
    void SetKyc(KycState state, const std::string& message = {});
    // Back to a guest's wallet (sign-out).
    void Clear();

    // Whether the two balances together pay `fee`; equal is enough.
    bool Covers(int fee) const { return !(Total() < static_cast<float>(fee)); }

    // Runs `listener` now and after every change, for as long as the model lives.
    void Follow(Listener listener);

    // How a balance is written: at most 7 significant digits, no trailing zeros, never an exponent.
    static std::string BalanceText(float amount);

    // Binds a label to one figure of the model; the label may go before the model does.
    enum class Figure { main, win, total };
    void BindLabel(engine::Text* label, Figure figure);
    // Shows `element` only while `shown(model)` holds.
    void BindShown(engine::Element* element, std::function<bool(const WalletModel&)> shown);

private:
    void Changed();
    float main_ = 0;
    float win_ = 0;
    bool canDeposit_ = true;
    bool canWithdraw_ = true;
    bool canRefer_ = true;
    bool hasAccount_ = false;
    KycState kyc_ = KycState::none;
    std::string kycMessage_;
    int kycAsks_ = 0;
    std::vector<Listener> listeners_;
};

}  // namespace tolvani
