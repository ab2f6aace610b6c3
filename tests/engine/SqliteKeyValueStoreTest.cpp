/*
 * Exercises the SQLite-backed store on real files: exact values, reopening, file modes, damaged
 * files and a writer killed in mid-burst. Each test gets a temporary folder, and DataFolder names
 * a subfolder in it that does not exist at first. Stores are often opened in an inner scope, so
 * that they are closed before the file is examined or opened again. The damage cases also collect
 * Error lines through Log's process-wide sink, which they must clear before the collecting list
 * goes away.
 */
#include "engine/SqliteKeyValueStore.h"

#include "engine/Log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <fstream>
#include <iterator>
#include <set>

namespace tolvani::engine {
namespace {

namespace fs = std::filesystem;

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "tolvani-store-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, so it needs the string's
        // own writable buffer. The path is taken over only when the folder was made.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code error;
        // Removing the contents needs the owner's rights on the folder, so they are restored
        // first. The overloads taking an error code are used because a destructor must not throw.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path_, error);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    // A missing file gives a value that matches neither 0700 nor 0600, so the mode checks fail for
    // it too.
    if (stat(path.c_str(), &status) != 0) return 07777;
    return status.st_mode & 07777;
}

// Yields an empty string for a file that cannot be opened, so a comparison with expected bytes
// fails without an exception.
std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

class SqliteKeyValueStoreTest : public ::testing::Test {
protected:
    TemporaryFolder folder_;
    fs::path DataFolder() const { return folder_.Path() / "data"; }
};

TEST_F(SqliteKeyValueStoreTest, KeepsValuesExactlyIncludingOddBytesAndKeys) {
    // The zero-byte entry gives its length explicitly, since a plain literal would end at the
    // first zero. The key with the quote must be stored as data and not run as SQL.
    const std::pair<std::string, std::string> entries[] = {
        {"username", "Asha"},
        {"empty", ""},
        {"zero bytes", std::string("a\0b\0", 4)},
        {"x'); DROP TABLE entries; --", "quotes ' and \" stay text"},
        {"देवनागरी", "पूरा नाम"},
    };
    SqliteKeyValueStore store(DataFolder());
    ASSERT_FALSE(store.InMemoryOnly());
    for (const auto& [key, value] : entries) store.Set(key, value);
    store.Set("username", "Ravi");  // an overwrite replaces the value

    for (const auto& [key, value] : entries) {
        ASSERT_TRUE(store.Has(key)) << key;
        EXPECT_EQ(store.Get(key), key == "username" ? "Ravi" : value) << key;
    }
    // The overwritten username must not have added a second entry.
    EXPECT_EQ(store.Keys().size(), std::size(entries));
    EXPECT_FALSE(store.Get("missing").has_value());
    EXPECT_FALSE(store.Has("missing"));

    store.Delete("empty");
    EXPECT_FALSE(store.Has("empty"));
    store.DeleteAll();
    EXPECT_TRUE(store.Keys().empty());
}

TEST_F(SqliteKeyValueStoreTest, SavedValuesAndDeletionsAreThereAfterReopening) {
    {
        SqliteKeyValueStore store(DataFolder());
        store.Set("a", "1");
        store.Set("b", "2");
        store.Set("c", "3");
        ASSERT_TRUE(store.Save());
        // Changes an already saved state in both ways, by deletion and by overwrite, so reopening
        // must show the second Save and not a mix of the two.
        store.Delete("b");
        store.Set("c", "changed");
        ASSERT_TRUE(store.Save());
    }
    SqliteKeyValueStore reopened(DataFolder());
    EXPECT_EQ(reopened.Keys(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(reopened.Get("c"), "changed");
}

// Save is never called. The temporary store is destroyed at the end of its statement, and closing
// it has to write the value.
TEST_F(SqliteKeyValueStoreTest, ANormalCloseKeepsWhatWasSetSinceTheLastSave) {
    { SqliteKeyValueStore(DataFolder()).Set("late", "value"); }
    EXPECT_EQ(SqliteKeyValueStore(DataFolder()).Get("late"), "value");
}

TEST_F(SqliteKeyValueStoreTest, FolderAndFilesAreForTheUserOnlyWhateverTheUmask) {
    // With a umask of 0 the system takes no permission bits away, so the modes seen are those the
    // store itself asks for. The umask belongs to the whole process and is put back below.
    mode_t previous = umask(0);
    fs::path nested = DataFolder() / "deeper";
    {
        SqliteKeyValueStore store(nested);
        store.Set("k", "v");
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(ModeOf(DataFolder()), 0700u);
        EXPECT_EQ(ModeOf(nested), 0700u);
        EXPECT_EQ(ModeOf(store.FilePath()), 0600u);
        fs::path wal = store.FilePath().string() + "-wal";
        // SQLite keeps this side file only in write-ahead mode and normally removes it on the last
        // close, so it is checked while the store is open and only if present.
        if (fs::exists(wal)) {
            EXPECT_EQ(ModeOf(wal), 0600u);
        }
    }
    umask(previous);

    // A file left readable by others from earlier is narrowed when opened.
    fs::path file = nested / SqliteKeyValueStore::kFileName;
    chmod(file.c_str(), 0644);
    SqliteKeyValueStore reopened(nested);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(reopened.Get("k"), "v");
}

TEST_F(SqliteKeyValueStoreTest, ACorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
    fs::create_directories(DataFolder());
    fs::path file = DataFolder() / SqliteKeyValueStore::kFileName;
    std::string garbage;
    for (int i = 0; i < 200; ++i) garbage += "this is no database ";
    WriteAll(file, garbage);

    {
        SqliteKeyValueStore store(DataFolder());
        EXPECT_FALSE(store.InMemoryOnly());
        EXPECT_TRUE(store.Keys().empty());
        store.Set("after", "works");
        EXPECT_TRUE(store.Save());
    }
    EXPECT_EQ(ReadAll(file.string() + ".bad-1"), garbage) << "the unusable file must be kept unchanged";
    EXPECT_EQ(SqliteKeyValueStore(DataFolder()).Get("after"), "works");

    // A second bad file does not replace the first one kept aside.
    WriteAll(file, "again not a database, but a different one of a sort................................");
    SqliteKeyValueStore store(DataFolder());
    EXPECT_EQ(ReadAll(file.string() + ".bad-1"), garbage);
    EXPECT_TRUE(fs::exists(file.string() + ".bad-2"));
}

TEST_F(SqliteKeyValueStoreTest, AnUnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
    if (geteuid() == 0) GTEST_SKIP() << "file modes do not stop root";
    {
        SqliteKeyValueStore store(DataFolder());
        store.Set("k", "v");
        ASSERT_TRUE(store.Save());
    }
    fs::path file = DataFolder() / SqliteKeyValueStore::kFileName;
    // Takes all rights on the file away. It can still be renamed, because that needs rights on the
    // folder and not on the file.
    chmod(file.c_str(), 0);
    SqliteKeyValueStore store(DataFolder());
    EXPECT_FALSE(store.InMemoryOnly());
    EXPECT_FALSE(store.Has("k"));
    EXPECT_TRUE(fs::exists(file.string() + ".bad-1"));
}

TEST_F(SqliteKeyValueStoreTest, WithNoUsableFolderItRunsInMemoryAndSaveReportsFailure) {
    WriteAll(folder_.Path() / "plain-file", "x");
    // A folder cannot be made beneath an ordinary file, so this path is unusable even for root.
    SqliteKeyValueStore store(folder_.Path() / "plain-file" / "data");
    EXPECT_TRUE(store.InMemoryOnly());
    store.Set("k", "v");
    EXPECT_EQ(store.Get("k"), "v");
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(ReadAll(folder_.Path() / "plain-file"), "x");
}

// The damage a settings file can come to, and what the store makes of each: every row that can
// still be read is kept, a file it cannot use is set aside (never deleted), and saving works
// again afterwards wherever the disk allows it.
TEST_F(SqliteKeyValueStoreTest, WhatCanBeReadOfADamagedOrForeignFileIsKept) {
    constexpr int kRows = 300;
    // Adding 1000 gives each number four digits, so the keys sort as text in the same order as
    // their numbers.
    auto keyOf = [](int i) { return "setting-" + std::to_string(1000 + i); };
    // The 80 letters make the 300 rows fill several pages, so damage to one page leaves most rows
    // readable. Row 150 gets the letter u, as 150 % 26 is 20.
    auto valueOf = [](int i) { return "value " + std::to_string(i) + " " + std::string(80, static_cast<char>('a' + i % 26)); };
    fs::path file = DataFolder() / SqliteKeyValueStore::kFileName;
    // The store is closed when the lambda returns, before a case reads or alters the file. A
    // failing ASSERT leaves only the lambda, not the test.
    auto writeRows = [&] {
        SqliteKeyValueStore store(DataFolder());
        for (int i = 0; i < kRows; ++i) store.Set(keyOf(i), valueOf(i));
        ASSERT_TRUE(store.Save());
    };
    // Goes straight to SQLite, past the store, to build files with tables of another layout.
    // sqlite3_open creates the file if there is none.
    auto sql = [&](const std::string& statements) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    bool root = geteuid() == 0;

    struct Case {
        const char* what;
        std::function<void()> damage;
        // The damaged page may cost up to 60 rows. Key and value take at least 100 bytes together,
        // so a page of 4096 bytes holds no more than 40 rows and the limit leaves some room.
        int atLeastKept;  // of the rows written
        bool setAside;
        bool saves;
        std::function<void()> undo;
    } cases[] = {
        {"one damaged page",
         [&] {
             writeRows();
             // The page that holds row 150 gets an impossible page type.
             std::string bytes = ReadAll(file);
             std::size_t at = bytes.find(valueOf(150));
             ASSERT_NE(at, std::string::npos);
             // Integer division rounds the offset down to the start of its page: 9000 / 4096 is 2,
             // and 2 * 4096 gives 8192.
             bytes[at / 4096 * 4096] = '\x77';
             WriteAll(file, bytes);
         },
         kRows - 60, true, true, {}},
        {"not a database", [&] { WriteAll(file, std::string(5000, 'x')); }, 0, true, true, {}},
        {"a database of another shape",
         [&] { sql("CREATE TABLE entries (a INTEGER, b TEXT, c TEXT); INSERT INTO entries VALUES (1, 'x', 'y');"); }, 0, true, true, {}},
        {"another program's database", [&] { sql("CREATE TABLE players (name TEXT); INSERT INTO players VALUES ('x');"); }, 0, true,
         true, {}},
        {"an empty file", [&] { WriteAll(file, ""); }, 0, false, true, {}},
        {"a file that cannot be written",
         [&] {
             writeRows();
             if (root) {
                 // Root may write despite a file's mode, so the immutable flag is needed to make
                 // writing fail. It also blocks deletion, which is why the case has an undo step.
                 ASSERT_EQ(std::system(("chattr +i " + file.string() + " 2>/dev/null").c_str()), 0) << "chattr";
             } else {
                 chmod(file.c_str(), 0400);
             }
         },
         kRows, false, false,
         [&] {
             if (root) std::system(("chattr -i " + file.string() + " 2>/dev/null").c_str());
         }},
    };
    for (const Case& c : cases) {
        fs::remove_all(DataFolder());
        fs::create_directories(DataFolder());
        c.damage();
        // Taken after the damage and before the store opens the file, to compare with what is set
        // aside or left in place.
        std::string before = ReadAll(file);
        std::vector<std::string> errors;
        Log::SetClockForTesting({});  // forgets the lines of earlier cases, which repeat these
        Log::SetSinkForTesting([&](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) errors.emplace_back(text);
        });
        {
            SqliteKeyValueStore store(DataFolder());
            int kept = 0;
            for (int i = 0; i < kRows; ++i) {
                std::optional<std::string> value = store.Get(keyOf(i));
                // Rows may be missing, within the case's limit, but a row that does come back must
                // be exactly right.
                if (!value) continue;
                EXPECT_EQ(*value, valueOf(i)) << c.what;
                ++kept;
            }
            EXPECT_GE(kept, c.atLeastKept) << c.what;
            if (c.atLeastKept == 0) {
                // Nothing of the foreign content may show up as a setting.
                EXPECT_TRUE(store.Keys().empty()) << c.what;
            }
            store.Set("after", "works");
            // The new value can be read back even in the case where the Save below is expected to
            // fail.
            EXPECT_EQ(store.Get("after"), "works") << c.what;
            EXPECT_EQ(store.Save(), c.saves) << c.what;
        }
        // The sink refers to errors, a local of this pass of the loop. It is removed after the
        // inner scope, so lines logged while the store closes are collected too.
        Log::SetSinkForTesting({});
        EXPECT_FALSE(errors.empty()) << c.what << ": the damage is logged";
        EXPECT_EQ(fs::exists(file.string() + ".bad-1"), c.setAside) << c.what;
        if (c.setAside) {
            // Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary file.
            EXPECT_TRUE(ReadAll(file.string() + ".bad-1") == before) << c.what << ": kept unchanged";
        }
        // Has to come before the continue below, or the flag would stay set and the next case
        // could not empty the folder.
        if (c.undo) c.undo();
        if (!c.saves) {
            EXPECT_TRUE(ReadAll(file) == before) << c.what << ": left as it was";
            continue;
        }
        // The next start is a clean one, with what was kept and what was saved since.
        errors.clear();
        Log::SetSinkForTesting([&](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) errors.emplace_back(text);
        });
        SqliteKeyValueStore reopened(DataFolder());
        Log::SetSinkForTesting({});
        EXPECT_TRUE(errors.empty()) << c.what << ": " << ::testing::PrintToString(errors);
        EXPECT_EQ(reopened.Get("after"), "works") << c.what;
        EXPECT_FALSE(fs::exists(file.string() + ".bad-2")) << c.what;
    }
}

// The writer reports index i on the pipe only after Save() for value i has returned. The test
// kills it in the middle of the burst and expects every reported value back.
TEST_F(SqliteKeyValueStoreTest, EverySavedValueSurvivesTheWriterBeingKilled) {
    // Far more than the 300 saves awaited, so the writer should still be busy when the signal
    // arrives; the check on its exit status confirms that.
    constexpr int kBurst = 1000000;
    constexpr int kKillAfter = 300;
    int reports[2];
    ASSERT_EQ(pipe(reports), 0);
    // No store is open yet at this point. SQLite connections must not be carried across a fork, so
    // the child opens its own.
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(reports[0]);
        SqliteKeyValueStore store(DataFolder());
        for (int i = 0; i < kBurst; ++i) {
            store.Set("value-" + std::to_string(i), "saved " + std::to_string(i));
            store.Set("last", std::to_string(i));
            // _exit skips the destructors and the test framework's shutdown. A normal return would
            // let the child delete the temporary folder that the parent still needs.
            if (!store.Save()) _exit(2);
            // An int is far below the size up to which pipe writes are atomic, so the kill cannot
            // leave half a report behind.
            if (write(reports[1], &i, sizeof i) != sizeof i) _exit(3);
        }
        _exit(0);
    }
    // While the parent held this end open, read would never see the end of the pipe after the
    // writer's death, and the loop below would hang.
    close(reports[1]);

    std::vector<int> saved;
    int index = 0;
    while (read(reports[0], &index, sizeof index) == sizeof index) {
        saved.push_back(index);
        // The size equals 300 just once, so one signal is sent. Reading goes on afterwards to
        // collect reports already in the pipe, and the list may grow beyond 300.
        if (saved.size() == kKillAfter) kill(writer, SIGKILL);
    }
    close(reports[0]);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended before it was killed";
    ASSERT_GE(saved.size(), static_cast<std::size_t>(kKillAfter));

    SqliteKeyValueStore reopened(DataFolder());
    EXPECT_FALSE(fs::exists(DataFolder() / (std::string(SqliteKeyValueStore::kFileName) + ".bad-1")));
    for (int i : saved) ASSERT_EQ(reopened.Get("value-" + std::to_string(i)), "saved " + std::to_string(i));
    auto last = reopened.Get("last");
    ASSERT_TRUE(last.has_value());
    // The writer may have saved a further value and been killed before reporting it, so the stored
    // number can be ahead of the last report but not behind it.
    EXPECT_GE(std::stoi(*last), saved.back());
}

}  // namespace
}  // namespace tolvani::engine
