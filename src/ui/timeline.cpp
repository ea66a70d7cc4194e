// Sections: scale and conversions, layout, painting (toolbar, track and clips, ruler, playhead
// and bubble, bottom bar), hit testing, mouse and drags, context menu.
#include "ui/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "core/text_table.h"
#include "core/time_text.h"
#include "ui/glyphs.h"
#include "ui/panel_parts.h"
#include "ui/popup_list.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace zx::ui {
namespace {

using core::Tr;
using Zone = TimelineWidget::Zone;

// Height of the toolbar and also of the bottom bar; the track gets what remains between them.
constexpr float kBarHeight = 46;
constexpr float kClipTop = 24;  // below the track's top
constexpr float kClipHeight = 64;
constexpr float kTrackEndMargin = 10;
// Horizontal travel, in DIPs, that a press on a clip must exceed to become a move. Below it,
// EndDrag treats the press as a click.
constexpr float kMoveThreshold = 6;
// Target width only: PaintClip stretches or shrinks the cells so that a whole number fills the
// clip.
constexpr float kCellWidth = 40;
constexpr float kStripeStep = 33;
// Clips no wider than this get no close chip. ComputeLayout and PaintClip both test it, so the
// chip is hit exactly where it may be drawn.
constexpr float kChipMinClipW = 64;
// Ticks this far outside the track are still drawn, because the label to the right of a tick can
// reach into view.
constexpr float kTickCull = 40;
constexpr float kMinTickSpacing = 62;
constexpr float kWheelStep = 48;
constexpr float kWheelZoom = 1.15f;
// The two factors are reciprocal (0.8 * 1.25 = 1), so one step out followed by one step in
// restores the zoom unless a limit intervenes.
constexpr float kZoomOutFactor = 0.8f;
constexpr float kZoomInFactor = 1.25f;
constexpr float kMenuWidth = 196;
constexpr float kMenuTopLimit = 46;

constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};

// Must stay in ascending order: TickStep takes the first entry that is wide enough.
constexpr double kTickSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};

// Indexed by the numeric value of the zone, so the entries must follow the order of the Zone
// enumeration.
constexpr const char* kTooltips[static_cast<std::size_t>(Zone::Count)] = {
    "",
    "클립 삭제 · Del",
    "타임라인 미리보기 재생 · Space",
    "처음으로",
    "선택 구간을 앞으로 이동",
    "선택 구간을 뒤로 이동",
    "선택 구간 삭제 · Del",
    "타임라인 축소",
    "타임라인 확대",
    "전체가 보이게 맞춤",
    "타임라인 전체 내보내기 · Ctrl+Enter",
};

// Strict comparisons: rectangles that merely share an edge do not intersect.
bool Intersects(const Rect& a, const Rect& b) {
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

// Cuts the first three characters off the formatted time to keep the length pill short. substr
// throws std::out_of_range on a text shorter than three characters, so this depends on the format
// FormatTime produces.
std::string Trimmed3(double seconds) {
    return core::FormatTime(seconds).substr(3);
}

}  // namespace

// Keeps the pointer and copies nothing, so `doc` must outlive the widget. Layout and the
// conversions treat null as an empty timeline.
TimelineWidget::TimelineWidget(UIContext& context, const core::EditorSnapshot* doc)
    : Widget(context), doc_(doc) {}

// ---- scale and conversions ----------------------------------------------------------------

float TimelineWidget::Pps() const {
    // A zoom that is NaN, infinite, zero or negative counts as 1, so the scale stays positive and
    // the trim code can divide by it.
    const float zoom = doc_ ? doc_->zoom : 1.0f;
    return (std::isfinite(zoom) && zoom > 0 ? zoom : 1.0f) * kPixelsPerSecond;
}

// Raises short clips to kMinClipWidth and caps huge ones before the narrowing to float. The
// argument order also turns a NaN width into the minimum. Since a short clip may be drawn wider
// than its time, positions cannot be found by dividing by Pps() alone; TimeAtX and XAtTime walk
// the clips instead.
float TimelineWidget::ClipWidth(const core::Clip& c) const {
    const double w = core::ClipLength(c) * Pps();
    return static_cast<float>(std::max<double>(kMinClipWidth, std::min(w, 1e9)));
}

// Returns -1 without a document or when no clip carries the selected id, which is how the -1
// passed to SelectClip clears the selection.
int TimelineWidget::SelectedIndex() const {
    if (!doc_) return -1;
    for (std::size_t i = 0; i < doc_->clips.size(); ++i) {
        if (doc_->clips[i].id == doc_->selectedClipId) return static_cast<int>(i);
    }
    return -1;
}

// Walks the clips with f as the left edge in content coordinates and d as the start time, then
// interpolates inside the clip that is hit. With clips of 10 s and 5 s drawn 100 and 50 wide, a
// point 25 into the second gives 10 + 25 / 50 * 5 = 12.5 s. Points left of the first clip clamp to
// 0 and points right of the last give the total length.
double TimelineWidget::TimeAtX(float x) const {
    if (!doc_ || doc_->clips.empty()) return 0;
    const double xp = static_cast<double>(x) - track_.x + scroll_;
    double f = kLeadIn;
    double d = 0;
    double result = 0;
    bool found = false;
    // The loop runs on after a hit because d must reach the total length for the clamp below. A
    // point in a gap is taken by the clip after it with a negative xp - f, giving a time just
    // before that clip's start.
    for (const core::Clip& c : doc_->clips) {
        const double w = ClipWidth(c);
        const double len = core::ClipLength(c);
        if (!found && xp <= f + w) {
            result = d + (xp - f) / w * len;
            found = true;
        }
        f += w + kClipGap;
        d += len;
    }
    if (!found) result = d;
    return core::ClampValue(result, 0.0, d);
}

