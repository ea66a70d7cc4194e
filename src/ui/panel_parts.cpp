/*
 * Paints the close chip, looks up zone tooltips and brackets a drag as one undo step.
 * BeginDragStep has to run before the drag's first change, and EndDragStep after its last.
 */
#include "ui/panel_parts.h"

#include "ui/glyphs.h"
#include "ui/theme.h"

namespace zx::ui {

void PaintCloseChip(gfx::IRenderer& r, gfx::Rect chip, bool hot) {
    constexpr gfx::Color kWhite{1, 1, 1, 1};
    constexpr gfx::Color kChipDark = gfx::Color::FromRgb(0x1A1A1A, 0.88f);
    r.FillRoundRect({chip, 4}, hot ? kDanger.WithAlpha(0.95f) : kChipDark);
    StrokeInsetRound(r, chip, 4, hot ? kWhite.WithAlpha(0.5f) : kDanger.WithAlpha(0.75f));
    DrawIcon(r, Glyph::Close, chip.Center(), 10, hot ? kWhite : kDanger);
}

std::string ZoneTooltip(const char* key) {
    if (!key || !*key) return {};
    return std::string(core::Tr(key));
}

void BeginDragStep(core::EditorState& ed) {
    ed.undoGroupOpen = true;
    // Cleared so that this drag's first change pushes its own undo state.
    ed.undoGroupPushed = false;
}

void EndDragStep(UIContext& ctx) {
    // Without an editor the capture is still released.
    if (ctx.editor) {
        ctx.editor->undoGroupOpen = false;
        ctx.editor->undoGroupPushed = false;
    }
    SetCapture(ctx, nullptr);
    Invalidate(ctx);
}

}  // namespace zx::ui
