#pragma once
// UTF-8 helpers. Invalid bytes become U+FFFD instead of failing, so text from outside can always
// be shown and edited.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvani::engine {

std::u32string Utf8ToCodePoints(std::string_view text);
std::string CodePointsToUtf8(std::u32string_view text);
// The length of a UTF-8 text in UTF-16 code units, as JavaScript counts a string's length:
// characters beyond U+FFFF count two.
std::size_t Utf16Length(std::string_view text);
// Removes the last character (not the last byte) of a UTF-8 text.
void PopLastCharacter(std::string& text);

}  // namespace tolvani::engine
