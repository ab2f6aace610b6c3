/*
 * Carries out the game's requests to the desktop: SDL handles the clipboard, addresses and the
 * screen saver, while a GTK services module, loaded on first need, shows the web view, the picture
 * picker and notifications. A request goes to the Platform base class first and then to the
 * desktop; closing the web view runs the other way round. The module answers through callbacks
 * that capture this object and pass the result to the base class. Poll has to be called regularly:
 * it keeps the web view in place, pumps the module and runs the calls waiting in due_. When the
 * module cannot serve a request, the reason is logged and recorded, and a pending web view or
 * picker is ended.
 */
#include "engine/sdl/SdlPlatform.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>

#include "engine/EventLog.h"
#include "engine/Log.h"
#include "engine/UserFolders.h"
#include "engine/gtk/DesktopServicesLoader.h"

namespace tolvani::engine {

namespace {
constexpr float kPortraitWidth = 1080.0f;
constexpr float kPortraitHeight = 1920.0f;
}  // namespace

// An empty gtkModule selects the loader's own path. Nothing is loaded here; Services() does that
// when a request first needs it.
SdlPlatform::SdlPlatform(std::filesystem::path cacheFolder, std::string gtkModule)
    : cacheFolder_(std::move(cacheFolder)),
      gtkModule_(gtkModule.empty() ? DesktopServicesLoader::ModulePath() : std::move(gtkModule)) {}

// The services go first: their callbacks point into this object.
SdlPlatform::~SdlPlatform() { services_.reset(); }

void SdlPlatform::SetClipboard(const std::string& text) {
    Platform::SetClipboard(text);
    SDL_SetClipboardText(text.c_str());
}

// Falls back to the text kept in clipboard_ when SDL reports none. SDL hands over an allocated
// buffer, so the text is copied before SDL_free releases it.
std::string SdlPlatform::Clipboard() const {
    if (!SDL_HasClipboardText()) return clipboard_;
    char* text = SDL_GetClipboardText();
    std::string copy = text ? text : "";
    SDL_free(text);
    return copy;
}

// The base class sees every address, including one refused below. rfind with position 0 is a
// prefix test, and it is case-sensitive.
void SdlPlatform::OpenBrowser(const std::string& url) {
    Platform::OpenBrowser(url);
    // Only web addresses go to the browser; anything else could name a local program or file.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0 && url.rfind("mailto:", 0) != 0 &&
        url.rfind("tel:", 0) != 0) {
        Log::Warning("not opening a non-web address");
        return;
    }
    // SDL starts the desktop's opener (or Android's browser intent) directly, never through a shell.
    if (SDL_OpenURL(url.c_str()) != 0) Log::Warning(std::string("could not open the browser: ") + SDL_GetError());
}

std::string SdlPlatform::InstallPackage(const std::string& packagePath, const std::string& mimeType) {
    Platform::InstallPackage(packagePath, mimeType);
    std::error_code error;
    const auto absolute = std::filesystem::absolute(packagePath, error);
    if (error || !std::filesystem::is_regular_file(absolute, error)) return "no package at " + packagePath;
    // A file:// address goes to the desktop's opener as one argument (SDL starts it without a
    // shell and reaps it); the opener picks the handler for the file's type.
    if (SDL_OpenURL(FileUrl(absolute).c_str()) != 0) return SDL_GetError();
    return {};
}

std::string SdlPlatform::FileUrl(const std::filesystem::path& absolutePath) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes are read as unsigned so that those above 127 stay positive and the shift below
    // gives a digit index from 0 to 15. A space (0x20) becomes %20, and a two-byte UTF-8 letter
    // such as C3 A9 becomes %C3%A9. Slashes stay as they are, since they separate the folders.
    for (unsigned char c : absolutePath.string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(kDigits[c >> 4]);
            url.push_back(kDigits[c & 0x0f]);
        }
    }
    return url;
}