// The inverse of TimeAtX, in window coordinates with the scroll applied. A time on the boundary
// between two clips gives the right edge of the earlier one, since the test is t <= d + len. Times
// past the end give the last clip's right edge, and an empty timeline gives the lead-in.
float TimelineWidget::XAtTime(double t) const {
    double f = kLeadIn;
    double d = 0;
    double offset = kLeadIn;
    bool found = false;
    if (doc_) {
        for (const core::Clip& c : doc_->clips) {
            const double w = ClipWidth(c);
            const double len = core::ClipLength(c);
            if (t <= d + len) {
                // A clip of zero length maps to its left edge and avoids dividing by zero.
                offset = len > 0 ? f + w * (t - d) / len : f;
                found = true;
                break;
            }
            f += w + kClipGap;
            d += len;
        }
        if (!found && !doc_->clips.empty()) offset = f - kClipGap;
    }
    return track_.x + static_cast<float>(offset) - scroll_;
}

// Uses the boxes of the last layout together with the current scroll; an index out of range gives
// an empty rectangle.
Rect TimelineWidget::ClipRect(int i) const {
    if (i < 0 || i >= static_cast<int>(boxes_.size())) return {};
    const ClipBox& b = boxes_[static_cast<std::size_t>(i)];
    return {track_.x + b.offset - scroll_, track_.y + kClipTop, b.width, kClipHeight};
}

// Returns -1 for the lead-in, the gaps, the ruler and the space below the clips. The size check
// rejects boxes that no longer match the document, as after an edit that has not been painted yet,
// so a returned index is valid in both lists.
int TimelineWidget::ClipAt(Pt p) const {
    if (!track_.Contains(p)) return -1;
    if (!doc_ || boxes_.size() != doc_->clips.size()) return -1;
    const float y0 = track_.y + kClipTop;
    if (p.y < y0 || p.y >= y0 + kClipHeight) return -1;
    // Offsets grow with the index: find the last clip starting at or before the point.
    const float xp = p.x - track_.x + scroll_;
    // upper_bound finds the first box that starts after the point, so the candidate is the one
    // before it; begin() means the point lies in the lead-in.
    auto it = std::upper_bound(boxes_.begin(), boxes_.end(), xp,
                               [](float v, const ClipBox& b) { return v < b.offset; });
    if (it == boxes_.begin()) return -1;
    --it;
    if (xp >= it->offset + it->width) return -1;
    return static_cast<int>(it - boxes_.begin());
}

double TimelineWidget::TickStep(double pps) {
    // The scale is a float product; a step that is exactly 62 DIPs on paper must count.
    for (double step : kTickSteps) {
        // At 5 DIPs per second, 10 s spans 50 and is too narrow, while 15 s spans 75 and is
        // chosen. Without the small tolerance, a product that rounds to just below 62 would jump
        // to the next step.
        if (step * pps >= kMinTickSpacing * (1 - 1e-6)) return step;
    }
    return 3600;
}

// Rounds to whole seconds and treats negative input as 0: 75 gives "1:15" and 3725 gives
// "1:02:05".
std::string TimelineWidget::RulerLabel(double seconds) {
    const long long s = std::llround(std::max(0.0, seconds));
    char buf[48];
    if (s < 3600) {
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    }
    return buf;
}

// Must follow any direct write to ctx->editor->doc made here, so that the editor's listener hears
// of it.
void TimelineWidget::Changed() {
    if (ctx->editor && ctx->editor->onChanged) ctx->editor->onChanged();
}

// An id of -1 deselects. Choosing the clip already selected returns early and sends no
// notification.
void TimelineWidget::SelectClip(int32_t id) {
    core::EditorState* ed = ctx->editor;
    if (!ed || ed->doc.selectedClipId == id) return;
    ed->doc.selectedClipId = id;
    Changed();
}

// ---- layout -------------------------------------------------------------------------------

