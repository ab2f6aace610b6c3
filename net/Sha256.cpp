/*
 * Hashes memory or a file through OpenSSL's EVP calls: NewSha256() makes a ready context, updates
 * feed it, and Finish() turns the result into hex. A failure travels as a null context or an empty
 * optional.
 */
#include "net/Sha256.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

namespace tolvani::net {
namespace {

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

std::string ToHex(const unsigned char* digest, unsigned int length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte comes first, so 0x3f becomes "3f".
        hex.push_back(kDigits[digest[i] >> 4]);
        hex.push_back(kDigits[digest[i] & 0x0f]);
    }
    return hex;
}

Context NewSha256() {
    Context context(EVP_MD_CTX_new());
    // A context that cannot be initialised is released here, so callers need only one null test.
    if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) context.reset();
    return context;
}

std::optional<std::string> Finish(EVP_MD_CTX* context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1) return std::nullopt;
    return ToHex(digest, length);
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    Context context = NewSha256();
    // Failure gives an empty string, which cannot be confused with a digest: even empty input has
    // 64 digits.
    if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) return {};
    return Finish(context.get()).value_or(std::string());
}

std::optional<std::string> Sha256HexOfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    Context context = NewSha256();
    if (!context) return std::nullopt;
    std::array<char, 64 * 1024> buffer{};
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = in.gcount();
        // The last read usually comes up short and ends the loop, but its bytes still count. An
        // empty file adds nothing and yields the digest of no bytes.
        if (got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) return std::nullopt;
    }
    // A normal end of file sets the fail bit too, so only bad() tells a read error apart.
    if (in.bad()) return std::nullopt;
    return Finish(context.get());
}

}  // namespace tolvani::net
