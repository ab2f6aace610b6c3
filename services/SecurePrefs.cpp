/*
 * Keeps settings in a key-value store as scrambled text that carries its own digest. A setter
 * turns the value into text, Encrypt puts the digest before the scrambled units and writes both as
 * Base64; a getter goes back through Decrypt, which recomputes the digest and refuses a mismatch.
 * The setting's name takes part in both steps. Attach has to come before the first write, and the
 * scramble key is taken from the device on first use by Init. Changing the digest, the key or the
 * text forms makes values already stored unreadable.
 */
#include "services/SecurePrefs.h"

#include <array>
#include <charconv>
#include <cmath>

#include "engine/Log.h"
#include "services/Utf16Text.h"

namespace tolvani {
namespace {

// Digest reads MD5_KEY by position and wraps at its end, so a key of another length would change
// the digests.
static_assert(SecurePrefs::MD5_KEY.size() == 418, "the digest key has 418 characters");
static_assert(build::kDigestScale > 0.0f && build::kDigestScale < 1.0f, "the digest scale is a fraction below 1");

constexpr std::string_view kCheckFailedText = "<<0>>";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the six-bit value of a Base64 character, or -1 for anything else, including '='.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Returns true so that callers can log and leave within one condition.
bool StoreMissing(const char* operation) {
    engine::Log::Error(std::string("SecurePrefs: ") + operation + " before a settings store was attached");
    return true;
}

}  // namespace

// The store is borrowed, not owned, and must stay valid while it is attached. Clearing initiated
// makes the next use fetch the identifier again.
void SecurePrefs::Attach(engine::KeyValueStore* store, std::function<std::string()> deviceIdentifier) {
    store_ = store;
    deviceIdentifier_ = std::move(deviceIdentifier);
    Key = build::kScrambleSeedKey;
    initiated = false;
}

void SecurePrefs::Init() {
    // Set first, so a provider that itself uses SecurePrefs does not enter Init again. It also
    // means that an empty identifier is not asked for again until the next Attach.
    initiated = true;
    std::string identifier = deviceIdentifier_ ? deviceIdentifier_() : std::string();
    if (identifier.empty()) {
        // An empty key would leave values unscrambled; the built-in key is the lesser harm.
        engine::Log::Error("SecurePrefs: no device identifier; keeping the built-in scramble key");
        return;
    }
    Key = std::move(identifier);
}

// Folds d2 into one unit by XOR and applies it to every unit of d1, so the result has d1's length.
// With d2 "ab" the fold is 3, and d1 "AB" becomes "BA". An empty d2 leaves d1 unchanged.
std::u16string SecurePrefs::DiffuseStrings(std::u16string_view d1, std::u16string_view d2) {
    char16_t folded = 0;
    for (char16_t unit : d2) folded ^= unit;
    std::u16string diffused(d1);
    for (char16_t& unit : diffused) unit ^= folded;
    return diffused;
}

// XOR with the repeated key is its own inverse, so the same call scrambles in Encrypt and restores
// in Decrypt.
std::u16string SecurePrefs::Scramble(std::u16string_view units, std::string_view additionalKey) {
    std::u16string key = DiffuseStrings(utf16::Utf8ToUtf16(Key), utf16::Utf8ToUtf16(additionalKey));
    std::u16string out(units);
    if (key.empty()) return out;  // only when Key was emptied by hand; Init never leaves it empty
    for (std::size_t j = 0; j < out.size(); ++j) out[j] ^= key[j % key.size()];
    return out;
}

// Makes lengthOfFinalMD5 letters from A to Z; it is not the standard MD5. Each letter makes two
// passes over the data, the first adding and scaling, the second XORing. The position in MD5_KEY
// runs on through both passes and all letters: with 5 units of data a letter uses 10 key units, so
// the second letter starts at position 10.
std::u16string SecurePrefs::Digest(std::u16string_view data) {
    std::array<std::uint16_t, lengthOfFinalMD5> working{};
    std::size_t p = 0;
    auto keyUnit = [&] {
        int unit = static_cast<unsigned char>(MD5_KEY[p]);
        if (++p == MD5_KEY.size()) p = 0;
        return unit;
    };
    std::u16string digest;
    digest.reserve(lengthOfFinalMD5);
    for (int i = 0; i < lengthOfFinalMD5; ++i) {
        std::uint16_t& w = working[i];
        for (char16_t c : data) {
            int sum = i + w + static_cast<int>(c) + keyUnit();
            // Single-precision product, truncated toward zero, then kept to 16 bits (wrapping).
            float scaled = static_cast<float>(sum) * build::kDigestScale;
            w = static_cast<std::uint16_t>(static_cast<std::int32_t>(scaled));
        }
        for (char16_t c : data) w = static_cast<std::uint16_t>(w ^ c ^ keyUnit());
        int letter = (static_cast<int>(w) + build::kDigestOffset) % 26;
        // The remainder of a negative number is negative in C++, so -3 becomes 23, the letter X.
        if (letter < 0) letter += 26;
        digest.push_back(static_cast<char16_t>(u'A' + letter));
    }
    return digest;
}

std::string SecurePrefs::CustomMD5(std::string_view data) {
    if (!initiated) Init();
    return utf16::Utf16ToUtf8(Digest(utf16::Utf8ToUtf16(data)));
}

std::string SecurePrefs::Encrypt(std::string_view data, std::string_view additionalKey) {
    if (!initiated) Init();
    std::u16string plain = utf16::Utf8ToUtf16(data);
    // The digest covers the plain text and the additional key, so it can be checked only after
    // unscrambling.
    std::u16string stored = Digest(plain + utf16::Utf8ToUtf16(additionalKey));
    stored += Scramble(plain, additionalKey);
    return EncodeTo64(utf16::Utf16ToUtf8(stored));
}

// Bad Base64, bad UTF-8 or a text shorter than the digest leaves data empty; a digest mismatch
// puts kCheckFailedText there. All of them return false.
bool SecurePrefs::Decrypt(const std::string& e, std::string& data, std::string_view additionalKey) {
    if (!initiated) Init();
    data.clear();
    std::optional<std::string> bytes = DecodeFrom64(e);
    if (!bytes) return false;
    std::optional<std::u16string> text = utf16::DecodeUtf8(*bytes);
    if (!text || text->size() < static_cast<std::size_t>(lengthOfFinalMD5)) return false;

    std::u16string_view storedDigest = std::u16string_view(*text).substr(0, lengthOfFinalMD5);
    std::u16string plain = Scramble(std::u16string_view(*text).substr(lengthOfFinalMD5), additionalKey);
    if (Digest(plain + utf16::Utf8ToUtf16(additionalKey)) != storedDigest) {
        data = kCheckFailedText;
        return false;
    }
    data = utf16::Utf16ToUtf8(plain);
    return true;
}

// The key also serves as the additional key, so a value moved under another name is not expected
// to pass the check. An absent or empty value writes nothing, and what is stored under the key
// stays.
void SecurePrefs::SetString(const std::string& key, std::optional<std::string_view> data) {
    if (!data || data->empty()) return;
    if (!store_ && StoreMissing("SetString")) return;
    store_->Set(key, Encrypt(*data, key));
}

void SecurePrefs::SetInt(const std::string& key, std::int32_t data) { SetString(key, std::to_string(data)); }

void SecurePrefs::SetFloat(const std::string& key, float data) { SetString(key, FloatText(data)); }

// A setting that does not exist is no failure: the result is true with an empty string. False
// means that stored text was found but refused.
bool SecurePrefs::GetString(const std::string& key, std::string& data) {
    data.clear();
    std::optional<std::string> stored = store_ ? store_->Get(key) : std::nullopt;
    if (!stored) return true;
    if (Decrypt(*stored, data, key)) return true;
    // Removes the marker text that Decrypt may have left, so that callers do not take it for a
    // value.
    data.clear();
    return false;
}

// Gives 0 and true for a missing setting, -1 and false for an unreadable one. A stored -1 also
// reads as -1, so only the return value tells them apart.
bool SecurePrefs::GetInt(const std::string& key, std::int32_t& data) {
    data = 0;
    std::optional<std::string> stored = store_ ? store_->Get(key) : std::nullopt;
    if (!stored) return true;
    std::string text;
    std::optional<std::int32_t> parsed;
    if (Decrypt(*stored, text, key)) parsed = ParseInt(text);
    data = parsed.value_or(-1);
    return parsed.has_value();
}

bool SecurePrefs::GetFloat(const std::string& key, float& data) {
    data = 0.0f;
    std::optional<std::string> stored = store_ ? store_->Get(key) : std::nullopt;
    if (!stored) return true;
    std::string text;
    std::optional<float> parsed;
    if (Decrypt(*stored, text, key)) parsed = ParseFloat(text);
    data = parsed.value_or(-1.0f);
    return parsed.has_value();
}

bool SecurePrefs::Save() {
    if (!store_) {
        StoreMissing("Save");
        return false;
    }
    return store_->Save();
}

std::string SecurePrefs::EncodeTo64(std::string_view text) {
    std::string out;
    out.reserve((text.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at])); };
    for (; i + 3 <= text.size(); i += 3) {
        std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kBase64Alphabet[(group >> shift) & 0x3F]);
    }
    std::size_t rest = text.size() - i;
    if (rest > 0) {
        // One or two bytes are left and the missing ones count as zero: "Ma" becomes "TWE=".
        std::uint32_t group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        out.push_back(kBase64Alphabet[(group >> 18) & 0x3F]);
        out.push_back(kBase64Alphabet[(group >> 12) & 0x3F]);
        out.push_back(rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> SecurePrefs::DecodeFrom64(std::string_view encoded) {
    if (encoded.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!encoded.empty() && encoded.back() == '=') padding = encoded[encoded.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(encoded.size() / 4 * 3);
    for (std::size_t at = 0; at < encoded.size(); at += 4) {
        bool last = at + 4 == encoded.size();
        // Padding is accepted in the last group only; elsewhere all four characters must be in the
        // alphabet.
        std::size_t significant = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int value = k < significant ? Base64Value(encoded[at + k]) : 0;
            if (value < 0) return std::nullopt;  // also catches '=' anywhere but the end
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        out.push_back(static_cast<char>(group >> 16));
        if (significant > 2) out.push_back(static_cast<char>(group >> 8));
        if (significant > 3) out.push_back(static_cast<char>(group));
        // Canonical text only: the bits that the padding stands for must be zero.
        if ((significant == 2 && (group & 0xFFFF) != 0) || (significant == 3 && (group & 0xFF) != 0))
            return std::nullopt;
    }
    return out;
}

// Writes the shortest text that reads back as the same float, whatever the locale: 0.1f gives
// "0.1".
std::string SecurePrefs::FloatText(float value) {
    std::array<char, 64> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::optional<float> SecurePrefs::ParseFloat(std::string_view text) {
    float value = 0.0f;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up, so "1.5x" is refused rather than read as 1.5.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Follows the same rule as ParseFloat; a number outside 32 bits, such as 2147483648, is refused
// and not wrapped.
std::optional<std::int32_t> SecurePrefs::ParseInt(std::string_view text) {
    std::int32_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace tolvani
