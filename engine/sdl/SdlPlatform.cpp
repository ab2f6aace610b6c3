#include "engine/sdl/SdlPlatform.h"

#include <SDL.h>

#include "engine/Log.h"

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

void SdlPlatform::KeepScreenOn() {
    Platform::KeepScreenOn();
    SDL_DisableScreenSaver();
}

}  // namespace tolvani::engine
