#pragma once
// The user's own folders on a desktop, found as the freedesktop user-dirs file gives them.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tolvani::engine {

// Reads an environment variable; the default reads the process environment.
using EnvironmentReader = std::function<std::optional<std::string>(const std::string& name)>;

// The Pictures folder: XDG_PICTURES_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (or
// ~/.config/user-dirs.dirs), which may only be "$HOME/..." or an absolute path; otherwise
// ~/Pictures. Empty when there is no home folder at all.
std::filesystem::path PicturesFolder(const EnvironmentReader& environment = {});

}  // namespace tolvani::engine
