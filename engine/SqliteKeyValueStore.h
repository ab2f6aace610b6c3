#pragma once
// The settings store on disk: one SQLite file in the user's data folder.
//
// The folder is created (mode 0700) when missing and the file is readable by the user only (0600).
// Changes go into one open transaction that Save() commits; the database runs in WAL mode with
// synchronous=FULL, so a Save() that returned true survives the process being killed.
//
// A file that is corrupt, cannot be read or is a database of another kind is never deleted: it
// is renamed aside (settings.sqlite3 becomes settings.sqlite3.bad-1, with its -wal and -shm
// companions), the error is logged and a new store starts with every row that could still be
// read from it. A file that can be read but not written is read into memory: the settings are
// all there, and every Save() reports false. If no file can be used at all the store runs in
// memory and every Save() reports false.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/KeyValueStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tolvani::engine {

class SqliteKeyValueStore final : public KeyValueStore {
public:
    static constexpr const char* kFileName = "settings.sqlite3";

    explicit SqliteKeyValueStore(std::filesystem::path dataFolder);
    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    std::optional<std::string> Get(const std::string& key) const override;
    void Set(const std::string& key, const std::string& value) override;
    bool Has(const std::string& key) const override;
    void Delete(const std::string& key) override;
    void DeleteAll() override;
    std::vector<std::string> Keys() const override;
    bool Save() override;

    // Creates every missing folder of the path with mode 0700 (folders that exist keep their mode).
    static bool EnsurePrivateFolder(const std::filesystem::path& folder);

    const std::filesystem::path& FilePath() const { return filePath_; }
    // True when no file could be opened and the values live only as long as the process.
    bool InMemoryOnly() const { return inMemoryOnly_; }

private:
    enum class OpenResult { Opened, BadFile, ReadOnly, Failed };
    using Row = std::pair<std::string, std::string>;

    OpenResult OpenFile();
    bool OpenInMemory();
    OpenResult Prepare(const char* location);
    bool HasOurShape() const;
    static std::vector<Row> ReadRows(const std::filesystem::path& path);
    void Restore(const std::vector<Row>& rows);
    void Close();
    bool SetBadFileAside();
    bool BeginChange();
    bool Step(sqlite3_stmt* statement, const char* what) const;

    std::filesystem::path dataFolder_;
    std::filesystem::path filePath_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    sqlite3_stmt* keys_ = nullptr;
    bool inMemoryOnly_ = false;
};

}  // namespace tolvani::engine