void TimelineWidget::ComputeLayout(gfx::IRenderer& r) {
    // Clears the zones of the previous frame first. Those not placed below, such as the move
    // buttons without a selection, then stay empty and cannot be hit.
    zones_.fill(Rect{});
    auto zone = [this](Zone z) -> Rect& { return zones_[static_cast<std::size_t>(z)]; };
    const Rect& b = bounds;
    toolbar_ = {b.x, b.y, b.w, kBarHeight};
    track_ = {b.x, b.y + kBarHeight, b.w, b.h - 2 * kBarHeight};
    bottomBar_ = {b.x, b.Bottom() - kBarHeight, b.w, kBarHeight};
    const float cy = b.y + kBarHeight / 2;
    const std::size_t n = doc_ ? doc_->clips.size() : 0;

    // x runs from left to right through the toolbar; each item advances it by its own width plus
    // the space after it.
    float x = b.x + 14;
    zone(Zone::Preview) = AtCentreY(x, cy, 32, 32);
    x += 32 + 10;
    zone(Zone::GoToStart) = AtCentreY(x, cy, 26, 26);
    x += 26 + 10;
    // Summed from the document because boxes_ is filled further down and still holds the previous
    // frame here.
    const double total = doc_ ? std::max(0.0,
                                         [this] {
                                             double d = 0;
                                             for (const core::Clip& c : doc_->clips)
                                                 d += core::ClipLength(c);
                                             return d;
                                         }())
                              : 0.0;
    const gfx::TextStyle mono = MonoText(kType.body, 400);
    const std::string pos = core::FormatTime(doc_ ? doc_->timelinePos : 0);
    // Measured as three pieces because PaintToolbar draws them separately in three colours; the
    // style and texts must match the ones there.
    const float posW = r.MeasureText(pos, mono).w + r.MeasureText(" / ", mono).w +
                       r.MeasureText(core::FormatTime(total), mono).w;
    positionText_ = {x, b.y, posW, kBarHeight};
    x += posW + 10;
    const std::string badge = std::string(Tr("구간 ")) + std::to_string(n) + std::string(Tr("개"));
    const gfx::SizeF bt = r.MeasureText(badge, UiText(kType.small, 600));
    badge_ = AtCentreY(x, cy, bt.w + 16, bt.h + 5);
    x += badge_.w;
    if (SelectedIndex() >= 0) {
        x += 10;
        zone(Zone::MoveEarlier) = AtCentreY(x, cy, 26, 26);
        x += 26 + 4;
        zone(Zone::MoveLater) = AtCentreY(x, cy, 26, 26);
        x += 26 + 4;
        zone(Zone::DeleteButton) = AtCentreY(x, cy, 26, 26);
    }
    // This group is placed from the right edge inwards, each button taking its position from the
    // one before, so Fit has to come first.
    const float fitW = r.MeasureText(Tr("맞춤"), UiText(kType.label, 600)).w + 18;
    zone(Zone::Fit) = AtCentreY(b.Right() - 14 - fitW, cy, fitW, 26);
    zone(Zone::ZoomIn) = AtCentreY(zone(Zone::Fit).x - 10 - 26, cy, 26, 26);
    zone(Zone::ZoomOut) = AtCentreY(zone(Zone::ZoomIn).x - 10 - 26, cy, 26, 26);

    // The extra 44 is the 30 before and the 14 after the label in PaintBottomBar, which leaves the
    // label exactly its measured width.
    const float exportW = r.MeasureText(Tr("타임라인 내보내기"), UiText(kType.body, 700)).w + 44;
    const float barCy = bottomBar_.y + bottomBar_.h / 2;
    zone(Zone::Export) = AtCentreY(b.Right() - 16 - exportW, barCy, exportW, 26);
    // The help text ends 10 before the export button; in a narrow window its width stops at 0
    // instead of going negative.
    help_ = {b.x + 16, bottomBar_.y, std::max(0.0f, zone(Zone::Export).x - 10 - (b.x + 16)),
             bottomBar_.h};

    // Clips: clamp the scroll to the content first, then lay them out.
    boxes_.resize(n);
    // Offsets are in content coordinates, without scroll or track position, so scrolling does not
    // change them. The sum is kept in double so that rounding does not build up over many clips.
    double f = kLeadIn;
    double d = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const core::Clip& c = doc_->clips[i];
        ClipBox& box = boxes_[i];
        box.width = ClipWidth(c);
        box.offset = static_cast<float>(f);
        box.start = d;
        box.length = core::ClipLength(c);
        f += box.width + kClipGap;
        d += box.length;
    }
    contentWidth_ = static_cast<float>(f);
    // With content 1000 wide and a track of 600 the limit is 1000 + 10 - 600 = 410; content that
    // fits gives 0. Clamping here also pulls the view back after clips were deleted or the zoom
    // was reduced.
    const float maxScroll = std::max(0.0f, contentWidth_ + kTrackEndMargin - track_.w);
    // std::clamp would pass a NaN through, hence the finite test first.
    scroll_ = std::clamp(std::isfinite(scroll_) ? scroll_ : 0.0f, 0.0f, maxScroll);

    const int sel = SelectedIndex();
    // Has to come after the boxes and the scroll are settled, because ClipRect reads both. The
    // chip's rectangle repeats the one in PaintClip, and the two must stay equal for clicks to
    // land on what is drawn.
    if (sel >= 0) {
        const Rect cr = ClipRect(sel);
        if (cr.w > kChipMinClipW) {
            const Rect chip{cr.Right() - 33, cr.y + 4, kCloseChipSize, kCloseChipSize};
            // Only the part of the chip inside the track is drawn, so only that part hits.
            if (Intersects(chip, track_)) zone(Zone::DeleteChip) = chip;
        }
    }
}

// ---- painting -----------------------------------------------------------------------------

void TimelineWidget::Paint(gfx::IRenderer& r) {
    // Layout comes first: the painting below and the hit tests until the next paint all read the
    // rectangles it leaves.
    ComputeLayout(r);
    const Palette& p = Pal();

    // The bubble follows position changes, seen from one paint to the next.
    const double pos = doc_ ? doc_->timelinePos : 0;
    const double now = Now(*ctx);
    // The first paint only records the position, so opening the timeline does not count as a
    // change and does not bring up the bubble.
    if (!positionSeen_) {
        positionSeen_ = true;
        lastPos_ = pos;
    } else if (pos != lastPos_) {
        lastPos_ = pos;
        posChangedAt_ = now;
    }
    const bool playing = doc_ && doc_->playMode == core::PlayMode::PlayTimeline;
    // Shown during a scrub, a trim or playback, and for kBubbleLife after the position last
    // changed. The test for >= 0 hides it if the clock reads earlier than the recorded change.
    bubbleShown_ =
        doc_ && !doc_->clips.empty() &&
        (drag_ == DragMode::Scrub || drag_ == DragMode::TrimStart || drag_ == DragMode::TrimEnd ||
         playing || (now - posChangedAt_ >= 0 && now - posChangedAt_ < kBubbleLife));

    r.FillRect(bounds, p.timelineBackground);
    r.FillRect({bounds.x, bounds.y, bounds.w, 1}, p.ink06);
    PaintToolbar(r);
    PaintTrack(r);
    // Painted after the track and outside its clip region, so the bubble lies on top of the clips
    // and the ruler.
    PaintBubble(r);
    PaintBottomBar(r);
    // Asks for another frame while the bubble is visible; otherwise it could stay on screen after
    // its time ran out, with nothing else causing a paint.
    if (bubbleShown_) Invalidate(*ctx);
}

