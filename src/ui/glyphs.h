#pragma once
// The icon set: vector glyphs designed in a 24 × 24 box, each built once and cached, drawn at
// any size and colour through the renderer's transforms. UI thread only.
#include <cstdint>
#include <vector>

#include "gfx/i_renderer.h"

namespace zx::ui {

enum class Glyph : uint8_t {
    Export,
    MinimizeWindow,  // dialog header: shrink the window while the work goes on
    Close,
    Remove,
    Pause,
    Play,
    Loop,
    Add,
    GoToStart,
    MoveEarlier,
    MoveLater,
    ZoomOut,
    ZoomIn,
    SegmentStart,  // "[" bracket
    SegmentEnd,    // "]" bracket
    ChevronUp,
    ChevronDown,
    AudioNote,
    File,
    Open,
    Save,
    Undo,
    Redo,
    Minimize,  // title bar window buttons
    Maximize,
    Restore,
    Settings,
    Edit,
    Web,
    Import,
    Split,
    Return,
    Delete,
    StepBack,
    StepForward,
    Volume,
    Mute,
    Check,
    Folder,
    Count  // not a glyph
};

inline constexpr int kGlyphCount = static_cast<int>(Glyph::Count);

// One piece of a glyph: a path that is filled (strokeWidth 0) or stroked with its own width
// in box units.
struct GlyphPart {
    gfx::PathData path;
    float strokeWidth = 0;
};

// The parts of a glyph in box units (0..24); empty for Glyph::Count.
const std::vector<GlyphPart>& GlyphParts(Glyph g);

// Draws the glyph centred at `centre`, `size` DIPs wide and high, in `color`.
void DrawIcon(gfx::IRenderer& r, Glyph g, gfx::Pt centre, float size, gfx::Color color);
// The same for parts in box units that are not in the set (a panel's own symbol).
void DrawGlyphParts(gfx::IRenderer& r, const std::vector<GlyphPart>& parts, gfx::Pt centre,
                    float size, gfx::Color color);

}  // namespace zx::ui
