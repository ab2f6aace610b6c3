/*
 * Reads a sign-in reply by walking one table, where each row ties a JSON key to the form of its
 * value, a function that puts the value away, and one use per reader. StoreUserRecord turns the
 * reader into a column number, skips what that reader does not use, and passes each value read to
 * the row's function, which writes to GameDefaults, to the result, or to both. The five uses in a
 * row must therefore stay in the order of UserRecordReader, and the row order is the order of
 * storing.
 */
#include "frontend/UserRecord.h"

#include <array>
#include <functional>

#include "frontend/ApiReply.h"
#include "services/GameDefaults.h"

namespace tolvani {
namespace {

// Required stops the reading when the key is missing or malformed. Optional lets the key be
// absent, but a malformed value still stops it. Ignored is not looked at, so even a malformed
// value has no effect.
enum class Use { Required, Optional, Ignored };
// Permission fills the same flag member as Flag but is read by a ReplyValue function of its own.
enum class Form { Text, Flag, Amount, Integer, Permission };

constexpr Use R = Use::Required;
constexpr Use O = Use::Optional;
constexpr Use X = Use::Ignored;

// ReadValue fills only the member that belongs to the row's form and leaves the others at their
// defaults, so a row's store function must read the member matching its form.
struct Value {
    std::string text;
    bool flag = false;
    float amount = 0;
    std::int32_t integer = 0;
};

using Destination = void (*)(const Value&, UserRecordResult&);

struct Entry {
    const char* key;
    Form form;
    Destination store;
    // Auto sign-in, refresh, login by one-time password, sign-up verification, Facebook sign-in.
    std::array<Use, 5> use;
};

// An empty text never replaces a stored one (so an empty "profilepic" keeps the old picture).
void StoreText(void (*setter)(const std::string&), const std::string& value) {
    // The setter's parameter type also selects the storing overload of a GameDefaults name that
    // reads when called without arguments.
    if (!value.empty()) setter(value);
}

// Read the uses by column: "referral_code" with O first may be missing in the automatic sign-in
// but not for the other readers. The three "can_" rows are read only by AutoLogin and
// SignUpVerify, so for the other readers those result fields stay empty, which is not the same as
// false.
const Entry kUserRecord[] = {
    {"token", Form::Text, [](const Value& v, UserRecordResult&) { StoreText(&GameDefaults::AUTH_KEY, v.text); }, {R, R, R, R, R}},
    {"otp_verified", Form::Flag,
     [](const Value& v, UserRecordResult& r) {
         GameDefaults::MOBILE_VERIFIED(v.flag);
         // The caller gets the flag as well as the store; after SignUpVerify, which ignores this
         // row, otpVerified stays empty.
         r.otpVerified = v.flag;
     },
     {R, R, R, X, R}},
    {"email_verified", Form::Flag, [](const Value& v, UserRecordResult&) { GameDefaults::EMAIL_VERIFIED(v.flag); }, {R, R, R, X, R}},
    {"username", Form::Text, [](const Value& v, UserRecordResult&) { StoreText(&GameDefaults::USERNAME, v.text); }, {R, R, R, R, R}},
    {"name", Form::Text, [](const Value& v, UserRecordResult&) { StoreText(&GameDefaults::FULLNAME, v.text); }, {R, R, R, R, R}},
    {"profilepic", Form::Text, [](const Value& v, UserRecordResult&) { StoreText(&GameDefaults::PROFILEPIC, v.text); }, {R, R, R, R, R}},
    {"referral_code", Form::Text, [](const Value& v, UserRecordResult&) { StoreText(&GameDefaults::REFCODE, v.text); }, {O, R, R, R, R}},
    {"email", Form::Text, [](const Value& v, UserRecordResult&) { StoreText(&GameDefaults::EMAIL, v.text); }, {R, R, R, R, R}},
    {"mobileno", Form::Text, [](const Value& v, UserRecordResult&) { StoreText(&GameDefaults::PHONE, v.text); }, {R, R, R, R, R}},
    {"numeric_id", Form::Text, [](const Value& v, UserRecordResult&) { StoreText(&GameDefaults::USERID, v.text); }, {R, R, R, R, R}},
    {"main_wallet", Form::Amount, [](const Value& v, UserRecordResult&) { GameDefaults::WALLET(v.amount); }, {R, R, R, R, R}},
    {"win_wallet", Form::Amount, [](const Value& v, UserRecordResult&) { GameDefaults::WINAMOUNT(v.amount); }, {O, R, R, R, R}},
    {"total_match", Form::Integer, [](const Value& v, UserRecordResult&) { GameDefaults::TOTALMATCH(v.integer); }, {R, R, R, X, R}},
    {"total_win", Form::Integer, [](const Value& v, UserRecordResult&) { GameDefaults::TOTALWINMATCH(v.integer); }, {O, O, R, X, O}},
    {"facebook_id", Form::Text, [](const Value& v, UserRecordResult& r) { r.facebookId = v.text; }, {R, R, R, X, X}},
    {"can_refer", Form::Permission, [](const Value& v, UserRecordResult& r) { r.canRefer = v.flag; }, {R, X, X, R, X}},
    {"can_withdraw", Form::Permission, [](const Value& v, UserRecordResult& r) { r.canWithdraw = v.flag; }, {R, X, X, R, X}},
    {"can_deposit", Form::Permission, [](const Value& v, UserRecordResult& r) { r.canDeposit = v.flag; }, {R, X, X, R, X}},
};

// Reads one key in its form; false when the value is missing or has the wrong form.
bool ReadValue(const nlohmann::json& data, const Entry& entry, Value& value) {
    switch (entry.form) {
        case Form::Text:
            // The test is whether a value came back, not what it holds, so a flag of false or an
            // amount of 0 counts as read. The comma assigns first and then makes the result true.
            if (auto text = ReplyValue::Text(data, entry.key)) return value.text = *text, true;
            return false;
        case Form::Flag:
            if (auto flag = ReplyValue::Flag(data, entry.key)) return value.flag = *flag, true;
            return false;
        case Form::Permission:
            if (auto flag = ReplyValue::Permission(data, entry.key)) return value.flag = *flag, true;
            return false;
        case Form::Amount:
            if (auto amount = ReplyValue::Amount(data, entry.key)) return value.amount = *amount, true;
            return false;
        case Form::Integer:
            if (auto integer = ReplyValue::Integer(data, entry.key)) return value.integer = *integer, true;
            return false;
    }
    return false;
}

}  // namespace

UserRecordResult StoreUserRecord(const nlohmann::json& data, UserRecordReader reader) {
    UserRecordResult result;
    // The enum's values count from 0, so FacebookLogin gives 4, the last of the five columns.
    const auto column = static_cast<std::size_t>(reader);
    for (const Entry& entry : kUserRecord) {
        Use use = entry.use[column];
        if (use == Use::Ignored) continue;
        if (use == Use::Optional && !ReplyValue::Has(data, entry.key)) continue;
        Value value;
        if (!ReadValue(data, entry, value)) {
            // Missing and malformed look the same to the caller: only the key is named, and
            // complete stays false.
            result.stoppedAt = entry.key;
            return result;
        }
        entry.store(value, result);
    }
    result.complete = true;
    return result;
}

}  // namespace tolvani
