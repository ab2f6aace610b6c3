/*
 * Checks how a device identifier is chosen and kept. The tests write machine-id files of their own
 * and pass their paths in, so the results do not hang on the machine they run on. A usable file
 * gives a hashed identifier; without one, a random identifier is stored in the data folder and
 * read back on later calls. Describe builds on the same choice unless it is given an override that
 * is not empty.
 */
#include "engine/DeviceIdentity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "engine/SqliteKeyValueStore.h"

namespace tolvani::engine {
namespace {

namespace fs = std::filesystem;

class DeviceIdentityTest : public ::testing::Test {
protected:
    DeviceIdentityTest() {
        std::string pattern = (fs::temp_directory_path() / "tolvani-device-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer.
        if (mkdtemp(pattern.data())) root_ = pattern;
    }
    ~DeviceIdentityTest() override {
        std::error_code error;
        // The error code form does not throw, which a destructor must not do.
        fs::remove_all(root_, error);
    }

    fs::path MachineIdFile(const std::string& name, const std::string& contents) {
        fs::path path = root_ / name;
        // The temporary stream closes at the end of this statement, so the contents are in the
        // file before its path is used.
        std::ofstream(path) << contents;
        return path;
    }
    fs::path DataFolder() const { return root_ / "data"; }

    fs::path root_;
};

// True only for a text that is not empty and has just 0-9 and a-f. The casts matter because the
// character functions are undefined for negative char values.
bool IsLowerHex(const std::string& text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return false;
    return !text.empty();
}

TEST_F(DeviceIdentityTest, TheMachineIdGivesAStableHashedIdentifier) {
    const std::string machineId = "0123456789abcdef0123456789abcdef";
    fs::path first = MachineIdFile("machine-id", machineId + "\n");
    fs::path other = MachineIdFile("other-machine-id", "fedcba9876543210fedcba9876543210\n");

    std::string identifier = DeviceIdentity::UniqueIdentifier(DataFolder(), {first});
    EXPECT_EQ(identifier.size(), 32u);
    EXPECT_TRUE(IsLowerHex(identifier));
    EXPECT_NE(identifier, machineId) << "the raw machine id must not be handed out";
    EXPECT_EQ(DeviceIdentity::UniqueIdentifier(DataFolder(), {first}), identifier);
    EXPECT_NE(DeviceIdentity::UniqueIdentifier(DataFolder(), {other}), identifier);
    // The fallback file is written only when it is needed.
    EXPECT_FALSE(fs::exists(DataFolder() / DeviceIdentity::kFallbackFileName));
}

TEST_F(DeviceIdentityTest, ItTakesTheFirstUsableMachineIdFile) {
    fs::path usable = MachineIdFile("dbus-machine-id", "0123456789abcdef0123456789abcdef");
    std::string expected = DeviceIdentity::UniqueIdentifier(DataFolder(), {usable});
    // An empty file, a word instead of an id, all zeros, and 16 digits where 32 are needed.
    const std::string unusable[] = {"", "uninitialized\n", "00000000000000000000000000000000", "0123456789abcdef"};
    for (const std::string& contents : unusable) {
        fs::path bad = MachineIdFile("etc-machine-id", contents);
        // The missing and the bad file come first, so a match with the usable file's identifier
        // means both were passed over.
        EXPECT_EQ(DeviceIdentity::UniqueIdentifier(DataFolder(), {root_ / "missing", bad, usable}), expected)
            << "contents: " << contents;
    }
}

TEST_F(DeviceIdentityTest, WithoutAMachineIdARandomIdentifierIsKeptApartFromTheSettings) {
    std::string identifier = DeviceIdentity::UniqueIdentifier(DataFolder(), {root_ / "missing"});
    EXPECT_EQ(identifier.size(), 32u);
    fs::path kept = DataFolder() / DeviceIdentity::kFallbackFileName;
    ASSERT_TRUE(fs::exists(kept));
    struct stat status {};
    ASSERT_EQ(stat(kept.c_str(), &status), 0);
    // The mask keeps just the permission bits; 0600 lets only the owner read and write the file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    {
        // The inner block closes the settings store before its file is removed below. The
        // identifier must survive that loss, so it cannot be kept in the settings.
        SqliteKeyValueStore store(DataFolder());
        store.Set("k", "v");
        store.Save();
    }
    fs::remove(DataFolder() / SqliteKeyValueStore::kFileName);
    EXPECT_EQ(DeviceIdentity::UniqueIdentifier(DataFolder(), {root_ / "missing"}), identifier);

    // Another data folder is another installation.
    EXPECT_NE(DeviceIdentity::UniqueIdentifier(root_ / "elsewhere", {root_ / "missing"}), identifier);
}

TEST_F(DeviceIdentityTest, AnUnusableKeptIdentifierIsReplacedByAValidOne) {
    // The stream creates the file but not its folder.
    fs::create_directories(DataFolder());
    std::ofstream(DataFolder() / DeviceIdentity::kFallbackFileName) << "not an identifier";
    std::string identifier = DeviceIdentity::UniqueIdentifier(DataFolder(), {});
    EXPECT_EQ(identifier.size(), 32u);
    // An equal second answer shows that the replacement was stored and not made up anew for each
    // call.
    EXPECT_EQ(DeviceIdentity::UniqueIdentifier(DataFolder(), {}), identifier);
}

TEST_F(DeviceIdentityTest, DescribeFillsEveryFieldAndHonoursTheOverride) {
    fs::path machine = MachineIdFile("machine-id", "0123456789abcdef0123456789abcdef");
    DeviceInfo info = DeviceIdentity::Describe(DataFolder(), std::nullopt, {machine});
    EXPECT_EQ(info.uniqueIdentifier, DeviceIdentity::UniqueIdentifier(DataFolder(), {machine}));
    EXPECT_FALSE(info.name.empty());
    EXPECT_FALSE(info.model.empty());
    EXPECT_FALSE(info.operatingSystem.empty());
    EXPECT_FALSE(info.processor.empty());
    EXPECT_GT(info.memoryMegabytes, 0);

    // The override is handed out as it is, without hashing, even though a usable machine id is
    // there.
    EXPECT_EQ(DeviceIdentity::Describe(DataFolder(), std::string("test-device-7"), {machine}).uniqueIdentifier,
              "test-device-7");
    EXPECT_EQ(DeviceIdentity::Describe(DataFolder(), std::string(), {machine}).uniqueIdentifier, info.uniqueIdentifier)
        << "an empty override must not give an empty identifier";
}

}  // namespace
}  // namespace tolvani::engine
