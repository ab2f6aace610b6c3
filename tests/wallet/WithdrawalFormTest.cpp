/*
 * Pins the withdrawal rules with three tables of cases: how a balance is printed, which message
 * refuses a form, and which fields a request carries. CheckWithdrawal returns an optional message,
 * and no value means the request may go. MakeWithdrawalRequest turns a form into two ordered
 * lists, fields and afterSessionData. The checks are EXPECT ones, so a failing row does not stop
 * the rows after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frontend/TitleScreen.h"
#include "wallet/WithdrawalForm.h"

namespace tolvani {
namespace {

// Spelled out in full, so a changed wording in the wallet code fails the rows that expect it.
constexpr const char* kBankLimit = "Withdrawal amount for bank must be greater than 300 and not more than win amount.";
constexpr const char* kLimit = "Withdrawal amount must be greater than 50 and not more than win amount.";

TEST(BalanceText, IsThePlainDecimalFormWithSevenSignificantDigits) {
    // The larger values show the rounding: 12345678 has eight digits, so it becomes 1.234568e7 and
    // is written out as 12345680. 3e12f must come out without an exponent, and trailing zeros are
    // dropped, as in 150.5.
    const std::pair<float, const char*> cases[] = {
        {0, "0"},           {150, "150"},        {150.5f, "150.5"},     {1234567, "1234567"}, {0.1f, "0.1"},
        {99999.99f, "99999.99"}, {12345678, "12345680"}, {3e12f, "3000000000000"}, {0.0005f, "0.0005"}, {-20.25f, "-20.25"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(WalletModel::BalanceText(amount), text) << amount;
}

// A bank form complete but for the given amount, so a row using it unchanged can fail only on the
// amount or the balance. The last two values, mobile number and UPI id, stay empty because a bank
// payout does not need them.
WithdrawalForm Bank(std::string amount) { return {std::move(amount), "1234567890", "Asha Rao", "State Bank", "SBIN0001", "", ""}; }

// The rows fix the order of the bank checks: empty fields first, then a win balance under the
// minimum, then text that is not a plain number, then the amount's range. So "ten" with 10 won
// gives the limit message, while "ten" with 1000 won gives kInvalidAmount.
TEST(CheckWithdrawal, EachFormFailsItsFirstCheckInOrder) {
    struct Case {
        const char* what;
        PayoutMethod method;
        WithdrawalForm form;
        float win;
        const char* message;  // nullptr: the request may go
    };
    // Amount and balance are both good in the row that uses this form, which leaves the missing
    // code as the one reason to refuse.
    WithdrawalForm noIfsc = Bank("300");
    noIfsc.ifscCode.clear();
    // Paired with a balance of 0, this form breaks two rules at once, so the message tells which
    // check runs first.
    WithdrawalForm emptyBank = {};
    // Both limits are inclusive: 300 with 300 won passes, and so does 50 with 50 won for Paytm.
    // Fractions count, so 299.9 is under the minimum and 300.5 is over a balance of 300. The 300.3
    // row guards the comparison: 300.3f is really about 300.29999, so typed text read as a double
    // would wrongly exceed the balance it was copied from. Sixty nines are all digits but exceed
    // the float range, and must be refused as invalid.
    const Case cases[] = {
        {"bank at the smallest amount", PayoutMethod::Bank, Bank("300"), 300, nullptr},
        {"bank below the smallest amount", PayoutMethod::Bank, Bank("299"), 300, kBankLimit},
        {"bank with too little won, whatever the amount", PayoutMethod::Bank, Bank("200"), 299.5f, kBankLimit},
        {"bank with only the IFSC code missing", PayoutMethod::Bank, noIfsc, 1000, "Please fill all the details"},
        {"empty fields come before the balance", PayoutMethod::Bank, emptyBank, 0, "Please fill all the details"},
        {"bank above the win balance", PayoutMethod::Bank, Bank("300.5"), 300, kBankLimit},
        {"bank with a fraction above the smallest", PayoutMethod::Bank, Bank("300.5"), 301, nullptr},
        {"bank with a fraction that does not make up the smallest", PayoutMethod::Bank, Bank("299.9"), 301, kBankLimit},
        {"a negative amount", PayoutMethod::Bank, Bank("-400"), 1000, kBankLimit},
        {"a word for an amount", PayoutMethod::Bank, Bank("ten"), 1000, kInvalidAmount},
        {"an exponent", PayoutMethod::Bank, Bank("1e3"), 1000, kInvalidAmount},
        {"spaces around the amount", PayoutMethod::Bank, Bank(" 400"), 1000, kInvalidAmount},
        {"a lone point", PayoutMethod::Bank, Bank("."), 1000, kInvalidAmount},
        {"the balance too low beats a bad amount", PayoutMethod::Bank, Bank("ten"), 10, kBankLimit},
        {"an amount beyond any float", PayoutMethod::Bank, Bank(std::string(60, '9')), 1000, kInvalidAmount},
        {"paytm at the balance", PayoutMethod::Paytm, {"50", "", "", "", "", "9876543210", ""}, 50, nullptr},
        {"paytm one above a fractional balance", PayoutMethod::Paytm, {"51", "", "", "", "", "9876543210", ""}, 50.5f, kLimit},
        {"paytm without a mobile number", PayoutMethod::Paytm, {"60", "", "", "", "", "", ""}, 100, "Please fill all the details"},
        {"paytm without an amount", PayoutMethod::Paytm, {"", "", "", "", "", "9876543210", ""}, 100, "Please fill all the details"},
        {"paytm below the smallest", PayoutMethod::Paytm, {"49", "", "", "", "", "9876543210", ""}, 100, kLimit},
        {"an amount typed as the stored balance reads", PayoutMethod::Paytm, {"300.3", "", "", "", "", "9876543210", ""}, 300.3f, nullptr},
        {"phonepe without an amount", PayoutMethod::PhonePe, {"", "", "", "", "", "", ""}, 100, "Please fill all the details"},
        {"phonepe with neither number nor id", PayoutMethod::PhonePe, {"60", "", "", "", "", "", ""}, 100, kMobileOrUpiRequired},
        {"phonepe with a UPI id only", PayoutMethod::PhonePe, {"60", "", "", "", "", "", "a@ybl"}, 100, nullptr},
        {"phonepe with too little won", PayoutMethod::PhonePe, {"60", "", "", "", "", "9876543210", ""}, 49, kLimit},
        {"google pay with a mobile number only", PayoutMethod::GooglePay, {"50", "", "", "", "", "9876543210", ""}, 50, nullptr},
        {"google pay above the balance", PayoutMethod::GooglePay, {"80", "", "", "", "", "", "a@okaxis"}, 79.5f, kLimit},
        {"google pay with neither", PayoutMethod::GooglePay, {"80", "", "", "", "", "", ""}, 100, kMobileOrUpiRequired},
    };
    for (const Case& c : cases) {
        const auto message = CheckWithdrawal(c.method, c.form, c.win);
        // A null expected message means the form must pass. In the other rows "(sent)" stands in
        // for a missing message, so a form that passes by mistake fails the comparison with
        // readable output.
        if (c.message)
            EXPECT_EQ(message.value_or("(sent)"), c.message) << c.what;
        else
            EXPECT_FALSE(message.has_value()) << c.what << ": " << message.value_or("");
    }
}

// Flattens a form to "name=value" strings in sending order, so one vector comparison covers names,
// values, order and count. A field sent empty still shows, as "mobile_no=", and so differs from a
// field left out.
std::vector<std::string> Names(const net::HttpForm& form) {
    std::vector<std::string> names;
    for (const auto& field : form.Fields()) names.push_back(field.name + "=" + field.value);
    return names;
}

// Values must go out exactly as typed: "300.50" keeps its last zero and "12 34" keeps its space.
TEST(MakeWithdrawalRequest, SendsEachMethodsFieldsInItsOrderAsTyped) {
    using V = std::vector<std::string>;
    // Every field is filled, so a value that a method should not send would show up in its list.
    const WithdrawalForm full{"300.50", "12 34", "Asha Rao", "State Bank", "SBIN0001", "9876543210", "a@ybl"};
    struct Case {
        PayoutMethod method;
        WithdrawalForm form;
        V fields, after;
    };
    // Bank sends mobile_no empty even though the form holds a number, and Paytm leaves out the UPI
    // id. PhonePe and Google Pay put the mobile number and UPI id in the second list, and the
    // Google Pay rows show that an empty one of the two is left out.
    const Case cases[] = {
        {PayoutMethod::Bank, full,
         V{"token=K", "amount=300.50", "account_no=12 34", "account_name=Asha Rao", "bank_name=State Bank", "ifsc_code=SBIN0001",
           "payment_type=bank", "mobile_no="},
         V{}},
        {PayoutMethod::Paytm, full, V{"token=K", "amount=300.50", "payment_type=paytm", "mobile_no=9876543210"}, V{}},
        {PayoutMethod::PhonePe, full, V{"token=K", "amount=300.50", "payment_type=phonepe"}, V{"mobile_no=9876543210", "upi_id=a@ybl"}},
        {PayoutMethod::GooglePay, {"60", "", "", "", "", "", "a@okaxis"}, V{"token=K", "amount=60", "payment_type=google_pay"},
         V{"upi_id=a@okaxis"}},
        {PayoutMethod::GooglePay, {"60", "", "", "", "", "9876543210", ""}, V{"token=K", "amount=60", "payment_type=google_pay"},
         V{"mobile_no=9876543210"}},
    };
    for (const Case& c : cases) {
        const WithdrawalRequest request = MakeWithdrawalRequest(c.method, c.form, "K");
        // The payment type labels a failure; the two Google Pay rows share one label, so tell them
        // apart by the printed fields.
        EXPECT_EQ(Names(request.fields), c.fields) << RulesOf(c.method).paymentType;
        EXPECT_EQ(Names(request.afterSessionData), c.after) << RulesOf(c.method).paymentType;
    }
}

}  // namespace
}  // namespace tolvani
