#pragma once
// Input and event-loop steps for the tests that run the main window in their own process:
// events go in through SDL's queue, and the window's loop is stepped until what the test waits
// for has happened.
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "app/window/sdl_main_window.h"
#include "ui/editor_screen.h"

namespace zx::e2e {

// Steps the window's loop until `condition` holds or `limit` has passed; the condition's last
// answer.
template <class F>
bool PumpWindowUntil(platform::MainWindow& window, F condition, std::chrono::milliseconds limit,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(2)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        window.ProcessEvents();
        if (condition()) return true;
        std::this_thread::sleep_for(pause);
    }
    return condition();
}

// Handles what is queued, then waits for a frame drawn after it: panels and dialogs place
// their zones while painting, so the next input must meet a painted frame.
inline bool PumpOneFrame(platform::MainWindow& window, ui::EditorScreen* screen,
                         std::chrono::milliseconds limit) {
    window.ProcessEvents();
    const uint64_t drawn = window.FramesDrawn();
    if (screen && screen->ctx->invalidate) screen->ctx->invalidate();
    return PumpWindowUntil(
        window, [&] { return window.FramesDrawn() > drawn; }, limit);
}

// A key press and its release, queued; false when SDL's queue refused either.
inline bool PushKeyPress(SDL_Keycode sym, SDL_Scancode code, uint16_t mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    const bool down = SDL_PushEvent(&e) == 1;
    e.type = SDL_KEYUP;
    return SDL_PushEvent(&e) == 1 && down;
}

}  // namespace zx::e2e
