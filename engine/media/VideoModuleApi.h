#pragma once
// What the program and the video module agree on: the names and types of the module's entry
// points and the version both were built with (a module from another build is not used).

#include <cstddef>

#include "engine/Audio.h"
#include "engine/Video.h"

namespace tolvani::engine {

inline constexpr int kVideoModuleVersion = 1;
inline constexpr const char* kVideoModuleFile = "libtolvani_video.so";

using VideoModuleVersionFunction = int (*)();
using VideoModuleCreateFunction = VideoPlayer* (*)(AudioSystem* audio);
using VideoModuleProbeFunction = bool (*)(const char* path, VideoFacts* facts, char* error, std::size_t errorSize);

}  // namespace tolvani::engine
