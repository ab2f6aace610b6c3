/*
 * Decides whether a typed withdrawal form may be sent and turns it into the fields to post.
 * CheckWithdrawal combines the empty-field test, the method's rules and the amount reader, and
 * stops at the first refusal. MakeWithdrawalRequest repeats none of these checks, so call it only
 * after CheckWithdrawal has returned nothing. No state is kept between calls.
 */
#include "wallet/WithdrawalForm.h"

#include <cmath>
#include <cstdlib>

namespace tolvani {

namespace {

constexpr const char* kSmallLimit = "Withdrawal amount must be greater than 50 and not more than win amount.";

// RulesOf uses the PayoutMethod value as the index, so the rows must stay in the order of the
// enum, and a new method needs its row at the same position.
constexpr PayoutRules kRules[] = {
    {"bank", 300, "Withdrawal amount for bank must be greater than 300 and not more than win amount.", "Bank Request"},
    {"paytm", 50, kSmallLimit, "Paytm Request"},
    {"phonepe", 50, kSmallLimit, "PhonePe Request"},
    {"google_pay", 50, kSmallLimit, "Google Pay Request"},
};

std::optional<std::string> MissingFields(PayoutMethod method, const WithdrawalForm& form) {
    switch (method) {
    case PayoutMethod::Bank:
        if (form.amount.empty() || form.accountNo.empty() || form.accountName.empty() || form.bankName.empty() ||
            form.ifscCode.empty())
            return kFillAllDetails;
        return std::nullopt;
    case PayoutMethod::Paytm:
        if (form.mobile.empty() || form.amount.empty()) return kFillAllDetails;
        return std::nullopt;
    case PayoutMethod::PhonePe:
    case PayoutMethod::GooglePay:
        if (form.amount.empty()) return kFillAllDetails;
        if (form.mobile.empty() && form.upiId.empty()) return kMobileOrUpiRequired;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

const PayoutRules& RulesOf(PayoutMethod method) { return kRules[static_cast<int>(method)]; }

std::optional<float> ReadAmount(const std::string& text) {
    // Digits with at most one point between them, and an optional leading minus (which the whole
    // number check then refuses with the limit message).
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    bool digits = false, point = false;
    // A point needs a digit before it and another character after it: "50.5" passes, while ".5",
    // "5." and "1.2.3" give nothing.
    for (std::size_t j = i; j < text.size(); ++j) {
        const char c = text[j];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point && digits && j + 1 < text.size()) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // Catches the empty text and a lone "-", for which the loop never runs.
    if (!digits) return std::nullopt;
    const float value = std::strtof(text.c_str(), nullptr);
    // A very long run of digits, forty for example, overflows a float to infinity and is refused
    // here.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string> CheckWithdrawal(PayoutMethod method, const WithdrawalForm& form, float winAmount) {
    if (auto missing = MissingFields(method, form)) return missing;
    const PayoutRules& rules = RulesOf(method);
    // Comes before the amount is read, so with a balance of 40 even "ten" gets the limit message.
    if (winAmount < static_cast<float>(rules.smallestAmount)) return rules.limitMessage;
    const auto amount = ReadAmount(form.amount);
    if (!amount) return kInvalidAmount;
    // Both sides single precision, so that an amount typed as the balance reads (300.3) equals
    // the stored balance rather than exceeding it by a rounding.
    if (*amount > winAmount) return rules.limitMessage;
    // The whole rupees of the amount; a fraction above the smallest amount does not make it up.
    if (std::trunc(*amount) < static_cast<float>(rules.smallestAmount)) return rules.limitMessage;
    // With Paytm and a balance of 300.5, an amount of 50.9 gets here because its whole part is 50;
    // 49.9 is cut to 49 and refused above.
    return std::nullopt;
}

WithdrawalRequest MakeWithdrawalRequest(PayoutMethod method, const WithdrawalForm& form, const std::string& token) {
    WithdrawalRequest request;
    net::HttpForm& fields = request.fields;
    fields.Add("token", token);
    fields.Add("amount", form.amount);
    const char* type = RulesOf(method).paymentType;
    switch (method) {
    case PayoutMethod::Bank:
        fields.Add("account_no", form.accountNo);
        fields.Add("account_name", form.accountName);
        fields.Add("bank_name", form.bankName);
        fields.Add("ifsc_code", form.ifscCode);
        fields.Add("payment_type", type);
        // The bank request carries the key with an empty value, whereas PhonePe and Google Pay
        // leave out a key that has no value.
        fields.Add("mobile_no", "");
        break;
    case PayoutMethod::Paytm:
        fields.Add("payment_type", type);
        fields.Add("mobile_no", form.mobile);
        break;
    case PayoutMethod::PhonePe:
    case PayoutMethod::GooglePay:
        fields.Add("payment_type", type);
        if (!form.mobile.empty()) request.afterSessionData.Add("mobile_no", form.mobile);
        if (!form.upiId.empty()) request.afterSessionData.Add("upi_id", form.upiId);
        break;
    }
    return request;
}

}  // namespace tolvani
