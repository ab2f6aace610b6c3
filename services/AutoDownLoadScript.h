#pragma once
// Fetches a new app package and hands it to the system installer, in one timed sequence: download
// the package from the build's update address, save it under the data folder as data/quorvel.apk,
// wait 10.5 s, and only when the saved file's SHA-256 digest equals the one published with the
// address start the installer for it. Each step is shown in the scene's "TextDebug" label (when
// the scene has one) and reported to `onStatus`.
//
// A download that fails or arrives empty is still saved, as the sequence always does, but it can
// never match the digest, so nothing is installed; the reason ends the status.
//
// Contract: frame thread only. Each Action_Open_Web starts one more sequence in the scene's
// runner; the sequences share the file but not their state. A transfer belongs to its sequence:
// leaving the scene stops the sequence and cancels its download. The HTTP client must outlive
// the behaviour.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"
#include "net/HttpClient.h"

namespace tolvani {

class AutoDownLoadScript : public engine::Behaviour {
public:
    static constexpr double kInstallDelay = 10.5;
    // Larger than any package we ship; a longer reply fails the download.
    static constexpr std::size_t kMaxPackageBytes = 256u * 1024u * 1024u;
    static constexpr const char* kPackageType = "application/vnd.android.package-archive";
    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/55.0.2883.87 "
        "Safari/537.36";

    struct Settings {
        std::string downloadUrl;
        // Hexadecimal, either case.
        std::string expectedSha256;
        // The app's persistent data folder; the package goes to data/quorvel.apk inside it.
        std::string dataDirectory;
    };
    // Runs file work (saving the package, reading its digest) away from the frame thread, so a
    // large package never stalls a frame; the sequence waits for it frame by frame. Empty: the
    // app's file worker (FileWorker::Of), which the app joins at exit. The work owns everything
    // it touches, so it may finish after the sequence is gone.
    using BackgroundRunner = std::function<void(std::function<void()> work)>;
    // The build's update address and digest, and the app's data folder.
    static Settings BuildSettings(const std::string& dataDirectory);

    AutoDownLoadScript(net::HttpClient& http, Settings settings, BackgroundRunner background = {});
    // Stops this behaviour's sequences (and with them their downloads).
    ~AutoDownLoadScript() override;

    void Start() override;

    void Action_Open_Web();
    engine::Routine downLoadFromServer();
    // Starts the system installer for the file; false (with the reason shown) when it could not.
    bool installApp(const std::string& apkPath);

    std::string SavePath() const;
    // The file download number `download` writes before it replaces the package.
    static std::string PartPath(const std::string& savePath, std::uint64_t download);

    // The status label; found by name in the scene at start when not set.
    engine::Weak<engine::Text> TextDebug;
    // Every status shown, in order, whether or not there is a label.
    std::function<void(const std::string& status)> onStatus;

private:
    void Show(const std::string& status);
    void Background(std::function<void()> work);

    net::HttpClient& http_;
    Settings settings_;
    BackgroundRunner background_;
};

}  // namespace tolvani
