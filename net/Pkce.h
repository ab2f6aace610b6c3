#pragma once
// Proof key for the authorization-code exchange (RFC 7636, method S256), and the random state
// that ties a redirect to the sign-in that asked for it. Both come from OpenSSL's generator.

#include <string>

namespace tolvani::net {

struct PkcePair {
    std::string verifier;   // 43 characters of base64url
    std::string challenge;  // base64url of the verifier's SHA-256, without padding
};

PkcePair MakePkcePair();
std::string ChallengeFor(const std::string& verifier);
// 32 random bytes as base64url.
std::string RandomUrlToken();

}  // namespace tolvani::net
