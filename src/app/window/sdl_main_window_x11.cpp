// The one X11 call of the main window, kept apart: Xlib's macros (None, Status, ...) would
// clash with the toolkit's names.
#include <SDL_syswm.h>

#include "app/window/sdl_main_window.h"
#include "app/window/window_geometry.h"

#include <X11/Xlib.h>

namespace zx::platform {

float MainWindow::ReadXftDpi(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (window && SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11 &&
        wm.info.x11.display) {
        return ParseXftDpi(XResourceManagerString(wm.info.x11.display));
    }
    return 0;
}

}  // namespace zx::platform
