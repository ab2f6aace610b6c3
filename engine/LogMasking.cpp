/*
 * Replaces sensitive values in log text with ***, by a method that suits the shape of the text.
 * MaskSecrets scans free text and hides values whose name looks secret, along with bearer and
 * basic credentials. MaskForm and MaskPayload know the structure of their input and work the other
 * way round, hiding values unless the name is listed as harmless. Both fall back to MaskSecrets
 * for what they cannot split or parse. Names are compared in the form that Normalise gives them.
 */
#include "engine/LogMasking.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <cctype>
#include <optional>

namespace tolvani::engine {
namespace {

// Lower case, with '-' read as '_': "Session-Data", "session_data" and "SESSION-DATA" are one name.
std::string Normalise(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    // tolower is undefined for negative values, which bytes of UTF-8 text can be as plain char,
    // hence the cast.
    for (char c : name) out.push_back(c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// Entries must be in normalised form, lower case with '_', because the comparison is exact. This
// list wins over kSecretParts, which is how "tokens" and "token_index" stay readable. A name added
// here shows its value in free text, forms and JSON alike.
constexpr std::string_view kHarmless[] = {
    // Status of replies and requests.
    "status", "message", "success", "sucess", "error", "count", "page", "type", "mode", "event",
    // The name a player shows at the table.
    "name",
    // The device's description and the app.
    "platform", "app_version", "devicename", "devicemodel", "os", "processortype", "systemmemorysize",
    // Tables and the match.
    "room", "room_fee", "room_type", "no_of_players", "fee", "amount", "payment_type", "position", "dice",
    "dice_value", "pending_dices", "dices_rolled", "six_rolled", "skip_turn", "player_index", "player_position",
    "current_turn", "current_turn_type", "token_index", "tokens", "tokenlist", "dead_tokens", "requesttokens",
    "life", "life_deduct", "rank", "color", "emoji_index", "is_active", "is_done", "is_left", "turn_start_at",
    "server_time", "pingcount", "numeric_id",
    // The Engine.IO open packet.
    "pinginterval", "pingtimeout", "maxpayload", "upgrades",
};

// Matched anywhere inside a normalised name, so "token" also covers "access_token" and "session"
// covers "sessionid".
constexpr std::string_view kSecretParts[] = {"token",  "otp",     "password", "passwd", "auth",   "session",
                                                           "secret", "account", "upi",      "ifsc",   "mobile", "phone"};

bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A percent escape at `at`: the byte it stands for.
std::optional<char> EscapeAt(std::string_view text, std::size_t at) {
    // An escape needs three characters, so a "%2" cut off at the end of the text is read as plain
    // characters.
    if (at + 2 >= text.size() || text[at] != '%') return std::nullopt;
    int high = HexValue(text[at + 1]);
    int low = HexValue(text[at + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%3D" gives 3 * 16 + 13 = 61, the character '='.
    return static_cast<char>(high * 16 + low);
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (auto escaped = EscapeAt(text, i)) {
            out.push_back(*escaped);
            // The loop's own step passes the third character.
            i += 2;
        } else {
            // In form encoding a plus sign stands for a space.
            out.push_back(text[i] == '+' ? ' ' : text[i]);
        }
    }
    return out;
}

// One character of the text, read through percent escapes: the byte and how many chars it took.
std::pair<char, std::size_t> ReadAt(std::string_view text, std::size_t at) {
    if (auto escaped = EscapeAt(text, at)) return {*escaped, 3};
    return {text[at], 1};
}

// Skips one quote, written plainly ("), escaped inside a JSON string (\") or percent-encoded (%22).
std::size_t SkipQuote(std::string_view text, std::size_t at, bool& quoted) {
    // Reset on each call, so after the second call in MaskSecrets the flag describes the value,
    // not the name before it.
    quoted = false;
    if (at + 1 < text.size() && text[at] == '\\' && text[at + 1] == '"') {
        quoted = true;
        return at + 2;
    }
    if (at < text.size() && text[at] == '"') {
        quoted = true;
        return at + 1;
    }
    if (auto escaped = EscapeAt(text, at); escaped && *escaped == '"') {
        quoted = true;
        return at + 3;
    }
    return at;
}

// Also passes '+' and "%20", so the same scan works on url-encoded text.
std::size_t SkipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t' || text[at] == '+') {
            ++at;
        } else if (auto escaped = EscapeAt(text, at); escaped && *escaped == ' ') {
            at += 3;
        } else {
            break;
        }
    }
    return at;
}

bool IsValueEnd(char c) {
    return c == '&' || c == ',' || c == '}' || c == ']' || c == ';' || std::isspace(static_cast<unsigned char>(c));
}

bool IsScheme(std::string_view word) {
    std::string lower = Normalise(word);
    return lower == "bearer" || lower == "basic" || lower == "token" || lower == "digest";
}

// The end of a value that starts at `start`.
std::size_t ValueEnd(std::string_view text, std::size_t start, bool quoted) {
    std::size_t end = start;
    // The result is the index of the closing quote, so the quote itself stays in the output. If
    // the quote is never closed, the value runs to the end of the text.
    if (quoted) {
        while (end < text.size()) {
            if (text[end] == '"') break;
            if (text[end] == '\\' && end + 1 < text.size()) {
                if (text[end + 1] == '"') break;  // the closing quote of escaped JSON
                // Any other escape is passed as a pair, so the second backslash of a double one is
                // not taken for the start of an escaped quote.
                end += 2;
                continue;
            }
            if (auto escaped = EscapeAt(text, end); escaped && *escaped == '"') break;
            ++end;
        }
        return end;
    }
    while (end < text.size()) {
        // Reading through escapes lets an encoded "%26" end the value just as a plain '&' does.
        auto [c, width] = ReadAt(text, end);
        if (IsValueEnd(c) || c == '"') break;
        end += width;
    }
    // "Authorization: Bearer abc": the credential is the word after the scheme.
    if (IsScheme(text.substr(start, end - start))) {
        // The recursion starts further on each time, so it ends. A scheme word with nothing after
        // it is itself the value.
        std::size_t next = SkipSpaces(text, end);
        if (next > end && next < text.size()) return ValueEnd(text, next, false);
    }
    return end;
}

// Where the name that starts at `at` ends; `decoded` gets it with percent escapes read.
std::size_t NameEnd(std::string_view text, std::size_t at, std::string& decoded) {
    // The result is a position in the raw text, while the decoded name may be shorter:
    // "access%5Ftoken" takes 14 characters and decodes to the 12 of "access_token".
    std::size_t pos = at;
    decoded.clear();
    while (pos < text.size()) {
        auto [c, width] = ReadAt(text, pos);
        if (!IsNameCharacter(c)) break;
        decoded.push_back(c);
        pos += width;
    }
    return pos;
}

// Whether a name may start at `at`: the character before it, read through an escape, is no name character.
bool NameMayStartAt(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    // In "%3Dtoken" the character before the name is 'D', which would look like part of it; read
    // as an escape it is '=', so the name may start there.
    if (at >= 3) {
        if (auto escaped = EscapeAt(text, at - 3)) return !IsNameCharacter(*escaped);
    }
    return !IsNameCharacter(text[at - 1]);
}

}  // namespace

bool IsHarmlessField(std::string_view name) {
    std::string normal = Normalise(name);
    return std::find(std::begin(kHarmless), std::end(kHarmless), normal) != std::end(kHarmless);
}

bool IsSecretField(std::string_view name) {
    // The harmless list is asked first, since names such as "token_index" would match a secret
    // part below.
    if (name.empty() || IsHarmlessField(name)) return false;
    std::string normal = Normalise(name);
    // "code" counts only as the whole name and "key" only as an ending: "api-key" is secret,
    // "keyboard" is not.
    if (normal == "code" || (normal.size() >= 3 && normal.ends_with("key"))) return true;
    return std::any_of(std::begin(kSecretParts), std::end(kSecretParts),
                       [&](std::string_view part) { return normal.find(part) != std::string::npos; });
}

// Walks the text name by name and copies it in stretches, putting *** in place of each value
// found. In "otp=1234&room=5" the name ends at 3 and the value spans 4 to 8, so "otp=" and *** are
// written and the scan resumes at '&', giving "otp=***&room=5".
std::string MaskSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Input before this index has been copied or replaced; the rest is still owed to the output.
    std::size_t copied = 0;
    std::string name;
    for (std::size_t i = 0; i < text.size();) {
        auto [first, firstWidth] = ReadAt(text, i);
        if (!IsNameCharacter(first) || !NameMayStartAt(text, i)) {
            i += firstWidth;
            continue;
        }
        std::size_t nameEnd = NameEnd(text, i, name);
        // "Bearer abc" on its own, wherever it stands.
        if (Normalise(name) == "bearer" || Normalise(name) == "basic") {
            std::size_t start = SkipSpaces(text, nameEnd);
            // At least one space must separate the scheme from the credential; otherwise the word
            // is treated like any other name.
            if (start > nameEnd && start < text.size() && !IsValueEnd(text[start])) {
                std::size_t end = ValueEnd(text, start, false);
                if (end > start) {
                    out.append(text.substr(copied, start - copied));
                    out.append("***");
                    copied = end;
                    i = end;
                    continue;
                }
            }
        }
        if (!IsSecretField(name)) {
            i = nameEnd;
            continue;
        }
        bool quoted = false;
        // Passes the closing quote of a JSON name, so that "otp":"12" reaches its colon.
        std::size_t pos = SkipQuote(text, nameEnd, quoted);
        pos = SkipSpaces(text, pos);
        // Nothing but spaces follows the name, so there is no value to hide; the tail is copied
        // after the loop.
        if (pos >= text.size()) break;
        auto [separator, separatorWidth] = ReadAt(text, pos);
        if (separator != ':' && separator != '=') {
            // Without a separator the name is ordinary prose, as in "token expired", and the scan
            // goes on behind it.
            i = nameEnd;
            continue;
        }
        pos = SkipSpaces(text, pos + separatorWidth);
        std::size_t start = SkipQuote(text, pos, quoted);
        std::size_t end = ValueEnd(text, start, quoted);
        // An empty quoted value is masked as well, while an empty unquoted one, as in
        // "otp=&room=5", stays as it is.
        if (end > start || quoted) {
            out.append(text.substr(copied, start - copied));
            out.append("***");
            copied = end;
            // For an empty quoted value end equals start, so the scan steps past the closing
            // quote; copied stays at end, which keeps that quote in the output.
            i = std::max(end, start + 1);
        } else {
            i = nameEnd;
        }
    }
    if (copied < text.size()) out.append(text.substr(copied));
    return out;
}

