#include "app/window/window_show.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "app/base/log.h"

#include <X11/Xlib.h>

namespace zx::platform {
namespace {

constexpr Uint32 kRepeatMs = 100;
constexpr Uint32 kPollMs = 2;

bool Mapped(Display* display, ::Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state != IsUnmapped;
}

}  // namespace

bool ShowWindowBounded(SDL_Window* window, int limitMs) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11 ||
        !wm.info.x11.display) {
        SDL_ShowWindow(window);
        return true;
    }
    Display* display = wm.info.x11.display;
    const ::Window xwindow = wm.info.x11.window;
    const Uint64 start = SDL_GetTicks64();
    Uint64 lastRequest = 0;
    bool mapped = Mapped(display, xwindow);
    for (bool first = true; !mapped; first = false) {
        const Uint64 now = SDL_GetTicks64();
        if (now - start >= static_cast<Uint64>(limitMs)) break;
        if (first || now - lastRequest >= kRepeatMs) {
            XMapRaised(display, xwindow);
            XFlush(display);
            lastRequest = now;
            // Without a window manager the server maps at once: no need to wait a poll.
            if ((mapped = Mapped(display, xwindow))) break;
        }
        SDL_Delay(kPollMs);
        mapped = Mapped(display, xwindow);
    }
    if (!mapped) {
        app::Log(app::kLogWarn, "창 매핑 응답 없음 (%d ms) — 창 관리자에 맡김", limitMs);
        return false;
    }
    // Mapped: SDL only records the state (and focuses the window where no manager runs).
    SDL_ShowWindow(window);
    return true;
}

}  // namespace zx::platform
