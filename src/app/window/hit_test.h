#pragma once
// The window hit test: which part of the borderless main window a point belongs to (client
// area, caption, the maximise button or one of the eight resize edges). Pure: everything it
// needs comes in the query, so it runs without a display. The main window asks it from the
// platform's hit-test callback (on a press) and again on every pointer motion to pick the
// resize cursors, which the platform does not set by itself.
#include <cstdint>
#include <functional>

#include "gfx/i_renderer.h"

namespace zx::platform {

enum class HitArea : uint8_t {
    Client = 0,
    Caption = 1,
    MaximizeButton = 2,  // handled by the main window itself, like a client press
    ResizeTopLeft = 3,
    ResizeTopRight = 4,
    ResizeBottomLeft = 5,
    ResizeBottomRight = 6,
    ResizeTop = 7,
    ResizeBottom = 8,
    ResizeLeft = 9,
    ResizeRight = 10,
};

bool IsResizeArea(HitArea a);

// Zone codes the title bar reports for a point: 0 is none (caption); 1 to 10 are its controls
// in the order document chip, open, save, undo, redo, export, settings, minimise, maximise,
// close.
inline constexpr int kTitleZoneNone = 0;
inline constexpr int kTitleZoneMinimize = 8;
inline constexpr int kTitleZoneMaximize = 9;
inline constexpr int kTitleZoneClose = 10;

// The resize border thickness in pixels at a scale (pixels per DIP): 8 DIPs, rounded, at
// least 1.
int ResizeBorderPixels(float scale);

struct HitTestQuery {
    gfx::Pt pixel{};  // the point in window pixels, from the window's top-left corner
    float scale = 1;  // pixels per DIP
    int widthPx = 0;  // window size in pixels
    int heightPx = 0;
    bool maximized = false;
    int borderPx = 8;  // resize border thickness (ResizeBorderPixels)

    // Compact mode: the window is shrunk to a dialog that fills the screen and hides the
    // editor. The rectangles are DIPs.
    bool compactMode = false;
    bool dialogOnTop = false;  // that dialog is still the open modal
    gfx::Rect dialogFrame{};
    gfx::Rect dialogButtons[2]{};  // its header buttons (close, minimise); empty when absent
    std::function<bool(gfx::Pt)> frameDragArea;  // the dialog's IsFrameDragArea; may be empty

    gfx::Rect titleBar{};                      // the title bar's bounds in DIPs
    std::function<int(gfx::Pt)> titleBarZone;  // its zone code at a point; empty: always 0
    bool modalOpen = false;                    // a modal without a pending close is open
    std::function<bool(gfx::Pt)> dragArea;     // IsDragArea of the panel under the point
};

HitArea ClassifyHit(const HitTestQuery& q);

}  // namespace zx::platform
