#include "engine/sdl/SdlPlatform.h"

#include <SDL.h>

#include "engine/Log.h"
#include "engine/UserFolders.h"

namespace tolvani::engine {

void SdlPlatform::SetClipboard(const std::string& text) {
    Platform::SetClipboard(text);
    SDL_SetClipboardText(text.c_str());
}

std::string SdlPlatform::Clipboard() const {
    if (!SDL_HasClipboardText()) return clipboard_;
    char* text = SDL_GetClipboardText();
    std::string copy = text ? text : "";
    SDL_free(text);
    return copy;
}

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

namespace {

// A free name in the folder for this picture: "tolvani-NAME.png", then "tolvani-NAME-2.png" ...
std::filesystem::path FreeName(const std::filesystem::path& folder, const std::filesystem::path& source) {
    const std::string stem = "tolvani-" + source.stem().string();
    const std::string extension = source.extension().string();
    std::filesystem::path candidate = folder / (stem + extension);
    std::error_code error;
    for (int n = 2; std::filesystem::exists(candidate, error) && n < 10000; ++n)
        candidate = folder / (stem + "-" + std::to_string(n) + extension);
    return candidate;
}

}  // namespace

void SdlPlatform::Share(const ShareRequest& request) {
    Platform::Share(request);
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

}  // namespace tolvani::engine
