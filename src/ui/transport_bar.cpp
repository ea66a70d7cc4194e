// Sections: glyphs, layout, input, painting.
#include "ui/transport_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/text_table.h"
#include "core/time_text.h"
#include "ui/glyphs.h"
#include "ui/panel_parts.h"
#include "ui/player_panel.h"
#include "ui/popup_list.h"
#include "ui/theme.h"

namespace zx::ui {
namespace {

// ---- glyphs -------------------------------------------------------------------------------

// The keyframe jumps are the bar's own glyphs: a double arrow against a stop line, in the
// 24-unit box; `forward` mirrors it.
gfx::PathData KeyframeGlyph(bool forward) {
    // Mirroring about the 24-unit box: backward the stop bar spans x 4 to 6.5 and the arrow tips
    // lie at 7.5 and 14; forward the bar spans 17.5 to 20 and the tips lie at 16.5 and 10.
    auto x = [forward](float v) { return forward ? 24 - v : v; };
    gfx::PathData p;
    p.MoveTo(x(4), 5).LineTo(x(6.5f), 5).LineTo(x(6.5f), 19).LineTo(x(4), 19).Close();
    p.MoveTo(x(14), 5).LineTo(x(7.5f), 12).LineTo(x(14), 19).Close();
    p.MoveTo(x(20.5f), 5).LineTo(x(14), 12).LineTo(x(20.5f), 19).Close();
    return p;
}

// Both paths are built once, on first use, and reused by every paint. The translate is pushed
// before the scale, so the offset stays in bar units and the glyph box ends up centred on
// `centre`. Each push needs its own Pop.
void DrawKeyframeGlyph(gfx::IRenderer& r, bool forward, Pt centre, float size, Color color) {
    static const gfx::PathData back = KeyframeGlyph(false);
    static const gfx::PathData fwd = KeyframeGlyph(true);
    r.PushTranslate(centre.x - size / 2, centre.y - size / 2);
    r.PushScale(size / 24, size / 24);
    r.FillPath(forward ? fwd : back, color);
    r.Pop();
    r.Pop();
}

// Indexed by Part value, so the entries must keep the enum's order. The null entry belongs to
// None.
constexpr const char* kTooltips[TransportWidget::kPartCount] = {
    nullptr,
    "이전 키프레임 · Shift+←",
    "이전 프레임 · ←",
    "재생/일시정지 · Space",
    "다음 프레임 · →",
    "다음 키프레임 · Shift+→",
    "재생 속도",
    "음소거",
    "볼륨",
};

// The hit test looks at the parts in this order.
constexpr TransportWidget::Part kHitOrder[] = {
    TransportWidget::PlayPause, TransportWidget::PrevKeyframe, TransportWidget::PrevFrame,
    TransportWidget::NextFrame, TransportWidget::NextKeyframe, TransportWidget::VolumeSlider,
    TransportWidget::Mute,      TransportWidget::Speed,
};

std::string SpeedText(double speed) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1fx", speed);
    return buf;
}

}  // namespace

// State is read through `doc_` when painting, while every change goes through `ctx->editor`. The
// snapshot is not owned and must outlive the widget; it may be null.
TransportWidget::TransportWidget(UIContext& context, const core::EditorSnapshot* doc)
    : Widget(context), doc_(doc) {}

// ---- layout -------------------------------------------------------------------------------

void TransportWidget::Layout() {
    const Rect& b = bounds;
    const float cy = b.y + b.h / 2;
    // 94 is half the row: four 30-unit buttons, one of 36 and four gaps of 8 make 188. Play
    // therefore runs from 18 left of the bar's middle to 18 right of it. A changed size or gap
    // needs a new offset.
    float x = b.x + b.w / 2 - 94;
    const Part middle[] = {PrevKeyframe, PrevFrame, PlayPause, NextFrame, NextKeyframe};
    for (Part part : middle) {
        const float size = part == PlayPause ? 36.0f : 30.0f;
        parts_[part] = {x, cy - size / 2, size, size};
        x += size + 8;
    }
    // The right group is placed from the right edge inwards, each part from its neighbour. With
    // the edge at 1000, the slider starts at 898, mute at 862 and speed at 788. The slider's
    // rectangle is 16 high, so it is easier to grab than the 4-unit track painted in it.
    const Rect slider{b.Right() - 16 - kSliderWidth, cy - 8, kSliderWidth, 16};
    parts_[VolumeSlider] = slider;
    parts_[Mute] = {slider.x - 10 - 26, cy - 13, 26, 26};
    parts_[Speed] = {parts_[Mute].x - 10 - 64, cy - 13, 64, 26};
    parts_[None] = {};
}

TransportWidget::Part TransportWidget::PartAt(Pt p) const {
    if (!bounds.Contains(p)) return None;
    // The first match wins, which matters once parts overlap: in a bar narrower than 612 units the
    // middle row runs into the speed button, and the stepping buttons take the point.
    for (Part part : kHitOrder) {
        if (parts_[part].Contains(p)) return part;
    }
    return None;
}

