// The one X11 call of the main window, kept apart: Xlib's macros (None, Status, ...) would
// clash with the toolkit's names.
#include <SDL_syswm.h>

#include "app/sdl_main_window.h"

#if defined(ZX_HAVE_X11)
#include <X11/Xlib.h>
#endif

namespace zx::platform {

float ReadXftDpi(SDL_Window* window) {
#if defined(ZX_HAVE_X11)
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (window && SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11 &&
        wm.info.x11.display) {
        return ParseXftDpi(XResourceManagerString(wm.info.x11.display));
    }
#else
    (void)window;
#endif
    return 0;
}

}  // namespace zx::platform
