// The entry points of the video module (libtolvani_video.so), which the program loads the first
// time a video is wanted: FFmpeg's libraries and the codec libraries they pull in then cost the
// start-up of the game nothing. The program exports the engine symbols the player needs.

#include <cstring>

#include "engine/media/FfmpegVideoPlayer.h"
#include "engine/media/VideoModuleApi.h"

extern "C" {

__attribute__((visibility("default"))) int tolvani_video_module_version() { return tolvani::engine::kVideoModuleVersion; }

__attribute__((visibility("default"))) tolvani::engine::VideoPlayer* tolvani_video_create_player(
    tolvani::engine::AudioSystem* audio) {
    return new tolvani::engine::FfmpegVideoPlayer(audio);
}

__attribute__((visibility("default"))) bool tolvani_video_probe(const char* path, tolvani::engine::VideoFacts* facts,
                                                                 char* error, std::size_t errorSize) {
    std::string why;
    auto found = tolvani::engine::FfmpegVideoPlayer::Probe(path, why);
    if (found) {
        *facts = *found;
        return true;
    }
    if (errorSize > 0) {
        std::strncpy(error, why.c_str(), errorSize - 1);
        error[errorSize - 1] = '\0';
    }
    return false;
}
}
