#pragma once
// The query of a URL as name/value pairs, the way a browser form encodes it: pairs split at "&",
// name and value at the first "=", "+" read as a space and %XX sequences decoded. A malformed
// escape is kept as it stands. Used for the redirect that brings an authorization code back.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvani::net {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The query of `url`: after its first "?", up to a "#". Empty when there is none.
std::string_view QueryOf(std::string_view url);
QueryPairs ParseQuery(std::string_view query);
// The first value of `name` in the query of `url`, or nothing.
std::optional<std::string> QueryValue(std::string_view url, std::string_view name);
std::string PercentDecode(std::string_view text);

}  // namespace tolvani::net
