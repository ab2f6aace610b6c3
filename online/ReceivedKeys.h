#pragma once
// The three ways the online board reads keys of what the match server sends.
//
// Each reader takes the key's JSON value (null when the key is missing). The first two work on
// the value's JSON text, as the server's contract says, and fail (nullopt) on a value of the wrong
// form; a handler whose key fails to read stops there and does nothing further.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/TokenData.h"

namespace tolvani {

// The value of `key` in `object`, or null when `object` is not an object or lacks the key.
const nlohmann::json& KeyOf(const nlohmann::json& object, std::string_view key);

// Text keys: the text between the first two double quotes of the value's JSON text. For a plain
// string that is the string itself; escapes inside it are not undone, and an escaped quote ends
// the text there. Fails when the JSON text has fewer than two double quotes.
std::optional<std::string> JsonToString(const nlohmann::json& value);

// Integer keys: the value's JSON text parsed as a whole decimal integer (optional sign, blanks
// around it allowed). A JSON string, a fraction or a number beyond 32 bits fails.
std::optional<int> JsonToInt(const nlohmann::json& value);

// Each element of a JSON array read as an integer key. Fails when it is not an array or any
// element fails.
std::optional<std::vector<int>> JsonToIntList(const nlohmann::json& value);

// Keys read by value: a JSON number, or a string holding a number. Fractions are cut towards
// zero; anything else, a missing key included, reads as 0.
int ReadIntByValue(const nlohmann::json& value);
// A string as it is, a number as its decimal text; anything else reads as empty.
std::string ReadTextByValue(const nlohmann::json& value);

// A token list: an array of {"user_id", "tokens"} objects; "user_id" by value, each token as an
// integer key. Fails as a whole when any entry is malformed or lacks four tokens.
std::optional<std::vector<TokenData>> ReadTokenList(const nlohmann::json& value);

}  // namespace tolvani