// Here an unlisted name is enough to hide a value: "room=12&user=ab" becomes "room=12&user=***".
// Names are decoded for the lookup but written as they came.
std::string MaskForm(std::string_view urlEncoded) {
    std::string out;
    std::size_t start = 0;
    // The bound is inclusive so that a trailing '&' yields one last empty field and is kept.
    while (start <= urlEncoded.size()) {
        std::size_t end = urlEncoded.find('&', start);
        if (end == std::string_view::npos) end = urlEncoded.size();
        std::string_view field = urlEncoded.substr(start, end - start);
        // start > 0 covers a leading '&', where the output is still empty at the second field.
        if (!out.empty() || start > 0) out.push_back('&');
        std::size_t equals = field.find('=');
        std::string_view name = field.substr(0, equals);
        if (equals == std::string_view::npos) {
            // A field without '=' has no name to look up, so it is scanned as free text.
            out.append(MaskSecrets(field));
        } else if (IsHarmlessField(PercentDecode(name))) {
            out.append(field);
        } else {
            out.append(name);
            out.append("=***");
        }
        start = end + 1;
    }
    return out;
}

namespace {

// Each object member is judged by its own key, and array elements share the verdict on their
// array: {"tokens":[1,2],"user":["a"]} keeps the numbers and hides "a". A harmless key does not
// cover objects below it, so {"room":{"otp":5}} still loses the 5.
void MaskJson(nlohmann::json& value, bool harmless) {
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) MaskJson(member, IsHarmlessField(key));
    } else if (value.is_array()) {
        for (auto& element : value) MaskJson(element, harmless);
    } else if (!harmless && !value.is_null() && !value.is_boolean()) {
        // Null and booleans are left as they are; a number turns into a string here.
        value = "***";
    }
}

}  // namespace

