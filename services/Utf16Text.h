#pragma once
// Conversions between the UTF-8 text of our interfaces and the UTF-16 code units that the local
// store's scrambling works on.
//
// Scrambling XORs code units, so a scrambled text may hold lone surrogates or zero units, which
// strict UTF-8 cannot carry. Utf16ToUtf8 therefore writes a lone surrogate as the three-byte form
// of its code point (the "WTF-8" convention) and a zero unit as the zero byte; DecodeUtf8 accepts
// both back, so units -> bytes -> units is lossless for any sequence of units. Only this program
// reads these bytes back. Proper surrogate pairs are written as ordinary four-byte UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace tolvani::utf16 {

std::string Utf16ToUtf8(std::u16string_view units);

// Strict UTF-8, plus the three-byte forms of surrogates. Empty result on malformed bytes
// (truncated or overlong sequences, stray continuation bytes, code points above U+10FFFF).
std::optional<std::u16string> DecodeUtf8(std::string_view bytes);

// For text from our callers: malformed bytes become U+FFFD instead of failing.
std::u16string Utf8ToUtf16(std::string_view bytes);

}  // namespace tolvani::utf16