// Loads at most once: servicesTried_ is set before the attempt, so a failure is logged a single
// time and later calls return null without trying again. Callers must handle null.
DesktopServices* SdlPlatform::Services() {
    if (!servicesTried_) {
        servicesTried_ = true;
        std::string error;
        services_ = DesktopServicesLoader::Load([](const std::string& line) { Log::Warning(line); }, error, gtkModule_);
        if (!services_) Log::Error(error);
    }
    return services_.get();
}

ScreenArea SdlPlatform::PortraitArea() const {
    if (!window_) return {0, 0, 540, 960};
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &width, &height);
    // The 1080 x 1920 middle of the canvas: the canvas is drawn at this scale (CanvasFit.h), and
    // the title screen's panels sit centred in it.
    const float scale = std::min(width / kPortraitWidth, height / kPortraitHeight);
    // In a 1920 x 1080 window the scale is min(1.78, 0.5625) = 0.5625, so the area is 607 x 1080
    // and starts 656 pixels from the window's left edge.
    const int areaWidth = static_cast<int>(kPortraitWidth * scale);
    const int areaHeight = static_cast<int>(kPortraitHeight * scale);
    ScreenArea area{x + (width - areaWidth) / 2, y + (height - areaHeight) / 2, areaWidth, areaHeight};
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo fails unless the caller has filled in the version it was built with.
    SDL_VERSION(&info.version);
#if defined(SDL_VIDEO_DRIVER_X11)
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) area.parentWindow = info.info.x11.window;
#endif
    return area;
}

void SdlPlatform::OpenWebView(const std::string& url, WebViewMessageHandler onMessage) {
    Platform::OpenWebView(url, std::move(onMessage));
    // The base class decides whether a view is open; if it is not, the module is left alone.
    if (!WebViewOpen()) return;
    DesktopServices* services = Services();
    std::string problem = services ? services->DisplayProblem() : "the GTK module is missing";
    webViewArea_ = PortraitArea();
    // An empty problem implies that services is not null, so the order of this test matters. The
    // module's closing callback and the failure path both call the base class's CloseWebView, so
    // neither calls back into the module.
    if (problem.empty() &&
        !services->OpenWebView(
            url, webViewArea_, [this](const std::string& message) { DeliverWebViewMessage(message); },
            [this] { Platform::CloseWebView(); }))
        problem = "the page could not be shown";
    if (!problem.empty()) {
        Log::Warning("web view unavailable: " + problem);
        EventLog::Instance().Record("webview-unavailable", problem);
        Platform::CloseWebView();
    }
}

void SdlPlatform::CloseWebView() {
    // Uses services_ directly, so closing a view never loads the module.
    if (services_) services_->CloseWebView();
    Platform::CloseWebView();
}

std::string SdlPlatform::NextPicturePath() {
    std::error_code error;
    // The first pick of a run removes the pictures left by earlier runs; later picks must not, as
    // their predecessors may still be in use. The counter then gives picked-1.png, picked-2.png
    // and so on.
    if (picturesPicked_ == 0 && !cacheFolder_.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(cacheFolder_, error))
            if (entry.path().filename().string().rfind("picked-", 0) == 0) std::filesystem::remove(entry.path(), error);
    }
    if (!cacheFolder_.empty()) std::filesystem::create_directories(cacheFolder_, error);
    ++picturesPicked_;
    return (cacheFolder_ / ("picked-" + std::to_string(picturesPicked_) + ".png")).string();
}

void SdlPlatform::PickImage(const std::string& title, PickedHandler onPicked, std::function<void()> onFailed) {
    Platform::PickImage(title, std::move(onPicked), std::move(onFailed));
    DesktopServices* services = Services();
    const std::string problem = services ? services->DisplayProblem() : "the GTK module is missing";
    if (!problem.empty()) {
        Log::Warning("picture picker unavailable: " + problem);
        EventLog::Instance().Record("picker-unavailable", problem);
        // The failure arrives later, like a real answer, never inside the caller's own call.
        Later([this] { CancelPicker(); });
        return;
    }
    services->PickImage(
        title, NextPicturePath(), [this](const std::string& path) { AnswerPicker(path); }, [this] { CancelPicker(); });
}

