#pragma once
// Pieces the editor's panels share: the hovered part, and for the zone-based panels (range bar,
// timeline) the close chip on a segment or a clip, hit testing over a table of zone
// rectangles, a drag as one undo step and the context menu of actions. UI thread only.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/editor_state.h"
#include "core/text_table.h"
#include "gfx/i_renderer.h"
#include "ui/popup_list.h"
#include "ui/ui_context.h"

namespace zx::ui {

// A rectangle of the given size centred vertically on `cy`, starting at x.
inline gfx::Rect AtCentreY(float x, float cy, float w, float h) {
    return {x, cy - h / 2, w, h};
}

inline constexpr float kCloseChipSize = 16;
// The close chip in a segment's or a clip's corner; `hot` while the pointer is over it.
void PaintCloseChip(gfx::IRenderer& r, gfx::Rect chip, bool hot);

// The first zone from `first` on whose (non-empty) rectangle holds p, or Zone{} (none).
template <typename Zone, std::size_t N>
Zone ZoneAmong(const std::array<gfx::Rect, N>& zones, std::size_t first, gfx::Pt p) {
    for (std::size_t i = first; i < zones.size(); ++i) {
        const gfx::Rect& z = zones[i];
        if (z.w > 0 && z.h > 0 && z.Contains(p)) return static_cast<Zone>(i);
    }
    return Zone{};
}

// Sets the hovered part (a zone, an index) and asks for a frame when it changed.
template <typename Part>
void SetHover(UIContext& ctx, Part& hover, Part now) {
    if (now == hover) return;
    hover = now;
    Invalidate(ctx);
}

// The press and drag rules the zone panels share, in the order their OnMouse applies them.
// While a drag holds the pointer, a move goes to `dragTo` and the left release to `endDrag`;
// true when the event was one of those (the panel has then handled it).
template <typename DragTo, typename EndDrag>
bool RouteDrag(bool dragging, const MouseEvent& e, DragTo&& dragTo, EndDrag&& endDrag) {
    if (!dragging) return false;
    if (e.type == MouseEventType::Move) {
        dragTo(e);
        return true;
    }
    if (e.type == MouseEventType::LeftUp) {
        endDrag();
        return true;
    }
    return false;
}
// A left release clicks the zone it was pressed on: returns that zone, or Zone{} when the
// pointer left it (or nothing was pressed). The pressed zone is cleared either way.
template <typename Zone>
Zone ReleasedZone(Zone& pressed, Zone zone) {
    const Zone was = std::exchange(pressed, Zone{});
    return zone != Zone{} && zone == was ? zone : Zone{};
}

// The tooltip of a zone from its table entry (a text key; empty: none).
std::string ZoneTooltip(const char* key);

// A drag is one undo step: the first change it makes pushes the state before it, later ones
// push nothing until it ends. EndDragStep also releases the capture and asks for a frame.
void BeginDragStep(core::EditorState& ed);
void EndDragStep(UIContext& ctx);

// A context menu of actions: entries in order with their text keys; Show opens it as a popup
// list at p, kept `width` + 4 DIPs inside the right edge of `bounds`, and runs the chosen
// action. Callers check that the context can show a modal.
template <typename Action>
class ActionMenu {
  public:
    void Add(const char* key, Action a) {
        items_.emplace_back(core::Tr(key));
        actions_.push_back(a);
    }

    void Show(UIContext& ctx, gfx::Pt p, const gfx::Rect& bounds, float width, float topLimit,
              std::function<void(Action)> run) {
        const float x = std::min(p.x, bounds.Right() - 4 - width);
        auto onSelect = [actions = actions_, run = std::move(run)](int index) {
            if (index >= 0 && index < static_cast<int>(actions.size())) {
                run(actions[static_cast<std::size_t>(index)]);
            }
        };
        ctx.showModal(std::make_unique<PopupList>(ctx, std::move(items_), -1,
                                                  gfx::Rect{x, p.y, width, 0}, topLimit,
                                                  std::move(onSelect), true));
        items_.clear();
        actions_.clear();
    }

  private:
    std::vector<std::string> items_;
    std::vector<Action> actions_;
};

}  // namespace zx::ui
