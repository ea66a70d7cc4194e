/*
 * Routes mouse events, keys and painting between one modal and the editor's panels. An active
 * modal gets mouse events and keys first; a mouse event it does not consume goes on to the widget
 * holding the capture or the panel under the pointer, while a key stops at the modal. Modals are
 * never destroyed while their own handler may be running: closing sets a flag, retiring moves the
 * widget to a list, and that list is emptied after the handler has returned or at the next paint.
 * The hover and tooltip state follows the mouse moves and is painted last.
 */
#include "ui/root_widget.h"

#include <utility>

#include "ui/modal_host.h"
#include "ui/theme.h"

namespace zx::ui {
namespace {

// A tooltip keeps frames coming a little past its delay so that it appears without a move.
constexpr double kTooltipAnimation = 0.6;

bool IsPress(MouseEventType t) {
    return t == MouseEventType::LeftDown || t == MouseEventType::RightDown;
}

}  // namespace

RootWidget::RootWidget(UIContext& context) : Widget(context) {
    // The callbacks capture this, and a second root on the same context would overwrite them, so a
    // context serves one root at a time.
    ctx->showModal = [this](std::unique_ptr<Widget> w) { ShowModal(std::move(w)); };
    ctx->closeModal = [this] { CloseModal(); };
}

RootWidget::~RootWidget() {
    // The context outlives the root; leave nothing in it that points here.
    ctx->showModal = nullptr;
    ctx->closeModal = nullptr;
    ctx->captured = nullptr;
}

// The panels are borrowed and must outlive their place in the list; null entries are skipped. The
// order matters where panels overlap: the first one wins the hit test, but the last one is painted
// on top. The hover is forgotten without a Leave, as the old panel may be gone.
void RootWidget::SetPanels(std::vector<Widget*> panels) {
    panels_ = std::move(panels);
    hovered_ = nullptr;
}

Widget* RootWidget::PanelAt(Pt p) const {
    for (Widget* w : panels_) {
        if (w && w->bounds.Contains(p)) return w;
    }
    return nullptr;
}

// A modal that is closing still exists but counts as absent, so it gets no more input and is not
// painted.
Widget* RootWidget::ActiveModal() const {
    return closePending_ ? nullptr : modal_.get();
}

ModalHost* RootWidget::ActiveDialog() const {
    return dynamic_cast<ModalHost*>(ActiveModal());
}

bool RootWidget::CompactDialogOpen() const {
    ModalHost* dialog = ActiveDialog();
    return dialog && dialog->FillsScreen() && dialog->HidesEditor();
}

// An active modal hides the panels here too: if it has no active text field, the answer is none
// even with a time entry open behind it. A time entry reports a null field and the bounds of its
// whole panel.
std::optional<RootWidget::TextFocus> RootWidget::TextInputFocus() {
    if (Widget* m = ActiveModal()) {
        auto* field = dynamic_cast<ITextInput*>(m);
        if (field && field->TextInputActive()) return TextFocus{field, field->TextInputRect()};
        return std::nullopt;
    }
    Widget* panel = TimeEntryPanel();
    if (auto* entry = dynamic_cast<ITimeEntry*>(panel); entry && entry->InTimeEntry()) {
        return TextFocus{nullptr, panel->bounds};
    }
    return std::nullopt;
}

void RootWidget::Layout() {
    LayoutPanels();
    if (Widget* m = ActiveModal(); m && m->FillsScreen()) {
        m->bounds = bounds;
        m->Layout();
    }
}

// ---- the modal slot ----------------------------------------------------------------------

void RootWidget::ShowModal(std::unique_ptr<Widget> w) {
    // The old modal is retired rather than destroyed, because this call may come from its own
    // handler.
    Retire();
    modal_ = std::move(w);
    closePending_ = false;
    tooltipText_.clear();
    if (modal_ && modal_->FillsScreen()) {
        modal_->bounds = bounds;
        modal_->Layout();
    }
    Invalidate(*ctx);
}

// Repeated calls do nothing. The modal stays in its slot until the running handler has returned.
void RootWidget::CloseModal() {
    if (!modal_ || closePending_) return;
    closePending_ = true;
    Invalidate(*ctx);
}

// Clearing the flag keeps a close request for the old modal from hitting the next one.
void RootWidget::Retire() {
    if (modal_) retired_.push_back(std::move(modal_));
    closePending_ = false;
}

void RootWidget::RetireIfClosing() {
    if (closePending_) Retire();
}

void RootWidget::DestroyRetired() {
    if (retired_.empty()) return;
    // Destructors may call back into the context; keep the list consistent while they run.
    std::vector<std::unique_ptr<Widget>> dying = std::move(retired_);
    retired_.clear();
    for (const auto& w : dying) {
        // The capture and the hover must let go before the widgets die, or the next mouse event
        // would be sent to a dangling pointer.
        if (ctx->captured == w.get()) {
            SetCapture(*ctx, nullptr);
            ctx->captured = nullptr;
        }
        if (hovered_ == w.get()) hovered_ = nullptr;
    }
    dying.clear();
}

// ---- mouse -------------------------------------------------------------------------------

bool RootWidget::OnMouse(const MouseEvent& e) {
    // The handler may close or replace the modal. DestroyRetired can then free it, so the pointer
    // is not used after that.
    if (Widget* modal = ActiveModal()) {
        const bool consumed = modal->OnMouse(e);
        RetireIfClosing();
        DestroyRetired();
        if (consumed) return true;
    }

    // Looked up after the modal has run, since its handler may have changed the capture. The
    // holder gets events from outside its bounds too, which keeps a drag going.
    Widget* target = ctx->captured ? ctx->captured : PanelAt(e.pos);

    if (IsPress(e.type)) {
        Widget* entryPanel = TimeEntryPanel();
        // A press outside the entry's panel, even on empty space, commits the entry before the
        // target acts. A press inside is left to the panel itself.
        if (auto* entry = dynamic_cast<ITimeEntry*>(entryPanel);
            entry && target != entryPanel && entry->InTimeEntry()) {
            entry->CommitTimeEntry();
        }
    }

    // The hover stands still during a capture. Otherwise the panel being left gets a Leave made
    // from this event, so it can drop its highlight.
    if (!ctx->captured && (e.type == MouseEventType::Move || e.type == MouseEventType::Leave)) {
        Widget* newHover = e.type == MouseEventType::Leave ? nullptr : target;
        if (hovered_ && hovered_ != newHover) {
            MouseEvent leave = e;
            leave.type = MouseEventType::Leave;
            hovered_->OnMouse(leave);
        }
        hovered_ = newHover;
    }

    if (e.type == MouseEventType::Move) {
        if (!ctx->captured) {
            std::string text = target ? target->TooltipAt(e.pos) : std::string();
            // Moving within an area with the same text restarts neither the delay nor the anchor.
            if (text != tooltipText_) {
                tooltipText_ = std::move(text);
                tooltipAnchor_ = e.pos;
                tooltipStart_ = Now(*ctx);
                Invalidate(*ctx);
            }
        }
    } else if (!tooltipText_.empty()) {
        ClearTooltip();
    }

    const bool result = target ? target->OnMouse(e) : false;
    RetireIfClosing();
    DestroyRetired();
    return result;
}

void RootWidget::OnCaptureLost(Pt cursor) {
    Widget* holder = ctx->captured;
    if (!holder) return;
    // Cleared first, so the holder already sees the capture gone. The made-up LeftUp then lets it
    // finish its drag as if the button had been released.
    ctx->captured = nullptr;
    MouseEvent up;
    up.type = MouseEventType::LeftUp;
    up.pos = cursor;
    holder->OnMouse(up);
    RetireIfClosing();
    DestroyRetired();
}

Cursor RootWidget::CursorAt(Pt p) {
    if (Widget* modal = ActiveModal()) return modal->CursorAt(p);
    if (Widget* panel = PanelAt(p)) return panel->CursorAt(p);
    return Cursor::Arrow;
}

// ---- keys --------------------------------------------------------------------------------

bool RootWidget::OnKey(const KeyEvent& e) {
    if (Widget* modal = ActiveModal()) {
        const bool consumed = modal->OnKey(e);
        // Comparing with modal_ protects a dialog that the handler has just opened in place of
        // this one: Esc must not close that as well. The old one is still alive in retired_, so
        // the two addresses cannot be equal.
        if (closePending_) {
            Retire();
            Invalidate(*ctx);
        } else if (!consumed && e.key == Key::Escape && modal_.get() == modal) {
            // Esc closes a dialog that does not handle it, without its own Close.
            Retire();
            Invalidate(*ctx);
        }
        DestroyRetired();
        return true;
    }

    bool result = false;
    Widget* entryPanel = TimeEntryPanel();
    auto* entry = dynamic_cast<ITimeEntry*>(entryPanel);
    // An open entry takes every key, so shortcuts rest meanwhile. Without one, Char events are
    // dropped.
    if (entry && entry->InTimeEntry()) {
        result = entryPanel->OnKey(e);
    } else if (e.key != Key::Char) {
        result = OnShortcut(e);
    }
    RetireIfClosing();
    DestroyRetired();
    return result;
}

// ---- time --------------------------------------------------------------------------------

bool RootWidget::IsAnimating() {
    return !tooltipText_.empty() && Now(*ctx) - tooltipStart_ < kTooltipAnimation;
}

// Has no upper time limit: the tooltip stays after the frames requested by IsAnimating have ended.
bool RootWidget::TooltipVisible() const {
    return !tooltipText_.empty() && Now(*ctx) - tooltipStart_ >= kTooltipDelay && !ActiveModal();
}

void RootWidget::ClearTooltip() {
    tooltipText_.clear();
    Invalidate(*ctx);
}

// ---- paint -------------------------------------------------------------------------------

void RootWidget::Paint(gfx::IRenderer& r) {
    // Catches modals that ShowModal retired outside an input handler.
    DestroyRetired();
    Widget* modal = ActiveModal();
    PaintScreen(r, CompactDialogOpen());
    if (modal) modal->Paint(r);
    PaintOverlay(r);
    PaintTooltip(r);
}

void RootWidget::PaintScreen(gfx::IRenderer& r, bool editorHidden) {
    r.Clear(Pal().background);
    if (editorHidden) return;
    for (Widget* w : panels_) {
        if (w) w->Paint(r);
    }
}

void RootWidget::PaintTooltip(gfx::IRenderer& r) {
    if (!TooltipVisible()) return;
    gfx::TextStyle style;
    style.size = kType.tooltip;
    style.weight = 500;
    style.vAlign = gfx::VAlign::Middle;
    const gfx::SizeF size = r.MeasureText(tooltipText_, style);
    const float w = size.w + 18;
    const float h = size.h + 11;
    float x = tooltipAnchor_.x + 12;
    float y = tooltipAnchor_.y + 22;
    const float right = bounds.x + bounds.w - 6;
    const float bottom = bounds.y + bounds.h - 6;
    // Too far right, the box slides back to the margin; too low, it flips above the pointer. With
    // the window's bottom at 600, an anchor at 560 and a height of 30, 582 + 30 exceeds 594, so y
    // becomes 520.
    if (x + w > right) x = right - w;
    if (y + h > bottom) y = tooltipAnchor_.y - 10 - h;
    const Rect box{x, y, w, h};
    const Palette& pal = Pal();
    r.FillRect(box, pal.surface);
    StrokeInset(r, box, pal.ink.WithAlpha(0.18f));
    r.DrawText(tooltipText_, {x + 9, y, w - 18, h}, style, pal.text);
}

}  // namespace zx::ui
