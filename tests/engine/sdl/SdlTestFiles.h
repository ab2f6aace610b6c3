#pragma once
// What the SDL tests share: a fresh folder of their own under /tmp, and one pixel of a picture.

#include <SDL.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace tolvani::testing {

// A new empty folder /tmp/<prefix>-XXXXXX; empty if none could be made.
inline std::filesystem::path FreshFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

// The colour of pixel (x, y), whatever the picture's own pixel format.
inline SDL_Color PixelAt(SDL_Surface* surface, int x, int y) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
    SDL_Color color{row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
    SDL_FreeSurface(rgba);
    return color;
}

}  // namespace tolvani::testing
