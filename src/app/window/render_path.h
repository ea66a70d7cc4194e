#pragma once
// How the main window presents its frames. Cairo draws every frame in software, so presenting
// is one copy of the finished picture. SDL's software renderer does that straight into an X
// shared-memory image; its OpenGL renderer first loads Mesa (without a GPU also LLVM and a
// pool of rasteriser threads). Measured under Xvfb (bench/app/present_bench, startup_bench):
// the software path starts sooner, keeps half the memory and presents a 2x window several
// times faster than the software rasteriser's OpenGL. It stays opt-in for now: under a window
// manager that is starting up, SDL 2.26 on X11 sometimes waits for ever for the first map of
// a window presented this way (SDL_ShowWindow), which the accelerated path never did here.
//
// ZOLVEX_RENDERER=software chooses the software path; otherwise the accelerated renderer with
// vsync (SDL_RENDER_DRIVER in the environment still names a renderer of SDL's own). Called on
// the UI thread before the renderer is made.
#include <cstdint>

namespace zx::platform {

// True when the software path is asked for.
bool WantSoftwarePresent();

// Sets SDL's hints for the chosen path and returns the flags for SDL_CreateRenderer.
std::uint32_t PrepareRenderPath();

}  // namespace zx::platform
