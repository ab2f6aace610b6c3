#include "engine/sdl/SdlPlatform.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include "engine/Log.h"

extern char** environ;

namespace tolvani::engine {

bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    for (auto& argument : argv) raw.push_back(argument.data());
    raw.push_back(nullptr);
    // Children are not waited for; let the system reap them.
    std::signal(SIGCHLD, SIG_IGN);
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, raw.data(), environ);
    if (result != 0) {
        Log::Warning("could not start " + program);
        return false;
    }
    return true;
}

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
    SpawnDetached("xdg-open", {url});
}

}  // namespace tolvani::engine