void TimelineWidget::PaintToolbar(gfx::IRenderer& r) {
    const Palette& p = Pal();
    auto hovered = [this](Zone z) { return hover_ == z; };
    const Rect preview = ZoneRect(Zone::Preview);
    if (hovered(Zone::Preview)) r.FillEllipse(preview.Center(), 16, 16, p.ink.WithAlpha(0.06f));
    // A 31 by 31 path with radius 15.5 is a circle, so the 1-DIP ring stays inside the 32 by 32
    // button.
    r.StrokeRoundRect({{preview.x + 0.5f, preview.y + 0.5f, preview.w - 1, preview.h - 1}, 15.5f},
                      p.ink.WithAlpha(hovered(Zone::Preview) ? 1.0f : 0.25f), 1);
    const bool playing = doc_ && doc_->playMode == core::PlayMode::PlayTimeline;
    DrawIcon(r, playing ? Glyph::Pause : Glyph::Play, preview.Center(), 21, p.text);

    const Rect start = ZoneRect(Zone::GoToStart);
    if (hovered(Zone::GoToStart)) r.FillRoundRect({start, 6}, p.ink.WithAlpha(0.08f));
    DrawIcon(r, Glyph::GoToStart, start.Center(), 20, p.textSecondary);

    const gfx::TextStyle mono = MonoText(kType.body, 400);
    double total = 0;
    // boxes_ was rebuilt by the layout of this same paint, so this total equals the one used to
    // measure the text.
    for (const ClipBox& b : boxes_) total += b.length;
    const std::string pos = core::FormatTime(doc_ ? doc_->timelinePos : 0);
    const std::string tot = core::FormatTime(total);
    float x = positionText_.x;
    const float posW = r.MeasureText(pos, mono).w;
    r.DrawText(pos, {x, positionText_.y, posW, positionText_.h}, mono, p.text);
    x += posW;
    const float sepW = r.MeasureText(" / ", mono).w;
    r.DrawText(" / ", {x, positionText_.y, sepW, positionText_.h}, mono, p.textDisabled);
    x += sepW;
    // The last piece takes whatever remains of the measured rectangle.
    r.DrawText(tot, {x, positionText_.y, positionText_.Right() - x, positionText_.h}, mono,
               p.textTertiary);

    const std::string badge =
        std::string(Tr("구간 ")) + std::to_string(boxes_.size()) + std::string(Tr("개"));
    r.FillRoundRect({badge_, badge_.h / 2}, p.surface);
    r.DrawText(badge, badge_, UiText(kType.small, 600, gfx::TextAlign::Center), p.textTertiary);

    if (SelectedIndex() >= 0) {
        const std::pair<Zone, Glyph> buttons[3] = {{Zone::MoveEarlier, Glyph::MoveEarlier},
                                                   {Zone::MoveLater, Glyph::MoveLater},
                                                   {Zone::DeleteButton, Glyph::Delete}};
        for (const auto& [z, g] : buttons) {
            const Rect br = ZoneRect(z);
            const bool del = z == Zone::DeleteButton;
            if (hovered(z)) {
                r.FillRoundRect({br, 6}, del ? kDanger.WithAlpha(0.15f) : p.ink.WithAlpha(0.08f));
            }
            DrawIcon(r, g, br.Center(), 17, del ? kDanger : p.textSecondary);
        }
    }
    for (const auto& [z, g] :
         {std::pair{Zone::ZoomOut, Glyph::ZoomOut}, std::pair{Zone::ZoomIn, Glyph::ZoomIn}}) {
        const Rect br = ZoneRect(z);
        if (hovered(z)) r.FillRoundRect({br, 6}, p.ink.WithAlpha(0.08f));
        DrawIcon(r, g, br.Center(), 19, p.textSecondary);
    }
    const Rect fit = ZoneRect(Zone::Fit);
    StrokeInsetRound(r, fit, 6, hovered(Zone::Fit) ? p.ink.WithAlpha(0.28f) : p.ink08);
    r.DrawText(Tr("맞춤"), fit, UiText(kType.label, 600, gfx::TextAlign::Center), p.textSecondary);
}

void TimelineWidget::PaintTrack(gfx::IRenderer& r) {
    const Palette& p = Pal();
    paintedClips_ = 0;
    // Both ways out of this method must pop this clip region, including the early return for an
    // empty timeline.
    r.PushClip(track_);
    if (boxes_.empty()) {
        const gfx::TextStyle hs = UiText(kType.body, 400, gfx::TextAlign::Center);
        const std::string_view hint =
            Tr("위 플레이어에서 구간을 지정해 [타임라인에 추가]를 누르세요");
        const float tw = r.MeasureText(hint, hs).w;
        r.DrawText(hint, track_, hs, p.hint);
        // Repeats the centring of the hint text to find its left edge, then puts the 20-wide icon
        // 29 to the left of it, leaving a space of 9.
        const float textLeft = track_.x + (track_.w - tw) / 2;
        DrawIcon(r, Glyph::Add, {textLeft - 29 + 10, track_.y + track_.h / 2}, 20, p.hint);
        r.Pop();
        return;
    }
    // The clip being moved is skipped in the loop and drawn afterwards with its drag offset, so
    // that it covers its neighbours.
    const bool lifted = drag_ == DragMode::Move && moved_;
    const int n = static_cast<int>(boxes_.size());
    for (int i = 0; i < n; ++i) {
        if (lifted && i == dragIndex_) continue;
        PaintClip(r, i, 0);
    }
    if (lifted && dragIndex_ >= 0 && dragIndex_ < n) PaintClip(r, dragIndex_, dragOffset_);
    PaintRuler(r);
    PaintPlayhead(r);
    r.Pop();
}

