/*
 * Classifies a window point by a fixed order of tests in which the first match wins. Compact mode
 * uses only the dialog's frame; otherwise the resize border comes first, then the title bar, then
 * an open modal, then panel drag areas. Borders are compared in pixels, everything else in DIPs.
 */
#include "app/window/hit_test.h"

#include <cmath>

namespace zx::platform {
namespace {

constexpr float kBorderDips = 8;
constexpr float kDialogHeader = 52;

HitArea CompactHit(const HitTestQuery& q, gfx::Pt dip) {
    if (!q.dialogOnTop) return HitArea::Client;
    const gfx::Rect& f = q.dialogFrame;
    if (!f.Contains(dip)) return HitArea::Client;
    // The header strip drags the window except over its buttons; below it the dialog's own
    // callback decides.
    if (dip.y < f.y + kDialogHeader) {
        for (const gfx::Rect& b : q.dialogButtons) {
            if (b.Contains(dip)) return HitArea::Client;
        }
        return HitArea::Caption;
    }
    return q.frameDragArea && q.frameDragArea(dip) ? HitArea::Caption : HitArea::Client;
}

HitArea BorderHit(const HitTestQuery& q) {
    const float x = q.pixel.x;
    const float y = q.pixel.y;
    const auto b = static_cast<float>(q.borderPx);
    const bool left = x < b;
    const bool right = x >= static_cast<float>(q.widthPx) - b;
    const bool top = y < b;
    const bool bottom = y >= static_cast<float>(q.heightPx) - b;
    // Corners are tested before edges, since a corner point satisfies both. With width 800 and
    // border 8, x below 8 is left and x from 792 is right.
    if (top && left) return HitArea::ResizeTopLeft;
    if (top && right) return HitArea::ResizeTopRight;
    if (bottom && left) return HitArea::ResizeBottomLeft;
    if (bottom && right) return HitArea::ResizeBottomRight;
    if (top) return HitArea::ResizeTop;
    if (bottom) return HitArea::ResizeBottom;
    if (left) return HitArea::ResizeLeft;
    if (right) return HitArea::ResizeRight;
    return HitArea::Client;
}

}  // namespace

bool IsResizeArea(HitArea a) {
    // Relies on the resize values being contiguous in the enum, 3 to 10.
    return a >= HitArea::ResizeTopLeft && a <= HitArea::ResizeRight;
}

int ResizeBorderPixels(float scale) {
    // Scale 1.25 gives 10 pixels; a scale of zero or less counts as 1.
    const float px = std::round(kBorderDips * (scale > 0 ? scale : 1));
    return px < 1 ? 1 : static_cast<int>(px);
}

HitArea ClassifyHit(const HitTestQuery& q) {
    const float scale = q.scale > 0 ? q.scale : 1;
    const gfx::Pt dip{q.pixel.x / scale, q.pixel.y / scale};
    if (q.compactMode) return CompactHit(q, dip);
    if (!q.maximized) {
        const HitArea border = BorderHit(q);
        if (border != HitArea::Client) return border;
    }
    if (q.titleBar.Contains(dip)) {
        const int zone = q.titleBarZone ? q.titleBarZone(dip) : kTitleZoneNone;
        if (zone == kTitleZoneMaximize) return HitArea::MaximizeButton;
        return zone >= 1 && zone <= 10 ? HitArea::Client : HitArea::Caption;
    }
    // Tested after the title bar, so the caption still drags the window while a modal is open.
    if (q.modalOpen) return HitArea::Client;
    return q.dragArea && q.dragArea(dip) ? HitArea::Caption : HitArea::Client;
}

}  // namespace zx::platform
