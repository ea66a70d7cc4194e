// Sections: what is shown, layout, input, painting (header, picture, volume, progress).
#include "ui/player_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/text_table.h"
#include "core/time_text.h"
#include "ui/glyphs.h"
#include "ui/theme.h"

namespace zx::ui {
namespace {

constexpr Color kWhite{1, 1, 1, 1};

// Sums the clip lengths. A sum that is infinite or NaN becomes 0, so callers clamp positions to 0
// and PaintProgress draws no bar.
double TimelineLengthOf(const core::EditorSnapshot& doc) {
    double total = 0;
    for (const core::Clip& c : doc.clips) total += core::ClipLength(c);
    return std::isfinite(total) ? total : 0.0;
}

// The snapshot glyph is the player's own: a camera body with its lens, in the 24-unit box.
const std::vector<GlyphPart>& CameraGlyph() {
    // Built on the first call and kept, so later paints share one list.
    static const std::vector<GlyphPart> parts = [] {
        std::vector<GlyphPart> p;
        gfx::PathData body;
        body.MoveTo(3, 8)
            .LineTo(7.5f, 8)
            .LineTo(9, 5.5f)
            .LineTo(15, 5.5f)
            .LineTo(16.5f, 8)
            .LineTo(21, 8)
            .LineTo(21, 19)
            .LineTo(3, 19)
            .Close();
        p.push_back({body, 1.8f});
        gfx::PathData lens;
        // The usual factor for drawing a quarter circle as a cubic curve: the handles are k times
        // the radius long, here about 1.88 for 3.4. Four such arcs, starting at the right, close
        // the lens.
        constexpr float k = 0.5522848f;
        const float cx = 12, cy = 13.2f, rr = 3.4f;
        lens.MoveTo(cx + rr, cy)
            .CubicTo(cx + rr, cy + k * rr, cx + k * rr, cy + rr, cx, cy + rr)
            .CubicTo(cx - k * rr, cy + rr, cx - rr, cy + k * rr, cx - rr, cy)
            .CubicTo(cx - rr, cy - k * rr, cx - k * rr, cy - rr, cx, cy - rr)
            .CubicTo(cx + k * rr, cy - rr, cx + rr, cy - k * rr, cx + rr, cy)
            .Close();
        p.push_back({lens, 1.8f});
        return p;
    }();
    return parts;
}

}  // namespace

// ---- what is shown ------------------------------------------------------------------------

int ShownClipIndex(const core::EditorSnapshot& doc) {
    if (doc.clips.empty()) return -1;
    const double length = TimelineLengthOf(doc);
    // A position outside the timeline is brought to its nearest end, so it still picks a clip.
    const double pos = core::ClampValue(doc.timelinePos, 0, length);
    double end = 0;
    for (std::size_t i = 0; i < doc.clips.size(); ++i) {
        end += core::ClipLength(doc.clips[i]);
        // The comparison is strict, so a position exactly on a cut belongs to the later clip: with
        // lengths 2 and 3 and position 2, the first end (2) fails and the second (5) gives index
        // 1. Clips of length 0 are passed over for the same reason.
        if (end > pos) return static_cast<int>(i);
    }
    // Reached at the very end of the timeline, where no clip ends after the position; the last
    // clip stays shown.
    return static_cast<int>(doc.clips.size()) - 1;
}

double ShownClipTime(const core::EditorSnapshot& doc, int index) {
    // Takes the -1 that ShownClipIndex gives for an empty timeline.
    if (index < 0 || index >= static_cast<int>(doc.clips.size())) return 0;
    double start = 0;
    for (int i = 0; i < index; ++i) start += core::ClipLength(doc.clips[static_cast<size_t>(i)]);
    const core::Clip& c = doc.clips[static_cast<size_t>(index)];
    const double pos = core::ClampValue(doc.timelinePos, 0, TimelineLengthOf(doc));
    // Maps the timeline position into the clip's source: a clip that starts at 2 on the timeline
    // and has s = 10 shows source time 11.5 at position 3.5.
    const double t = c.s + (pos - start);
    // Held at the clip's end, and put back to its start when the sum is not finite.
    return std::isfinite(t) ? std::min(t, c.e) : c.s;
}

PlayerWidget::PlayerWidget(UIContext& context, const core::EditorSnapshot* doc)
    : Widget(context), doc_(doc) {}

bool PlayerWidget::TimelineView() const {
    // An empty timeline falls back to the source view. WhatIsShown relies on this: with at least
    // one clip, ShownClipIndex cannot return -1 and its index can be used directly.
    return doc_ && doc_->timelineView && !doc_->clips.empty();
}

PlayerWidget::Shown PlayerWidget::WhatIsShown() const {
    Shown s;
    if (!doc_) return s;
    if (TimelineView()) {
        s.timeline = true;
        s.clipIndex = ShownClipIndex(*doc_);
        const core::Clip& c = doc_->clips[static_cast<size_t>(s.clipIndex)];
        for (const core::MediaItem& m : doc_->media) {
            // The media stays null when no item has the clip's id, and the painting code handles
            // that. The pointer refers into the document's own list, so it must not be kept past a
            // change to that list.
            if (m.id == c.videoId) s.media = &m;
        }
        s.time = ShownClipTime(*doc_, s.clipIndex);
        return s;
    }
    for (const core::MediaItem& m : doc_->media) {
        if (m.id == doc_->activeId) s.media = &m;
    }
    s.time = doc_->sourcePos;
    return s;
}

void PlayerWidget::NoteVolumeChange() {
    // Starts the time window in which PaintVolume shows its overlay; a further change during it
    // starts the window again.
    volumeChangedAt_ = Now(*ctx);
    Invalidate(*ctx);
}

// ---- layout -------------------------------------------------------------------------------

void PlayerWidget::Layout() {
    const Rect& b = bounds;
    header_ = {b.x, b.y, b.w, kHeaderHeight};
    // The 46 is the 38 DIPs above the area plus the 8 DIP bar, so the area ends exactly where the
    // bar begins.
    area_ = {b.x + 14, b.y + 38, b.w - 28, b.h - 46};
    bar_ = {b.x, b.y + b.h - 8, b.w, 8};
    snapshot_ = {header_.Right() - 14 - 26, header_.y + (kHeaderHeight - 26) / 2, 26, 26};
}

// ---- input --------------------------------------------------------------------------------

bool PlayerWidget::InBarZone(Pt p) const {
    // The bar is 8 DIPs high, and the zone reaches 3 DIPs beyond it above and below to make it
    // easier to hit.
    return p.x >= bar_.x && p.x < bar_.Right() && p.y >= bar_.y - 3 && p.y < bar_.y + 11;
}

void PlayerWidget::SeekTo(float x) {
    core::EditorState* ed = ctx->editor;
    // The width test also holds before the first layout, when there is no bar to divide by.
    if (!ed || !doc_ || !(bar_.w > 0)) return;
    // Clamped because a drag goes on past the bar's ends. With the bar at x = 100 and 400 wide, x
    // = 200 gives 0.25, which is 15 s into a 60 s medium.
    const double f = core::ClampValue((x - bar_.x) / bar_.w, 0, 1);
    if (TimelineView()) {
        ed->SeekTimeline(f * TimelineLengthOf(*doc_));
    } else if (const core::MediaItem* m = ed->ActiveMedia()) {
        ed->SeekSource(f * core::UsableDuration(*m));
    }
}

bool PlayerWidget::OnMouse(const MouseEvent& e) {
    // Comes before the hit tests, so a drag keeps seeking when the pointer is off the bar. Other
    // events during a drag, such as the wheel, fall through to the code below.
    if (dragging_) {
        if (e.type == MouseEventType::Move) {
            SeekTo(e.pos.x);
            return true;
        }
        if (e.type == MouseEventType::LeftUp) {
            // Seeks once more, as the release may lie elsewhere than the last move.
            SeekTo(e.pos.x);
            dragging_ = false;
            SetCapture(*ctx, nullptr);
            Invalidate(*ctx);
            return true;
        }
    }
    const bool inBar = InBarZone(e.pos);
    // Does not return, so the same move also updates the snapshot button's hover below.
    if (e.type == MouseEventType::Move && inBar != barHovered_) {
        barHovered_ = inBar;
        Invalidate(*ctx);
    }
    // The second of two quick presses arrives as a double click; it has to start a drag as well.
    if (inBar &&
        (e.type == MouseEventType::LeftDown || e.type == MouseEventType::LeftDoubleClick)) {
        dragging_ = true;
        SetCapture(*ctx, this);
        // A press seeks at once, so a plain click on the bar works without any move.
        SeekTo(e.pos.x);
        Invalidate(*ctx);
        return true;
    }
    switch (e.type) {
        case MouseEventType::LeftDown:
            if (!snapshot_.Contains(e.pos)) return false;
            if (ctx->editor)
                ctx->editor->SetStatus(core::Tr("스냅샷을 클립보드에 복사했습니다 (데모)"));
            return true;
        case MouseEventType::Move:
        case MouseEventType::Leave: {
            const bool hot = e.type == MouseEventType::Move && snapshot_.Contains(e.pos);
            // The check above handles moves only, so the bar's hover has to be cleared here when
            // the pointer leaves.
            if (e.type == MouseEventType::Leave && barHovered_) {
                barHovered_ = false;
                Invalidate(*ctx);
            }
            if (hot != snapshotHovered_) {
                snapshotHovered_ = hot;
                Invalidate(*ctx);
            }
            // Hover changes do not consume the event.
            return false;
        }
        case MouseEventType::Wheel: {
            core::EditorState* ed = ctx->editor;
            // The wheel works below the top 38 DIPs only; over the header it is left unhandled.
            if (!ed || e.wheelY == 0 || !bounds.Contains(e.pos) || e.pos.y < bounds.y + 38) {
                return false;
            }
            const int step = (e.wheelY > 0 ? 1 : -1) * (e.shift ? 5 : 1);
            // While muted, the step counts from 0 and not from the stored volume: at 80 and muted,
            // one notch up gives 1, and with Shift 5. Any step also ends the mute.
            const int base = ed->doc.muted ? 0 : ed->doc.volume;
            ed->doc.volume = std::clamp(base + step, 0, 100);
            ed->doc.muted = false;
            // The volume is written straight into the document, so listeners have to be told here.
            if (ed->onChanged) ed->onChanged();
            NoteVolumeChange();
            return true;
        }
        default:
            return false;
    }
}

Cursor PlayerWidget::CursorAt(Pt p) {
    const bool overBar = p.x >= bar_.x && p.x < bar_.Right() && p.y >= bar_.y - 3;
    return overBar || snapshot_.Contains(p) ? Cursor::Hand : Cursor::Arrow;
}

std::string PlayerWidget::TooltipAt(Pt p) {
    return snapshot_.Contains(p) ? "현재 프레임 스냅샷" : std::string();
}

bool PlayerWidget::IsDragArea(Pt p) {
    if (!bounds.Contains(p)) return false;
    // The strip from 3 DIPs above the bar downwards is left out, so that a press there seeks and
    // does not drag the window.
    return !snapshot_.Contains(p) && p.y < bar_.y - 3;
}

// ---- painting -----------------------------------------------------------------------------

void PlayerWidget::Paint(gfx::IRenderer& r) {
    // Has to come first: the painting below and later mouse events use the rectangles it sets.
    Layout();
    r.FillRect(bounds, Pal().playerBackground);
    const Shown shown = WhatIsShown();
    PaintHeader(r, shown);
    PaintPicture(r, shown);
    PaintVolume(r);
    PaintProgress(r);
}

void PlayerWidget::PaintHeader(gfx::IRenderer& r, const Shown& shown) {
    const Palette& p = Pal();
    const float cy = header_.y + kHeaderHeight / 2;
    if (snapshotHovered_) r.FillRoundRect({snapshot_, 6}, p.ink.WithAlpha(0.08f));
    DrawGlyphParts(r, CameraGlyph(), snapshot_.Center(), 17,
                   snapshotHovered_ ? p.text : p.textTertiary);

    // The header is filled from the right: `right` is the edge of the space still free, and the
    // speed pill moves it left before the title is measured.
    float right = snapshot_.x - 9;
    // The tolerance keeps rounding noise around normal speed from showing a pill.
    if (doc_ && std::fabs(doc_->speed - 1.0) > 1e-9) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "SPEED %.1fx", doc_->speed);
        const gfx::TextStyle s = MonoText(kType.caption, 700, gfx::TextAlign::Center);
        const gfx::SizeF size = r.MeasureText(buf, s);
        // The pill is the text plus 7 DIPs at each side and 3 above and below.
        const Rect pill{right - (size.w + 14), cy - (size.h + 6) / 2, size.w + 14, size.h + 6};
        r.FillRoundRect({pill, pill.h / 2}, kAttention.WithAlpha(0.12f));
        StrokeInsetRound(r, pill, pill.h / 2, kAttention.WithAlpha(0.35f));
        r.DrawText(buf, pill, s, p.warning);
        right = pill.x - 9;
    }

    const float glyphX = header_.x + 14 + 7.5f;
    DrawIcon(r, Glyph::Edit, {glyphX, cy}, 15, p.textTertiary);
    const float titleX = header_.x + 38;

    std::string title;
    Color titleColor = p.textSecondary;
    if (shown.timeline) {
        title = std::string(core::Tr("타임라인 — 구간 ")) + std::to_string(shown.clipIndex + 1) +
                " / " + std::to_string(doc_->clips.size());
    } else if (shown.media) {
        title = shown.media->name;
    } else {
        title = std::string(core::Tr("미디어 없음"));
        titleColor = p.textDisabled;
    }

    const char* badgeKey = nullptr;
    bool pulse = false;
    // Without a document the mode counts as stopped, which shows no badge.
    switch (doc_ ? doc_->playMode : core::PlayMode::Stopped) {
        case core::PlayMode::LoopRange:
            badgeKey = "구간 반복 재생";
            pulse = true;
            break;
        case core::PlayMode::PlayRange:
            badgeKey = "구간 재생";
            pulse = true;
            break;
        case core::PlayMode::PlayTimeline:
            badgeKey = "타임라인 미리보기";
            break;
        default:
            break;
    }
    const gfx::TextStyle badgeStyle = UiText(kType.caption, 700, gfx::TextAlign::Center);
    gfx::SizeF badgeText{};
    std::string_view badge;
    if (badgeKey) {
        badge = core::Tr(badgeKey);
        badgeText = r.MeasureText(badge, badgeStyle);
    }
    const float pillW = badgeKey ? badgeText.w + 16 : 0;

    gfx::TextStyle titleStyle = UiText(kType.emphasis, 600);
    titleStyle.ellipsis = true;
    const float natural = r.MeasureText(title, titleStyle).w;
    // The title takes its natural width plus 2, or what the badge and its 9 DIP gap leave. With
    // 450 DIPs free and a 60 DIP badge, at most 381 remain: a 200 DIP title gets 202, a 600 DIP
    // one is cut to 381. In a very narrow panel the width stops at 0.
    const float titleW =
        std::max(0.0f, std::min(right - titleX - (badgeKey ? pillW + 9 : 0.0f), natural + 2));
    r.DrawText(title, {titleX, header_.y, titleW, kHeaderHeight}, titleStyle, titleColor);

    if (!badgeKey) return;
    // Measured again within the final width, so the badge follows the text as it is drawn,
    // ellipsis included.
    const float drawn = std::min(titleW, r.MeasureText(title, titleStyle, titleW).w);
    const Rect pill{titleX + drawn + 9, cy - (badgeText.h + 6) / 2, pillW, badgeText.h + 6};
    if (pulse) {
        const double t = Now(*ctx);
        // Swings between 0.44 and 1, once about every 1.6 s (2π / 3.927).
        r.PushOpacity(static_cast<float>(0.72 + 0.28 * std::sin(3.927 * t)));
        r.FillRoundRect({pill, pill.h / 2}, p.accent.WithAlpha(0.15f));
        StrokeInsetRound(r, pill, pill.h / 2, p.accent.WithAlpha(0.35f));
        r.DrawText(badge, pill, badgeStyle, p.accentText);
        r.Pop();
    } else {
        r.FillRoundRect({pill, pill.h / 2}, p.ink.WithAlpha(0.10f));
        StrokeInsetRound(r, pill, pill.h / 2, p.ink.WithAlpha(0.20f));
        r.DrawText(badge, pill, badgeStyle, p.textSecondary);
    }
}

