/*
 * Works out the main window's scale and rectangles by arithmetic alone; facts about the display
 * come in as arguments. ParseXftDpi turns the X resource string into the dpi that ChooseScale
 * takes as its last source before 1, with 0 meaning no answer. CompactPlacement falls back on
 * CentredIn when there is no current window to centre on.
 */
#include "app/window/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zx::platform {
namespace {

constexpr float kDialogHeaderDips = 52;

int RoundToInt(float v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

float ChooseScale(const char* envScale, float pixelRatio, float xftDpi) {
    if (envScale && *envScale) {
        char* end = nullptr;
        // strtof must consume the whole string: "1.5" is taken, while "1.5x", "9" and NaN fall
        // through to the next source.
        const float v = std::strtof(envScale, &end);
        if (end != envScale && *end == '\0' && v >= 0.5f && v <= 8.0f) return v;
    }
    if (pixelRatio > 1.0f) return pixelRatio;
    if (xftDpi > 0) return xftDpi / 96.0f;
    return 1.0f;
}

float ParseXftDpi(const char* resources) {
    if (!resources) return 0;
    static constexpr char kKey[] = "Xft.dpi:";
    const char* line = resources;
    while (*line) {
        const char* end = std::strchr(line, '\n');
        const size_t len = end ? static_cast<size_t>(end - line) : std::strlen(line);
        if (len > sizeof kKey - 1 && std::strncmp(line, kKey, sizeof kKey - 1) == 0) {
            // Cut to one line, since strtof skips newlines as blank space and would read an empty
            // value from the line below.
            const std::string value(line + sizeof kKey - 1, len - (sizeof kKey - 1));
            char* stop = nullptr;
            const float dpi = std::strtof(value.c_str(), &stop);
            while (stop && (*stop == ' ' || *stop == '\t' || *stop == '\r')) ++stop;
            return stop != value.c_str() && stop && *stop == '\0' && dpi > 0 ? dpi : 0;
        }
        if (!end) break;
        line = end + 1;
    }
    return 0;
}

WindowRect CentredIn(const WindowRect& work, int w, int h) {
    // A window 1240 wide in an area 1920 wide starts 340 in; one wider than the area starts at its
    // left edge.
    return {work.x + std::max(0, (work.w - w) / 2), work.y + std::max(0, (work.h - h) / 2), w, h};
}

WindowRect CompactPlacement(float dialogWidth, float contentHeight, float unitsPerDip,
                            const WindowRect& current, const WindowRect& work) {
    const int w = RoundToInt(dialogWidth * unitsPerDip);
    const int h = RoundToInt((contentHeight + kDialogHeaderDips) * unitsPerDip);
    if (current.w <= 0 || current.h <= 0) return CentredIn(work, w, h);
    // With `current` at 100, 100 and 1240 × 784 the centre is 720, 492, so a 600 × 378 window goes
    // to 420, 303.
    const int cx = current.x + current.w / 2;
    const int cy = current.y + current.h / 2;
    return {cx - w / 2, cy - h / 2, w, h};
}

}  // namespace zx::platform
