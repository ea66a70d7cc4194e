/*
 * Loads the icon PNG with Cairo, rewrites its pixels in place from premultiplied to straight
 * alpha, and passes them to SDL.
 */
#include "app/window/window_icon.h"

#include <SDL.h>
#include <cairo.h>

#include <cstdint>
#include <string>

#include "app/base/log.h"
#include "app/base/paths.h"

namespace zx::platform {

void SetWindowIcon(SDL_Window* window) {
    const std::string path = app::AssetsDir() + "icons/zolvex-128.png";
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a failed load through the surface's status, not a null pointer. It loads a PNG
    // without alpha as RGB24, which is turned away here too.
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(png) != CAIRO_FORMAT_ARGB32) {
        app::Log(app::kLogWarn, "창 아이콘 없음 (%s)", path.c_str());
        cairo_surface_destroy(png);
        return;
    }
    const int w = cairo_image_surface_get_width(png);
    const int h = cairo_image_surface_get_height(png);
    const int stride = cairo_image_surface_get_stride(png);
    unsigned char* data = cairo_image_surface_get_data(png);
    // Cairo keeps colours premultiplied by alpha; SDL hands the window manager straight alpha.
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            // A transparent pixel would divide by zero, and an opaque one is the same in both
            // forms.
            if (a == 0 || a == 255) continue;
            // Division rounded to nearest: with alpha 128, a stored 64 becomes (64 * 255 + 64) /
            // 128 = 128.
            const auto un = [a](uint32_t c) { return (c * 255 + a / 2) / a; };
            row[x] = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) |
                     un(p & 0xFF);
        }
    }
    // The SDL surface borrows Cairo's pixels, so `png` is destroyed only after the surface is
    // freed.
    if (SDL_Surface* icon =
            SDL_CreateRGBSurfaceWithFormatFrom(data, w, h, 32, stride, SDL_PIXELFORMAT_ARGB8888)) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    cairo_surface_destroy(png);
}

}  // namespace zx::platform
