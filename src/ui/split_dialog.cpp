/*
 * Lets the user divide one media item into equal parts or at a fixed interval, and hands the
 * choice to the editor. Presses change the mode, count or interval and ask for a repaint, which
 * shows the new values and a preview worked out from a fresh plan. Painting, hit testing and the
 * cursor all take their rectangles from ZoneRect, so they agree without depending on an earlier
 * paint. The editor is called only when the split button is pressed, and that press also closes
 * the dialog.
 */
#include "ui/split_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/editor_state.h"
#include "core/splitting.h"
#include "core/text_table.h"
#include "ui/glyphs.h"
#include "ui/theme.h"

namespace zx::ui {

namespace {

// The zones ZoneAt searches: one that is left out could be painted but would get neither hover nor
// clicks. Their rectangles do not overlap (an option row ends 10 before its minus button), so the
// order does not affect the result.
constexpr SplitModal::Zone kZones[] = {
    SplitModal::Zone::CountMinus,    SplitModal::Zone::CountPlus,
    SplitModal::Zone::IntervalMinus, SplitModal::Zone::IntervalPlus,
    SplitModal::Zone::Cancel,        SplitModal::Zone::Split,
    SplitModal::Zone::EqualOption,   SplitModal::Zone::IntervalOption,
};

// Gives an owned, null-terminated copy, which the joins with + and the c_str() calls for snprintf
// need.
std::string Str(std::string_view s) {
    return std::string(s);
}

}  // namespace

SplitModal::SplitModal(UIContext& context, int mediaId, std::string name, double duration)
    : ModalHost(context, Str(core::Tr("영상 나누기")), kWidth),
      mediaId_(mediaId),
      name_(std::move(name)),
      duration_(duration) {}

// Shows the two largest units, or seconds alone below a minute. 3725 s gives 1 hour 02 minutes and
// drops the 5 seconds; 125 s gives 2 minutes 05 seconds. Rounding comes before the division into
// units, so 59.6 s becomes 1 minute 00 seconds and not 60 seconds.
std::string SplitModal::UnitDuration(double seconds) {
    // NaN and infinity count as 0, and so do negative values.
    const double rounded = std::isfinite(seconds) ? std::max(0.0, std::round(seconds)) : 0.0;
    // The cap keeps the value within the range of long long; converting a larger double would be
    // undefined behaviour.
    const long long s = static_cast<long long>(std::min(rounded, 9.0e15));
    const long long h = s / 3600;
    const long long m = s % 3600 / 60;
    const long long rest = s % 60;
    char buf[96];
    if (h > 0) {
        std::snprintf(buf, sizeof buf, "%lld%s %02lld%s", h, Str(core::Tr("시간")).c_str(), m,
                      Str(core::Tr("분")).c_str());
    } else if (m > 0) {
        std::snprintf(buf, sizeof buf, "%lld%s %02lld%s", m, Str(core::Tr("분")).c_str(), rest,
                      Str(core::Tr("초")).c_str());
    } else {
        std::snprintf(buf, sizeof buf, "%lld%s", rest, Str(core::Tr("초")).c_str());
    }
    return buf;
}

std::string SplitModal::PreviewText() const {
    // The planners decide, exactly as the split will: the number of pieces may be fewer than
    // asked (very short media), and a plan without cuts is refused with the split's message.
    core::SplitPlan plan;
    if (mode_ == Mode::EqualParts) {
        plan = core::PlanEqualSplit(duration_, count_);
    } else {
        plan = core::PlanIntervalSplit(duration_, interval_);
    }
    switch (plan.outcome) {
        case core::SplitOutcome::Ok:
            break;
        case core::SplitOutcome::TooShort:
            return Str(core::Tr("영상이 너무 짧아 나눌 수 없습니다"));
        case core::SplitOutcome::IntervalTooLong:
            return Str(core::Tr("간격이 영상 길이보다 깁니다"));
        case core::SplitOutcome::TooManyParts:
        case core::SplitOutcome::Ignored:
            return {};
    }
    // Cuts lie between pieces, so 3 points make 4 pieces. Equal mode divides by this number and
    // not by count_, so 100 s with 3 points shows 25 s even if more parts were asked for.
    const std::size_t pieces = plan.points.size() + 1;
    const double length = mode_ == Mode::EqualParts ? duration_ / static_cast<double>(pieces)
                                                    : static_cast<double>(interval_);
    return "→ " + Str(core::Tr("약")) + " " + UnitDuration(length) + " " +
           Str(core::Tr("길이의 구간")) + " " + std::to_string(pieces) +
           Str(core::Tr("개가 만들어집니다"));
}

// Works from the current ContentRect with a margin of 22 on both sides. A stepper takes up the
// right 144: minus 26, value 92, plus 26. Its buttons are centred on their option row: 46 + 40 / 2
// and 53 + 26 / 2 are both 66. Moving a row means moving its buttons too.
Rect SplitModal::ZoneRect(Zone z) const {
    const Rect c = ContentRect();
    const float l = c.x + 22;
    const float w = c.w - 44;
    const float right = l + w;
    switch (z) {
        case Zone::None:
            return {};
        case Zone::EqualOption:
            return {l, c.y + 46, w - 154, 40};
        case Zone::IntervalOption:
            return {l, c.y + 94, w - 154, 40};
        case Zone::CountMinus:
            return {right - 144, c.y + 53, 26, 26};
        case Zone::CountPlus:
            return {right - 26, c.y + 53, 26, 26};
        case Zone::IntervalMinus:
            return {right - 144, c.y + 101, 26, 26};
        case Zone::IntervalPlus:
            return {right - 26, c.y + 101, 26, 26};
        case Zone::Split:
            return {right - 108, c.y + 190, 108, 32};
        case Zone::Cancel:
            return {right - 108 - 8 - 88, c.y + 190, 88, 32};
    }
    return {};
}

SplitModal::Zone SplitModal::ZoneAt(Pt p) const {
    for (Zone z : kZones) {
        if (ZoneRect(z).Contains(p)) return z;
    }
    return Zone::None;
}

bool SplitModal::OnContentMouse(const MouseEvent& e) {
    if (e.type == MouseEventType::Move || e.type == MouseEventType::Leave) {
        // Leaving counts as being over no zone, which clears the highlight that would otherwise
        // stay after the pointer has gone.
        const Zone z = e.type == MouseEventType::Move ? ZoneAt(e.pos) : Zone::None;
        if (z != hover_) {
            hover_ = z;
            Invalidate(*ctx);
        }
        return true;
    }
    if (e.type != MouseEventType::LeftDown) return false;
    switch (ZoneAt(e.pos)) {
        case Zone::None:
            return false;
        case Zone::EqualOption:
            mode_ = Mode::EqualParts;
            break;
        case Zone::CountMinus:
            // The step buttons also select their own mode, so the value just changed is the one
            // the preview and the split use. At a limit the value stays put, but the mode still
            // switches.
            mode_ = Mode::EqualParts;
            count_ = std::max(kMinCount, count_ - 1);
            break;
        case Zone::CountPlus:
            mode_ = Mode::EqualParts;
            count_ = std::min(kMaxCount, count_ + 1);
            break;
        case Zone::IntervalOption:
            mode_ = Mode::TimeInterval;
            break;
        case Zone::IntervalMinus:
            mode_ = Mode::TimeInterval;
            interval_ = std::max(kMinInterval, interval_ - kIntervalStep);
            break;
        case Zone::IntervalPlus:
            mode_ = Mode::TimeInterval;
            interval_ = std::min(kMaxInterval, interval_ + kIntervalStep);
            break;
        case Zone::Split:
            // Without an editor the press just closes the dialog. It closes whatever the editor
            // does with the request, as no result is looked at here.
            if (core::EditorState* ed = ctx->editor) {
                if (mode_ == Mode::TimeInterval) {
                    ed->SplitInterval(mediaId_, interval_);
                } else {
                    ed->SplitEqual(mediaId_, count_);
                }
            }
            Close();
            break;
        case Zone::Cancel:
            Close();
            break;
    }
    // Also runs after Close(), and reads the member ctx, so closing must not destroy the dialog
    // while this handler is still running.
    Invalidate(*ctx);
    return true;
}

Cursor SplitModal::ContentCursor(Pt p) {
    return ZoneAt(p) == Zone::None ? Cursor::Arrow : Cursor::Hand;
}

void SplitModal::PaintOption(gfx::IRenderer& r, Zone option, Mode mode, const std::string& label) {
    const Palette& pal = Pal();
    const Rect o = ZoneRect(option);
    const bool current = mode_ == mode;
    const bool hovered = hover_ == option;
    const Pt centre{o.x + 9, o.y + o.h / 2};
    // A corner radius of half the 14-wide box makes the ring a circle.
    const gfx::RoundRect ring{{centre.x - 7, centre.y - 7, 14, 14}, 7};
    if (current) {
        r.StrokeRoundRect(ring, pal.accent, 1.5f);
        r.FillEllipse(centre, 3.5f, 3.5f, pal.accent);
    } else {
        r.StrokeRoundRect(ring, pal.ink.WithAlpha(hovered ? 0.55f : 0.30f), 1.5f);
    }
    const gfx::TextStyle style = UiText(13.5f, current ? 700 : 500);
    r.DrawText(label, {o.x + 26, o.y, o.w - 26, o.h}, style,
               current || hovered ? pal.text : pal.textSecondary);
}

// `mode` is the mode this stepper belongs to. While the other one is selected only the value is
// dimmed; the buttons keep their look because a press on them switches the mode.
void SplitModal::PaintStepper(gfx::IRenderer& r, Zone minus, Zone plus, Mode mode,
                              const std::string& value) {
    const Palette& pal = Pal();
    const Rect m = ZoneRect(minus);
    const Rect p = ZoneRect(plus);
    for (auto [zone, rect] : {std::pair{minus, m}, std::pair{plus, p}}) {
        PaintSecondaryButton(r, rect, 6, hover_ == zone);
    }
    const Pt mc = m.Center();
    r.DrawLine({mc.x - 5, mc.y}, {mc.x + 5, mc.y}, pal.textSecondary, 1.8f);
    DrawIcon(r, Glyph::Add, p.Center(), 15, pal.textSecondary);
    // The space from the right edge of minus to the left edge of plus, 92 wide, so the value stays
    // centred when its text changes length.
    const Rect between{m.x + m.w, m.y, p.x - (m.x + m.w), m.h};
    r.DrawText(value, between, MonoText(13, 600, gfx::TextAlign::Center),
               mode_ == mode ? pal.text : pal.textFaint);
}

// Text is placed from `content`, the controls from ContentRect() through ZoneRect. Both must
// describe the same rectangle, or labels and buttons would drift apart.
void SplitModal::PaintContent(gfx::IRenderer& r, Rect content) {
    const Palette& pal = Pal();
    const float l = content.x + 22;
    const float w = content.w - 44;
    const gfx::TextStyle info = UiText(12.5f, 500);
    r.DrawText(name_ + "  ·  " + UnitDuration(duration_), {l, content.y + 14, w, 22}, info,
               pal.textSecondary);

    PaintOption(r, Zone::EqualOption, Mode::EqualParts, Str(core::Tr("균등 N등분")));
    PaintStepper(r, Zone::CountMinus, Zone::CountPlus, Mode::EqualParts,
                 std::to_string(count_) + Str(core::Tr("개")));
    PaintOption(r, Zone::IntervalOption, Mode::TimeInterval, Str(core::Tr("시간 간격")));
    PaintStepper(r, Zone::IntervalMinus, Zone::IntervalPlus, Mode::TimeInterval,
                 UnitDuration(interval_));

    // Planned anew on each paint, so it follows every press. For the outcomes without a message
    // the text is empty and the line stays blank.
    r.DrawText(PreviewText(), {l, content.y + 148, w, 22}, UiText(12.5f, 600), pal.hint);
    r.DrawText(Str(core::Tr("기존 구간 선택은 초기화됩니다")), {l, content.y + 170, w, 18},
               UiText(11.5f, 400), pal.textDisabled);

    const Rect split = ZoneRect(Zone::Split);
    const Rect cancel = ZoneRect(Zone::Cancel);
    PaintPrimaryButton(r, split, 8, hover_ == Zone::Split, true);
    r.DrawText(Str(core::Tr("나누기")), split, UiText(13, 600, gfx::TextAlign::Center),
               PrimaryLabelColor(true));
    PaintSecondaryButton(r, cancel, 8, hover_ == Zone::Cancel);
    r.DrawText(Str(core::Tr("취소")), cancel, UiText(13, 600, gfx::TextAlign::Center), pal.text);
}

}  // namespace zx::ui
