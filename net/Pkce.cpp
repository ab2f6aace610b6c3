/*
 * Turns bytes into unpadded base64url text and builds the verifier and its challenge on that. The
 * verifier has to be drawn first, since the challenge is the hash of its text.
 */
#include "net/Pkce.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

namespace tolvani::net {
namespace {

std::string Base64Url(const unsigned char* bytes, std::size_t size) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Three bytes give four characters of 6 bits each: 4d 61 6e becomes TWFu. For 32 bytes, ten
    // groups give 40 characters and the two bytes left over give 3, which makes 43.
    for (; i + 2 < size; i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // The bits missing from a last partial group are zero, and no '=' is added.
    if (size - i == 1) {
        const unsigned v = bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (size - i == 2) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

}  // namespace

std::string RandomUrlToken() {
    std::array<unsigned char, 32> bytes{};
    // Throwing keeps a failed draw from turning the zero-filled array into a token.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw std::runtime_error("no random bytes");
    return Base64Url(bytes.data(), bytes.size());
}

std::string ChallengeFor(const std::string& verifier) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    // The hash covers the verifier's characters, not the random bytes behind them.
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    return Base64Url(digest.data(), digest.size());
}

PkcePair MakePkcePair() {
    PkcePair pair;
    pair.verifier = RandomUrlToken();
    pair.challenge = ChallengeFor(pair.verifier);
    return pair;
}

}  // namespace tolvani::net
