/*
 * Reads single values out of received JSON with two degrees of strictness. The JsonTo functions
 * return nullopt when a value has the wrong form, while the ByValue functions fall back to 0 or
 * empty text. KeyOf supplies the value and stands in a null for a missing key, so a lookup can be
 * passed straight to any reader. ReadTokenList combines both: strict for the tokens, lenient for
 * the user id.
 */
#include "online/ReceivedKeys.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "net/SocketIoCodec.h"

namespace tolvani {
namespace {

std::string_view TrimBlanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The whole text must be used up, so "12ab" fails rather than reading as 12, and a number too
// large for long long fails too.
std::optional<long long> ParseWholeInteger(std::string_view text) {
    text = TrimBlanks(text);
    // std::from_chars accepts a minus sign but not a plus, so the plus is removed by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// Cuts before checking the range, so 2147483647.9 still fits. Infinity, NaN and numbers outside
// int give 0, since casting them would be undefined.
int TruncateToInt(double number) {
    number = std::trunc(number);
    if (!std::isfinite(number) || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(number);
}

}  // namespace

const nlohmann::json& KeyOf(const nlohmann::json& object, std::string_view key) {
    // Static so that the returned reference outlives the call. A reference to a found value points
    // into the object and lasts only as long as it does.
    static const nlohmann::json kMissing;
    if (!object.is_object()) return kMissing;
    auto it = object.find(key);
    return it == object.end() ? kMissing : *it;
}

// The value's type is not checked: 5 has no quotes and fails, but the array ["x"] yields x.
std::optional<std::string> JsonToString(const nlohmann::json& value) {
    std::string text = net::DumpJson(value);
    std::size_t first = text.find('"');
    if (first == std::string::npos) return std::nullopt;
    std::size_t second = text.find('"', first + 1);
    if (second == std::string::npos) return std::nullopt;
    return text.substr(first + 1, second - first - 1);
}

std::optional<int> JsonToInt(const nlohmann::json& value) {
    // Settles the type before any text is parsed; 5.0 is stored as a float and so fails, although
    // its value is whole.
    if (!value.is_number_integer() && !value.is_number_unsigned()) return std::nullopt;
    std::optional<long long> number = ParseWholeInteger(net::DumpJson(value));
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*number);
}

std::optional<std::vector<int>> JsonToIntList(const nlohmann::json& value) {
    // An empty array passes and gives an empty list, which differs from nullopt.
    if (!value.is_array()) return std::nullopt;
    std::vector<int> numbers;
    numbers.reserve(value.size());
    for (const nlohmann::json& element : value) {
        std::optional<int> number = JsonToInt(element);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

int ReadIntByValue(const nlohmann::json& value) {
    // Tested before the signed case, which is also true for unsigned values; read as signed, a
    // huge one could turn negative and lose its meaning.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(number);
    }
    if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return 0;
        return static_cast<int>(number);
    }
    if (value.is_number_float()) return TruncateToInt(value.get<double>());
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // Whole numbers are tried first. Text that fails here, such as "3.7" or "1e3", goes on to
        // the decimal reading below and gives 3 or 1000.
        if (auto whole = ParseWholeInteger(text)) {
            if (*whole < std::numeric_limits<int>::min() || *whole > std::numeric_limits<int>::max()) return 0;
            return static_cast<int>(*whole);
        }
        std::string_view trimmed = TrimBlanks(text);
        // strtod needs a terminating zero, which a string_view does not guarantee.
        std::string copy(trimmed);
        if (copy.empty()) return 0;
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old value
        // would otherwise be taken for a failure.
        errno = 0;
        double number = std::strtod(copy.c_str(), &end);
        if (end != copy.c_str() + copy.size() || errno == ERANGE) return 0;
        // strtod also reads hexadecimal, "inf" and "nan": only plain decimals count here.
        if (copy.find_first_not_of("+-0123456789.eE") != std::string::npos) return 0;
        return TruncateToInt(number);
    }
    return 0;
}

// Unlike JsonToString, this returns the decoded string, with escapes undone and inner quotes kept.
std::string ReadTextByValue(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return net::DumpJson(value);
    return {};
}

std::optional<std::vector<TokenData>> ReadTokenList(const nlohmann::json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<TokenData> list;
    for (const nlohmann::json& entry : value) {
        if (!entry.is_object()) return std::nullopt;
        std::optional<std::vector<int>> tokens = JsonToIntList(KeyOf(entry, "tokens"));
        // The count is settled before the copy below, because std::copy does no bounds check on
        // its destination.
        if (!tokens || tokens->size() != 4) return std::nullopt;
        TokenData data;
        // A missing user_id leaves the text empty and does not reject the list, unlike bad tokens.
        data.userId = ReadTextByValue(KeyOf(entry, "user_id"));
        std::copy(tokens->begin(), tokens->end(), data.tokenTiles.begin());
        list.push_back(std::move(data));
    }
    return list;
}

}  // namespace tolvani
