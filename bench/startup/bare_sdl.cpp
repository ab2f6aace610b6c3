// The yardstick of the start-up and idle benchmarks: a bare SDL2 program that opens the same
// window with the same renderer, draws a frame and then keeps drawing at 60 frames a second.

#include <SDL.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    double runFor = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--run-for") == 0) runFor = std::atof(argv[i + 1]);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    const Uint64 start = SDL_GetPerformanceCounter();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    double next = 0;
    bool first = true;
    for (bool quit = false; !quit;) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) quit = true;
        SDL_SetRenderDrawColor(renderer, 34, 24, 94, 255);
        SDL_RenderClear(renderer);
        SDL_Rect bar{80, 800, 380, 22};
        SDL_SetRenderDrawColor(renderer, 255, 193, 7, 255);
        SDL_RenderFillRect(renderer, &bar);
        SDL_RenderPresent(renderer);
        if (first) {
            first = false;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("first-frame-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
        }
        const double elapsed = (SDL_GetPerformanceCounter() - start) / frequency;
        if (elapsed >= runFor) quit = true;
        // The same pacing as the game: 60 frames a second whether or not vsync is honoured.
        next += 1.0 / 60.0;
        const double wait = next - (SDL_GetPerformanceCounter() - start) / frequency;
        if (wait > 0.001) SDL_Delay(static_cast<Uint32>(wait * 1000));
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
