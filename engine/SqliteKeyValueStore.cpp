/*
 * Stores string keys and values in one SQLite table and falls back step by step when the file
 * cannot be used. The constructor tries OpenFile, which hands the connection to Prepare for checks
 * and statement compilation. A bad file is read for its rows, renamed and replaced by a new store;
 * other failures lead to an in-memory copy of what could be read. Set, Delete and DeleteAll share
 * one transaction opened by BeginChange, and their changes are kept only once Save commits it,
 * which the destructor also attempts. The compiled statements are reused between calls, so a
 * method that runs one resets it before returning.
 */
#include "engine/SqliteKeyValueStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "engine/Log.h"

namespace tolvani::engine {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// In WAL mode SQLite keeps its log and shared-memory index beside the database, under the
// database's name plus these endings.
const char* const kCompanionSuffixes[] = {"-wal", "-shm"};

// Tells a file worth replacing from a passing trouble such as a lock or a full disk, which must
// not cost the user the file. The low byte of an extended code is its primary code: 267 & 0xff is
// 11, SQLITE_CORRUPT.
bool IsBadFileCode(int code) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            return true;
        default:
            return false;
    }
}

// SQLite leaves the handle null when it cannot allocate one, and then there is no connection to
// ask for a message.
std::string ErrorText(sqlite3* db) {
    return db ? std::string(sqlite3_errmsg(db)) : std::string("out of memory");
}

std::string WithSuffix(const std::filesystem::path& path, const char* suffix) {
    return path.string() + suffix;
}

}  // namespace

// Folders that already exist keep their mode: they may be shared parents such as ~/.local/share.
bool SqliteKeyValueStore::EnsurePrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::path prefix;
    for (const auto& part : folder) {
        prefix /= part;
        // Creates one level at a time, so for /a/b/c it tries /, /a, /a/b and /a/b/c, and only
        // levels made here get the private mode.
        if (mkdir(prefix.c_str(), kFolderMode) == 0) {
            chmod(prefix.c_str(), kFolderMode);  // the umask may have taken bits away; put them back
        } else if (errno != EEXIST) {
            Log::Error("Settings store: cannot create folder " + prefix.string() + ": " + std::strerror(errno));
            return false;
        }
    }
    std::error_code error;
    // EEXIST is also reported for a plain file of that name, so the last level is checked to be a
    // folder.
    return std::filesystem::is_directory(folder, error);
}

SqliteKeyValueStore::SqliteKeyValueStore(std::filesystem::path dataFolder)
    : dataFolder_(std::move(dataFolder)), filePath_(dataFolder_ / kFileName) {
    std::vector<Row> rescued;
    bool readRows = false;
    OpenResult result = OpenFile();
    if (result == OpenResult::BadFile) {
        // Whatever can still be read goes into the new store; the file itself is kept aside.
        rescued = ReadRows(filePath_);
        readRows = true;
        if (SetBadFileAside()) result = OpenFile();
    }
    if (result == OpenResult::Opened) {
        if (!rescued.empty()) {
            Restore(rescued);
            Log::Error("Settings store: " + std::to_string(rescued.size()) + " settings recovered from the unusable file");
            if (!Save()) Log::Error("Settings store: the recovered settings could not be saved");
        }
        return;
    }
    // After a bad file the rows are already in hand, and the path may by now hold nothing or a
    // fresh file, so it is not read again.
    if (!readRows) rescued = ReadRows(filePath_);
    if (result == OpenResult::ReadOnly) {
        Log::Error("Settings store: " + filePath_.string() + " cannot be written; its " + std::to_string(rescued.size()) +
                   " settings are read, but nothing will be saved");
    } else {
        Log::Error("Settings store: running in memory; nothing will be kept after this run");
    }
    // The rows found are still served from memory, so reads work as usual although Save will
    // return false.
    if (OpenInMemory()) Restore(rescued);
}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    // A normal shutdown keeps what was set, as a restart after Save() would.
    if (db_ && !sqlite3_get_autocommit(db_)) Save();
    // Closing with a transaction still open rolls it back, hence the Save before it.
    Close();
}

