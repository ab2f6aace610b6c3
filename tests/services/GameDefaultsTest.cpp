/*
 * Checks that profile and settings values survive the way from a setter into the store and back,
 * and what a getter returns when an entry is absent, damaged or foreign. Most tests write through
 * the static accessors, then look at the getters, the JSON listing or the raw store entries. One
 * table holds the values of an empty store and another a write for each property, and both have to
 * cover the same properties as the listing. The attached store and device identifier are static
 * state, so each test attaches them before the first access to the store and detaches them before
 * the store is destroyed.
 */
#include "services/GameDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/MemoryKeyValueStore.h"
#include "engine/SqliteKeyValueStore.h"
#include "services/SecurePrefs.h"

namespace tolvani {
namespace {

// Every property as it reads on a fresh install.
nlohmann::json FreshValues() {
    // The listing is compared as a whole, so a property added there must be added here too. An
    // absent number reads 0, which differs from the -1 of an entry that exists but cannot be read.
    return {
        {"EMAIL_VERIFIED", false}, {"MOBILE_VERIFIED", false}, {"PLAYERID", 0},  {"LASTCOLOR", 0},
        {"PROFILEPIC", ""},        {"USERID", ""},             {"PUSHID", ""},   {"USERNAME", ""},
        {"FULLNAME", ""},          {"EMAIL", ""},              {"PHONE", ""},    {"REFCODE", ""},
        {"AUTH_KEY", ""},          {"WALLET", 0.0},            {"WINAMOUNT", 0.0}, {"VIBRATION", false},
        {"NOTIFICATION", false},   {"ANIMATION", false},       {"TOTALMATCH", 0}, {"TOTALWINMATCH", 0},
        {"WHATSUPNO", ""},         {"CONTACTEMAIL", ""},
    };
}

// A signed-in user, written through every setter.
struct Property {
    const char* name;
    // The store key is not simply the name in lower case: WINAMOUNT is kept under "_winamount" and
    // TOTALWINMATCH under "total_win". Installed profiles are found by these keys, so changing one
    // loses the stored value.
    const char* key;
    std::function<void()> write;
    // The value as the listing must show it, which is not always the exact argument of the setter.
    nlohmann::json written;
};

std::vector<Property> SignedInUser() {
    using G = GameDefaults;
    // The values all differ from those of a fresh install, so a setter that writes nothing is
    // noticed. WINAMOUNT is set to 0.1f, which widens to about 0.100000001 as a double; the
    // listing must therefore give the short decimal 0.1 to compare equal.
    return {
        {"EMAIL_VERIFIED", "email_verified", [] { G::EMAIL_VERIFIED(true); }, true},
        {"MOBILE_VERIFIED", "mobile_verified", [] { G::MOBILE_VERIFIED(true); }, true},
        {"PLAYERID", "playerid", [] { G::PLAYERID(41); }, 41},
        {"LASTCOLOR", "lastcolor", [] { G::LASTCOLOR(3); }, 3},
        {"PROFILEPIC", "profilepic", [] { G::PROFILEPIC("https://example.test/p/7.png"); }, "https://example.test/p/7.png"},
        {"USERID", "userid", [] { G::USERID("100234"); }, "100234"},
        {"PUSHID", "pushid", [] { G::PUSHID("push-77"); }, "push-77"},
        {"USERNAME", "username", [] { G::USERNAME("asha_r"); }, "asha_r"},
        {"FULLNAME", "fullname", [] { G::FULLNAME("आशा राव"); }, "आशा राव"},
        {"EMAIL", "email", [] { G::EMAIL("asha@example.test"); }, "asha@example.test"},
        {"PHONE", "phone", [] { G::PHONE("9876543210"); }, "9876543210"},
        {"REFCODE", "refcode", [] { G::REFCODE("ASHA50"); }, "ASHA50"},
        {"AUTH_KEY", "auth_key", [] { G::AUTH_KEY("tok-123"); }, "tok-123"},
        {"WALLET", "wallet", [] { G::WALLET(250.5f); }, 250.5},
        {"WINAMOUNT", "_winamount", [] { G::WINAMOUNT(0.1f); }, 0.1},
        {"VIBRATION", "_vibration", [] { G::VIBRATION(true); }, true},
        {"NOTIFICATION", "_notification", [] { G::NOTIFICATION(true); }, true},
        {"ANIMATION", "_animation", [] { G::ANIMATION(true); }, true},
        {"TOTALMATCH", "total_match", [] { G::TOTALMATCH(12); }, 12},
        {"TOTALWINMATCH", "total_win", [] { G::TOTALWINMATCH(5); }, 5},
        {"WHATSUPNO", "whatsupno", [] { G::WHATSUPNO("+911234567890"); }, "+911234567890"},
        {"CONTACTEMAIL", "contactemail", [] { G::CONTACTEMAIL("help@example.test"); }, "help@example.test"},
    };
}

class GameDefaultsTest : public ::testing::Test {
protected:
    GameDefaultsTest() { UseDevice("device-A"); }
    // The body of a destructor runs before the members go, so the static pointer is cleared while
    // the store still exists.
    ~GameDefaultsTest() override { SecurePrefs::Attach(nullptr, {}); }