// Needs a layout that matches the document, since `index` is used for both boxes_ and doc_->clips.
// `shift` moves only the drawing; the stored box stays where it is.
void TimelineWidget::PaintClip(gfx::IRenderer& r, int index, float shift) {
    Rect cr = ClipRect(index);
    cr.x += shift;
    // Clips wholly outside the track are dropped before the media lookup and the tile requests,
    // and are not counted in paintedClips_.
    if (cr.Right() < track_.x || cr.x > track_.Right()) return;
    ++paintedClips_;
    const Palette& p = Pal();
    const core::Clip& clip = doc_->clips[static_cast<std::size_t>(index)];
    const core::MediaItem* m = nullptr;
    for (const core::MediaItem& it : doc_->media) {
        if (it.id == clip.videoId) {
            m = &it;
            break;
        }
    }
    const double dur = m ? core::UsableDuration(*m) : 0.0;
    const float visL = std::max(cr.x, track_.x);
    const float visR = std::min(cr.Right(), track_.Right());

    // A plain clip: an antialiased round clip per clip costs more than the rest of the clip.
    r.PushClip(cr);
    const bool audio = m && IsAudioOnly(*m);
    // A clip whose medium is not found, or has no usable duration, gets a plain fill; this also
    // keeps a zero duration out of the divisions below.
    if (!m || dur <= 0) {
        r.FillRect(cr, p.surface);
    } else if (audio) {
        DrawAudioPlaceholder(r, cr, m->hue, 0);
        // 0.45 * 64 = 28.8, which the clamp brings to 28. The glyph is centred on the visible
        // part, so it stays in view while a long clip scrolls, and is left out when less than 36
        // DIPs show.
        const float glyph = std::clamp(0.45f * kClipHeight, 14.0f, 28.0f);
        if (visR - visL >= glyph + 8) {
            DrawIcon(r, Glyph::AudioNote, {(visL + visR) / 2, cr.y + cr.h / 2}, glyph,
                     Color{1, 1, 1, 0.6f});
        }
    } else {
        // A clip 130 wide gives 3.25, rounded to 3 cells of about 43.3 each; a very narrow clip
        // still gets one.
        const int cells = std::max(1, static_cast<int>(std::lround(cr.w / kCellWidth)));
        const float cellW = cr.w / static_cast<float>(cells);
        // Limits the loop to the cells that show, so a long clip at high zoom costs no more than
        // the track's width of tiles.
        const int k0 = std::clamp(static_cast<int>(std::floor((visL - cr.x) / cellW)), 0, cells);
        const int k1 = std::clamp(static_cast<int>(std::ceil((visR - cr.x) / cellW)), 0, cells);
        for (int k = k0; k < k1; ++k) {
            const Rect cell{cr.x + cellW * static_cast<float>(k), cr.y, cellW, cr.h};
            // The medium's time at the centre of the cell: for s = 10, e = 20 and 4 cells, cell 1
            // gives 10 + 1.5 / 4 * 10 = 13.75 s.
            const double t = clip.s + (k + 0.5) / cells * (clip.e - clip.s);
            // Scales that time to one of kFilmstripTiles equal slices of the medium; the clamp
            // keeps a time at or past the end on the last tile.
            const int j = std::clamp(static_cast<int>(std::floor(kFilmstripTiles * t / dur)), 0,
                                     kFilmstripTiles - 1);
            const FilmstripTile tile = TileFor(*ctx, m->id, j, kFilmstripTiles);
            if (tile.Ready()) {
                DrawCoverTile(r, tile, cell);
            } else {
                placeholders_.Draw(r, cell, m->hue, m->hue2,
                                   static_cast<float>(core::ClampValue(t / dur, 0.0, 1.0)),
                                   static_cast<float>(k % 4) * 0.25f);
            }
        }
    }
    if (!audio) {
        // Starts at the first stripe inside the visible part: with 100 hidden on the left,
        // ceil(100 / 33) = 4 and the first stripe is at 132. The minimum of 1 keeps a stripe off
        // the clip's left edge.
        const float first = std::max(1.0f, std::ceil((visL - cr.x) / kStripeStep));
        for (float lx = cr.x + first * kStripeStep; lx < cr.Right() && lx <= visR;
             lx += kStripeStep) {
            r.FillRect({lx - 0.75f, cr.y, 1.5f, cr.h}, kBlack.WithAlpha(0.30f));
        }
    }
    // Number and length.
    const Rect num{cr.x + 5, cr.y + 5, 16, 16};
    r.FillRoundRect({num, 3}, kBlack.WithAlpha(0.55f));
    r.DrawText(std::to_string(index + 1), num, MonoText(kType.micro, 700, gfx::TextAlign::Center),
               kWhite);
    const gfx::TextStyle ls = MonoText(kType.caption, 600, gfx::TextAlign::Center);
    const std::string len = Trimmed3(core::ClipLength(clip));
    const gfx::SizeF lt = r.MeasureText(len, ls);
    const Rect pill{cr.x + 5, cr.Bottom() - 5 - (lt.h + 2), lt.w + 10, lt.h + 2};
    r.FillRoundRect({pill, pill.h / 2}, kBlack.WithAlpha(0.55f));
    r.DrawText(len, pill, ls, kWhite);
    // The clip region ends here because the outline of a selected clip lies outside `cr` and would
    // be cut off.
    r.Pop();

    if (clip.id != doc_->selectedClipId) {
        StrokeInset(r, cr, p.ink.WithAlpha(0.10f));
        return;
    }
    const Color grip = p.playerBackground.WithAlpha(0.55f);
    // The white grips are kTrimZone wide, the same width that CursorAt and StartDrag accept for
    // trimming.
    for (const float hx : {cr.x, cr.Right() - kTrimZone}) {
        r.FillRect({hx, cr.y, kTrimZone, cr.h}, kWhite);
        const float gx = hx + kTrimZone / 2;
        const float gy = cr.y + (cr.h - 14) / 2;
        r.FillRect({gx - 1.75f - 0.75f, gy, 1.5f, 14}, grip);
        r.FillRect({gx + 1.75f - 0.75f, gy, 1.5f, 14}, grip);
    }
    // Growing the path by half the 2.5 stroke puts the inner edge of the outline exactly on the
    // clip, so it covers none of the picture.
    r.StrokeRect({cr.x - 1.25f, cr.y - 1.25f, cr.w + 2.5f, cr.h + 2.5f}, p.ink, 2.5f);
    if (cr.w > kChipMinClipW) {
        const Rect chip{cr.Right() - 33, cr.y + 4, kCloseChipSize, kCloseChipSize};
        PaintCloseChip(r, chip, hover_ == Zone::DeleteChip);
    }
}