SqliteKeyValueStore::OpenResult SqliteKeyValueStore::OpenFile() {
    if (!EnsurePrivateFolder(dataFolder_)) return OpenResult::Failed;

    struct stat status {};
    // Tested before the open below, whose O_CREAT would make a missing file look like an emptied
    // one.
    if (lstat(filePath_.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0) {
        Log::Error("Settings store: " + filePath_.string() + " is empty; starting with no settings");
    }
    // Create the file ourselves so that it never exists, even for a moment, with a wider mode.
    int fd = open(filePath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    // O_NOFOLLOW makes a symbolic link at this path fail here too; that ends as Failed, so the
    // link is neither followed nor renamed.
    if (fd < 0) {
        int error = errno;
        Log::Error("Settings store: cannot open " + filePath_.string() + ": " + std::strerror(error));
        if (error != EACCES && error != EPERM && error != EROFS) return OpenResult::Failed;
        // A file that can still be read is the user's settings on a read-only disk or with a
        // read-only mode: read, never set aside.
        int reader = open(filePath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // On a read-only disk a replacement could not be created either. A file refused by its
        // permissions can perhaps still be renamed, since that depends on the folder's rights, so
        // it counts as bad.
        if (reader < 0) return error == EROFS ? OpenResult::Failed : OpenResult::BadFile;
        close(reader);
        return OpenResult::ReadOnly;
    }
    // The mode given to open applies only to a file it creates; this narrows one that already
    // existed.
    fchmod(fd, kFileMode);
    // Closed before SQLite opens the file: closing any descriptor of a file drops the process's
    // POSIX locks on it, which would include SQLite's own.
    close(fd);

    int code = sqlite3_open_v2(filePath_.c_str(), &db_,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_extended_result_codes(db_, 1);
        OpenResult result = Prepare(filePath_.c_str());
        // Prepare can fail with some statements already compiled; Close finalizes those and leaves
        // db_ null for the next attempt.
        if (result != OpenResult::Opened) Close();
        return result;
    }
    // A failed open usually still yields a handle, which holds the message and has to be closed
    // afterwards.
    Log::Error("Settings store: cannot open " + filePath_.string() + ": " + ErrorText(db_));
    Close();
    if ((code & 0xff) == SQLITE_READONLY) return OpenResult::ReadOnly;
    return IsBadFileCode(code) ? OpenResult::BadFile : OpenResult::Failed;
}

bool SqliteKeyValueStore::OpenInMemory() {
    // Set before anything can fail, since from here on Save must not report that data was kept.
    inMemoryOnly_ = true;
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        Prepare("memory") == OpenResult::Opened)
        return true;
    Log::Error("Settings store: cannot open even an in-memory store: " + ErrorText(db_));
    Close();
    return false;
}

// Turns a bare connection into a usable store. The order matters: the shape is checked before the
// first write, and the table must exist before statements naming it can be compiled. On failure
// the caller closes the connection.
SqliteKeyValueStore::OpenResult SqliteKeyValueStore::Prepare(const char* location) {
    auto fail = [&](const char* what) {
        Log::Error(std::string("Settings store (") + location + "): " + what + ": " + ErrorText(db_));
        int code = sqlite3_extended_errcode(db_) & 0xff;
        if (code == SQLITE_READONLY) return OpenResult::ReadOnly;
        return IsBadFileCode(code) ? OpenResult::BadFile : OpenResult::Failed;
    };
    // The header is read by the first statement, so a file that is not a database fails here;
    // before anything is written, so that a database of another program is left untouched.
    if (!HasOurShape()) {
        // HasOurShape returns false both for a failed read and for foreign tables; the
        // connection's error code tells the two apart.
        if (sqlite3_errcode(db_) != SQLITE_OK && sqlite3_errcode(db_) != SQLITE_DONE) return fail("cannot read the schema");
        Log::Error(std::string("Settings store (") + location + "): a database of another kind");
        return OpenResult::BadFile;
    }
    // An in-memory database passes this as well: SQLite keeps its memory journal and reports no
    // error.
    if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("cannot switch to WAL");
    // In WAL mode FULL syncs the log at each commit, so a commit that succeeded is not lost to a
    // power cut as it could be with NORMAL.
    if (sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("cannot set synchronous writes");

    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) return fail("cannot check");
    int code = sqlite3_step(check);
    // A sound database gives the single row "ok", a damaged one gives a description of a problem
    // first. The text is compared before finalize, which frees it.
    bool healthy = code == SQLITE_ROW &&
                   std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") == 0;
    sqlite3_finalize(check);
    if (code != SQLITE_ROW) return fail("cannot check");
    if (!healthy) {
        Log::Error(std::string("Settings store (") + location + "): integrity check failed");
        return OpenResult::BadFile;
    }

    // WITHOUT ROWID stores the rows in the key's own tree, so ORDER BY key can walk it from either
    // end, as ReadRows does.
    if (sqlite3_exec(db_,
                     "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL) "
                     "WITHOUT ROWID",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("cannot create the table");

    struct Statement {
        sqlite3_stmt** slot;
        const char* sql;
    };
    const Statement statements[] = {
        {&get_, "SELECT value FROM entries WHERE key = ?1"},
        {&set_, "INSERT INTO entries (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value"},
        {&delete_, "DELETE FROM entries WHERE key = ?1"},
        {&deleteAll_, "DELETE FROM entries"},
        {&keys_, "SELECT key FROM entries ORDER BY key"},
    };
    for (const auto& statement : statements) {
        if (sqlite3_prepare_v3(db_, statement.sql, -1, SQLITE_PREPARE_PERSISTENT, statement.slot, nullptr) != SQLITE_OK)
            return fail("cannot prepare a statement");
    }
    return OpenResult::Opened;
}

// Ours is a database with the one table "entries (key, value)", or nothing yet. Anything else was
// written by something else, and would fail the same way on every start.
bool SqliteKeyValueStore::HasOurShape() const {
    sqlite3_stmt* tables = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &tables, nullptr) != SQLITE_OK)
        return false;
    bool ours = true;
    bool hasEntries = false;
    int code;
    while ((code = sqlite3_step(tables)) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(tables, 0);
        if (name && std::strcmp(reinterpret_cast<const char*>(name), "entries") == 0) hasEntries = true;
        else ours = false;
    }
    sqlite3_finalize(tables);
    if (code != SQLITE_DONE) return false;
    // Without an entries table the answer is ours: true for a database with no tables, false when
    // only foreign ones were found. A foreign table beside entries also gives false.
    if (!ours || !hasEntries) return ours;
    sqlite3_stmt* columns = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name, pk FROM pragma_table_info('entries')", -1, &columns, nullptr) != SQLITE_OK)
        return false;
    std::vector<std::string> names;
    bool keyIsPrimary = false;
    while (sqlite3_step(columns) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(columns, 0);
        names.emplace_back(name ? reinterpret_cast<const char*>(name) : "");
        // pk is the column's place in the primary key counted from 1, and 0 for a column outside
        // it.
        if (names.back() == "key" && sqlite3_column_int(columns, 1) == 1) keyIsPrimary = true;
    }
    sqlite3_finalize(columns);
    return keyIsPrimary && names == std::vector<std::string>{"key", "value"};
}

// Reads every row that can still be read: forwards until the first damaged part, then backwards
// from the end until it, so that one bad record or page costs only what is in it.
std::vector<SqliteKeyValueStore::Row> SqliteKeyValueStore::ReadRows(const std::filesystem::path& path) {
    // Keyed by name, so a row met in both directions is kept once. If c is unreadable among a to
    // e, the forward pass yields a and b, the backward pass e and d, and four rows survive.
    std::map<std::string, std::string> found;
    // The immutable form is tried only when the first finds nothing. It takes no locks and needs
    // no shared-memory file, so it can work in a read-only folder, but it ignores the log and so
    // misses commits that are only there.
    for (const char* options : {"?mode=ro", "?mode=ro&immutable=1"}) {
        sqlite3* source = nullptr;
        std::string uri = "file:" + path.string() + options;
        if (sqlite3_open_v2(uri.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr) ==
            SQLITE_OK) {
            for (const char* sql : {"SELECT key, value FROM entries ORDER BY key", "SELECT key, value FROM entries ORDER BY key DESC"}) {
                sqlite3_stmt* rows = nullptr;
                if (sqlite3_prepare_v2(source, sql, -1, &rows, nullptr) != SQLITE_OK) break;
                while (sqlite3_step(rows) == SQLITE_ROW) {
                    const unsigned char* key = sqlite3_column_text(rows, 0);
                    if (!key) continue;
                    const void* bytes = sqlite3_column_blob(rows, 1);
                    int size = sqlite3_column_bytes(rows, 1);
                    // Explicit lengths keep keys and values with zero bytes whole. An empty blob
                    // comes back as a null pointer and becomes an empty string.
                    found.try_emplace(std::string(reinterpret_cast<const char*>(key), static_cast<std::size_t>(sqlite3_column_bytes(rows, 0))),
                                      bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)) : std::string());
                }
                sqlite3_finalize(rows);
            }
        }
        // Needed after a failed open as well, which may still have produced a handle; a null one
        // is accepted.
        sqlite3_close_v2(source);
        if (!found.empty()) break;
    }
    return {found.begin(), found.end()};
}

