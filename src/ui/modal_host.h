#pragma once
// ModalHost: the base of every dialog. It draws the backdrop and the frame with its header
// (title, close button, optional minimise-window button), fades the dialog in, handles the
// header buttons and outside clicks, and hands the content area to its subclass. A dialog
// lives from showModal until the root retires it; Close only asks for that. UI thread only.
#include <string>

#include "ui/ui_context.h"
#include "ui/widget.h"

namespace zx::ui {

class ModalHost : public Widget {
  public:
    // `title` is already translated; `width` is the frame width in DIPs. The open time (for
    // the fade-in) is taken from the context's clock now.
    ModalHost(UIContext& context, std::string title, float width);

    // Widget operations.
    void Layout() override;
    void Paint(gfx::IRenderer& r) override;
    bool OnMouse(const MouseEvent& e) override;  // consumes every event
    bool OnKey(const KeyEvent&) override { return false; }
    Cursor CursorAt(Pt p) override;
    std::string TooltipAt(Pt p) override;
    bool IsDragArea(Pt) override { return false; }
    bool FillsScreen() override { return true; }

    // True: the editor panels are not painted while the dialog is open.
    virtual bool HidesEditor() { return true; }
    // True: the opaque backdrop colour instead of the translucent scrim.
    virtual bool OpaqueBackdrop() { return false; }
    virtual bool ClosesOnOutsideClick(const MouseEvent&) { return true; }
    virtual bool HasMinimizeButton() { return false; }
    // Height of the content area below the 52-DIP header.
    virtual float ContentHeight() = 0;
    virtual void PaintContent(gfx::IRenderer& r, Rect content) = 0;
    virtual bool OnContentMouse(const MouseEvent&) { return false; }
    virtual Cursor ContentCursor(Pt) { return Cursor::Arrow; }
    virtual std::string ContentTooltip(Pt) { return {}; }
    // Asks the root to close the dialog.
    virtual void Close();
    // Where a press moves the main window while it is shrunk to the dialog.
    virtual bool IsFrameDragArea(Pt) { return false; }

    const std::string& Title() const { return title_; }
    float Width() const { return width_; }
    Rect Frame() const { return frame_; }
    Rect CloseButton() const { return closeButton_; }
    Rect MinimizeButton() const { return minimizeButton_; }
    Rect ContentRect() const {
        return {frame_.x, frame_.y + kHeaderHeight, frame_.w, frame_.h - kHeaderHeight};
    }
    double OpenTime() const { return openTime_; }
    // The opacity of the frame layer at the given time: 0.4 at opening, 1 after the fade.
    float FadeOpacity(double now) const;

    static constexpr float kHeaderHeight = 52;
    static constexpr double kFadeSeconds = 0.15;

  protected:
    std::string title_;
    float width_;

  private:
    Rect frame_{};
    Rect closeButton_{};
    Rect minimizeButton_{};
    bool closeHovered_ = false;
    bool minimizeHovered_ = false;
    double openTime_;
};

}  // namespace zx::ui
