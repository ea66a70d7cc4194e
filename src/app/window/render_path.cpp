#include "app/window/render_path.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zx::platform {

RenderChoice ChooseRenderPath(const char* zolvexRenderer, const char* sdlRenderDriver,
                              const char* videoDriver, bool gpuRenderNode) {
    if (zolvexRenderer && std::strcmp(zolvexRenderer, "software") == 0)
        return {true, "ZOLVEX_RENDERER"};
    if (zolvexRenderer && std::strcmp(zolvexRenderer, "accelerated") == 0)
        return {false, "ZOLVEX_RENDERER"};
    if (sdlRenderDriver && *sdlRenderDriver)
        return {std::strcmp(sdlRenderDriver, "software") == 0, "SDL_RENDER_DRIVER"};
    if (!videoDriver || std::strcmp(videoDriver, "x11") != 0)
        return {false, std::string("video driver ") + (videoDriver ? videoDriver : "?")};
    if (gpuRenderNode) return {false, "GPU"};
    return {true, "no GPU"};
}

bool HasGpuRenderNode() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().rfind("renderD", 0) != 0) continue;
        const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

RenderChoice ChooseRenderPath() {
    const char* video = SDL_GetCurrentVideoDriver();
    const bool x11 = video && std::strcmp(video, "x11") == 0;
    // The device is looked at only where its answer changes the choice.
    return ChooseRenderPath(std::getenv("ZOLVEX_RENDERER"), std::getenv("SDL_RENDER_DRIVER"), video,
                            x11 && HasGpuRenderNode());
}

std::uint32_t PrepareRenderPath(bool software) {
    if (!software) return SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;
    // Normal priority: a renderer named in the environment still wins.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // The window's own framebuffer, not one kept in a texture of an accelerated renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The frame clock paces the frames; a simulated vsync would only block the UI thread.
    return SDL_RENDERER_SOFTWARE;
}

}  // namespace zx::platform
