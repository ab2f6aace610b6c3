/*
 * Converts text between UTF-16 and UTF-8, letting lone surrogates through in both directions so
 * that arbitrary 16-bit units survive a trip through UTF-8. Both decoders loop over
 * ReadCodePoint() and AppendUnits() and differ in how they treat malformed bytes: DecodeUtf8()
 * gives up, while Utf8ToUtf16() substitutes U+FFFD and goes on.
 */
#include "services/Utf16Text.h"

namespace tolvani::utf16 {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Expects a point of at most 0x10FFFF and does not check it. U+20AC takes the three-byte branch
// and becomes E2 82 AC.
void AppendCodePoint(std::string& out, char32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

void AppendUnits(std::u16string& out, char32_t point) {
    if (point < 0x10000) {
        out.push_back(static_cast<char16_t>(point));
    } else {
        // For U+1F600 the remainder is 0xF600: its top bits, 0x3D, give D83D and its low ten bits,
        // 0x200, give DE00.
        point -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    }
}

// Reads one code point at `at`; returns the number of bytes used, or 0 when the bytes there are
// malformed. Surrogate code points are accepted (see the header).
std::size_t ReadCodePoint(std::string_view bytes, std::size_t at, char32_t& point) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(at);
    std::size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, point = lead & 0x07;
    } else {
        // A stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above.
        return 0;
    }
    // Checked before the loop, which would otherwise read past the end of a truncated sequence.
    if (at + length > bytes.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. The upper limit rejects
    // F4 90 80 80, which decodes to 0x110000.
    if (point < minimum || point > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    // An upper bound: a single unit needs at most three bytes, and a surrogate pair needs four for
    // two units.
    out.reserve(units.size() * 3);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t unit = units[i];
        if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            AppendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendCodePoint(out, unit);  // lone surrogates included, as three bytes
        }
    }
    return out;
}

// Empty input gives an empty string, not nullopt. Two surrogates stored as separate three-byte
// forms, high then low, come out as an ordinary pair, which Utf16ToUtf8() would write as four
// bytes.
std::optional<std::u16string> DecodeUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t point = 0;
        std::size_t used = ReadCodePoint(bytes, at, point);
        if (used == 0) return std::nullopt;
        AppendUnits(out, point);
        at += used;
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t point = 0;
        std::size_t used = ReadCodePoint(bytes, at, point);
        if (used == 0) {
            out.push_back(kReplacement);
            // Skipping one byte lets decoding resume at the next valid lead: E2 82 41 gives two
            // replacements and then "A".
            ++at;
        } else {
            AppendUnits(out, point);
            at += used;
        }
    }
    return out;
}

}  // namespace tolvani::utf16