void SdlPlatform::ShowNotification(const std::string& title, const std::string& text, nlohmann::json additionalData,
                                   std::vector<NotificationAction> actions) {
    // Passed on without std::move, because both values are still needed below, where the labels go
    // to the buttons and the data into the click callback.
    Platform::ShowNotification(title, text, additionalData, actions);
    DesktopServices* services = Services();
    const std::string problem = services ? services->NotificationProblem() : "the GTK module is missing";
    if (!problem.empty()) {
        Log::Warning("notifications unavailable: " + problem);
        EventLog::Instance().Record("notification-unavailable", problem);
        return;
    }
    std::vector<DesktopServices::Action> buttons;
    for (auto& action : actions) buttons.push_back({std::move(action.id), std::move(action.label)});
    services->ShowNotification(title, text, std::move(buttons), [this, data = std::move(additionalData)](const std::string& actionId) {
        ClickNotification(data, actionId);
    });
}

void SdlPlatform::Poll() {
    // The view stays over the game's portrait area when the window is moved or resized.
    if (services_ && window_ && services_->WebViewOpen()) {
        const ScreenArea area = PortraitArea();
        if (!(area == webViewArea_)) {
            webViewArea_ = area;
            services_->PlaceWebView(area);
        }
    }
    if (services_) services_->Pump();
    while (!due_.empty()) {
        // The call is taken off the queue before it runs, so it may queue further calls; those run
        // in this same loop.
        auto call = std::move(due_.front());
        due_.pop_front();
        call();
    }
}

namespace {

// A free name in the folder for this picture: "tolvani-NAME.png", then "tolvani-NAME-2.png" ...
std::filesystem::path FreeName(const std::filesystem::path& folder, const std::filesystem::path& source) {
    const std::string stem = "tolvani-" + source.stem().string();
    const std::string extension = source.extension().string();
    std::filesystem::path candidate = folder / (stem + extension);
    std::error_code error;
    // With tolvani-shot.png taken, shot.png gets tolvani-shot-2.png. The search gives up at 9999
    // and returns that name even if it exists; the copy in Share then fails instead of overwriting
    // it.
    for (int n = 2; std::filesystem::exists(candidate, error) && n < 10000; ++n)
        candidate = folder / (stem + "-" + std::to_string(n) + extension);
    return candidate;
}

}  // namespace

void SdlPlatform::Share(const ShareRequest& request) {
    Platform::Share(request);
    // The text is copied before any work on the picture, so it is available however that ends.
    // lastSaved_ is cleared now and set only after a successful copy.
    SetClipboard(request.text);
    lastSaved_.clear();
    if (request.imagePath.empty()) {
        RaiseToast("The text is on the clipboard");
        return;
    }
    std::error_code error;
    const std::filesystem::path source = request.imagePath;
    if (!std::filesystem::is_regular_file(source, error)) {
        Log::Warning("share: the picture " + source.string() + " is not a file");
        RaiseToast("The text is on the clipboard; the picture could not be saved");
        return;
    }
    const std::filesystem::path folder = picturesFolder.empty() ? PicturesFolder() : picturesFolder;
    // create_directories returns false for a folder that already exists, so the comma expression
    // tests the error code instead of the result.
    if (folder.empty() || (std::filesystem::create_directories(folder, error), error)) {
        Log::Warning("share: no Pictures folder to save into" + (error ? ": " + error.message() : std::string()));
        RaiseToast("The text is on the clipboard; the picture could not be saved");
        return;
    }
    const std::filesystem::path target = FreeName(folder, source);
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::none, error);
    if (error) {
        Log::Warning("share: the picture could not be saved: " + error.message());
        RaiseToast("The text is on the clipboard; the picture could not be saved");
        return;
    }
    lastSaved_ = target;
    RaiseToast("Picture saved to " + target.string() + "; the text is on the clipboard");
}

void SdlPlatform::KeepScreenOn() {
    Platform::KeepScreenOn();
    SDL_DisableScreenSaver();
}

}  // namespace tolvani::engine
