#include "app/window/hit_test.h"

#include <gtest/gtest.h>

namespace zx::platform {
namespace {

// A 1240 × 784 DIP window; the title bar is the top 46 DIPs.
HitTestQuery Editor(float scale, float xPx, float yPx) {
    HitTestQuery q;
    q.scale = scale;
    q.pixel = {xPx, yPx};
    q.widthPx = static_cast<int>(1240 * scale);
    q.heightPx = static_cast<int>(784 * scale);
    q.borderPx = ResizeBorderPixels(scale);
    q.titleBar = {0, 0, 1240, 46};
    // Zones: close at the right end, maximise left of it, a button at 100..140.
    q.titleBarZone = [](gfx::Pt p) {
        if (p.x >= 1194) return kTitleZoneClose;
        if (p.x >= 1148) return kTitleZoneMaximize;
        if (p.x >= 100 && p.x < 140) return 3;
        if (p.x >= 600 && p.x < 620) return 42;  // out of range: treated as none
        return kTitleZoneNone;
    };
    // The panels below the title bar are drag areas left of x = 300.
    q.dragArea = [](gfx::Pt p) { return p.x < 300; };
    return q;
}

TEST(HitTest, EditorWindowAreas) {
    struct Case {
        float scale;
        float x, y;  // pixels
        bool maximized;
        bool modal;
        HitArea want;
    };
    const Case cases[] = {
        // Resize borders: 8 DIPs, corners before edges.
        {1, 0, 0, false, false, HitArea::ResizeTopLeft},
        {1, 1239, 0, false, false, HitArea::ResizeTopRight},
        {1, 0, 783, false, false, HitArea::ResizeBottomLeft},
        {1, 1239, 783, false, false, HitArea::ResizeBottomRight},
        {1, 600, 7, false, false, HitArea::ResizeTop},
        {1, 600, 8, false, false, HitArea::Caption},
        {1, 600, 780, false, false, HitArea::ResizeBottom},
        {1, 3, 400, false, false, HitArea::ResizeLeft},
        {1, 1236, 400, false, false, HitArea::ResizeRight},
        // Maximised: no resize borders at all.
        {1, 0, 0, true, false, HitArea::Caption},
        {1, 1239, 400, true, false, HitArea::Client},
        {1, 3, 400, true, false, HitArea::Caption},
        // Title bar zones: maximise is its own answer, controls are client, the rest caption.
        {1, 1160, 20, false, false, HitArea::MaximizeButton},
        {1, 1210, 20, false, false, HitArea::Client},
        {1, 120, 20, false, false, HitArea::Client},
        {1, 610, 20, false, false, HitArea::Caption},
        {1, 400, 20, false, false, HitArea::Caption},
        // The title bar keeps its zones while a modal is open.
        {1, 400, 20, false, true, HitArea::Caption},
        // Panels: drag areas are caption unless a modal is open.
        {1, 200, 400, false, false, HitArea::Caption},
        {1, 500, 400, false, false, HitArea::Client},
        {1, 200, 400, false, true, HitArea::Client},
        // At scale 2 the border is 16 pixels and points are converted to DIPs.
        {2, 15, 800, false, false, HitArea::ResizeLeft},
        {2, 16, 800, false, false, HitArea::Caption},
        {2, 2320, 40, false, false, HitArea::MaximizeButton},
        {2, 1000, 800, false, false, HitArea::Client},
    };
    for (const Case& c : cases) {
        HitTestQuery q = Editor(c.scale, c.x, c.y);
        q.maximized = c.maximized;
        q.modalOpen = c.modal;
        EXPECT_EQ(ClassifyHit(q), c.want) << "scale " << c.scale << " at (" << c.x << ", " << c.y
                                          << ") maximized " << c.maximized << " modal " << c.modal;
    }
}

TEST(HitTest, MissingCallbacksMeanCaptionTitleAndClientPanels) {
    HitTestQuery q = Editor(1, 400, 20);
    q.titleBarZone = nullptr;
    q.dragArea = nullptr;
    EXPECT_EQ(ClassifyHit(q), HitArea::Caption);
    q.pixel = {200, 400};
    EXPECT_EQ(ClassifyHit(q), HitArea::Client);
}

TEST(HitTest, CompactModeUsesTheDialogHeaderAsCaption) {
    // The window is shrunk to a 600 × 400 dialog frame; borders do not apply.
    HitTestQuery q;
    q.scale = 1;
    q.widthPx = 600;
    q.heightPx = 400;
    q.compactMode = true;
    q.dialogOnTop = true;
    q.dialogFrame = {0, 0, 600, 400};
    q.dialogButtons[0] = {558, 12, 28, 28};
    q.dialogButtons[1] = {526, 12, 28, 28};
    q.frameDragArea = [](gfx::Pt p) { return p.y > 350; };
    q.titleBarZone = [](gfx::Pt) { return kTitleZoneMaximize; };  // never asked here
    struct Case {
        float x, y;
        HitArea want;
    };
    const Case cases[] = {
        {2, 2, HitArea::Caption},      // corner: header, no resize border
        {300, 30, HitArea::Caption},   // header
        {570, 20, HitArea::Client},    // close button
        {530, 20, HitArea::Client},    // minimise button
        {300, 51, HitArea::Caption},   // last header row
        {300, 52, HitArea::Client},    // content
        {300, 360, HitArea::Caption},  // the dialog's frame drag area
    };
    for (const Case& c : cases) {
        q.pixel = {c.x, c.y};
        EXPECT_EQ(ClassifyHit(q), c.want) << "(" << c.x << ", " << c.y << ")";
    }
    // The dialog is no longer on top (it is closing): everything is client.
    q.dialogOnTop = false;
    q.pixel = {300, 30};
    EXPECT_EQ(ClassifyHit(q), HitArea::Client);
}

TEST(HitTest, BorderThickness) {
    EXPECT_EQ(ResizeBorderPixels(1), 8);
    EXPECT_EQ(ResizeBorderPixels(1.25f), 10);
    EXPECT_EQ(ResizeBorderPixels(2), 16);
    EXPECT_EQ(ResizeBorderPixels(0), 8);  // a broken scale counts as 1
    EXPECT_TRUE(IsResizeArea(HitArea::ResizeTopLeft));
    EXPECT_TRUE(IsResizeArea(HitArea::ResizeRight));
    EXPECT_FALSE(IsResizeArea(HitArea::Caption));
    EXPECT_FALSE(IsResizeArea(HitArea::MaximizeButton));
}

}  // namespace
}  // namespace zx::platform
