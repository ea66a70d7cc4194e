#pragma once
// RailWidget: the narrow strip at the left edge with the editor item (always the current
// place), a link to the product web page and the version number. UI thread only.
#include <string>

#include "ui/ui_context.h"
#include "ui/widget.h"

namespace zx::ui {

class RailWidget : public Widget {
  public:
    explicit RailWidget(UIContext& context);

    // Items: 0 the editor, 1 the web page; -1 none.
    int ItemAt(Pt p) const;
    Rect ItemRect(int item) const;
    int Hovered() const { return hovered_; }
    // Where the web-page item leads.
    static std::string WebPageUrl();

    // Widget operations; Layout places the two items.
    void Layout() override;
    void Paint(gfx::IRenderer& r) override;
    bool OnMouse(const MouseEvent& e) override;
    Cursor CursorAt(Pt p) override;
    std::string TooltipAt(Pt p) override;
    bool IsDragArea(Pt p) override;

    static constexpr float kWidth = 56;
    static constexpr const char* kVersion = "v1.4.0";

  private:
    Rect items_[2]{};
    int hovered_ = -1;
};

}  // namespace zx::ui