// ---- input --------------------------------------------------------------------------------

void TransportWidget::Notify() {
    if (ctx->editor && ctx->editor->onChanged) ctx->editor->onChanged();
}

void TransportWidget::SetVolumeFrom(float x) {
    core::EditorState* ed = ctx->editor;
    if (!ed) return;
    // The position is clamped first, so a drag may run past either end of the slider. Adding 0.5
    // before truncating rounds to the nearest step: 20 units in gives 23.26 percent, stored as 23.
    const double f = core::ClampValue((x - parts_[VolumeSlider].x) / kSliderWidth, 0, 1);
    int volume = static_cast<int>(std::trunc(f * 100 + 0.5));
    if (volume < 1) volume = 0;
    if (volume > 100) volume = 100;
    ed->doc.volume = volume;
    // Paint draws a muted slider at zero, so without unmuting the thumb would not follow the drag.
    ed->doc.muted = false;
    Notify();
}

void TransportWidget::OpenSpeedList() {
    core::EditorState* ed = ctx->editor;
    if (!ctx->showModal || !ed) return;
    std::vector<std::string> items;
    // Stays -1 when the document's speed matches no entry of kSpeeds, so no row is marked as
    // current.
    int selected = -1;
    for (std::size_t i = 0; i < kSpeeds.size(); ++i) {
        items.push_back(SpeedText(kSpeeds[i]));
        if (std::fabs(kSpeeds[i] - ed->doc.speed) <= 1e-9) selected = static_cast<int>(i);
    }
    // Runs later, when the list reports a choice. It captures the editor pointer and not this
    // widget, so the editor must still exist then. An index outside kSpeeds changes nothing.
    auto choose = [ed](int index) {
        if (index < 0 || index >= static_cast<int>(kSpeeds.size())) return;
        ed->doc.speed = std::clamp(kSpeeds[static_cast<std::size_t>(index)], 0.2, 2.0);
        if (ed->onChanged) ed->onChanged();
    };
    ctx->showModal(std::make_unique<PopupList>(*ctx, std::move(items), selected, parts_[Speed], 46,
                                               choose, false));
}

// Reached only from OnMouse, after a press and release on the same part. The slider has no action
// here because its press starts a drag instead.
void TransportWidget::Click(Part part) {
    core::EditorState* ed = ctx->editor;
    if (!ed) return;
    switch (part) {
        case PrevKeyframe:
            ed->JumpKeyframe(-1);
            break;
        case PrevFrame:
            ed->StepFrames(-1);
            break;
        case PlayPause:
            ed->TogglePlaySource();
            break;
        case NextFrame:
            ed->StepFrames(1);
            break;
        case NextKeyframe:
            ed->JumpKeyframe(1);
            break;
        case Speed:
            OpenSpeedList();
            break;
        case Mute:
            // Only the flag flips; the volume number is kept, so unmuting brings back the old
            // level. The document is written directly here, hence the Notify.
            ed->doc.muted = !ed->doc.muted;
            Notify();
            break;
        case VolumeSlider:
        case None:
            break;
    }
}

bool TransportWidget::OnMouse(const MouseEvent& e) {
    // A running drag takes moves and the release before the normal handling, wherever the pointer
    // is, so hover does not change with those moves. Other events still fall through to the switch
    // below.
    if (draggingVolume_) {
        if (e.type == MouseEventType::Move) {
            SetVolumeFrom(e.pos.x);
            return true;
        }
        if (e.type == MouseEventType::LeftUp) {
            draggingVolume_ = false;
            SetCapture(*ctx, nullptr);
            return true;
        }
    }
    switch (e.type) {
        case MouseEventType::LeftDown:
        // A double click counts as another press, so quick repeated clicks on a step button each
        // take effect.
        case MouseEventType::LeftDoubleClick: {
            const Part part = PartAt(e.pos);
            if (part == VolumeSlider) {
                draggingVolume_ = true;
                SetCapture(*ctx, this);
                // The press itself already sets the volume, so a plain click on the track jumps
                // there without a move.
                SetVolumeFrom(e.pos.x);
                return true;
            }
            pressed_ = part;
            return part != None;
        }
        case MouseEventType::Move:
        case MouseEventType::Leave:
            // Leave clears the hover whatever position the event carries.
            SetHover(*ctx, hovered_, e.type == MouseEventType::Move ? PartAt(e.pos) : None);
            return false;
        case MouseEventType::LeftUp: {
            const Part pressed = pressed_;
            // Cleared before anything else, so no press outlives its release. Pressing Mute and
            // letting go over Speed runs neither.
            pressed_ = None;
            if (pressed == None || pressed != PartAt(e.pos)) return false;
            Click(pressed);
            return true;
        }
        default:
            return false;
    }
}

Cursor TransportWidget::CursorAt(Pt p) {
    return PartAt(p) != None ? Cursor::Hand : Cursor::Arrow;
}