void PlayerWidget::PaintPicture(gfx::IRenderer& r, const Shown& shown) {
    const Palette& p = Pal();
    // Cleared first, so the early returns below leave no rectangle from an earlier paint.
    picture_ = {};
    if (!(area_.w > 0) || !(area_.h > 0)) return;
    r.FillRoundRect({area_, 8}, p.well);
    const Pt c = area_.Center();
    const core::MediaItem* m = shown.media;
    if (!m) {
        DrawIcon(r, Glyph::Edit, {c.x, c.y - 20}, 44, p.textFaint);
        r.DrawText(core::Tr("미디어를 불러오세요"), {area_.x, c.y + 14, area_.w, 20},
                   UiText(kType.emphasis, 400, gfx::TextAlign::Center), p.textDisabled);
        return;
    }
    // A medium without a usable size is shown as 16:9, which also avoids dividing by 0.
    const float aspect = m->w >= 1 && m->h >= 1 ? static_cast<float>(m->w) / m->h : 16.0f / 9.0f;
    float w = area_.w - 2;
    float h = w / aspect;
    // Fits to the width first and to the height when that is too tall. In an 802 by 402 area, 16:9
    // gives 800 by 450, which exceeds 400, so the picture becomes 400 high and about 711 wide.
    if (h > area_.h - 2) {
        h = area_.h - 2;
        w = h * aspect;
    }
    if (!(w > 0) || !(h > 0)) return;
    picture_ = {c.x - w / 2, c.y - h / 2, w, h};

    const std::string label = m->name + "  ·  " + core::FormatTime(shown.time);
    const gfx::TextStyle labelStyle = [] {
        gfx::TextStyle s = MonoText(kType.caption, 400, gfx::TextAlign::Trailing);
        s.vAlign = gfx::VAlign::Bottom;
        return s;
    }();
    const Rect labelRect{picture_.x, picture_.y, picture_.w - 10, picture_.h - 5};
    const Color labelColor = kWhite.WithAlpha(0.4f);

    if (IsAudioOnly(*m)) {
        // The size follows the area's height within limits: 200 gives 52, and from 400 on it stays
        // at 104.
        DrawAudioPlaceholder(r, picture_, m->hue, std::clamp(0.26f * area_.h, 28.0f, 104.0f));
    } else if (videoCovers_) {
        // The layer's picture lies on top: a preview frame would be asked for (and decoded)
        // only to be hidden.
    } else {
        // The document is known to exist here, since without one there is no shown medium.
        const bool playing = doc_->playMode != core::PlayMode::Stopped;
        // Asked for on every paint; until a frame is ready, the placeholder stands in for it.
        const FilmstripTile frame = FrameFor(*ctx, m->id, shown.time, playing);
        if (frame.Ready()) {
            r.DrawImage(frame.image, picture_, 1.0f);
        } else {
            const double dur = core::UsableDuration(*m);
            // The placeholder's colours follow the position in the medium; an unknown duration
            // counts as its start.
            const float t =
                dur > 0 ? static_cast<float>(core::ClampValue(shown.time / dur, 0, 1)) : 0.0f;
            placeholders_.Draw(r, picture_, m->hue, m->hue2, t, 0.5f);
        }
        // Drawn after the frame or placeholder so that it lies on top; audio and a covered picture
        // get no label.
        r.DrawText(label, labelRect, labelStyle, labelColor);
    }
    StrokeInset(r, picture_, p.ink07);
}

