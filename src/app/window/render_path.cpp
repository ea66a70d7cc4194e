#include "app/window/render_path.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace zx::platform {

bool WantSoftwarePresent() {
    const char* v = std::getenv("ZOLVEX_RENDERER");
    return v && std::strcmp(v, "software") == 0;
}

std::uint32_t PrepareRenderPath() {
    if (!WantSoftwarePresent()) return SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;
    // Normal priority: a renderer named in the environment still wins.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // The window's own framebuffer, not one kept in a texture of an accelerated renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The frame clock paces the frames; a simulated vsync would only block the UI thread.
    return SDL_RENDERER_SOFTWARE;
}

}  // namespace zx::platform
