#pragma once
// Quick paths for the JSON text of Socket.IO frames, which is almost always small and plain:
// short ASCII strings, whole numbers, a few nested objects. Whatever is not plain is left to
// nlohmann's parser and serializer, so the text written and the values read are exactly theirs.
// Internal to net/ (see SocketIoCodec.h for ParseJsonBounded and DumpJson).

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tolvani::net {

// Appends the compact JSON text of `value` (as dump() without indent would write it; invalid
// UTF-8 in strings replaced).
void AppendJson(std::string& out, const nlohmann::json& value);
// Appends `text` as a JSON string.
void AppendJsonString(std::string& out, std::string_view text);

// The value of plain JSON text: objects, arrays, strings of printable ASCII without escapes,
// whole numbers of up to 18 digits, true, false and null, with JSON's white space. Anything else
// (a fraction or an exponent, an escape, a byte outside printable ASCII in a string, any error)
// gives nullopt, and the text is for the full parser to accept or refuse. Does not bound nesting:
// the caller does.
std::optional<nlohmann::json> ParsePlainJson(std::string_view text);

}  // namespace tolvani::net
