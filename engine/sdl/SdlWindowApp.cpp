/*
 * Opens an SDL window for an App, feeds it input and draws its frames until something asks to
 * quit. InitVideo must succeed before Run, and Shutdown comes after Run has returned. Each turn of
 * Run's loop drains SDL's events through Translate into the app's input queue, advances the app,
 * lets SdlRenderer draw, and presents if anything was drawn. Run also lends the app callbacks that
 * reach into its local renderer and window, and takes them back before those go. DrawToFile
 * renders one frame off-screen into a PNG and also serves the screen capturer that Run installs.
 */
#include "engine/sdl/SdlWindowApp.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <memory>

#include "engine/Log.h"
#include "engine/sdl/SdlPlatform.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/WindowPresence.h"

namespace tolvani::engine {
namespace {

// Reads back what has been drawn but not yet presented, so it must run between Draw and
// SDL_RenderPresent: after a present the back buffer's contents are undefined. If the read fails,
// the && stops the PNG from being written.
bool SaveScreenshot(SDL_Renderer* renderer, const std::string& file) {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) return false;
    bool saved = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, surface->pixels, surface->pitch) == 0 &&
                 IMG_SavePNG(surface, file.c_str()) == 0;
    SDL_FreeSurface(surface);
    if (!saved) Log::Error("could not write the screenshot " + file + ": " + SDL_GetError());
    return saved;
}

// Turns event positions into canvas points. SDL reports the mouse in window units, while
// SdlRenderer works in output pixels, and the two differ on high-DPI displays.
struct PointerMapper {
    SDL_Window* window;
    SDL_Renderer* renderer;
    const SdlRenderer& drawing;

    Vec2 FromWindowPoint(float x, float y) const {
        int windowWidth = 1, windowHeight = 1, pixelWidth = 1, pixelHeight = 1;
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        SDL_GetRendererOutputSize(renderer, &pixelWidth, &pixelHeight);
        // In a window 400 units wide with an 800 pixel output, x = 100 becomes pixel 200. The max
        // keeps a zero-sized window from causing a division by zero.
        return drawing.ToReference(x * pixelWidth / std::max(1, windowWidth), y * pixelHeight / std::max(1, windowHeight));
    }
    Vec2 FromTouch(float nx, float ny) const {
        int windowWidth = 1, windowHeight = 1;
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        // Touch positions are fractions of the window, so 0.5 in a window 400 wide is unit 200,
        // which then takes the same path as the mouse.
        return FromWindowPoint(nx * windowWidth, ny * windowHeight);
    }
};

WindowChange WindowChangeOf(Uint8 event) {
    switch (event) {
        case SDL_WINDOWEVENT_SHOWN: return WindowChange::Shown;
        case SDL_WINDOWEVENT_HIDDEN: return WindowChange::Hidden;
        case SDL_WINDOWEVENT_MINIMIZED: return WindowChange::Minimized;
        case SDL_WINDOWEVENT_MAXIMIZED: return WindowChange::Maximized;
        case SDL_WINDOWEVENT_RESTORED: return WindowChange::Restored;
        case SDL_WINDOWEVENT_FOCUS_LOST: return WindowChange::KeyboardFocusLost;
        case SDL_WINDOWEVENT_FOCUS_GAINED: return WindowChange::KeyboardFocusGained;
        default: return WindowChange::Other;
    }
}

