/*
 * Exercises the scrambled preferences from the Base64 codec up through digest, encryption and
 * typed reads and writes. SecurePrefs keeps its store, device key and initialised flag as static
 * state, so the fixture attaches a fresh in-memory store for each test and detaches it at the end.
 * A write goes from text to digest letters plus XORed units, then to UTF-8 bytes and Base64; a
 * read runs the same path backwards and checks the digest. Some tests rebuild the expected units
 * by hand, so a change of the stored format fails here even when a round trip would still succeed.
 */
#include "services/SecurePrefs.h"

#include <gtest/gtest.h>

#include "engine/MemoryKeyValueStore.h"
#include "services/Utf16Text.h"

namespace tolvani {
namespace {

constexpr const char* kDevice = "device-A";

class SecurePrefsTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the store whose address is handed over already
    // exists.
    SecurePrefsTest() { AttachDevice(kDevice); }
    // SecurePrefs is static and outlives the fixture. Detaching in the destructor body drops its
    // pointer before store_ is destroyed.
    ~SecurePrefsTest() override { SecurePrefs::Attach(nullptr, {}); }

    // Attaching also undoes an earlier initialisation, so the next use asks for the identifier
    // again. The lambda holds its own copy of the string because it is called after this method
    // has returned.
    void AttachDevice(std::string identifier) {
        SecurePrefs::Attach(&store_, [identifier] { return identifier; });
    }

    // The stored entry of key as UTF-16 units: digest, then scrambled value.
    std::u16string StoredUnits(const std::string& key) {
        // An absent entry, bad Base64 and bytes that are not UTF-8 all end as an empty result
        // here, so callers check the size before they index a unit.
        auto bytes = SecurePrefs::DecodeFrom64(store_.Get(key).value_or(""));
        auto units = bytes ? utf16::DecodeUtf8(*bytes) : std::nullopt;
        return units.value_or(u"");
    }

    engine::MemoryKeyValueStore store_;
};

char16_t LetterFor(int value) {
    // In C++ the remainder of a negative number is negative or zero, so 26 is added and the
    // remainder taken again. A sum of -1 gives -1, then 25, hence 'Z'; a sum of 27 gives 1, hence
    // 'B'.
    return static_cast<char16_t>(u'A' + ((value + build::kDigestOffset) % 26 + 26) % 26);
}

TEST_F(SecurePrefsTest, Base64FollowsTheStandardAlphabetAndPadding) {
    // The last vector needs its explicit length, since a plain literal would end at the zero byte.
    // Its 24 bits split into 63, 63, 56 and 0, which covers the slash at the end of the alphabet
    // as well as an embedded zero.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},     {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(SecurePrefs::EncodeTo64(plain), encoded);
        EXPECT_EQ(SecurePrefs::DecodeFrom64(encoded), plain);
    }
}

TEST_F(SecurePrefsTest, TextThatIsNotCanonicalBase64IsRefused) {
    // The two entries with padding bits set differ from a valid text only in bits that decoding
    // would discard. 'h' is 33, binary 100001, and "Zg==" with 'g' as 32 already stands for the
    // same byte; accepting both would give one value two encodings.
    const std::string invalid[] = {"Zm9", "Zm9v\n", " Zm9v", "Zm!v", "====", "Z===", "Zm=v", "Zm9v====",
                                   "Zh==",  // padding bits set
                                   "Zm9=",  // padding bits set
                                   "Zg=A"};
    for (const auto& text : invalid) EXPECT_FALSE(SecurePrefs::DecodeFrom64(text).has_value()) << text;
}

TEST_F(SecurePrefsTest, InitTakesTheDeviceIdentifierAtFirstUse) {
    // Must come before any call that encrypts or decrypts: attaching leaves the built-in key in
    // place, and the first such call swaps in the device's.
    EXPECT_FALSE(SecurePrefs::initiated);
    EXPECT_EQ(SecurePrefs::Key, build::kScrambleSeedKey);
    SecurePrefs::Encrypt("x", "k");
    EXPECT_TRUE(SecurePrefs::initiated);
    EXPECT_EQ(SecurePrefs::Key, kDevice);
}

