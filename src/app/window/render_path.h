#pragma once
// How the main window presents its frames. Cairo draws every frame in software, so presenting
// is one copy of the finished picture. SDL's software renderer does that straight into an X
// shared-memory image; its OpenGL renderer first loads Mesa and uploads the picture into a
// texture, which pays only where OpenGL runs on a GPU. Without one Mesa rasterises in
// software (llvmpipe: LLVM and a pool of threads at start-up): measured under Xvfb
// (bench/app/present_bench, startup_bench) the software path presents a 2x window about five
// times faster, starts sooner and keeps half the memory.
//
// The choice, first match wins:
//   ZOLVEX_RENDERER=software | accelerated   as asked;
//   SDL_RENDER_DRIVER set                    SDL's renderer of that name (software when it
//                                            says "software");
//   video driver other than x11              accelerated (SDL has no window framebuffer of
//                                            its own there);
//   a GPU render node (/dev/dri/renderD*)    accelerated, with vsync;
//   otherwise                                software.
// Called on the UI thread after SDL_Init, before the renderer is made.
#include <cstdint>
#include <string>

namespace zx::platform {

struct RenderChoice {
    bool software = false;
    std::string reason;  // for the log
};

// The rule above on its inputs (null: not set).
RenderChoice ChooseRenderPath(const char* zolvexRenderer, const char* sdlRenderDriver,
                              const char* videoDriver, bool gpuRenderNode);
// The rule on this process and machine.
RenderChoice ChooseRenderPath();
// True when a DRM render node can be opened.
bool HasGpuRenderNode();

// Sets SDL's hints for the path and returns the flags for SDL_CreateRenderer.
std::uint32_t PrepareRenderPath(bool software);

}  // namespace zx::platform
