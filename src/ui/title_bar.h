#pragma once
// TitleBarWidget: the window's own caption across the top of the editor screen. It draws the
// product mark, the document name, the file, undo and export commands and the window buttons,
// and answers the main window's hit test with a zone code per point: no zone is caption (drag,
// double click, right-click menu), the maximise zone is the window's maximise button, every
// other zone is client area handled here.
//
// Zone rectangles depend on text widths, so they are computed while painting; before the first
// paint every point is caption. UI thread only.
#include <array>
#include <functional>
#include <string>

#include "ui/editor_screen.h"
#include "ui/ui_context.h"
#include "ui/widget.h"

namespace zx::ui {

// Zone codes in the order the hit test numbers them (0 = none, the caption).
enum class TitleZone : int {
    None = 0,
    DocumentChip = 1,
    Open = 2,
    Save = 3,
    Undo = 4,
    Redo = 5,
    Export = 6,
    Settings = 7,
    Minimize = 8,
    Maximize = 9,
    Close = 10,
};
inline constexpr int kTitleZoneCount = 11;

class TitleBarWidget : public Widget, public IDocumentTitle {
  public:
    explicit TitleBarWidget(UIContext& context);

    // Button actions installed by the root. Save and export fall back to the editor's
    // SaveProject and OpenExport while empty; settings does nothing while empty.
    std::function<void()> saveAction;
    std::function<void()> exportAction;
    std::function<void()> settingsAction;
    // A right press on the caption that reached the widget (backends whose hit test does not
    // take it): opens the application menu at that point. May be empty.
    std::function<void(Pt)> openMenu;

    // IDocumentTitle: the project name with ".zxp" and the modified mark, before every paint.
    void SetDocument(const std::string& text, bool modified) override;
    // The maximise button's state, from the main window's non-client tracking.
    void SetMaximizeState(bool hovered, bool pressed);

    // The zone under a point (DIPs) as the hit test numbers it; None over the caption.
    TitleZone ZoneAt(Pt p) const;
    Rect ZoneRect(TitleZone z) const { return zones_[static_cast<int>(z)]; }
    const std::string& DocumentText() const { return document_; }
    bool Modified() const { return modified_; }
    TitleZone Hovered() const { return hover_; }

    // Widget operations. Layout does nothing: Paint computes the zones.
    void Paint(gfx::IRenderer& r) override;
    bool OnMouse(const MouseEvent& e) override;
    Cursor CursorAt(Pt p) override;
    std::string TooltipAt(Pt p) override;
    // The main window's hit test handles the caption.
    bool IsDragArea(Pt) override { return false; }

    static constexpr float kHeight = 46;

  private:
    void ComputeZones(gfx::IRenderer& r);
    void Run(TitleZone z);
    void PaintMark(gfx::IRenderer& r, Pt origin);

    std::string document_;
    bool modified_ = false;
    bool showKeyHint_ = true;
    TitleZone hover_ = TitleZone::None;
    TitleZone pressed_ = TitleZone::None;
    bool maxHovered_ = false;
    bool maxPressed_ = false;
    std::array<Rect, kTitleZoneCount> zones_{};
    // Pieces of the layout that are not zones.
    Pt mark_{};
    Rect name_{};
    Rect undoPill_{};
    Rect divider_{};
};

}  // namespace zx::ui