void PlayerWidget::PaintVolume(gfx::IRenderer& r) {
    if (!doc_) return;
    const double elapsed = Now(*ctx) - volumeChangedAt_;
    // Written as a negated range so that a time that is negative or NaN shows nothing.
    if (!(elapsed >= 0 && elapsed < kVolumeOverlayTime)) return;
    // Keeps frames coming while the overlay is up. The first paint after its time returns above,
    // which ends the repainting.
    Invalidate(*ctx);
    const Palette& p = Pal();
    // Fades out evenly over the last quarter second: with 0.125 s left the opacity is 0.5.
    const float opacity = elapsed > kVolumeOverlayTime - 0.25
                              ? static_cast<float>((kVolumeOverlayTime - elapsed) * 4)
                              : 1.0f;
    const int volume = doc_->muted ? 0 : std::clamp(doc_->volume, 0, 100);
    const Rect box{area_.x + 16, area_.y + 16, 152, 46};
    r.PushOpacity(opacity);
    r.FillRoundRect({box, 8}, p.well.WithAlpha(0.82f));
    StrokeInsetRound(r, box, 8, p.ink.WithAlpha(0.14f));
    char pct[16];
    std::snprintf(pct, sizeof pct, "%d%%", volume);
    r.DrawText(std::string(core::Tr("볼륨")) + "  " + pct, {box.x + 12, box.y + 7, box.w - 24, 16},
               MonoText(kType.emphasis, 700), p.text);
    const Rect track{box.x + 12, box.y + 30, box.w - 24, 5};
    r.FillRoundRect({track, 2.5f}, p.ink.WithAlpha(0.16f));
    // At 0 the track stays empty. Otherwise the fill is a share of its 128 DIPs, so volume 50
    // gives 64.
    if (volume >= 1) {
        r.FillRoundRect({{track.x, track.y, track.w * volume / 100.0f, track.h}, 2.5f}, p.accent);
    }
    r.Pop();
}

