/*
 * Derives an identifier for the device and describes the machine from Linux system files and
 * calls. UniqueIdentifier prefers a keyed hash of the first usable machine id; failing that,
 * FallbackIdentifier reads back a random id from the data folder or creates one. Describe puts a
 * given override ahead of both, then fills the other fields, turning to a second source or a plain
 * substitute where the first yields nothing.
 */
#include "engine/DeviceIdentity.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <fstream>
#include <random>

#include "engine/Log.h"
#include "engine/SqliteKeyValueStore.h"

namespace tolvani::engine {
namespace {

// The application's own name for the keyed hash: the same machine gives other programs other ids.
constexpr std::string_view kApplicationContext = "tolvani device identity 1";
// Identifiers are 16 bytes, written as 32 digits. The fallback file is checked against the same
// length, so changing this rejects ids already kept.
constexpr std::size_t kIdentifierBytes = 16;

std::string Hex(const unsigned char* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return text;
}

std::string Trim(std::string text) {
    // The unsigned char parameter matters: isspace is undefined for negative values, which bytes
    // above 127 can be as plain char.
    auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && isSpace(text[start])) ++start;
    return text.substr(start);
}

// A missing or unreadable file gives an empty string, the same as a blank first line, so callers
// need only one test.
std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    if (file) std::getline(file, line);
    return Trim(line);
}

// 32 hexadecimal digits, not all zero: the form of a machine id and of our own fallback id.
bool IsHexIdentifier(const std::string& text) {
    if (text.size() != kIdentifierBytes * 2) return false;
    bool anyNonZero = false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        anyNonZero = anyNonZero || c != '0';
    }
    return anyNonZero;
}

// The machine id's text is the HMAC key and the application context is the message, so the raw id
// is never returned. The first 16 of the 32 digest bytes are kept. Changing the context, the hash
// or the length gives every machine a new identifier.
std::optional<std::string> HashedMachineId(const std::vector<std::filesystem::path>& machineIdFiles) {
    for (const auto& path : machineIdFiles) {
        std::string machineId = FirstLine(path);
        if (!IsHexIdentifier(machineId)) continue;
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int digestSize = 0;
        if (!HMAC(EVP_sha256(), machineId.data(), static_cast<int>(machineId.size()),
                  reinterpret_cast<const unsigned char*>(kApplicationContext.data()), kApplicationContext.size(),
                  digest.data(), &digestSize) ||
            digestSize < kIdentifierBytes)
            continue;
        return Hex(digest.data(), kIdentifierBytes);
    }
    return std::nullopt;
}

std::string RandomIdentifier() {
    std::array<unsigned char, kIdentifierBytes> bytes{};
    // RAND_bytes returns 1 only on success; otherwise each byte is the low 8 bits of one
    // random_device draw.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;
        for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    return Hex(bytes.data(), bytes.size());
}