// Queues input for the app's next Frame rather than acting on it; quit is set on SDL_QUIT and
// otherwise left as it was.
void Translate(const SDL_Event& e, const PointerMapper& map, App& app, WindowPresence& presence, bool& quit) {
    using Type = InputEvent::Type;
    switch (e.type) {
        case SDL_QUIT: quit = true; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL also reports touches as mouse events; those are dropped here because the finger
            // cases below already queue them, and a tap would count twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            app.QueueInput({e.type == SDL_MOUSEBUTTONDOWN ? Type::PointerDown : Type::PointerUp,
                            map.FromWindowPoint(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
            break;
        case SDL_MOUSEMOTION:
            // Moves are passed on only while the left button is held, so hovering queues nothing.
            if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) break;
            app.QueueInput({Type::PointerMove, map.FromWindowPoint(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))});
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            const Type type = e.type == SDL_FINGERDOWN ? Type::PointerDown : e.type == SDL_FINGERUP ? Type::PointerUp : Type::PointerMove;
            app.QueueInput({type, map.FromTouch(e.tfinger.x, e.tfinger.y)});
            break;
        }
        case SDL_MOUSEWHEEL: {
            int x = 0, y = 0;
            // The pointer position is asked for separately, so that the wheel event carries the
            // place it applies to.
            SDL_GetMouseState(&x, &y);
            InputEvent wheel{Type::Wheel, map.FromWindowPoint(static_cast<float>(x), static_cast<float>(y))};
            // One full notch gives 90, and half a notch from a smooth-scrolling device gives 45.
            wheel.amount = e.wheel.preciseY * 90.0f;
            app.QueueInput(wheel);
            break;
        }
        case SDL_TEXTINPUT: {
            InputEvent text{Type::TextInput};
            text.text = e.text.text;
            app.QueueInput(text);
            break;
        }
        case SDL_KEYDOWN:
            // Handled on key down, which SDL repeats while a key is held, so holding backspace
            // keeps deleting.
            if (e.key.keysym.sym == SDLK_BACKSPACE) app.QueueInput({Type::Backspace});
            if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) app.QueueInput({Type::Enter});
            break;
        case SDL_KEYUP:
            // Handled on release, which comes once per press, so a held key does not go back
            // several times.
            if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
                app.QueueInput({Type::Back});
            } else if (e.key.keysym.sym >= SDLK_a && e.key.keysym.sym <= SDLK_z) {
                InputEvent key{Type::Key};
                // SDL's codes for a to z are their ASCII values, so the cast yields the lowercase
                // letter, whether or not shift is held.
                key.text = std::string(1, static_cast<char>(e.key.keysym.sym));
                app.QueueInput(key);
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND: app.QueueInput({Type::Pause}); break;
        case SDL_APP_DIDENTERFOREGROUND: app.QueueInput({Type::Resume}); break;
        case SDL_WINDOWEVENT:
            // One window change may yield several app events or none; presence keeps its state
            // between calls, so it must see the changes in order.
            for (InputEvent::Type type : presence.On(WindowChangeOf(e.window.event))) app.QueueInput({type});
            break;
        default: break;
    }
}

}  // namespace

// Returns an empty string on success, otherwise the error text. It draws the app as it stands,
// without advancing it, and starts SDL_ttf if nobody has yet.
std::string SdlWindowApp::DrawToFile(App& app, const std::filesystem::path& spritesFolder, const std::string& file,
                                     int width, int height) {
    if (TTF_WasInit() == 0 && TTF_Init() != 0) return TTF_GetError();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) return SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        SDL_FreeSurface(surface);
        return SDL_GetError();
    }
    std::string error;
    {
        // Scoped so that the drawing, which holds textures made by this renderer, is destroyed
        // before the renderer.
        SdlRenderer drawing(renderer, spritesFolder);
        drawing.Draw(app, true);
        // SDL batches drawing commands; presenting flushes them into the surface, which must
        // happen before the PNG is written.
        SDL_RenderPresent(renderer);
        if (IMG_SavePNG(surface, file.c_str()) != 0) error = std::string("could not write ") + file + ": " + IMG_GetError();
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return error;
}

std::string SdlWindowApp::InitVideo() {
#if defined(__GLIBC__)
    // Every thread that allocates (the mixer's, the renderer's, the decoders') would get a heap
    // arena of its own, a few megabytes held for threads that allocate little. Set before any
    // thread starts.
    mallopt(M_ARENA_MAX, 2);
#endif
    // Makes Android's back button arrive as the SDLK_AC_BACK key, which Translate turns into Back.
    // The hints are set before the window exists.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return SDL_GetError();
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG | IMG_INIT_WEBP);
    if (TTF_Init() != 0) return TTF_GetError();
    return {};
}

void SdlWindowApp::Shutdown() {
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
}

