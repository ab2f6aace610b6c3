#pragma once
// SHA-256 and HMAC-SHA-256 for game code that must check what a server sent (the match server's
// dice). The hashing itself is OpenSSL's, kept behind this header like every other platform library.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvani::engine {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::span<const std::uint8_t> data);
Sha256Digest HmacSha256(std::span<const std::uint8_t> key, std::string_view message);

}  // namespace tolvani::engine