// Writes the file under a temporary name and renames it, so a crash never leaves half an id.
bool WritePrivateFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    temporary += ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // The mode given to open applies only when the file is created; a temporary file left by an
    // interrupted run keeps its old mode until this call.
    fchmod(fd, 0600);
    std::string line = text + "\n";
    // A short write counts as failure. The fsync comes before the rename, so the final name is not
    // given to data that has yet to reach the disk.
    bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
    close(fd);
    std::error_code error;
    if (written) std::filesystem::rename(temporary, path, error);
    if (!written || error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

std::string FallbackIdentifier(const std::filesystem::path& dataFolder) {
    std::filesystem::path file = dataFolder / DeviceIdentity::kFallbackFileName;
    std::string kept = FirstLine(file);
    if (IsHexIdentifier(kept)) return kept;

    std::error_code error;
    // A missing file is the normal first run and is not logged; only a file with unusable content
    // is.
    if (std::filesystem::exists(file, error))
        Log::Error("Device identity: " + file.string() + " does not hold an identifier; writing a new one");
    std::string fresh = RandomIdentifier();
    if (!SqliteKeyValueStore::EnsurePrivateFolder(dataFolder) || !WritePrivateFile(file, fresh))
        Log::Error("Device identity: cannot keep an identifier in " + file.string() +
                   "; this run's identifier will not be found again");
    // Returned even when it could not be stored, so the caller still has an id for this run.
    return fresh;
}

std::string ReadKeyValue(const std::filesystem::path& path, std::string_view key, char separator) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // Splits at the first separator, so the value may contain more of them. The first matching
        // key wins, which matters in /proc/cpuinfo, where a key can repeat for each processor. One
        // pair of enclosing double quotes is removed.
        std::size_t at = line.find(separator);
        if (at == std::string::npos || Trim(line.substr(0, at)) != key) continue;
        std::string value = Trim(line.substr(at + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

}  // namespace

const std::vector<std::filesystem::path>& DeviceIdentity::DefaultMachineIdFiles() {
    static const std::vector<std::filesystem::path> files = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    return files;
}

std::string DeviceIdentity::UniqueIdentifier(const std::filesystem::path& dataFolder,
                                             const std::vector<std::filesystem::path>& machineIdFiles) {
    if (auto hashed = HashedMachineId(machineIdFiles)) return *hashed;
    return FallbackIdentifier(dataFolder);
}

DeviceInfo DeviceIdentity::Describe(const std::filesystem::path& dataFolder,
                                    const std::optional<std::string>& overrideIdentifier,
                                    const std::vector<std::filesystem::path>& machineIdFiles) {
    DeviceInfo info;
    // An empty override counts as none. A real one skips the lookup entirely, so no fallback file
    // is read or written.
    info.uniqueIdentifier = overrideIdentifier && !overrideIdentifier->empty()
                                ? *overrideIdentifier
                                : UniqueIdentifier(dataFolder, machineIdFiles);

    utsname system{};
    bool haveSystem = uname(&system) == 0;
    std::string machine = haveSystem ? system.machine : "unknown";
    info.name = haveSystem ? system.nodename : "unknown";

    std::string vendor = FirstLine("/sys/devices/virtual/dmi/id/sys_vendor");
    std::string product = FirstLine("/sys/devices/virtual/dmi/id/product_name");
    // Trim also removes the joining space when both parts are empty, so the test below works.
    info.model = Trim(vendor + " " + product);
    if (info.model.empty()) info.model = machine;

    std::string distribution = ReadKeyValue("/etc/os-release", "PRETTY_NAME", '=');
    std::string kernel = haveSystem ? std::string(system.sysname) + " " + system.release : "";
    info.operatingSystem = distribution.empty() ? kernel : (kernel.empty() ? distribution : distribution + " (" + kernel + ")");
    if (info.operatingSystem.empty()) info.operatingSystem = "unknown";

    info.processor = ReadKeyValue("/proc/cpuinfo", "model name", ':');
    if (info.processor.empty()) info.processor = machine;

    std::string memory = ReadKeyValue("/proc/meminfo", "MemTotal", ':');  // "16323040 kB"
    try {
        // stoll stops at the space before the unit: "16323040 kB" gives 16323040, and dividing by
        // 1024 gives 15940 megabytes. Text that does not start with a number throws and leads to
        // the sysconf route below.
        if (!memory.empty()) info.memoryMegabytes = std::stoll(memory) / 1024;
    } catch (const std::exception&) {
        info.memoryMegabytes = 0;
    }
    if (info.memoryMegabytes == 0) {
        long pages = sysconf(_SC_PHYS_PAGES);
        long pageSize = sysconf(_SC_PAGE_SIZE);
        // sysconf returns -1 on failure, which leaves the size at 0. The cast comes before the
        // multiplication so the byte count is computed in 64 bits: 4194304 pages of 4096 bytes
        // give 16384 megabytes.
        if (pages > 0 && pageSize > 0)
            info.memoryMegabytes = static_cast<std::int64_t>(pages) * pageSize / (1024 * 1024);
    }
    return info;
}

}  // namespace tolvani::engine