int SdlWindowApp::Run(App& app, const WindowOptions& options) {
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), options.x.value_or(SDL_WINDOWPOS_CENTERED),
                                          options.y.value_or(SDL_WINDOWPOS_CENTERED),
                                          options.width, options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        Log::Error(std::string("no window: ") + SDL_GetError());
        return 1;
    }
    SDL_SetWindowMinimumSize(window, 270, 480);
    // Falls back to software rendering without vsync; the wait at the end of the loop then sets
    // the pace.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        Log::Error(std::string("no renderer: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        return 1;
    }

    int exitCode = 0;
    {
        // Lives in an inner scope so that it is gone before SDL_DestroyRenderer below.
        SdlRenderer drawing(renderer, options.spritesFolder);
        PointerMapper mapper{window, renderer, drawing};
        app.preloadSprite = [&drawing](const std::string& sprite) { drawing.Preload(sprite); };
        app.Pictures().SetDecoder(&SdlRenderer::DecodePicture);
        app.Events().textEntryChanged = [](bool editing) { editing ? SDL_StartTextInput() : SDL_StopTextInput(); };
        // SDL may start with text input already on; it stays off until the app reports that
        // editing has begun.
        SDL_StopTextInput();
        auto* desktop = dynamic_cast<SdlPlatform*>(&app.Device());
        if (desktop) desktop->AttachWindow(window);
        // A capture draws the current frame again off-screen at the window's size: the game's own
        // picture, never what else is on the desktop.
        app.Device().SetScreenCapturer([&app, renderer, sprites = options.spritesFolder](const std::string& file) {
            int width = 0, height = 0;
            SDL_GetRendererOutputSize(renderer, &width, &height);
            return DrawToFile(app, sprites, file, std::max(width, 64), std::max(height, 64));
        });

        const Clock& clock = *app.Services().clock;
        const double start = clock.Now();
        const double frameTime = 1.0 / 60.0;
        double nextFrame = start;
        bool quit = false;
        bool firstFrame = true;
        bool exposed = false;
        WindowPresence presence;
        while (!quit) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                // The window system may have lost what was on screen: draw it again.
                if (event.type == SDL_WINDOWEVENT &&
                    (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                     event.window.event == SDL_WINDOWEVENT_RESTORED))
                    exposed = true;
                Translate(event, mapper, app, presence, quit);
            }
            // The device services' own events (GTK's main loop, when it runs) are handled here,
            // on this thread, without waiting.
            app.Device().Poll();
            const double now = clock.Now();
            app.Frame(now);
            // A due screenshot forces a draw, since an unchanged frame would otherwise leave
            // nothing fresh in the back buffer to read.
            const bool screenshotDue = options.screenshotFile && now - start >= options.screenshotAfter;
            const bool drawn = drawing.Draw(app, firstFrame || exposed || screenshotDue);
            exposed = false;
            if (screenshotDue) {
                exitCode = SaveScreenshot(renderer, *options.screenshotFile) ? 0 : 1;
                quit = true;
            }
            // When Draw skipped the frame, the picture on screen is still right, and presenting
            // would swap in a buffer with undefined contents.
            if (drawn) SDL_RenderPresent(renderer);
            app.EndFrame();
            if (firstFrame) {
                firstFrame = false;
                if (options.firstFramePresented) options.firstFramePresented();
            }
            if (app.Device().QuitRequested()) quit = true;
            if (options.runFor > 0 && now - start >= options.runFor) quit = true;
            // Keep to 60 frames a second even where the display's pace is not honoured (a
            // virtual display, a driver that ignores vsync): never spin.
            nextFrame += frameTime;
            // The deadline advances by a fixed step, so rounding does not add up: with 11.7 ms
            // left it sleeps 11, and the next wait absorbs the rest. Small delays are caught up by
            // not sleeping; more than a quarter second behind, the schedule restarts from now
            // instead of rushing through a backlog of frames.
            const double wait = nextFrame - clock.Now();
            if (wait > 0.001)
                SDL_Delay(static_cast<Uint32>(wait * 1000));
            else if (wait < -0.25)
                nextFrame = clock.Now();
        }
        // These callbacks refer to the local drawing, the window or the renderer, while the app
        // outlives this call, so they are cleared before the scope ends.
        app.preloadSprite = nullptr;
        app.Events().textEntryChanged = nullptr;
        if (desktop) desktop->AttachWindow(nullptr);
        app.Device().SetScreenCapturer(nullptr);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return exitCode;
}

}  // namespace tolvani::engine
