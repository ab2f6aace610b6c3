/*
 * Converts between UTF-8 bytes and code points by hand, working bit by bit. The UTF-16 count is
 * built on the decoder, so a bad byte counts as the one replacement character it turns into.
 * Dropping the last character works on the bytes directly.
 */
#include "engine/Utf8.h"

namespace tolvani::engine {

std::u32string Utf8ToCodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // one that starts no sequence.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) valid = false;
            cp = (cp << 6) | (next & 0x3f);
        }
        if (!valid) {
            // Only one byte is consumed, so a good character right after a broken sequence
            // survives: E2 82 41 gives U+FFFD, U+FFFD, 'A'.
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

std::string CodePointsToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        }
    }
    return out;
}

void PopLastCharacter(std::string& text) {
    if (text.empty()) return;
    // Steps back over continuation bytes and cuts at the lead byte: for 61 C3 A9, end goes from 2
    // to 1 and 61 remains.
    std::size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    text.erase(end);
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (char32_t c : Utf8ToCodePoints(text)) units += c > 0xFFFF ? 2 : 1;
    return units;
}

}  // namespace tolvani::engine