TEST_F(SecurePrefsTest, TheStoredFormIsDigestThenValueXorDiffusedKey) {
    const std::string data = "Asha Rao";
    const std::string key = "username";
    std::string encoded = SecurePrefs::Encrypt(data, key);
    store_.Set(key, encoded);
    std::u16string units = StoredUnits(key);

    // The sizes may be added directly because the text is ASCII, one unit per byte: 10 digest
    // letters and 8 units of data make 18.
    ASSERT_EQ(units.size(), SecurePrefs::lengthOfFinalMD5 + data.size());
    EXPECT_EQ(utf16::Utf16ToUtf8(units.substr(0, 10)), SecurePrefs::CustomMD5(data + key));
    for (char16_t letter : units.substr(0, 10)) EXPECT_TRUE(letter >= u'A' && letter <= u'Z');

    // Every character of the entry's key is folded into one unit by XOR; for "username" the result
    // is 0x16. The same unit is then mixed into each unit of the value.
    char16_t folded = 0;
    for (char c : key) folded ^= static_cast<char16_t>(c);
    const std::string device = kDevice;
    for (std::size_t j = 0; j < data.size(); ++j) {
        // For j = 0 this is 'A' (0x41) ^ 'd' (0x64) ^ 0x16 = 0x33. The modulo starts the device
        // key again for a text longer than the identifier.
        char16_t expected = static_cast<char16_t>(data[j]) ^ static_cast<char16_t>(device[j % device.size()]) ^ folded;
        EXPECT_EQ(units[10 + j], expected) << "unit " << j;
    }
}

TEST_F(SecurePrefsTest, TheDigestOfEmptyTextIsTheOffsetLetterTenTimes) {
    EXPECT_EQ(SecurePrefs::CustomMD5(""), utf16::Utf16ToUtf8(std::u16string(10, LetterFor(0))));
}

// One unit of data makes each position use two digest-key characters, and the position in the key
// runs on from one letter to the next.
TEST_F(SecurePrefsTest, TheDigestKeyPositionRunsOnAcrossLetters) {
    const char16_t c = u'q';
    std::u16string expected;
    for (int i = 0; i < 10; ++i) {
        // The 0 is the index of the single data unit. Letter i takes key characters 2i and 2i + 1,
        // so the last letter uses 18 and 19.
        int sum = i + 0 + c + static_cast<unsigned char>(SecurePrefs::MD5_KEY[2 * i]);
        // The product is cut to a 32-bit integer first and then to its low 16 bits. Converting a
        // float straight to a 16-bit type is undefined when the value does not fit.
        auto w = static_cast<std::uint16_t>(static_cast<std::int32_t>(static_cast<float>(sum) * build::kDigestScale));
        w = static_cast<std::uint16_t>(w ^ c ^ static_cast<unsigned char>(SecurePrefs::MD5_KEY[2 * i + 1]));
        expected.push_back(LetterFor(w));
    }
    EXPECT_EQ(SecurePrefs::CustomMD5("q"), utf16::Utf16ToUtf8(expected));
    EXPECT_NE(SecurePrefs::CustomMD5("ab"), SecurePrefs::CustomMD5("ba"));
}