void PlayerWidget::PaintProgress(gfx::IRenderer& r) {
    if (!doc_) return;
    double fraction = 0;
    if (TimelineView()) {
        const double length = TimelineLengthOf(*doc_);
        // With no length there is no fraction to show, so not even the empty track is drawn.
        if (!(length > 0)) return;
        fraction = doc_->timelinePos / length;
    } else {
        const core::MediaItem* m = WhatIsShown().media;
        const double dur = m ? core::UsableDuration(*m) : 0;
        if (!(dur > 0)) return;
        fraction = doc_->sourcePos / dur;
    }
    // A position past the end fills the bar and no more.
    const float f = static_cast<float>(core::ClampValue(fraction, 0, 1));
    const Palette& p = Pal();
    const bool hot = barHovered_ || dragging_;
    const float t = hot ? 6.0f : 3.0f;
    // The lower edge stays 1 DIP above the panel's bottom, so the bar grows upwards from 3 to 6
    // DIPs when hovered or dragged.
    const float y = bar_.Bottom() - 1 - t;
    r.FillRect({bar_.x, y, bar_.w, t}, p.ink.WithAlpha(0.10f));
    r.FillRect({bar_.x, y, f * bar_.w, t}, p.highlight);
    // The handle is 5 DIPs wide, roughly centred on the position, and stands out 2 DIPs above and
    // below the bar.
    if (hot) r.FillRect({bar_.x + f * bar_.w - 2, y - 2, 5, t + 4}, p.ink.WithAlpha(0.95f));
}

}  // namespace zx::ui
