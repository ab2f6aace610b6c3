/*
 * Reads a web reply leniently, so that a missing or odd field gives an empty result and not an
 * exception. ApiReply::Read records whether the transport failed and whether the body was empty,
 * then parses the body; its accessors and the ReplyValue functions go through Member, which treats
 * an absent key, a null and a non-object alike. ReplyValue then converts one field at a time,
 * accepting numbers sent as text.
 */
#include "frontend/ApiReply.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace tolvani {
namespace {

// The result points into the given object, so it is valid only while that object lives unchanged.
const nlohmann::json* Member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// The casts matter: isspace is undefined for negative values, which a plain char can hold for
// bytes above 127.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// from_chars takes neither leading spaces nor a plus sign, so both are removed first: " +42 "
// gives 42.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses leftovers, as in "12a" or "12.5", and the error check refuses
    // overflow, as in "3000000000".
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<float> ParseAmount(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", hence the test for a finite value.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

namespace ReplyValue {

bool Has(const nlohmann::json& object, std::string_view key) { return Member(object, key) != nullptr; }

std::optional<std::string> Text(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = Member(object, key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    // A number comes back as its JSON text, so 12 reads as "12"; a boolean, array or object gives
    // nothing.
    if (value->is_number()) return value->dump();
    return std::nullopt;
}

std::optional<std::int32_t> Integer(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = Member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_integer()) {
        // Unsigned values are read as such because a large one would turn negative as int64. The
        // range test then rejects 3000000000 instead of wrapping it. A number written as 5.0 is
        // not an integer to the parser and gives nothing.
        auto wide = value->is_number_unsigned() ? static_cast<long double>(value->get<std::uint64_t>())
                                                : static_cast<long double>(value->get<std::int64_t>());
        if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t>(wide);
    }
    if (value->is_string()) return ParseInteger(value->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<float> Amount(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = Member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number()) {
        float amount = value->get<float>();
        // A value such as 1e300 fits the parser's double but not a float.
        if (!std::isfinite(amount)) return std::nullopt;
        return amount;
    }
    if (value->is_string()) return ParseAmount(value->get_ref<const std::string&>());
    return std::nullopt;
}

// Strict: numbers and other words give nothing, so the caller can tell unknown from false.
std::optional<bool> Flag(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = Member(object, key);
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_string()) {
        std::string_view text = Trimmed(value->get_ref<const std::string&>());
        if (EqualsIgnoringCase(text, "true")) return true;
        if (EqualsIgnoringCase(text, "false")) return false;
    }
    return std::nullopt;
}

// Looser than Flag: whatever is present counts as granted except a JSON false or the exact text
// "False". The comparison neither trims nor ignores case.
std::optional<bool> Permission(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = Member(object, key);
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_string() && value->get_ref<const std::string&>() == "False") return false;
    return true;
}

}  // namespace ReplyValue

// A failed transport does not stop the parsing, so a body that came with it can still be read.
ApiReply ApiReply::Read(const net::HttpReply& reply) {
    ApiReply read;
    read.transportFailed_ = reply.Failed();
    read.empty_ = reply.body.empty();
    if (read.empty_) return read;
    // A body that is not JSON reads as a non-object, which stops every operation.
    read.body_ = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
    if (read.body_.is_discarded()) read.body_ = nullptr;
    return read;
}

// A status sent as text, such as "200", is accepted too.
std::optional<int> ApiReply::Status() const { return ReplyValue::Integer(body_, "status"); }

// Stricter than ReplyValue::Text: a number is not taken as a message.
std::optional<std::string> ApiReply::Message() const {
    const nlohmann::json* value = Member(body_, "message");
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The pointer refers to this reply's own body and must not outlive it; an array under "data"
// counts as no data.
const nlohmann::json* ApiReply::Data() const {
    const nlohmann::json* value = Member(body_, "data");
    return value && value->is_object() ? value : nullptr;
}

}  // namespace tolvani