void TimelineWidget::PaintRuler(gfx::IRenderer& r) {
    const Palette& p = Pal();
    double total = 0;
    for (const ClipBox& b : boxes_) total += b.length;
    const double step = TickStep(Pps());
    const gfx::TextStyle ls = MonoText(kType.micro, 500);
    const Color tick = p.ink.WithAlpha(0.14f);
    // Ticks far left of the track are skipped by starting at the first one that can show.
    const double firstVisible = TimeAtX(track_.x - kTickCull);
    // Begins one step early as a margin; ticks that are still too far left are skipped in the
    // loop. k counts whole steps, so t is a product and does not gather rounding error.
    double k = std::max(0.0, std::floor(firstVisible / step) - 1);
    for (;; k += 1) {
        const double t = k * step;
        // The small tolerance keeps a tick that falls exactly on the end of the timeline.
        if (t > total + 1e-6) break;
        const float x = XAtTime(t);
        if (x > track_.Right() + kTickCull) break;
        if (x < track_.x - kTickCull) continue;
        r.FillRect({x, track_.y + 12, 1, 12}, tick);
        r.DrawText(
            RulerLabel(t), {x + 4, track_.y + 1, 80, 12},
            [&] {
                gfx::TextStyle s = ls;
                s.vAlign = gfx::VAlign::Top;
                return s;
            }(),
            p.textMuted);
    }
}

// Reads doc_ without a null test; PaintTrack gets here only when there are boxes, which implies a
// document.
void TimelineWidget::PaintPlayhead(gfx::IRenderer& r) {
    const Palette& p = Pal();
    const float x = XAtTime(doc_->timelinePos);
    const float top = track_.y + kClipTop;
    const float bottom = std::min(top + kClipHeight + 32, track_.Bottom() - 4 + 12);
    // The dark band is one DIP wider on each side than the line drawn over it, which keeps the
    // playhead visible on bright pictures.
    r.FillRect({x - 2, top, 4, bottom - top}, kBlack.WithAlpha(0.40f));
    r.FillRect({x - 1, top, 2, bottom - top}, p.ink);
    r.FillRoundRect({{x - 6, top - 6, 12, 6}, 2}, p.ink);
}

void TimelineWidget::PaintBubble(gfx::IRenderer& r) {
    if (!bubbleShown_) return;
    const Palette& p = Pal();
    const gfx::TextStyle s = MonoText(kType.small, 700, gfx::TextAlign::Center);
    const std::string text = core::FormatTime(doc_->timelinePos);
    const float w = r.MeasureText(text, s).w + 14;
    const float x = XAtTime(doc_->timelinePos);
    // Centres the bubble on the playhead but keeps it 2 inside the track: with a track from 0 to
    // 600, a width of 80 and x = 590, left becomes 518 instead of 550. If the bubble is wider than
    // the track, the left limit wins.
    const float left = std::max(track_.x + 2, std::min(x - w / 2, track_.Right() - 2 - w));
    const Rect pill{left, track_.y + 1, w, 18};
    r.FillRoundRect({pill, 9}, p.accent);
    r.DrawText(text, pill, s, kWhite);
}

void TimelineWidget::PaintBottomBar(gfx::IRenderer& r) {
    const Palette& p = Pal();
    gfx::TextStyle hs = UiText(kType.caption, 400);
    hs.ellipsis = true;
    r.DrawText(Tr("싱글 타임라인 · 구간을 드래그해 순서 변경 · 가장자리를 끌어 트리밍   |   "
                  "Space 재생 · ←→ 프레임 · [ ] 시작·끝 · Del 삭제"),
               help_, hs, p.textDisabled);
    const Rect exp = ZoneRect(Zone::Export);
    const bool enabled = !boxes_.empty();
    PaintPrimaryButton(r, exp, 6, hover_ == Zone::Export, enabled);
    const Color ink = PrimaryLabelColor(enabled);
    DrawIcon(r, Glyph::Export, {exp.x + 18, exp.y + exp.h / 2}, 14, ink);
    r.DrawText(Tr("타임라인 내보내기"), {exp.x + 30, exp.y, exp.w - 30 - 14, exp.h},
               UiText(kType.body, 700, gfx::TextAlign::Center), ink);
}

// ---- hit testing --------------------------------------------------------------------------

Zone TimelineWidget::HitZone(Pt p) const {
    // The chip lies over a clip, so it is tested before the other zones. Requiring the track as
    // well keeps a chip that is partly scrolled out from being hit where it is not drawn.
    const Rect& chip = ZoneRect(Zone::DeleteChip);
    if (chip.w > 0 && chip.Contains(p) && track_.Contains(p)) return Zone::DeleteChip;
    if (!bounds.Contains(p)) return Zone::None;
    return ZoneAmong<Zone>(zones_, static_cast<std::size_t>(Zone::Preview), p);
}

Cursor TimelineWidget::CursorAt(Pt p) {
    if (track_.Contains(p)) {
        const int i = ClipAt(p);
        if (i < 0) return Cursor::Arrow;
        // Only the selected clip shows the resize cursor, because StartDrag trims only a clip that
        // was already selected. The chip overrides the right-hand trim zone where they overlap.
        if (i == SelectedIndex() && HitZone(p) != Zone::DeleteChip) {
            const Rect cr = ClipRect(i);
            if (p.x < cr.x + kTrimZone || p.x >= cr.Right() - kTrimZone) return Cursor::SizeWE;
        }
        return Cursor::Hand;
    }
    return HitZone(p) != Zone::None ? Cursor::Hand : Cursor::Arrow;
}

std::string TimelineWidget::TooltipAt(Pt p) {
    return ZoneTooltip(kTooltips[static_cast<std::size_t>(HitZone(p))]);
}

// The track counts as a drag area only while it is empty; once it holds clips, a press there
// scrubs, moves or trims.
bool TimelineWidget::IsDragArea(Pt p) {
    if (!bounds.Contains(p) || HitZone(p) != Zone::None) return false;
    return boxes_.empty() || !track_.Contains(p);
}

// ---- mouse and drags ----------------------------------------------------------------------

