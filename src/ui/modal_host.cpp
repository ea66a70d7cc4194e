/*
 * Places, paints and routes input for the frame that dialogs share. Paint runs Layout first, and
 * the rectangles Layout stores are the ones OnMouse, CursorAt and TooltipAt test, so input is
 * judged against the last layout. Events outside the header buttons go on to the content hooks,
 * except a press outside the frame, which may close the dialog. Closing is only a request through
 * the context's callback.
 */
#include "ui/modal_host.h"

#include <algorithm>
#include <utility>

#include "core/text_table.h"
#include "ui/glyphs.h"
#include "ui/theme.h"

namespace zx::ui {
namespace {

constexpr float kButtonSize = 28;
constexpr Color kScrim{5 / 255.0f, 6 / 255.0f, 10 / 255.0f, 0.72f};

bool IsPress(MouseEventType t) {
    return t == MouseEventType::LeftDown || t == MouseEventType::RightDown;
}

}  // namespace

ModalHost::ModalHost(UIContext& context, std::string title, float width)
    : Widget(context), title_(std::move(title)), width_(width), openTime_(Now(context)) {}

void ModalHost::Layout() {
    const Rect& b = bounds;
    // The height comes from the subclass on each layout, so a dialog whose content grows is placed
    // anew at the next paint. The factor 0.42 sets it a little above the middle: with 500 DIPs to
    // spare, 210 lie above and 290 below.
    const float frameHeight = ContentHeight() + kHeaderHeight;
    // Never above or left of the screen, even when the screen is smaller than the dialog.
    frame_ = {b.x + std::max(0.0f, (b.w - width_) / 2),
              b.y + std::max(0.0f, (b.h - frameHeight) * 0.42f), width_, frameHeight};
    // The 12 DIP offset centres the 28 DIP button in the header: 12 + 28 + 12 = 52.
    closeButton_ = {frame_.x + width_ - 14 - kButtonSize, frame_.y + 12, kButtonSize, kButtonSize};
    if (HasMinimizeButton()) {
        minimizeButton_ = {closeButton_.x - 4 - kButtonSize, closeButton_.y, kButtonSize,
                           kButtonSize};
    } else {
        // Cleared so that MinimizeButton() does not report a place from an earlier layout that had
        // the button.
        minimizeButton_ = {};
    }
}

float ModalHost::FadeOpacity(double now) const {
    const double t = now - openTime_;
    // A clock reading before the open time counts as 0. Halfway, at 0.075 s, the factor is 0.5 and
    // the opacity 0.4 + 0.3 = 0.7.
    const double factor = t < kFadeSeconds ? std::max(0.0, t) / kFadeSeconds : 1.0;
    return static_cast<float>(0.4 + 0.6 * factor);
}

void ModalHost::Paint(gfx::IRenderer& r) {
    Layout();
    const Palette& pal = Pal();
    r.FillRect(bounds, OpaqueBackdrop() ? pal.dialogBackdrop : kScrim);

    const double now = Now(*ctx);
    // Each frame of the fade asks for the next one; the first frame after it is drawn at full
    // opacity and asks for none.
    if (now - openTime_ < kFadeSeconds) Invalidate(*ctx);
    // The backdrop is already painted, so only the frame and its content fade. The Pop at the end
    // must match this push.
    r.PushOpacity(FadeOpacity(now));

    const Rect& f = frame_;
    r.FillRect(f, gfx::Fill::Linear({f.x, f.y}, {f.x, f.y + f.h},
                                    {{0.0f, pal.dialogTop}, {1.0f, pal.dialogBottom}}));
    StrokeInset(r, f, pal.dialogBorder.WithAlpha(0.34f));
    r.FillRect({f.x, f.y, f.w, 2}, pal.accent.WithAlpha(0.85f));

    gfx::TextStyle titleStyle;
    titleStyle.size = kType.dialogTitle;
    titleStyle.weight = 800;
    titleStyle.vAlign = gfx::VAlign::Middle;
    r.DrawText(title_, {f.x + 18, f.y, f.w - 80, kHeaderHeight}, titleStyle, pal.text);
    r.FillRect({f.x, f.y + kHeaderHeight - 1, f.w, 1}, pal.dialogBorder.WithAlpha(0.22f));

    if (HasMinimizeButton()) {
        if (minimizeHovered_) r.FillRect(minimizeButton_, pal.ink.WithAlpha(0.08f));
        DrawIcon(r, Glyph::MinimizeWindow, minimizeButton_.Center(), 15,
                 minimizeHovered_ ? pal.text : pal.textTertiary);
    }
    if (closeHovered_) r.FillRect(closeButton_, pal.ink.WithAlpha(0.08f));
    DrawIcon(r, Glyph::Close, closeButton_.Center(), 14,
             closeHovered_ ? pal.text : pal.textTertiary);

    PaintContent(r, ContentRect());
    r.Pop();
}

bool ModalHost::OnMouse(const MouseEvent& e) {
    if (e.type == MouseEventType::Move || e.type == MouseEventType::Leave) {
        // Leave counts as being over neither button, whatever position it carries.
        const bool overClose = e.type == MouseEventType::Move && closeButton_.Contains(e.pos);
        const bool overMinimize = e.type == MouseEventType::Move && HasMinimizeButton() &&
                                  minimizeButton_.Contains(e.pos);
        if (overClose != closeHovered_ || overMinimize != minimizeHovered_) {
            closeHovered_ = overClose;
            minimizeHovered_ = overMinimize;
            Invalidate(*ctx);
        }
    }
    // A press outside is swallowed even when the dialog stays open, so it never reaches the
    // content.
    if (IsPress(e.type) && !frame_.Contains(e.pos)) {
        if (ClosesOnOutsideClick(e)) Close();
        return true;
    }
    if (e.type == MouseEventType::LeftUp) {
        if (HasMinimizeButton() && minimizeButton_.Contains(e.pos)) {
            if (ctx->windowCommand) ctx->windowCommand(WindowCommand::Minimize);
            return true;
        }
        if (closeButton_.Contains(e.pos)) {
            Close();
            return true;
        }
    }
    // The content's answer is dropped: a subclass that returns false still does not let the event
    // past the dialog.
    OnContentMouse(e);
    return true;
}

Cursor ModalHost::CursorAt(Pt p) {
    if (closeButton_.Contains(p) || (HasMinimizeButton() && minimizeButton_.Contains(p))) {
        return Cursor::Hand;
    }
    return ContentCursor(p);
}

std::string ModalHost::TooltipAt(Pt p) {
    if (closeButton_.Contains(p)) return std::string(core::Tr("닫기 · Esc"));
    if (HasMinimizeButton() && minimizeButton_.Contains(p)) {
        return std::string(core::Tr("창 최소화 (작업은 계속됩니다)"));
    }
    return ContentTooltip(p);
}

void ModalHost::Close() {
    if (ctx->closeModal) ctx->closeModal();
}

}  // namespace zx::ui
