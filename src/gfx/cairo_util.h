#pragma once
// Small helpers shared by the CairoRenderer source files; not part of the interface.
#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gfx/i_renderer.h"

namespace zx::gfx::cairo_detail {

// The layout box of an unlimited measurement, in DIPs.
inline constexpr double kUnlimited = 1000000.0;

inline bool Finite(float v) {
    return std::isfinite(v);
}
inline bool Finite(Rect r) {
    return Finite(r.x) && Finite(r.y) && Finite(r.w) && Finite(r.h);
}
inline bool Finite(Pt p) {
    return Finite(p.x) && Finite(p.y);
}
inline bool Finite(Color c) {
    return Finite(c.r) && Finite(c.g) && Finite(c.b) && Finite(c.a);
}

inline bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

inline void SetSourceColor(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                          std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f));
}

}  // namespace zx::gfx::cairo_detail
