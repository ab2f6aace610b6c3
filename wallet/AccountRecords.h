#pragma once
// How the account's records read: the value forms of the game, transaction and referral rows
// and of the transaction detail, and the list of records in a history reply.
//
// Every reader takes whatever the server sent for one key. A missing key, JSON null or a value
// of the wrong form shows as "--" in white: a row is never left blank and never guessed at.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Geometry.h"
#include "ui/UiLook.h"

namespace tolvani::wallet {

// A record's values are shown in the palette's state colours.
inline constexpr engine::Color kPlainWhite = look::kLightText;
inline constexpr engine::Color kGain = look::kStatusGood;
inline constexpr engine::Color kLoss = look::kStatusBad;
inline constexpr engine::Color kPending = look::kStatusPending;
inline constexpr const char* kNoValue = "--";

// A text and the colour it is shown in.
struct ShownValue {
    std::string text;
    engine::Color color = kPlainWhite;
    bool operator==(const ShownValue&) const = default;
};

// A value as sent: a JSON string as it is, a number as its decimal text; "--" otherwise.
ShownValue PlainValue(const nlohmann::json& record, const char* key);
// "created_at": Unix milliseconds (as text or number) in local time, "dd/MM/yyyy hh:mm tt";
// the text "0" (and anything that is not a whole number) shows "--".
ShownValue DateValue(const nlohmann::json& record, const char* key);
// A game record's "pl": "+" and the value in green when positive, the value in red when
// negative, "+0" in white when zero.
ShownValue ProfitLossValue(const nlohmann::json& record);
// A transaction row's "txn_amount": negative in red, otherwise "+" and the value in green.
ShownValue RowAmountValue(const nlohmann::json& record);
// The detail panel's three amounts: "0" in white when zero, otherwise as a signed amount.
ShownValue DetailAmountValue(const nlohmann::json& record, const char* key);
// "status" and "txn_type" by their letters; nullopt for a letter outside the tables (the detail
// panel then leaves that text as it was).
std::optional<ShownValue> StatusValue(const nlohmann::json& record);
std::optional<std::string> TransactionTypeName(const nlohmann::json& record);

// The records of a history reply's "data": its objects, in the order given. Anything that is
// not an object inside the array is dropped. nullopt when "data" is not an array.
std::optional<std::vector<nlohmann::json>> ReadRecordList(const nlohmann::json& body);

}  // namespace tolvani::wallet
