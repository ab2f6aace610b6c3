#include "services/Utf16Text.h"

#include <gtest/gtest.h>

namespace tolvani::utf16 {
namespace {

TEST(Utf16TextTest, AnySequenceOfUnitsSurvivesTheTripThroughBytes) {
    const std::u16string cases[] = {
        u"",
        u"plain",
        u"पूरा नाम",                                       // Devanagari
        u"\U0001F3B2 dice",                              // a surrogate pair
        std::u16string{0xD800},                          // lone high surrogate
        std::u16string{0xDC49, u'a'},                    // lone low surrogate
        std::u16string{u'a', 0x0000, u'b'},              // a zero unit
        std::u16string{0xDC00, 0xD800},                  // a pair in the wrong order stays two units
        std::u16string{0xD83C, 0xD83C, 0xDFB2},          // high, then a proper pair
        std::u16string{0xFFFF, 0x0080, 0x07FF, 0x0800},  // the edges of each byte length
    };
    for (const auto& units : cases) {
        std::optional<std::u16string> back = DecodeUtf8(Utf16ToUtf8(units));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, units);
    }
}

TEST(Utf16TextTest, ProperTextIsOrdinaryUtf8) {
    EXPECT_EQ(Utf16ToUtf8(u"क"), "\xE0\xA4\x95");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F3B2"), "\xF0\x9F\x8E\xB2");
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x8E\xB2"), u"\U0001F3B2");
}

TEST(Utf16TextTest, MalformedBytesFailStrictDecodingAndAreReplacedInCallerText) {
    const std::string malformed[] = {
        "\x80",              // stray continuation byte
        "\xC3",              // truncated
        "\xE0\xA4",          // truncated
        "\xC0\xAF",          // overlong
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xFF",
    };
    for (const auto& bytes : malformed) {
        EXPECT_FALSE(DecodeUtf8(bytes).has_value()) << "bytes of length " << bytes.size();
        std::u16string replaced = Utf8ToUtf16("a" + bytes + "b");
        EXPECT_EQ(replaced.front(), u'a');
        EXPECT_EQ(replaced.back(), u'b');
        EXPECT_NE(replaced.find(char16_t{0xFFFD}), std::u16string::npos);
    }
}

}  // namespace
}  // namespace tolvani::utf16
