/*
 * Hands each request to OpenSSL's one-shot call and returns the 32 bytes by value; a call that
 * fails or reports another length throws std::runtime_error, so a caller never receives a partly
 * filled digest.
 */
#include "engine/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace tolvani::engine {

Sha256Digest Sha256(std::span<const std::uint8_t> data) {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (!EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) || length != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

Sha256Digest HmacSha256(std::span<const std::uint8_t> key, std::string_view message) {
    Sha256Digest digest{};
    unsigned int length = 0;
    // OpenSSL refuses a null key pointer even with length 0; an empty key is still a key.
    static const std::uint8_t kNoKey = 0;
    const std::uint8_t* keyBytes = key.empty() ? &kNoKey : key.data();
    // The key length goes to OpenSSL as an int, so a key must be no longer than INT_MAX bytes.
    if (!HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
              message.size(), digest.data(), &length) ||
        length != digest.size())
        throw std::runtime_error("HMAC-SHA-256 failed");
    return digest;
}

}  // namespace tolvani::engine