// Handles bare JSON and JSON behind a run of digits: 42["move",{"dice":3,"user":"ab"}] becomes
// 42["move",{"dice":3,"user":"***"}].
std::string MaskPayload(std::string_view text) {
    std::size_t start = text.find_first_of("[{");
    if (start == std::string_view::npos) return MaskSecrets(text);
    // What comes before the JSON of a frame is its packet type and acknowledgement id.
    for (std::size_t i = 0; i < start; ++i) {
        // Anything but digits before the first bracket means ordinary text that happens to contain
        // one.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return MaskSecrets(text);
    }
    // With exceptions turned off, a failed parse gives a discarded value, which the next line
    // sends to the free-text scan.
    nlohmann::json json = nlohmann::json::parse(text.substr(start), nullptr, false);
    if (json.is_discarded()) return MaskSecrets(text);
    if (json.is_array() && !json.empty() && json.front().is_string() && start > 0) {
        // An event frame: ["name", data...]; the name stays.
        for (std::size_t i = 1; i < json.size(); ++i) MaskJson(json[i], false);
    } else {
        // An array without leading digits is no event frame, so its first string is masked too.
        MaskJson(json, false);
    }
    // The JSON is written anew, so spacing and key order may differ from the input. Invalid UTF-8
    // is replaced, where the default handler would throw.
    return std::string(text.substr(0, start)) + json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tolvani::engine
