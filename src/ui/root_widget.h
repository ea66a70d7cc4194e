#pragma once
// RootWidget: the input routing, modal slot and tooltip of the root of the widget tree. The
// editor screen derives from it and supplies the panels, their layout, the shortcut table and
// what is painted around them; routing itself never depends on what the panels are.
//
// Contract with the main window (UI thread only):
//   - after creating the root and on every size change that is not a minimise: set `bounds`
//     to the client area in DIPs and call Layout();
//   - every mouse event goes to OnMouse, every key and typed character to OnKey (a consumed key
//     must not get the system's default handling);
//   - when the system takes the mouse capture away: OnCaptureLost(cursor position);
//   - cursor queries go to CursorAt;
//   - each frame: if IsAnimating(), Tick(seconds since the previous frame); Paint(renderer);
//     present; then, while IsAnimating(), ask for the next frame at once.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/text_input.h"
#include "ui/ui_context.h"
#include "ui/widget.h"

namespace zx::ui {

// Implemented by a panel that has a typed-time entry (the range bar): while the entry is
// active it commits before another panel sees a press, and it decides every key.
class ModalHost;

class ITimeEntry {
  public:
    virtual ~ITimeEntry() = default;
    virtual bool InTimeEntry() = 0;
    virtual void CommitTimeEntry() = 0;
};

class RootWidget : public Widget {
  public:
    // Installs showModal and closeModal into the context.
    explicit RootWidget(UIContext& context);
    ~RootWidget() override;

    // Widget operations.
    void Layout() override;
    void Paint(gfx::IRenderer& r) override;
    bool OnMouse(const MouseEvent& e) override;
    bool OnKey(const KeyEvent& e) override;
    Cursor CursorAt(Pt p) override;

    // The system took the mouse capture away: the widget that held it gets a LeftUp at the
    // cursor position (no wheel, no modifiers), which ends its drag.
    void OnCaptureLost(Pt cursor);
    // True while frames must follow each other without input.
    virtual bool IsAnimating();
    // Advances time-driven state by the seconds elapsed since the previous frame.
    virtual void Tick(double elapsed) { (void)elapsed; }

    // The modal slot. ShowModal retires the current modal (it stays alive until a safe point,
    // since the call may come from inside that modal's own handler).
    void ShowModal(std::unique_ptr<Widget> w);
    void CloseModal();
    // The open modal, or null when there is none or its close is pending.
    Widget* ActiveModal() const;
    // The open modal when it is a dialog, else null.
    ModalHost* ActiveDialog() const;
    // True while the open dialog fills the screen and hides the editor: the main window then
    // shrinks to the dialog's frame (width × (content height + header)) and treats its header
    // as the caption.
    bool CompactDialogOpen() const;
    std::size_t RetiredCount() const { return retired_.size(); }

    // The keyboard's text focus: the open dialog's text field while it is being edited (with
    // the field, which takes the input method's composition), or a panel's time entry (its
    // panel's bounds, no field). The main window keeps the platform's text input on exactly
    // while there is one.
    struct TextFocus {
        ITextInput* field = nullptr;
        Rect rect{};
    };
    std::optional<TextFocus> TextInputFocus();

    // The first panel in hit-test order whose bounds contain the point, or null.
    Widget* PanelAt(Pt p) const;
    const std::vector<Widget*>& Panels() const { return panels_; }

    // Tooltip state: the text that is pending or shown, and whether it is drawn now.
    const std::string& TooltipText() const { return tooltipText_; }
    bool TooltipVisible() const;

    static constexpr double kTooltipDelay = 0.55;

  protected:
    // Panels in hit-test order (not owned; the subclass owns them). Forgets the hovered panel.
    void SetPanels(std::vector<Widget*> panels);
    // Bounds and layout of the panels; called by Layout before a screen-filling modal is laid
    // out again.
    virtual void LayoutPanels() {}
    // Everything under the modal: background and panels. `editorHidden` is true when the
    // modal covers the editor completely, so the panels need not be painted.
    virtual void PaintScreen(gfx::IRenderer& r, bool editorHidden);
    // Drawn over the modal, under the tooltip (the status message).
    virtual void PaintOverlay(gfx::IRenderer& r) { (void)r; }
    // Keys that neither a modal nor a time entry took.
    virtual bool OnShortcut(const KeyEvent& e) {
        (void)e;
        return false;
    }
    // The panel with a typed-time entry (it implements ITimeEntry), if any.
    virtual Widget* TimeEntryPanel() { return nullptr; }

    void PaintTooltip(gfx::IRenderer& r);
    // Destroys the retired widgets; safe points only (start of a paint, end of an event).
    void DestroyRetired();

  private:
    void Retire();
    void RetireIfClosing();
    void ClearTooltip();

    std::vector<Widget*> panels_;
    Widget* hovered_ = nullptr;
    std::string tooltipText_;
    Pt tooltipAnchor_{};
    double tooltipStart_ = 0;
    std::unique_ptr<Widget> modal_;
    bool closePending_ = false;
    std::vector<std::unique_ptr<Widget>> retired_;
};

}  // namespace zx::ui
