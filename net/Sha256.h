#pragma once
// SHA-256 digests, through OpenSSL (which only net/ includes).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvani::net {

// The digest of `bytes` as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);
// The digest of the file's contents, read in pieces; nothing when the file cannot be read.
std::optional<std::string> Sha256HexOfFile(const std::filesystem::path& file);

}  // namespace tolvani::net
