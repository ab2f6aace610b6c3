/*
 * Turns single fields of a JSON record into display text with a colour. The public readers reach
 * their key through Member, directly or by way of ReadAmount, so a missing key, a null and a
 * record that is not an object all look alike to them. Amounts carry both a number, which decides
 * sign and colour, and a text, which is what gets shown. The three amount readers share Signed and
 * differ in how they present zero.
 */
#include "wallet/AccountRecords.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace tolvani::wallet {

namespace {

using nlohmann::json;

// The result points into the record, so it is valid only while the record lives unchanged.
const json* Member(const json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    auto it = record.find(key);
    if (it == record.end() || it->is_null()) return nullptr;
    return &*it;
}

// Strips spaces and tabs but not line breaks, which later make number parsing fail. Text made only
// of blanks becomes empty.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Expects a JSON number. Integers are dumped directly, since going through double could round
// large ones; other numbers get the shortest text that reads back the same, so 12.50 gives "12.5"
// and 12.0 gives "12".
std::string NumberText(const json& value) {
    if (value.is_number_integer()) return value.dump();
    const double number = value.get<double>();
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return error == std::errc() ? std::string(buffer, end) : value.dump();
}

// An amount with the text it is shown with: a number, or a text holding a decimal number.
struct Amount {
    double value = 0;
    std::string text;
};

std::optional<Amount> ReadAmount(const json& record, const char* key) {
    const json* value = Member(record, key);
    if (!value) return std::nullopt;
    if (value->is_number()) {
        const double number = value->get<double>();
        if (!std::isfinite(number)) return std::nullopt;
        return Amount{number, NumberText(*value)};
    }
    if (!value->is_string()) return std::nullopt;
    const std::string text = Trim(value->get<std::string>());
    double number = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no leading "+"; a sent "+5" is read as 5 and shown without it.
    if (begin != end && *begin == '+') ++begin;
    auto [stop, error] = std::from_chars(begin, end, number);
    // The whole text must be consumed, so "12abc" is refused. from_chars also accepts "inf" and
    // "nan", which the finite check turns away.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(number)) return std::nullopt;
    // Keeps the digits as sent instead of reformatting them: " +5.00 " yields the value 5 and the
    // text "5.00".
    return Amount{number, std::string(begin, end)};
}

ShownValue Missing() { return {kNoValue, kPlainWhite}; }

// A negative text already carries its minus, so only the other branch adds a sign. Callers deal
// with zero beforehand, as it would come out here as a green gain.
ShownValue Signed(const Amount& amount) {
    if (amount.value < 0) return {amount.text, kLoss};
    return {"+" + amount.text, kGain};
}

// Accepts a JSON integer or a text that is entirely one. "12.5" stops at the point and is refused,
// as are a leading plus, a text too large for 64 bits and a JSON number with a fraction.
std::optional<std::int64_t> WholeNumber(const json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (!value.is_string()) return std::nullopt;
    const std::string text = Trim(value.get<std::string>());
    std::int64_t number = 0;
    auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
    return number;
}

}  // namespace

// Strings pass through untrimmed; booleans, arrays and objects fall to the last line.
ShownValue PlainValue(const json& record, const char* key) {
    const json* value = Member(record, key);
    if (!value) return Missing();
    if (value->is_string()) return {value->get<std::string>(), kPlainWhite};
    if (value->is_number()) return {NumberText(*value), kPlainWhite};
    return Missing();
}

ShownValue DateValue(const json& record, const char* key) {
    const json* value = Member(record, key);
    if (!value) return Missing();
    const std::optional<std::int64_t> millis = WholeNumber(*value);
    // Before 1970 or past year 9999 is no date a server wrote.
    if (!millis || *millis <= 0 || *millis > 253402300799999) return Missing();
    // Whole-number division drops the milliseconds: 1700000000123 becomes 1700000000.
    const std::time_t seconds = static_cast<std::time_t>(*millis / 1000);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return Missing();
    char buffer[40];
    if (std::strftime(buffer, sizeof buffer, "%d/%m/%Y %I:%M %p", &local) == 0) return Missing();
    return {buffer, kPlainWhite};
}

ShownValue ProfitLossValue(const json& record) {
    const std::optional<Amount> amount = ReadAmount(record, "pl");
    if (!amount) return Missing();
    // Compares the number, not the text, so "0.00" and "-0" also show as "+0".
    if (amount->value == 0) return {"+0", kPlainWhite};
    return Signed(*amount);
}

ShownValue RowAmountValue(const json& record) {
    const std::optional<Amount> amount = ReadAmount(record, "txn_amount");
    if (!amount) return Missing();
    // Unlike the game record's zero, a zero here keeps the gain colour.
    if (amount->value == 0) return {"+0", kGain};
    return Signed(*amount);
}

ShownValue DetailAmountValue(const json& record, const char* key) {
    const std::optional<Amount> amount = ReadAmount(record, key);
    if (!amount) return Missing();
    // Zero gets no plus sign here, and "0.00" is shortened to "0".
    if (amount->value == 0) return {"0", kPlainWhite};
    return Signed(*amount);
}

std::optional<ShownValue> StatusValue(const json& record) {
    const json* value = Member(record, "status");
    if (!value || !value->is_string()) return std::nullopt;
    // Compared whole and case-sensitively, without trimming, so "s" or "S " gives nullopt.
    const std::string& letter = value->get_ref<const std::string&>();
    if (letter == "S") return ShownValue{"Success", kGain};
    if (letter == "P") return ShownValue{"Pending", kPending};
    if (letter == "F") return ShownValue{"Failed", kLoss};
    if (letter == "C") return ShownValue{"Cancelled", kLoss};
    if (letter == "FL") return ShownValue{"Flagged", kLoss};
    return std::nullopt;
}

std::optional<std::string> TransactionTypeName(const json& record) {
    const json* value = Member(record, "txn_type");
    if (!value || !value->is_string()) return std::nullopt;
    const std::string& letter = value->get_ref<const std::string&>();
    if (letter == "A") return "ADMIN";
    // Whole-text comparison keeps "R" and "REF" apart whatever the order of the tests.
    if (letter == "G") return "GAME";
    if (letter == "P") return "PAYTM";
    if (letter == "REF") return "REFERRAL";
    if (letter == "B") return "BONUS";
    if (letter == "R") return "REFUND";
    if (letter == "O") return "OTHER";
    return std::nullopt;
}

// An empty array gives an empty list, which callers can tell from nullopt. The records are copies,
// so they may outlive the body; an array of two objects and a number yields two.
std::optional<std::vector<json>> ReadRecordList(const json& body) {
    const json* data = Member(body, "data");
    if (!data || !data->is_array()) return std::nullopt;
    std::vector<json> records;
    records.reserve(data->size());
    for (const json& element : *data)
        if (element.is_object()) records.push_back(element);
    return records;
}

}  // namespace tolvani::wallet
