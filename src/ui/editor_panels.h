#pragma once
// The editor screen's real panels: InstallEditorPanels replaces the screen's placeholders with
// the title bar, rail, library, player, transport, range bar and timeline, wires the title
// bar's buttons and caption menu to the screen, and returns what the main window needs from
// them for its hit test, the maximise button and the video layer.
//
// The returned hooks hold pointers to panels owned by the screen: they are valid until the
// screen is destroyed or a panel is replaced. UI thread only.
#include <functional>

#include "ui/editor_screen.h"
#include "ui/widget.h"

namespace zx::ui {

struct EditorPanelHooks {
    // The title bar's zone code at a point in DIPs (0 = caption, 9 = maximise).
    std::function<int(Pt)> titleBarZone;
    // The maximise button's hover and press state, from the window's own tracking.
    std::function<void(bool hovered, bool pressed)> maximizeState;
    // The player's picture rectangle in DIPs after the last paint; empty while none is shown.
    std::function<Rect()> pictureRect;
    // Tells the player, before it paints, whether the video layer covers its picture.
    std::function<void(bool)> videoCovers;
};

EditorPanelHooks InstallEditorPanels(EditorScreen& screen);

}  // namespace zx::ui