void SqliteKeyValueStore::Restore(const std::vector<Row>& rows) {
    // The first Set opens a transaction and the others join it, so the caller needs a single Save
    // to keep all the rows written.
    for (const auto& [key, value] : rows) Set(key, value);
}

// Can be called at any stage and more than once: finalizing a null statement does nothing, and the
// slots are nulled. Statements go first, because sqlite3_close_v2 keeps a connection alive while
// any of them remain.
void SqliteKeyValueStore::Close() {
    for (sqlite3_stmt** slot : {&get_, &set_, &delete_, &deleteAll_, &keys_}) {
        sqlite3_finalize(*slot);
        *slot = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

// Expects the connection to be closed, as OpenFile leaves it when it reports a bad file.
bool SqliteKeyValueStore::SetBadFileAside() {
    std::error_code error;
    std::filesystem::path target;
    for (int attempt = 1;; ++attempt) {
        target = filePath_;
        target += ".bad-" + std::to_string(attempt);
        bool taken = std::filesystem::exists(target, error);
        // A number is free only if its companions are free too, since rename would silently
        // replace them. With X.bad-1-wal left over, the file becomes X.bad-2.
        for (const char* suffix : kCompanionSuffixes) taken = taken || std::filesystem::exists(WithSuffix(target, suffix), error);
        if (!taken) break;
    }
    std::filesystem::rename(filePath_, target, error);
    if (error) {
        Log::Error("Settings store: cannot set the unusable file aside (" + error.message() + "); it is left as it is");
        return false;
    }
    // The log may hold commits not yet in the main file, so it follows under the matching name.
    // Left behind, it would lie beside the new store as if it were that store's log.
    for (const char* suffix : kCompanionSuffixes) {
        std::filesystem::path companion = WithSuffix(filePath_, suffix);
        if (std::filesystem::exists(companion, error))
            std::filesystem::rename(companion, WithSuffix(target, suffix), error);
    }
    Log::Error("Settings store: " + filePath_.string() + " could not be used; kept as " + target.string() +
               " and starting a new store");
    return true;
}

// True means the statement ran, with or without a row. The caller still has to reset it, also
// after a failure.
bool SqliteKeyValueStore::Step(sqlite3_stmt* statement, const char* what) const {
    int code = sqlite3_step(statement);
    if (code == SQLITE_ROW || code == SQLITE_DONE) return true;
    Log::Error(std::string("Settings store: ") + what + " failed: " + ErrorText(db_));
    return false;
}

bool SqliteKeyValueStore::BeginChange() {
    if (!db_) return false;
    // Autocommit is off while a transaction is open, so later changes join the one already begun.
    if (!sqlite3_get_autocommit(db_)) return true;
    // IMMEDIATE takes the write lock now, so a conflict with another writer shows here and not
    // halfway through a change.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    Log::Error("Settings store: cannot begin a change: " + ErrorText(db_));
    return false;
}

std::optional<std::string> SqliteKeyValueStore::Get(const std::string& key) const {
    if (!db_) return std::nullopt;
    std::optional<std::string> value;
    // SQLITE_STATIC means SQLite does not copy the key; it must stay alive while the statement
    // runs, and the binding is cleared before returning.
    sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    // After SQLITE_DONE the data count is 0, which is how a missing key ends as nullopt.
    if (Step(get_, "reading a value") && sqlite3_data_count(get_) > 0) {
        const void* bytes = sqlite3_column_blob(get_, 0);
        int size = sqlite3_column_bytes(get_, 0);
        // Copied before the reset, which invalidates the column's memory. A stored empty value
        // gives an empty string, not nullopt.
        value.emplace(bytes ? static_cast<const char*>(bytes) : "", static_cast<std::size_t>(size));
    }
    sqlite3_reset(get_);
    sqlite3_clear_bindings(get_);
    return value;
}

// The new value is visible to Get at once, as both use the same connection, but it is lost if the
// transaction is never committed.
void SqliteKeyValueStore::Set(const std::string& key, const std::string& value) {
    if (!BeginChange()) return;
    sqlite3_bind_text(set_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    // data() is not null even for an empty string, so an empty value is stored as a zero-length
    // blob; a null pointer would bind NULL, which the column refuses.
    sqlite3_bind_blob(set_, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    Step(set_, "writing a value");
    sqlite3_reset(set_);
    sqlite3_clear_bindings(set_);
}

bool SqliteKeyValueStore::Has(const std::string& key) const { return Get(key).has_value(); }

// Deleting a key that is not there succeeds without effect, though it still opens a transaction.
void SqliteKeyValueStore::Delete(const std::string& key) {
    if (!BeginChange()) return;
    sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    Step(delete_, "deleting a value");
    sqlite3_reset(delete_);
    sqlite3_clear_bindings(delete_);
}

void SqliteKeyValueStore::DeleteAll() {
    if (!BeginChange()) return;
    Step(deleteAll_, "deleting every value");
    sqlite3_reset(deleteAll_);
}

// Includes keys set but not yet saved. If a step fails, the keys read up to that point are
// returned.
std::vector<std::string> SqliteKeyValueStore::Keys() const {
    std::vector<std::string> keys;
    if (!db_) return keys;
    while (true) {
        int code = sqlite3_step(keys_);
        if (code != SQLITE_ROW) {
            if (code != SQLITE_DONE) Log::Error("Settings store: listing keys failed: " + ErrorText(db_));
            break;
        }
        const unsigned char* text = sqlite3_column_text(keys_, 0);
        keys.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                          static_cast<std::size_t>(sqlite3_column_bytes(keys_, 0)));
    }
    sqlite3_reset(keys_);
    return keys;
}

// With no transaction open there is nothing to commit and a file store reports success. A COMMIT
// refused because the database is busy leaves the transaction open, so a later Save can try again.
bool SqliteKeyValueStore::Save() {
    if (!db_) return false;
    if (!sqlite3_get_autocommit(db_) && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Log::Error("Settings store: saving failed: " + ErrorText(db_));
        return false;
    }
    // In memory the commit itself succeeds, but the result is false because nothing outlives the
    // process.
    return !inMemoryOnly_;
}

}  // namespace tolvani::engine