TEST_F(SecurePrefsTest, DecryptReportsEveryKindOfBadEntry) {
    const std::string good = SecurePrefs::Encrypt("Asha", "username");
    // Edits the decoded bytes and encodes them again, so the entry remains valid Base64 and the
    // failure has to come from the later checks.
    auto edited = [&](auto edit) {
        std::string bytes = *SecurePrefs::DecodeFrom64(good);
        edit(bytes);
        return SecurePrefs::EncodeTo64(bytes);
    };
    const std::string digestEdited = edited([](std::string& b) { b[0] = b[0] == 'A' ? 'B' : 'A'; });
    // The last unit is 'a' ^ 'i' ^ 0x16 = 0x1E, a single byte in UTF-8. Flipping its low bit gives
    // 0x1F, still valid UTF-8, so the digest comparison is what rejects it.
    const std::string valueEdited = edited([](std::string& b) { b.back() ^= 0x01; });
    struct Case {
        const char* what;
        std::string entry;
        std::string key;
        std::string expected;
    };
    // Two outcomes are kept apart: an entry that decodes but fails its digest yields the marker
    // "<<0>>", while one that cannot be decoded or is shorter than ten letters yields empty text.
    const Case cases[] = {
        {"digest edited", digestEdited, "username", "<<0>>"},
        {"value edited", valueEdited, "username", "<<0>>"},
        {"read under another key", good, "fullname", "<<0>>"},
        {"not Base64", "not base64!", "username", ""},
        {"shorter than the digest", SecurePrefs::EncodeTo64("ABCDEFGHI"), "username", ""},
        {"empty", "", "username", ""},
        {"bytes that are not UTF-8", SecurePrefs::EncodeTo64("ABCDEFGHIJ\xff"), "username", ""},
    };
    for (const auto& bad : cases) {
        // Filled beforehand to prove that a failed call overwrites the caller's text instead of
        // leaving the old content.
        std::string data = "left over";
        EXPECT_FALSE(SecurePrefs::Decrypt(bad.entry, data, bad.key)) << bad.what;
        EXPECT_EQ(data, bad.expected) << bad.what;
    }
    std::string data;
    EXPECT_TRUE(SecurePrefs::Decrypt(good, data, "username"));
    EXPECT_EQ(data, "Asha");
}

TEST_F(SecurePrefsTest, ReadsGiveTheFallbacksForAbsentAndFailedEntries) {
    std::string text = "x";
    std::int32_t number = 5;
    float real = 5.0f;
    // An absent entry counts as a successful read of the empty or zero value; the false result is
    // reserved for an entry that exists but cannot be used. Callers can tell the two apart by the
    // result and by 0 against -1.
    EXPECT_TRUE(SecurePrefs::GetString("absent", text));
    EXPECT_TRUE(SecurePrefs::GetInt("absent", number));
    EXPECT_TRUE(SecurePrefs::GetFloat("absent", real));
    EXPECT_EQ(text, "");
    EXPECT_EQ(number, 0);
    EXPECT_EQ(real, 0.0f);

    store_.Set("broken", "%%%");
    EXPECT_FALSE(SecurePrefs::GetString("broken", text));
    EXPECT_FALSE(SecurePrefs::GetInt("broken", number));
    EXPECT_FALSE(SecurePrefs::GetFloat("broken", real));
    EXPECT_EQ(text, "");
    EXPECT_EQ(number, -1);
    EXPECT_EQ(real, -1.0f);

    // A checked value that is not a number of the asked type is a failed read, not a crash.
    SecurePrefs::SetString("words", "twelve");
    // Stored as decimal text with a fraction, so an integer read must reject the whole text and
    // not stop after the leading 1.
    SecurePrefs::SetFloat("fraction", 1.5f);
    EXPECT_FALSE(SecurePrefs::GetInt("words", number));
    EXPECT_EQ(number, -1);
    EXPECT_FALSE(SecurePrefs::GetInt("fraction", number));
    EXPECT_FALSE(SecurePrefs::GetFloat("words", real));
    EXPECT_EQ(real, -1.0f);
}