std::string TransportWidget::TooltipAt(Pt p) {
    const char* tip = kTooltips[PartAt(p)];
    return tip ? std::string(core::Tr(tip)) : std::string();
}

// Empty space between the parts drags the window; it is the same area where a left press is left
// unhandled.
bool TransportWidget::IsDragArea(Pt p) {
    return bounds.Contains(p) && PartAt(p) == None;
}

// ---- painting -----------------------------------------------------------------------------

void TransportWidget::Paint(gfx::IRenderer& r) {
    // Placing the parts on every paint keeps the rectangles used by the hit test equal to the ones
    // drawn for the current bounds.
    Layout();
    const Palette& p = Pal();
    const Rect& b = bounds;
    const float cy = b.y + b.h / 2;
    r.FillRect(b, p.playerBackground);
    r.FillRect({b.x, b.y, b.w, 1}, p.ink05);
    if (!doc_) return;

    // Times.
    double now = doc_->sourcePos;
    // In the timeline view the time comes from the shown clip. The emptiness test comes first, so
    // ShownClipIndex is asked only when there are clips.
    if (doc_->timelineView && !doc_->clips.empty())
        now = ShownClipTime(*doc_, ShownClipIndex(*doc_));
    // Stays 0 when no medium has the active id. It is the active medium's length in the timeline
    // view too, not a total over the clips.
    double length = 0;
    for (const core::MediaItem& m : doc_->media) {
        if (m.id == doc_->activeId) length = m.dur;
    }
    const gfx::TextStyle timeStyle = MonoText(kType.emphasis, 400);
    const std::string nowText = core::FormatTime(now);
    const float nowW = r.MeasureText(nowText, timeStyle).w;
    r.DrawText(nowText, {b.x + 16, b.y, nowW + 2, b.h}, timeStyle, p.text);
    r.DrawText("/ " + core::FormatTime(length), {b.x + 16 + nowW + 5, b.y, 160, b.h}, timeStyle,
               p.textDisabled);

    // Stepping and play.
    const std::pair<Part, Glyph> steps[] = {{PrevFrame, Glyph::StepBack},
                                            {NextFrame, Glyph::StepForward}};
    for (Part part : {PrevKeyframe, NextKeyframe}) {
        const Rect rc = parts_[part];
        if (hovered_ == part) r.FillRoundRect({rc, 7}, p.ink.WithAlpha(0.08f));
        DrawKeyframeGlyph(r, part == NextKeyframe, rc.Center(), 22, p.textSecondary);
    }
    for (const auto& [part, glyph] : steps) {
        const Rect rc = parts_[part];
        if (hovered_ == part) r.FillRoundRect({rc, 7}, p.ink.WithAlpha(0.08f));
        DrawIcon(r, glyph, rc.Center(), 20, p.textSecondary);
    }
    const Rect play = parts_[PlayPause];
    if (hovered_ == PlayPause) r.FillRoundRect({play, 8}, p.ink.WithAlpha(0.10f));
    // Only PlaySource shows the pause glyph; in every other play mode the button shows play.
    if (doc_->playMode == core::PlayMode::PlaySource) {
        DrawIcon(r, Glyph::Pause, play.Center(), 25, p.text);
    } else {
        DrawIcon(r, Glyph::Play, {play.Center().x + 1, play.Center().y}, 25, p.text);
    }

    // Volume slider.
    const Rect slider = parts_[VolumeSlider];
    // Muting shows as zero without touching the stored volume. The clamp keeps the bar inside its
    // track if the document holds a number outside 0 to 100.
    const float v = doc_->muted ? 0.0f : std::clamp(doc_->volume, 0, 100) / 100.0f;
    r.FillRoundRect({{slider.x, cy - 2, kSliderWidth, 4}, 2}, p.ink.WithAlpha(0.14f));
    if (v > 0) r.FillRoundRect({{slider.x, cy - 2, kSliderWidth * v, 4}, 2}, p.accent);
    // The 8-unit thumb is centred on the value: at volume 50 it starts 39 units in, around the
    // point 43. At 0 and 100 it sticks out 4 units past the track.
    r.FillRoundRect({{slider.x + kSliderWidth * v - 4, cy - 6, 8, 12}, 3}, p.ink);

    // Mute.
    const Rect mute = parts_[Mute];
    if (hovered_ == Mute) r.FillRoundRect({mute, 7}, p.ink.WithAlpha(0.08f));
    // The glyph follows the mute flag alone, so volume 0 without mute still shows the speaker.
    DrawIcon(r, doc_->muted ? Glyph::Mute : Glyph::Volume, mute.Center(), 18, p.textSecondary);

    // Speed.
    const Rect speed = parts_[Speed];
    r.FillRoundRect({speed, 6}, p.surface);
    StrokeInsetRound(r, speed, 6, p.ink08);
    r.DrawText(SpeedText(doc_->speed), speed, MonoText(kType.label, 400, gfx::TextAlign::Center),
               p.textSecondary);
}

}  // namespace zx::ui
