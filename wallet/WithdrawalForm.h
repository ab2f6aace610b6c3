#pragma once
// The four payout methods of a withdrawal, the checks a form passes before anything is sent,
// and the request each method posts. Pure: no screen, no store, no network.

#include <optional>
#include <string>

#include "net/HttpForm.h"

namespace tolvani {

enum class PayoutMethod { Bank, Paytm, PhonePe, GooglePay };

// The fields as typed. A method uses only its own: the bank form the account fields, Paytm the
// mobile number, PhonePe and Google Pay the mobile number and the UPI id.
struct WithdrawalForm {
    std::string amount;
    std::string accountNo;
    std::string accountName;
    std::string bankName;
    std::string ifscCode;
    std::string mobile;
    std::string upiId;
};

struct PayoutRules {
    const char* paymentType;
    int smallestAmount;  // itself allowed
    const char* limitMessage;
    const char* logName;
};

const PayoutRules& RulesOf(PayoutMethod method);

inline constexpr const char* kFillAllDetails = "Please fill all the details";
inline constexpr const char* kMobileOrUpiRequired = "Either Mobile No or UPI ID Required";
// An amount that is not a plain decimal number ("ten", "1e3", "5,00") cannot be compared with
// the balance; the web API refuses it with the same words.
inline constexpr const char* kInvalidAmount = "Please enter a valid amount";
inline constexpr const char* kRequestPlaced = "Withdrawal request placed successfully.";

// The first check the form fails, as the message for its info text; nothing when it may be sent.
// In order: empty fields; the win balance below the method's smallest amount; the amount, read
// as a decimal, above the win balance; the amount, read as a whole number, below the smallest.
std::optional<std::string> CheckWithdrawal(PayoutMethod method, const WithdrawalForm& form, float winAmount);

// The amount as a plain decimal number ("50", "50.5", "-5"); nothing for anything else.
std::optional<float> ReadAmount(const std::string& text);

// The request's fields in the method's order, the values exactly as typed. `afterSessionData`
// gets what goes after "session-data" (PhonePe and Google Pay: the mobile number and the UPI id,
// each only when given).
struct WithdrawalRequest {
    net::HttpForm fields;
    net::HttpForm afterSessionData;
};
WithdrawalRequest MakeWithdrawalRequest(PayoutMethod method, const WithdrawalForm& form, const std::string& token);

}  // namespace tolvani