TEST_F(SecurePrefsTest, NumbersRoundTripAsDecimalText) {
    const std::int32_t integers[] = {0, 250, -3, INT32_MAX, INT32_MIN};
    for (std::int32_t value : integers) {
        SecurePrefs::SetInt("n", value);
        std::string text;
        ASSERT_TRUE(SecurePrefs::GetString("n", text));
        EXPECT_EQ(text, std::to_string(value));
        std::int32_t back = 0;
        EXPECT_TRUE(SecurePrefs::GetInt("n", back));
        EXPECT_EQ(back, value);
    }
    // Compared for exact equality, so the decimal text needs enough digits to recover the same
    // float. The list reaches the largest finite float and the smallest positive subnormal one.
    const float floats[] = {0.0f, 250.5f, -0.1f, 1e20f, 3.4028235e38f, 1e-45f};
    for (float value : floats) {
        SecurePrefs::SetFloat("f", value);
        float back = 0.0f;
        EXPECT_TRUE(SecurePrefs::GetFloat("f", back));
        EXPECT_EQ(back, value);
    }
}

TEST_F(SecurePrefsTest, AnEmptyOrMissingValueLeavesTheEntryAsItWas) {
    SecurePrefs::SetString("username", "Asha");
    // The raw entry is compared, not the decoded text, so a rewrite with other content would show.
    // It follows that SetString cannot be used to blank an entry.
    const std::string before = *store_.Get("username");
    SecurePrefs::SetString("username", "");
    SecurePrefs::SetString("username", std::nullopt);
    EXPECT_EQ(store_.Get("username"), before);
    SecurePrefs::SetString("never", "");
    EXPECT_FALSE(store_.Has("never"));
}

// Scrambling can give units that strict UTF-8 cannot hold; the stored form must carry them.
TEST_F(SecurePrefsTest, LoneSurrogatesAndZeroUnitsInTheScrambledValueReadBack) {
    struct Case {
        const char* device;
        std::string key;
        std::string value;
        char16_t scrambledUnit;
    };
    // A key of one character folds to itself.
    const char16_t folded = u'k';
    // First case: 0x0915 ^ 0xD55C ^ 0x6B = 0xDC22. Second: the value is 0x0A, which is also 'a' ^
    // 'k', so the unit is 0. Third: 0xD83C becomes 0xD836, still a high surrogate, and the
    // one-letter device key is reused for the second unit.
    const Case cases[] = {
        {"한", "k", "क", static_cast<char16_t>(u'क' ^ u'한' ^ folded)},  // 0xDC.. : a lone low surrogate
        {"a", "k", std::string(1, static_cast<char>('a' ^ 'k')), 0},    // value unit equals key unit
        {"a", "k", "\U0001F3B2", static_cast<char16_t>(0xD83C ^ u'a' ^ folded)},
    };
    for (const auto& c : cases) {
        AttachDevice(c.device);
        SecurePrefs::SetString(c.key, c.value);
        std::u16string units = StoredUnits(c.key);
        ASSERT_GT(units.size(), 10u) << c.device;
        EXPECT_EQ(units[10], c.scrambledUnit) << c.device;
        std::string back;
        EXPECT_TRUE(SecurePrefs::GetString(c.key, back)) << c.device;
        EXPECT_EQ(back, c.value) << c.device;
    }
}

TEST_F(SecurePrefsTest, WithoutADeviceIdentifierTheBuiltInKeyStays) {
    AttachDevice("");
    SecurePrefs::SetString("username", "Asha");
    // Checked after the write, because the identifier is not requested until then; an empty answer
    // must not replace the key.
    EXPECT_EQ(SecurePrefs::Key, build::kScrambleSeedKey);
    std::string back;
    EXPECT_TRUE(SecurePrefs::GetString("username", back));
    EXPECT_EQ(back, "Asha");
}

TEST_F(SecurePrefsTest, WithoutAStoreReadsFindNothingAndWritesAreDropped) {
    SecurePrefs::Attach(nullptr, [] { return std::string(kDevice); });
    SecurePrefs::SetString("username", "Asha");
    std::string back = "x";
    // Without a store a read behaves as for an absent entry: true, with empty text. Save is the
    // call that reports the missing store.
    EXPECT_TRUE(SecurePrefs::GetString("username", back));
    EXPECT_EQ(back, "");
    EXPECT_FALSE(SecurePrefs::Save());
}

}  // namespace
}  // namespace tolvani