    // Keeps the same store and changes only the identifier, which imitates entries carried to
    // another device. The identifier is captured by value because it is asked for after this call
    // has returned.
    void UseDevice(std::string identifier) {
        SecurePrefs::Attach(&store_, [identifier] { return identifier; });
    }
    void WriteSignedInUser() {
        for (const auto& property : SignedInUser()) property.write();
    }

    engine::MemoryKeyValueStore store_;
};

TEST_F(GameDefaultsTest, AFreshInstallReadsEmptyZeroAndOffWithTheSoundOn) {
    EXPECT_EQ(GameDefaults::PropertiesJson(), FreshValues());
    EXPECT_EQ(GameDefaults::SoundStateMusicStored(), 1);
}

TEST_F(GameDefaultsTest, EverySetterIsSavedAtOnceUnderItsKeyAndReadsBack) {
    for (const auto& property : SignedInUser()) {
        // The count is taken anew for each property, so the rise by exactly 1 belongs to that
        // single setter.
        int saves = store_.SaveCount();
        property.write();
        EXPECT_EQ(store_.SaveCount(), saves + 1) << property.name;
        EXPECT_TRUE(store_.Saved().contains(property.key)) << property.name;
    }
    nlohmann::json expected;
    for (const auto& property : SignedInUser()) expected[property.name] = property.written;
    // The listing never shows the sign-in key itself, only that there is one.
    expected["AUTH_KEY"] = "***";
    EXPECT_EQ(GameDefaults::PropertiesJson(), expected);
    EXPECT_EQ(GameDefaults::AUTH_KEY(), "tok-123");
    // As many keys as properties means that no setter writes a second entry and no two share a
    // key.
    EXPECT_EQ(store_.Keys().size(), SignedInUser().size());
}

TEST_F(GameDefaultsTest, TheStoredTextIsBase64OfTenLettersAndTheScrambledName) {
    GameDefaults::USERNAME("asha_r");
    EXPECT_EQ(GameDefaults::USERNAME(), "asha_r");
    std::string stored = store_.Get("username").value_or("");
    auto decoded = SecurePrefs::DecodeFrom64(stored);
    ASSERT_TRUE(decoded.has_value()) << stored;
    // Six letters of name and ten in front make 16, so scrambling does not change the length. The
    // assert also keeps the index in the loop below within the text.
    ASSERT_EQ(decoded->size(), 10u + std::string("asha_r").size());
    for (int i = 0; i < 10; ++i) EXPECT_TRUE((*decoded)[i] >= 'A' && (*decoded)[i] <= 'Z') << *decoded;
    EXPECT_EQ(decoded->find("asha"), std::string::npos) << "the name must not be stored readable";
}

TEST_F(GameDefaultsTest, GettersReadTheStoreOnEveryCall) {
    GameDefaults::USERNAME("asha_r");
    // Writes the same key without going through the property. A getter that remembered its last
    // value would still give "asha_r".
    SecurePrefs::SetString("username", "changed elsewhere");
    EXPECT_EQ(GameDefaults::USERNAME(), "changed elsewhere");
}

TEST_F(GameDefaultsTest, AnEntryMovedToAnotherKeyReadsAsFailure) {
    GameDefaults::USERNAME("asha_r");
    GameDefaults::TOTALMATCH(12);
    // Stored as false on purpose: if the copied entry could be read under its new key,
    // NOTIFICATION would be false. Reading true can only come from the failure value.
    GameDefaults::VIBRATION(false);
    // The raw text is copied unchanged, so only the key differs. The key takes part in the
    // protection of an entry, and the same text under another key no longer reads.
    store_.Set("email", *store_.Get("username"));
    store_.Set("total_win", *store_.Get("total_match"));
    store_.Set("_notification", *store_.Get("_vibration"));
    EXPECT_EQ(GameDefaults::EMAIL(), "");
    EXPECT_EQ(GameDefaults::TOTALWINMATCH(), -1);
    EXPECT_TRUE(GameDefaults::NOTIFICATION()) << "a failed boolean reads -1, which is true";
}

TEST_F(GameDefaultsTest, EntriesWrittenOnAnotherDeviceReadAsFailure) {
    WriteSignedInUser();
    // Replaces the true written just before, so that the true read on the other device cannot be
    // the stored value.
    GameDefaults::VIBRATION(false);
    // Scrambling uses the identifier unit by unit, so the two must differ from the first unit on,
    // as two hashed machine ids practically always do.
    UseDevice("other-device-B");
    EXPECT_EQ(GameDefaults::USERNAME(), "");
    EXPECT_EQ(GameDefaults::FULLNAME(), "");
    EXPECT_EQ(GameDefaults::TOTALMATCH(), -1);
    EXPECT_EQ(GameDefaults::LASTCOLOR(), -1);
    EXPECT_TRUE(GameDefaults::VIBRATION());
    // A failed amount reads 0 and not -1 as the counts do, so it looks the same as an empty
    // wallet.
    EXPECT_EQ(GameDefaults::WALLET(), 0.0f);

    // Failed reads leave the entries as they are, and with the first identifier back they are
    // readable again.
    UseDevice("device-A");
    EXPECT_EQ(GameDefaults::USERNAME(), "asha_r");
}

TEST_F(GameDefaultsTest, StoredTextThatIsNotAnEntryReadsAsEmpty) {
    // These fail at different steps. The first is not base64, while the second decodes to 5
    // letters, fewer than the ten that stand in front of a value.
    const std::string bad[] = {"not base64 at all", SecurePrefs::EncodeTo64("SHORT"), "QUJD"};
    for (const auto& text : bad) {
        store_.Set("username", text);
        store_.Set("wallet", text);
        store_.Set("total_match", text);
        EXPECT_EQ(GameDefaults::USERNAME(), "") << text;
        EXPECT_EQ(GameDefaults::WALLET(), 0.0f) << text;
        EXPECT_EQ(GameDefaults::TOTALMATCH(), -1) << text;
    }
}

TEST_F(GameDefaultsTest, AnEmptyTextSetterKeepsTheStoredValue) {
    GameDefaults::USERNAME("asha_r");
    // An empty text is ignored, so it cannot be used to clear a property. Removing values is left
    // to DeleteAll.
    GameDefaults::USERNAME("");
    EXPECT_EQ(GameDefaults::USERNAME(), "asha_r");
}

TEST_F(GameDefaultsTest, NegativeCountsAndNonAsciiNamesRoundTrip) {
    GameDefaults::TOTALMATCH(-3);
    EXPECT_EQ(GameDefaults::TOTALMATCH(), -3);
    std::int32_t raw = 0;
    // The getter returns -1 for a failure, which a stored -1 would look like. GetInt reports
    // success apart from the value and so tells the two apart.
    EXPECT_TRUE(SecurePrefs::GetInt("total_match", raw));
    EXPECT_EQ(raw, -3);

    // The names need several bytes for a letter, and the die needs two UTF-16 units or four UTF-8
    // bytes. Scrambling and restoring must bring back all of them in order.
    const std::string names[] = {"अनन्या शर्मा", "श्री गणेश 🎲", "Zoë Ñandú"};
    for (const auto& name : names) {
        GameDefaults::FULLNAME(name);
        EXPECT_EQ(GameDefaults::FULLNAME(), name);
    }
}

TEST_F(GameDefaultsTest, LogOutReadsLikeAFreshInstallAndTheSoundIsOnAgain) {
    WriteSignedInUser();
    GameDefaults::SetSoundStateMusicStored(0);
    // This key belongs to none of the listed properties. It is here to show that a log-out empties
    // the whole store and not just the known keys.
    SecurePrefs::SetString("mobile", "9876543210");
    ASSERT_EQ(GameDefaults::SoundStateMusicStored(), 0);

    GameDefaults::DeleteAll();

    EXPECT_EQ(GameDefaults::PropertiesJson(), FreshValues());
    EXPECT_EQ(GameDefaults::SoundStateMusicStored(), 1);
    EXPECT_TRUE(store_.Keys().empty());
    EXPECT_TRUE(store_.Saved().empty()) << "the log-out must be saved";
}

TEST_F(GameDefaultsTest, TheSoundSettingIsAPlainInteger) {
    GameDefaults::SetSoundStateMusicStored(0);
    // The raw text is a readable "0", so this setting does not depend on the device identifier as
    // the scrambled entries do.
    EXPECT_EQ(store_.Saved().at("SoundStateMusic"), "0");
    // Text that is not a number falls back to 1, the same value as an absent entry, so a damaged
    // setting leaves the sound on.
    store_.Set("SoundStateMusic", "garbage");
    EXPECT_EQ(GameDefaults::SoundStateMusicStored(), 1);
}

TEST_F(GameDefaultsTest, ServerAddressesCanBeReplacedAtStartUp) {
    const std::string api = GameDefaults::APIURL();
    const std::string socket = GameDefaults::SOCKETURL();
    EXPECT_EQ(api, build::kApiUrl);
    EXPECT_EQ(socket, build::kSocketUrl);

    GameDefaults::SetAPIURL("http://127.0.0.1:9999");
    GameDefaults::SetSOCKETURL("ws://127.0.0.1:9998/socket.io/?EIO=4&transport=websocket");
    // The API address gets a closing slash when it has none, while the socket address is kept as
    // given because it ends in a query.
    EXPECT_EQ(GameDefaults::APIURL(), "http://127.0.0.1:9999/");
    EXPECT_EQ(GameDefaults::SOCKETURL(), "ws://127.0.0.1:9998/socket.io/?EIO=4&transport=websocket");
    // An empty address is ignored and the one set before stays in use.
    GameDefaults::SetAPIURL("");
    EXPECT_EQ(GameDefaults::APIURL(), "http://127.0.0.1:9999/");

    // The addresses are static and outlive the test, so the first ones are put back for the tests
    // that follow in the same process.
    GameDefaults::SetAPIURL(api);
    GameDefaults::SetSOCKETURL(socket);
    EXPECT_EQ(GameDefaults::VERSION, build::kVersion);
}

TEST(GameDefaultsOnDiskTest, TheProfileIsThereAfterARestart) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvani-defaults-XXXXXX").string();
    // mkdtemp replaces the six X at the end in place, so it needs a writable buffer. Afterwards
    // the pattern holds the name of the new folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    auto device = [] { return std::string("device-A"); };
    {
        // The block ends the life of the first store before the second opens the same folder, as a
        // restart would. What the second one reads must have come from disk.
        engine::SqliteKeyValueStore store(folder);
        SecurePrefs::Attach(&store, device);
        GameDefaults::FULLNAME("आशा राव");
        GameDefaults::WALLET(99.75f);
        // Detached before the closing brace destroys the store, so the static pointer does not
        // outlive it.
        SecurePrefs::Attach(nullptr, {});
    }
    {
        engine::SqliteKeyValueStore store(folder);
        SecurePrefs::Attach(&store, device);
        EXPECT_EQ(GameDefaults::FULLNAME(), "आशा राव");
        // 99.75 has an exact binary form, so plain equality is enough here.
        EXPECT_EQ(GameDefaults::WALLET(), 99.75f);
        SecurePrefs::Attach(nullptr, {});
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tolvani