bool TimelineWidget::OnMouse(const MouseEvent& e) {
    using T = MouseEventType;
    const auto dragTo = [this](const MouseEvent& m) { DragTo(m); };
    // A running drag gets the event first; when RouteDrag takes it, no hover, click or wheel
    // handling happens below.
    if (RouteDrag(drag_ != DragMode::None, e, dragTo, [this] { EndDrag(); })) return true;
    const Zone zone = HitZone(e.pos);
    switch (e.type) {
        case T::LeftDown:
        // A double click is handled like a press, so the second of two quick clicks on a button or
        // clip is not lost.
        case T::LeftDoubleClick:
            if (zone == Zone::None && track_.Contains(e.pos) && !boxes_.empty() && ctx->editor) {
                StartDrag(e);
                return true;
            }
            // Buttons act on release: the pressed zone is remembered here and ReleasedZone
            // compares it with the zone under the pointer at LeftUp.
            pressed_ = zone;
            return zone != Zone::None;
        case T::Move:
        case T::Leave:
            SetHover(*ctx, hover_, e.type == T::Leave ? Zone::None : zone);
            return false;
        case T::LeftUp:
            if (const Zone clicked = ReleasedZone(pressed_, zone); clicked != Zone::None) {
                RunZone(clicked);
                return true;
            }
            return false;
        case T::RightDown:
            if (track_.Contains(e.pos) && ctx->editor && ctx->showModal) {
                OpenMenu(e.pos);
                return true;
            }
            return false;
        case T::Wheel: {
            if (!track_.Contains(e.pos)) return false;
            if (e.ctrl) {
                if (!ctx->editor) return false;
                ctx->editor->ZoomBy(e.wheelY > 0 ? kWheelZoom : 1.0f / kWheelZoom);
                return true;
            }
            float h = e.wheelX * kWheelStep;
            // A plain vertical wheel scrolls sideways: wheelY = -1 adds 48 and moves the view to
            // later clips. When the event also has a horizontal part, the vertical one is added
            // only with Shift.
            if (e.shift || e.wheelX == 0) h += -e.wheelY * kWheelStep;
            if (h == 0) return false;
            // The same limit as in ComputeLayout, so the next paint does not shift the view again.
            const float maxScroll = std::max(0.0f, contentWidth_ + kTrackEndMargin - track_.w);
            scroll_ = std::clamp(scroll_ + h, 0.0f, maxScroll);
            Invalidate(*ctx);
            return true;
        }
    }
    return false;
}

// Chooses the drag from what lies under the pointer: an edge of the selected clip trims, any other
// part of a clip selects and moves it, and the rest of the track scrubs. Indices come from doc_
// but are used on ed.doc, so both must hold the same clips.
void TimelineWidget::StartDrag(const MouseEvent& e) {
    core::EditorState& ed = *ctx->editor;
    anchorX_ = e.pos.x;
    moved_ = false;
    dragOffset_ = 0;
    // Opened before the first change and closed by EndDragStep in EndDrag; the two calls must stay
    // paired.
    BeginDragStep(ed);
    const int sel = SelectedIndex();
    const int hit = ClipAt(e.pos);
    drag_ = DragMode::None;
    if (sel >= 0 && hit == sel) {
        const Rect cr = ClipRect(sel);
        const bool left = e.pos.x < cr.x + kTrimZone;
        const bool right = e.pos.x >= cr.Right() - kTrimZone;
        if (left || right) {
            // On a clip so narrow that both trim zones cover the pointer, the start edge wins.
            drag_ = left ? DragMode::TrimStart : DragMode::TrimEnd;
            dragIndex_ = sel;
            // Trims are computed from the values at the press and not from the previous event, so
            // rounding and limits do not add up during the drag.
            startAtPress_ = ed.doc.clips[static_cast<std::size_t>(sel)].s;
            endAtPress_ = ed.doc.clips[static_cast<std::size_t>(sel)].e;
        }
    }
    if (drag_ == DragMode::None && hit >= 0) {
        drag_ = DragMode::Move;
        dragIndex_ = hit;
        SelectClip(ed.doc.clips[static_cast<std::size_t>(hit)].id);
    }
    if (drag_ == DragMode::None) {
        drag_ = DragMode::Scrub;
        dragIndex_ = -1;
        SelectClip(-1);
        ed.SeekTimeline(TimeAtX(e.pos.x));
    }
    SetCapture(*ctx, this);
}

void TimelineWidget::DragTo(const MouseEvent& e) {
    core::EditorState* ed = ctx->editor;
    if (!ed) return;
    const float x = e.pos.x;
    const int n = static_cast<int>(ed->doc.clips.size());
    switch (drag_) {
        case DragMode::Scrub:
            ed->SeekTimeline(TimeAtX(x));
            break;
        case DragMode::Move: {
            // Latches: once the threshold has been passed, returning to the starting point does
            // not turn the move back into a click.
            if (std::fabs(x - anchorX_) > kMoveThreshold) moved_ = true;
            if (!moved_ || dragIndex_ < 0 || dragIndex_ >= n) break;
            const float d = x - anchorX_;
            if (d < 0 && dragIndex_ > 0) {
                const float w = ClipWidth(ed->doc.clips[static_cast<std::size_t>(dragIndex_ - 1)]);
                // The swap happens once the clip has passed half of its neighbour plus the gap.
                // Moving the anchor by the neighbour's full width and gap keeps the clip under the
                // pointer: with a neighbour 100 wide and a gap g, d = -(51 + g) becomes an offset
                // of +49, too little to swap straight back. Each event makes at most one swap.
                if (-d > w / 2 + kClipGap) {
                    ed->SwapClips(dragIndex_, dragIndex_ - 1);
                    --dragIndex_;
                    anchorX_ -= w + kClipGap;
                }
            } else if (d > 0 && dragIndex_ < n - 1) {
                const float w = ClipWidth(ed->doc.clips[static_cast<std::size_t>(dragIndex_ + 1)]);
                if (d > w / 2 + kClipGap) {
                    ed->SwapClips(dragIndex_, dragIndex_ + 1);
                    ++dragIndex_;
                    anchorX_ += w + kClipGap;
                }
            }
            dragOffset_ = x - anchorX_;
            Invalidate(*ctx);
            break;
        }
        case DragMode::TrimStart:
            // Pointer travel is turned into seconds by the current scale: 30 DIPs at 10 per second
            // is 3 s. The flag is false for the start of the clip and true for its end.
            ed->TrimClip(dragIndex_, false, startAtPress_ + (x - anchorX_) / Pps());
            break;
        case DragMode::TrimEnd:
            ed->TrimClip(dragIndex_, true, endAtPress_ + (x - anchorX_) / Pps());
            break;
        case DragMode::None:
            break;
    }
}

