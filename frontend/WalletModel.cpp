/*
 * Keeps the wallet's figures and tells its followers about every write. A setter stores all its
 * fields before Changed runs the listeners, in the order they were added and on the caller's
 * thread, so a listener sees that write whole. Labels and panels are bound as ordinary listeners
 * holding weak references; once the element is gone the entry stays in the list and does nothing.
 */
#include "frontend/WalletModel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tolvani {

void WalletModel::SetBalances(float main, float win) {
    main_ = main;
    win_ = win;
    Changed();
}

void WalletModel::SetPermissions(bool canDeposit, bool canWithdraw, bool canRefer) {
    canDeposit_ = canDeposit;
    canWithdraw_ = canWithdraw;
    canRefer_ = canRefer;
    Changed();
}

void WalletModel::MarkAccount() {
    hasAccount_ = true;
    Changed();
}

void WalletModel::SetKyc(KycState state, const std::string& message) {
    kyc_ = state;
    kycMessage_ = message;
    // Counts calls rather than changes of state: two asks in a row add 2, though the state stays
    // the same.
    if (state == KycState::required) ++kycAsks_;
    Changed();
}

void WalletModel::Clear() {
    main_ = win_ = 0;
    // The permissions return to true, their starting value. kycAsks_ is not reset, so the count
    // carries on across sign-outs.
    canDeposit_ = canWithdraw_ = canRefer_ = true;
    hasAccount_ = false;
    kyc_ = KycState::none;
    kycMessage_.clear();
    Changed();
}

void WalletModel::Follow(Listener listener) {
    if (!listener) return;
    // Called before it is stored, so a newly bound label or panel is right at once instead of
    // after the next change.
    listener(*this);
    listeners_.push_back(std::move(listener));
}

void WalletModel::Changed() {
    // A listener may add another; index so that growing the list is safe.
    for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i](*this);
}

void WalletModel::BindLabel(engine::Text* label, Figure figure) {
    if (!label) return;
    engine::Weak<engine::Text> weak(label);
    Follow([weak, figure](const WalletModel& model) {
        engine::Text* text = weak.Get();
        if (!text) return;
        const float amount = figure == Figure::main ? model.Main() : figure == Figure::win ? model.Win() : model.Total();
        text->SetText(BalanceText(amount));
    });
}

void WalletModel::BindShown(engine::Element* element, std::function<bool(const WalletModel&)> shown) {
    if (!element || !shown) return;
    engine::Weak<engine::Element> weak(element);
    Follow([weak, shown = std::move(shown)](const WalletModel& model) {
        if (engine::Element* e = weak.Get()) e->SetActive(shown(model));
    });
}

std::string WalletModel::BalanceText(float amount) {
    // NaN and the infinities read "0" too, and negative zero equals 0, so no label shows "-0".
    if (!std::isfinite(amount) || amount == 0) return "0";
    // Seven significant digits, always written out in full: a label never shows an exponent
    // (12345678 reads 12345680, not 1.234568e+07).
    char buffer[32];
    // One digit, a point and six more: 1234.5 becomes "1.234500e+03".
    std::snprintf(buffer, sizeof buffer, "%.6e", static_cast<double>(amount));
    const std::string scientific = buffer;
    const bool negative = scientific[0] == '-';
    const std::size_t start = negative ? 1 : 0;
    const std::size_t e = scientific.find('e');
    // Drops the point: the example gives digits "1234500" and exponent 3, and stripping zeros
    // leaves "12345".
    std::string digits = scientific.substr(start, 1) + scientific.substr(start + 2, e - start - 2);
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string text;
    const int length = static_cast<int>(digits.size());
    // Three cases by where the point falls. 1200 has digits "12" and exponent 3, so two zeros are
    // added. 1234.5 is split after exponent + 1 = 4 digits. 0.05 has digit "5" and exponent -2, so
    // one zero follows "0.".
    if (exponent >= length - 1)
        text = digits + std::string(static_cast<std::size_t>(exponent - length + 1), '0');
    else if (exponent >= 0)
        text = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." + digits.substr(static_cast<std::size_t>(exponent) + 1);
    else
        text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    return negative ? "-" + text : text;
}

}  // namespace tolvani
