/*
 * Draws equal-height text rows in a framed box, maps points back to row numbers and hands the
 * chosen number to a callback. RowAt is the one source for hover, cursor and choice, so all three
 * agree on what lies under the pointer; Paint places its rows by the same border and row height.
 * Choosing a row closes the list first and calls back afterwards, while a press outside closes it
 * with no choice made.
 */
#include "ui/popup_list.h"

#include <cmath>
#include <utility>

#include "ui/theme.h"

namespace zx::ui {

PopupList::PopupList(UIContext& context, std::vector<std::string> items, int selected, Rect anchor,
                     float topLimit, SelectFn onSelect, bool menuStyle)
    : Widget(context),
      items_(std::move(items)),
      selected_(selected),
      menuStyle_(menuStyle),
      onSelect_(std::move(onSelect)) {
    // The extra 2 is for the border lines. Three rows give 3 * 26 + 2 = 80; with the anchor at y =
    // 100 the box would start at 18, and under a top limit of 46 it flips to just below the
    // anchor.
    const float height = static_cast<float>(items_.size()) * kRowHeight + 2;
    float y = anchor.y - 2 - height;
    if (y < topLimit) y = anchor.y + anchor.h + 2;
    bounds = {anchor.x, y, anchor.w, height};
}

int PopupList::RowAt(Pt p) const {
    if (!bounds.Contains(p)) return -1;
    const float row = std::floor((p.y - bounds.y - 1) / kRowHeight);
    // On the top border floor gives -1, on the bottom one items_.size(), so both end here. The
    // negated comparison also turns away a NaN.
    if (!(row >= 0) || row >= static_cast<float>(items_.size())) return -1;
    return static_cast<int>(row);
}

void PopupList::Dismiss() {
    if (onDismiss) {
        onDismiss();
    } else if (ctx->closeModal) {
        ctx->closeModal();
    }
}

bool PopupList::OnMouse(const MouseEvent& e) {
    switch (e.type) {
        case MouseEventType::LeftDown:
        case MouseEventType::RightDown:
            if (!bounds.Contains(e.pos)) Dismiss();
            break;
        case MouseEventType::Move:
        case MouseEventType::Leave: {
            const int row = e.type == MouseEventType::Move ? RowAt(e.pos) : -1;
            if (row != hovered_) {
                hovered_ = row;
                Invalidate(*ctx);
            }
            break;
        }
        case MouseEventType::LeftUp: {
            // The release alone chooses, wherever the button went down; one on a border or outside
            // leaves the list open.
            const int row = RowAt(e.pos);
            if (row >= 0) {
                // The callback may open another modal or destroy whoever hosts this list;
                // keep what it needs before dismissing.
                SelectFn select = onSelect_;
                Dismiss();
                if (select) select(row);
            }
            break;
        }
        default:
            break;
    }
    return true;
}

Cursor PopupList::CursorAt(Pt p) {
    return RowAt(p) >= 0 ? Cursor::Hand : Cursor::Arrow;
}

void PopupList::Paint(gfx::IRenderer& r) {
    const Palette& pal = Pal();
    r.FillRect(bounds, pal.surface);
    StrokeInset(r, bounds, pal.ink.WithAlpha(0.16f));

    gfx::TextStyle style;
    style.vAlign = gfx::VAlign::Middle;
    if (menuStyle_) {
        style.size = kType.caption;
        style.weight = 500;
        style.hAlign = gfx::TextAlign::Leading;
    } else {
        style.size = kType.tiny;
        style.weight = 400;
        style.hAlign = gfx::TextAlign::Center;
    }
    const float inset = menuStyle_ ? 12.0f : 0.0f;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const int index = static_cast<int>(i);
        const Rect row{bounds.x + 1, bounds.y + 1 + static_cast<float>(i) * kRowHeight,
                       bounds.w - 2, kRowHeight};
        Color color = pal.textSecondary;
        if (index == hovered_) {
            r.FillRect(row, pal.accent);
            color = Color{1, 1, 1, 1};
        } else if (index == selected_) {
            color = pal.accentText;
        }
        r.DrawText(items_[i], {row.x + inset, row.y, row.w - 2 * inset, row.h}, style, color);
    }
}

}  // namespace zx::ui
