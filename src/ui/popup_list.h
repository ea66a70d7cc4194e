#pragma once
// PopupList: a context menu or drop-down list of text rows, opened through the root's modal
// slot (showModal) or hosted by a dialog that forwards its own events to it. It lays itself out
// at construction, opening above its anchor unless that would pass the top limit. UI thread.
#include <functional>
#include <string>
#include <vector>

#include "ui/ui_context.h"
#include "ui/widget.h"

namespace zx::ui {

class PopupList : public Widget {
  public:
    using SelectFn = std::function<void(int index)>;

    // `menuStyle`: true for context and application menus (left-aligned rows), false for
    // drop-down lists (centred rows). `selected` is -1 for none.
    PopupList(UIContext& context, std::vector<std::string> items, int selected, Rect anchor,
              float topLimit, SelectFn onSelect, bool menuStyle);

    // How the list closes; when empty, through UIContext::closeModal. Set after construction.
    std::function<void()> onDismiss;

    // Widget operations. There is no key handling: Esc closes the list through the root.
    void Paint(gfx::IRenderer& r) override;
    bool OnMouse(const MouseEvent& e) override;  // consumes every event
    Cursor CursorAt(Pt p) override;

    const std::vector<std::string>& Items() const { return items_; }
    int Selected() const { return selected_; }
    int Hovered() const { return hovered_; }
    bool MenuStyle() const { return menuStyle_; }
    // The row under the point, or -1 (the 1-DIP border lines belong to no row).
    int RowAt(Pt p) const;

    static constexpr float kRowHeight = 26;

  private:
    void Dismiss();

    std::vector<std::string> items_;
    int selected_;
    int hovered_ = -1;
    bool menuStyle_;
    SelectFn onSelect_;
};

}  // namespace zx::ui
