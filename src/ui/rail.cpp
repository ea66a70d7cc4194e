/*
 * Paints a strip with two fixed items, tells which one a point hits and opens the product page
 * when the second is pressed. Layout computes the item rectangles from bounds, and ItemAt, on
 * which clicks, hover, cursor, tooltip and drag area all rest, reads those stored rectangles.
 * After a change of bounds, Layout or Paint therefore has to run before hits are right.
 */
#include "ui/rail.h"

#include "core/text_table.h"
#include "ui/glyphs.h"
#include "ui/panel_parts.h"
#include "ui/theme.h"

namespace zx::ui {
namespace {

constexpr float kItem = 40;

}  // namespace

RailWidget::RailWidget(UIContext& context) : Widget(context) {}

std::string RailWidget::WebPageUrl() {
    return "https://" + std::string(core::kProductWebAddress);
}

void RailWidget::Layout() {
    const Rect& b = bounds;
    const float x = b.x + (b.w - kItem) / 2;
    items_[0] = {x, b.y + 10, kItem, kItem};
    // This item ends 26 above the bottom edge (66 - 40), exactly where Paint starts the version
    // text, so moving one means moving the other.
    items_[1] = {x, b.y + b.h - 66, kItem, kItem};
}

int RailWidget::ItemAt(Pt p) const {
    if (!bounds.Contains(p)) return -1;
    for (int i = 0; i < 2; ++i) {
        if (items_[i].Contains(p)) return i;
    }
    return -1;
}

Rect RailWidget::ItemRect(int item) const {
    return item >= 0 && item < 2 ? items_[item] : Rect{};
}

void RailWidget::Paint(gfx::IRenderer& r) {
    // Bounds may have been set without a Layout call (tests, a resize in flight).
    Layout();
    const Palette& p = Pal();
    const Rect& b = bounds;
    r.FillRect(b, p.panelBackground);
    r.FillRect({b.Right() - 1, b.y, 1, b.h}, p.ink06);

    const Rect editor = items_[0];
    r.FillRoundRect({editor, 10}, p.accent.WithAlpha(0.15f));
    // At the strip's width of 56 the items start 8 in, so stepping back 8 puts the marker on the
    // strip's left edge; 11 above and below its height of 18 centre it in the item.
    r.FillRoundRect({{editor.x - 8, editor.y + 11, 3, 18}, 1.5f}, p.accent);
    DrawIcon(r, Glyph::Edit, editor.Center(), 21, p.accentText);

    const Rect web = items_[1];
    if (hovered_ == 1) r.FillRoundRect({web, 10}, p.ink.WithAlpha(0.08f));
    DrawIcon(r, Glyph::Web, web.Center(), 21, p.textTertiary);

    r.DrawText(kVersion, {b.x, b.y + b.h - 26, b.w, 16},
               UiText(kType.tiny, 500, gfx::TextAlign::Center), p.textDisabled);
}

bool RailWidget::OnMouse(const MouseEvent& e) {
    switch (e.type) {
        // A double click's second press is not a new press: the web page opens once.
        case MouseEventType::LeftDown: {
            const int item = ItemAt(e.pos);
            if (item == 1 && ctx->openUrl) ctx->openUrl(WebPageUrl());
            // The editor item consumes the press too, though it has nothing to open.
            return item >= 0;
        }
        case MouseEventType::Move:
        case MouseEventType::Leave:
            SetHover(*ctx, hovered_, e.type == MouseEventType::Move ? ItemAt(e.pos) : -1);
            return false;
        default:
            return false;
    }
}

Cursor RailWidget::CursorAt(Pt p) {
    return ItemAt(p) >= 0 ? Cursor::Hand : Cursor::Arrow;
}

std::string RailWidget::TooltipAt(Pt p) {
    switch (ItemAt(p)) {
        case 0:
            return std::string(core::Tr("편집"));
        case 1:
            return std::string(core::Tr("홈페이지"));
        default:
            return {};
    }
}

bool RailWidget::IsDragArea(Pt p) {
    return bounds.Contains(p) && ItemAt(p) < 0;
}

}  // namespace zx::ui
