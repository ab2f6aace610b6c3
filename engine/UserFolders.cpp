/*
 * Finds the Pictures folder by trying sources in order: the user-dirs file in the configuration
 * folder, then a Pictures folder under home, then an empty path. Variables come through the reader
 * the caller passes, or from the process environment when it passes none, and home falls back to
 * the password database. Nothing here checks that the folder exists or creates it.
 */
#include "engine/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace tolvani::engine {
namespace {

std::optional<std::string> ProcessEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // A variable set to nothing counts as unset, so with this reader an empty HOME still leads to
    // the password database.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::filesystem::path HomeFolder(const EnvironmentReader& environment) {
    if (auto home = environment("HOME")) return *home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
    return {};
}

// One value of user-dirs.dirs: the file is shell syntax, but only the two forms its own tools
// write are accepted, so nothing in it is ever expanded or run.
std::optional<std::filesystem::path> UserDirsValue(const std::filesystem::path& file, const std::string& key,
                                                   const std::filesystem::path& home) {
    std::ifstream in(file);
    std::string line;
    std::optional<std::filesystem::path> found;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        // Including the = keeps a longer key with the same beginning from matching.
        if (line.compare(start, key.size() + 1, key + "=") != 0) continue;
        std::string value = line.substr(start + key.size() + 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        if (value.find('"') != std::string::npos || value.find('\\') != std::string::npos) continue;
        // "$HOME/Bilder" with home /home/u gives /home/u/Bilder, since the prefix is six
        // characters long. The loop has no break, so the last acceptable line wins.
        if (value.rfind("$HOME/", 0) == 0 && !home.empty())
            found = home / value.substr(6);
        else if (value == "$HOME" && !home.empty())
            found = home;
        else if (!value.empty() && value.front() == '/')
            found = std::filesystem::path(value);
    }
    if (found) {
        // A Pictures folder must not climb out through "..": the share path writes into it.
        for (const auto& part : *found)
            if (part == "..") return std::nullopt;
    }
    return found;
}

}  // namespace

std::filesystem::path PicturesFolder(const EnvironmentReader& given) {
    const EnvironmentReader environment = given ? given : EnvironmentReader(&ProcessEnvironment);
    const std::filesystem::path home = HomeFolder(environment);
    std::filesystem::path config;
    // A relative value is ignored and ~/.config is used instead.
    if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
        config = *xdg;
    else if (!home.empty())
        config = home / ".config";
    // A missing file, an absent key and a rejected value all give nothing and lead to the fallback
    // below.
    if (!config.empty())
        if (auto folder = UserDirsValue(config / "user-dirs.dirs", "XDG_PICTURES_DIR", home)) return *folder;
    return home.empty() ? std::filesystem::path() : home / "Pictures";
}

}  // namespace tolvani::engine
