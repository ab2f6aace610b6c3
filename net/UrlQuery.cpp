/*
 * Cuts the query out of a URL, splits it into pairs and decodes them, with QueryValue running all
 * three steps for a single name. Splitting comes before decoding, so an escaped "&" or "=" stays
 * part of its name or value.
 */
#include "net/UrlQuery.h"

namespace tolvani::net {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string_view QueryOf(std::string_view url) {
    const std::size_t question = url.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = url.substr(question + 1);
    const std::size_t hash = query.find('#');
    return hash == std::string_view::npos ? query : query.substr(0, hash);
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

QueryPairs ParseQuery(std::string_view query) {
    QueryPairs pairs;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // "a=1&&b" gives ("a", "1") and ("b", ""): the empty piece is skipped, and a name without
        // "=" gets an empty value.
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) pairs.emplace_back(PercentDecode(pair), std::string());
        else pairs.emplace_back(PercentDecode(pair.substr(0, equals)), PercentDecode(pair.substr(equals + 1)));
    }
    return pairs;
}

std::optional<std::string> QueryValue(std::string_view url, std::string_view name) {
    for (auto& [key, value] : ParseQuery(QueryOf(url)))
        if (key == name) return value;
    return std::nullopt;
}

}  // namespace tolvani::net