void TimelineWidget::EndDrag() {
    core::EditorState* ed = ctx->editor;
    // A press on a clip that never became a move is a click: it stops playback, jumps to the
    // clip's start and switches to the timeline view. The four fields are written directly, so one
    // Changed() reports them together.
    if (ed && drag_ == DragMode::Move && !moved_ && dragIndex_ >= 0 &&
        dragIndex_ < static_cast<int>(ed->doc.clips.size())) {
        ed->doc.timelinePos = ed->ClipStart(dragIndex_);
        ed->doc.selectedClipId = ed->doc.clips[static_cast<std::size_t>(dragIndex_)].id;
        ed->doc.playMode = core::PlayMode::Stopped;
        ed->doc.timelineView = true;
        Changed();
    }
    // The drag state is cleared before the step is closed, so code reached from EndDragStep no
    // longer sees a drag in progress.
    drag_ = DragMode::None;
    dragIndex_ = -1;
    moved_ = false;
    dragOffset_ = 0;
    EndDragStep(*ctx);
}

void TimelineWidget::RunZone(Zone z) {
    core::EditorState* ed = ctx->editor;
    if (!ed) return;
    switch (z) {
        case Zone::DeleteChip:
        case Zone::DeleteButton:
            ed->DeleteSelectedClip();
            break;
        case Zone::Preview:
            ed->TogglePlayTimeline();
            break;
        case Zone::GoToStart:
            ed->ShowTimelineStart();
            break;
        case Zone::MoveEarlier:
            ed->MoveSelectedClip(-1);
            break;
        case Zone::MoveLater:
            ed->MoveSelectedClip(1);
            break;
        case Zone::ZoomOut:
            ed->ZoomBy(kZoomOutFactor);
            break;
        case Zone::ZoomIn:
            ed->ZoomBy(kZoomInFactor);
            break;
        case Zone::Fit:
            // The fit depends on the track width of the last layout, which the editor model is
            // given as an argument.
            ed->ZoomToFit(track_.w);
            break;
        case Zone::Export:
            ed->OpenExport();
            break;
        default:
            break;
    }
}

// ---- context menu -------------------------------------------------------------------------

void TimelineWidget::OpenMenu(Pt p) {
    // Time and track width are taken when the menu opens, so the chosen action still refers to the
    // clicked point if the view scrolls or resizes meanwhile.
    const double t = TimeAtX(p.x);
    const float trackWidth = track_.w;
    const int hit = ClipAt(p);
    ActionMenu<MenuAction> menu;
    if (hit < 0) {
        menu.Add("여기로 이동", MenuAction::Seek);
        menu.Add("여기서 미리보기 재생   Space", MenuAction::PlayFromHere);
    } else {
        // Selects the clip before the menu shows, because the move and delete actions work on the
        // selection and are given no index.
        SelectClip(doc_->clips[static_cast<std::size_t>(hit)].id);
        menu.Add("여기서 미리보기 재생   Space", MenuAction::PlayFromHere);
        // The move entries appear only when there is a neighbour on that side; a single clip gets
        // neither.
        if (hit > 0) menu.Add("앞으로 이동", MenuAction::MoveForward);
        if (hit + 1 < static_cast<int>(doc_->clips.size())) {
            menu.Add("뒤로 이동", MenuAction::MoveBackward);
        }
        menu.Add("구간 삭제   Del", MenuAction::Delete);
        menu.Add("선택 해제", MenuAction::Deselect);
    }
    menu.Add("전체가 보이게 맞춤", MenuAction::Fit);
    menu.Add("확대", MenuAction::ZoomIn);
    menu.Add("축소", MenuAction::ZoomOut);
    // The callback captures `this`, so the widget must still exist when an entry is chosen.
    menu.Show(*ctx, p, bounds, kMenuWidth, kMenuTopLimit,
              [this, t, trackWidth](MenuAction a) { RunMenu(a, t, trackWidth); });
}

// Looks the editor up again because the choice arrives after OpenMenu has returned; without an
// editor it does nothing.
void TimelineWidget::RunMenu(MenuAction a, double t, float trackWidth) {
    core::EditorState* ed = ctx->editor;
    if (!ed) return;
    switch (a) {
        case MenuAction::Seek:
            ed->SeekTimeline(t);
            break;
        case MenuAction::PlayFromHere:
            ed->TogglePlayTimeline();
            break;
        // Forward means towards the start of the timeline, hence -1, as with the MoveEarlier
        // button.
        case MenuAction::MoveForward:
            ed->MoveSelectedClip(-1);
            break;
        case MenuAction::MoveBackward:
            ed->MoveSelectedClip(1);
            break;
        case MenuAction::Delete:
            ed->DeleteSelectedClip();
            break;
        case MenuAction::Deselect:
            SelectClip(-1);
            break;
        case MenuAction::Fit:
            ed->ZoomToFit(trackWidth);
            break;
        case MenuAction::ZoomIn:
            ed->ZoomBy(kZoomInFactor);
            break;
        case MenuAction::ZoomOut:
            ed->ZoomBy(kZoomOutFactor);
            break;
    }
}

}  // namespace zx::ui
