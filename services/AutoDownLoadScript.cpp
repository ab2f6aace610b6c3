#include "services/AutoDownLoadScript.h"

#include <tolvani/BuildSettings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "net/Sha256.h"
#include "services/FileWorker.h"

namespace tolvani {
namespace {

std::string Lowercase(std::string text) {
    // Taking each character as unsigned char matters because std::tolower is undefined for
    // negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string WithBackslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string FractionText(double fraction) {
    std::ostringstream text;
    // Default stream formatting gives up to six significant digits and no trailing zeros: 0.5
    // prints as "0.5", a third as "0.333333" and 1.0 as "1".
    text << fraction;
    return text.str();
}

// Writes through the download's own file beside the target and renames it over the target, so
// an interrupted write never leaves half a package under the real name. Returns an error or empty.
std::string WriteReplacing(const std::filesystem::path& target, const std::string& partial, const std::string& bytes) {
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return "cannot open " + partial + " for writing";
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return "write to " + partial + " failed";
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return "cannot move " + partial + " over the package: " + error.message();
    }
    return {};
}

// The outcome of a piece of background work, read by the sequence once `done` is set.
template <typename T>
struct BackgroundResult {
    // Must be set after value is complete. The atomic store and load then guarantee that a reader
    // that sees true also sees the finished value.
    std::atomic<bool> done{false};
    T value{};
};

struct SaveOutcome {
    bool createdDirectory = false;
    std::string error;  // empty when saved
};

SaveOutcome SavePackage(const std::filesystem::path& savePath, const std::string& partial, const std::string& bytes) {
    SaveOutcome outcome;
    std::error_code error;
    if (!std::filesystem::is_directory(savePath.parent_path(), error)) {
        std::filesystem::create_directories(savePath.parent_path(), error);
        if (error) {
            outcome.error = error.message();
            return outcome;
        }
        outcome.createdDirectory = true;
    }
    outcome.error = WriteReplacing(savePath, partial, bytes);
    return outcome;
}

}  // namespace

AutoDownLoadScript::Settings AutoDownLoadScript::BuildSettings(const std::string& dataDirectory) {
    return Settings{build::kUpdateUrl, build::kUpdateSha256, dataDirectory};
}

AutoDownLoadScript::AutoDownLoadScript(net::HttpClient& http, Settings settings, BackgroundRunner background)
    : http_(http), settings_(std::move(settings)), background_(std::move(background)) {}

// The coroutine reaches the members through this object, so it must not be resumed once they are
// gone.
AutoDownLoadScript::~AutoDownLoadScript() { Routines().StopAll(this); }

std::string AutoDownLoadScript::PartPath(const std::string& savePath, std::uint64_t download) {
    return savePath + ".part" + std::to_string(download);
}

void AutoDownLoadScript::Background(std::function<void()> work) {
    if (background_) background_(std::move(work));
    else FileWorker::Of(Application()).Post(std::move(work));
}

void AutoDownLoadScript::Start() {
    // Keeps a label that was set beforehand. The cast gives null when the element found under that
    // name is not a text.
    if (!TextDebug) TextDebug = dynamic_cast<engine::Text*>(OwnerScene().Root().FindDescendant("TextDebug"));
}

void AutoDownLoadScript::Action_Open_Web() { Routines().Start(downLoadFromServer(), this, "downLoadFromServer"); }

std::string AutoDownLoadScript::SavePath() const {
    return (std::filesystem::path(settings_.dataDirectory) / "data" / "quorvel.apk").string();
}

void AutoDownLoadScript::Show(const std::string& status) {
    if (auto* label = TextDebug.Get()) label->SetText(status);
    if (onStatus) onStatus(status);
}

engine::Routine AutoDownLoadScript::downLoadFromServer() {
    const std::filesystem::path savePath = SavePath();
    // Numbered on the frame thread, so two downloads in flight never write the same part file.
    static std::uint64_t downloads = 0;
    const std::string partial = PartPath(savePath.string(), ++downloads);

    net::HttpRequest request = net::HttpRequest::Get(settings_.downloadUrl);
    request.headers.emplace_back("User-Agent", kUserAgent);
    request.maxBodyBytes = kMaxPackageBytes;
    auto progress = std::make_shared<double>(0.0);
    request.onProgress = [progress](const net::HttpProgress& update) { *progress = update.Fraction(); };
    engine::Promise<net::HttpReply> replied;
    // Held by this frame: stopping the sequence cancels the transfer.
    net::HttpRequestHandle transfer = http_.Send(std::move(request), [replied](net::HttpReply reply) { replied.Set(std::move(reply)); });

    while (!replied.Ready()) {
        Show("Start: " + FractionText(*progress));
        co_await engine::NextFrame{};
    }
    net::HttpReply reply = co_await replied;
    Show("Done downloading. Size: " + std::to_string(reply.body.size()));
    const bool failed = reply.Failed();
    const std::string failure = reply.error;
    const bool empty = reply.body.empty();

    // Without a data folder the path would be relative to wherever the program was started.
    const bool hasFolder = !settings_.dataDirectory.empty();
    auto saved = std::make_shared<BackgroundResult<SaveOutcome>>();
    Background([saved, savePath, partial, hasFolder, bytes = std::move(reply.body)] {
        saved->value = hasFolder ? SavePackage(savePath, partial, bytes) : SaveOutcome{false, "the app has no data folder"};
        saved->done = true;
    });
    engine::WaitUntil saving([saved] { return saved->done.load(); });
    co_await saving;
    if (saved->value.createdDirectory) Show("Created Dir");
    if (saved->value.error.empty()) {
        engine::Log::Info("Saved Data to: " + WithBackslashes(savePath.string()));
        Show("Saved Data");
    } else {
        engine::Log::Warning("Failed To Save Data to: " + WithBackslashes(savePath.string()));
        engine::Log::Warning("Error: " + saved->value.error);
        Show("Error Saving Data");
    }

    co_await engine::Seconds(kInstallDelay);

    auto digest = std::make_shared<BackgroundResult<std::optional<std::string>>>();
    Background([digest, savePath, hasFolder] {
        if (hasFolder) digest->value = net::Sha256HexOfFile(savePath);
        digest->done = true;
    });
    engine::WaitUntil hashing([digest] { return digest->done.load(); });
    co_await hashing;

    // The reason a package is not installed, or empty when its digest is the published one.
    std::string refused;
    if (settings_.expectedSha256.empty()) {
        refused = "no published digest to check the package against";
    } else if (failed) {
        refused = "download failed (" + failure + ")";
    } else if (empty) {
        refused = "empty download";
    } else if (!digest->value) {
        refused = "the saved package cannot be read";
    } else if (*digest->value != Lowercase(settings_.expectedSha256)) {
        refused = "package digest does not match";
    }
    if (!refused.empty()) {
        Show("Error: " + refused);
        co_return;
    }
    installApp(savePath.string());
}

// Does not check the digest itself; downLoadFromServer does that before calling. InstallPackage
// reports success by returning an empty string.
bool AutoDownLoadScript::installApp(const std::string& apkPath) {
    Show("Installing App");
    const std::string error = Application().Device().InstallPackage(apkPath, kPackageType);
    if (!error.empty()) {
        Show("Error: " + error);
        return false;
    }
    Show("Success");
    return true;
}

}  // namespace tolvani
