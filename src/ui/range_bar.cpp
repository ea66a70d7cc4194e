// Sections: queries, layout, painting (strip, segments), hit testing, mouse and drags, context
// menu. The header row and the time entry are in range_bar_header.cpp.
#include "ui/range_bar.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text_table.h"
#include "core/time_text.h"
#include "ui/glyphs.h"
#include "ui/panel_parts.h"
#include "ui/popup_list.h"
#include "ui/range_bar_header.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace zx::ui {
namespace {

using core::Tr;
using range_bar::kButtonH;
using range_bar::kWhite;
using range_bar::TextWidth;
using Zone = RangeBarWidget::Zone;

// Edge and playhead zones are centred on their time, so a press up to 8 to either side still grabs
// them.
constexpr float kEdgeZoneW = 16;
constexpr float kPlayheadZoneW = 16;
constexpr float kChipMinSegmentW = 56;
// A press has to travel further than this before it draws or moves a segment; until then it
// remains a click that seeks.
constexpr float kMoveThreshold = 4;
constexpr double kNudgeSmall = 0.1;
constexpr double kNudgeLarge = 1.0;
// Seconds. At least one segment must be longer than this before export and add count as enabled in
// ComputeLayout.
constexpr double kActionMinLength = 0.15;
constexpr float kMenuWidth = 186;
constexpr float kMenuTopLimit = 46;

constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kOutsideShade = Color::FromRgb(0x050608, 0.66f);
constexpr Color kHintGreen = Color::FromRgb(0xA8D06B);
constexpr Color kHintPill = Color::FromRgb(0x0E0F12, 0.80f);

// Tooltips by zone, in the order of the Zone enumeration.
constexpr const char* kTooltips[static_cast<std::size_t>(Zone::Count)] = {
    "",
    "구간 해제",
    "",
    "",
    "",
    "",
    "선택 구간만 재생",
    "구간 시작을 현재 위치로 · [",
    "구간 끝을 현재 위치로 · ]",
    "시작 시간 직접 입력",
    "끝 시간 직접 입력",
    "시작 +0.1초 · Shift = +1초",
    "시작 -0.1초 · Shift = -1초",
    "끝 +0.1초 · Shift = +1초",
    "끝 -0.1초 · Shift = -1초",
    "구간 반복 재생 · L",
    "구간 선택 해제 · Esc",
    "선택 구간만 바로 내보내기 (타임라인은 그대로)",
    "구간을 타임라인에 추가 · Enter",
};

// These zones act while the button is held; the others act on release through RunZone. The same
// test decides where a right press opens the context menu.
bool IsDragZone(Zone z) {
    return z == Zone::StartEdge || z == Zone::EndEdge || z == Zone::Playhead || z == Zone::Strip;
}

}  // namespace

// The document is kept as a plain pointer that this widget does not own, so it has to outlive the
// widget; null is accepted and reads as no medium.
RangeBarWidget::RangeBarWidget(UIContext& context, const core::EditorSnapshot* doc)
    : Widget(context), doc_(doc) {}

// ---- queries ------------------------------------------------------------------------------

const core::MediaItem* RangeBarWidget::Active() const {
    // Looked up again on each call rather than cached, so a removed or switched medium counts at
    // once; an id that matches nothing gives null, the same as no document.
    if (!doc_) return nullptr;
    for (const core::MediaItem& m : doc_->media) {
        if (m.id == doc_->activeId) return &m;
    }
    return nullptr;
}

double RangeBarWidget::Duration() const {
    const core::MediaItem* m = Active();
    return m ? core::UsableDuration(*m) : 0.0;
}

const std::vector<core::Range>* RangeBarWidget::Ranges() const {
    if (!doc_ || !Active()) return nullptr;
    auto it = doc_->ranges.find(doc_->activeId);
    // An empty list is reported as null like a missing one, so a non-null result holds at least
    // one segment. It points into the document's own list, not to a copy.
    if (it == doc_->ranges.end() || it->second.empty()) return nullptr;
    return &it->second;
}

const core::Range* RangeBarWidget::Selected() const {
    const std::vector<core::Range>* list = Ranges();
    if (!list || doc_->selectedRange < 0 || doc_->selectedRange >= static_cast<int>(list->size())) {
        return nullptr;
    }
    return &(*list)[static_cast<std::size_t>(doc_->selectedRange)];
}

double RangeBarWidget::TimeAt(float x) const {
    const double dur = Duration();
    // The checks guard the divisions and give 0 while there is no strip or no usable length. With
    // the strip at x = 16, 800 wide, and a medium of 60 seconds, x = 216 gives 200 / 800 = 0.25,
    // so 15 seconds; a pointer dragged beyond either end stays at 0 or 60.
    if (strip_.w <= 0 || dur <= 0) return 0;
    const double f = std::clamp(static_cast<double>(x - strip_.x) / strip_.w, 0.0, 1.0);
    return f * dur;
}

float RangeBarWidget::XAt(double t) const {
    double dur = Duration();
    // A length of 1 replaces an unknown one so that the division holds. Otherwise this is the
    // inverse of TimeAt: 15 of 60 seconds on a strip at 16, 800 wide, gives 216.
    if (dur <= 0) dur = 1;
    const double f = core::ClampValue(t / dur, 0.0, 1.0);
    return strip_.x + static_cast<float>(f) * strip_.w;
}

// For changes this widget writes straight into the document, as StartDrag does with the selection;
// this call is what announces them.
void RangeBarWidget::Changed() {
    if (ctx->editor && ctx->editor->onChanged) ctx->editor->onChanged();
}

// ---- layout -------------------------------------------------------------------------------

void RangeBarWidget::ComputeLayout(gfx::IRenderer& r) {
    // Every rectangle starts empty, and the early returns below leave it so for strip zones that
    // do not apply; PaintCloseChip relies on this to skip the chip. Paint runs this each time
    // because the widths need the renderer's text measurement, and hit testing works on the zones
    // of the last paint.
    zones_.fill(Rect{});
    const Rect& b = bounds;
    header_ = {b.x + 16, b.y + 11, b.w - 32, 34};
    strip_ = {b.x + 16, b.y + 69, b.w - 32, 62};
    auto zone = [this](Zone z) -> Rect& { return zones_[static_cast<std::size_t>(z)]; };

    const core::Range* sel = Selected();
    const std::vector<core::Range>* list = Ranges();
    mediumPresent_ = Active() != nullptr;
    segmentSelected_ = sel != nullptr;
    handlesShown_ = segmentSelected_ && Duration() > 0;
    actionsEnabled_ = false;
    if (list) {
        for (const core::Range& rg : *list) {
            if (core::RangeLength(rg) > kActionMinLength) actionsEnabled_ = true;
        }
    }

    LayoutHeader(r);

    const gfx::TextStyle addStyle = UiText(kType.body, 700);
    const float addLabelW = TextWidth(r, Tr("타임라인에 추가"), addStyle);
    const float keyW = TextWidth(r, "↵", UiText(kType.caption, 600)) + 10;
    const float addW = 40 + addLabelW + 8 + keyW + 14;
    zone(Zone::AddToTimeline) = {b.x + (b.w - addW) / 2, strip_.Bottom() + 24, addW, kButtonH};

    // Zones on the strip; they count only with a selected segment (chip, edges) or a medium
    // (playhead, strip).
    zone(Zone::Strip) = strip_;
    // The strip rectangle is already in place here, so with no medium OnMouse still consumes
    // presses on it and CursorAt answers with an arrow.
    if (!mediumPresent_) return;
    const float px = XAt(doc_->sourcePos);
    zone(Zone::Playhead) = {px - kPlayheadZoneW / 2, strip_.y - 20, kPlayheadZoneW, strip_.h + 40};
    if (!handlesShown_) return;
    const float xs = XAt(sel->s);
    const float xe = XAt(sel->e);
    zone(Zone::StartEdge) = {xs - kEdgeZoneW / 2, strip_.y, kEdgeZoneW, strip_.h};
    zone(Zone::EndEdge) = {xe - kEdgeZoneW / 2, strip_.y, kEdgeZoneW, strip_.h};
    // The chip's right side sits 14 inside the segment and the end edge's zone reaches 8 in, which
    // leaves 6 between them. On a segment 56 wide or less the chip is left out so that it does not
    // crowd the edges.
    if (xe - xs > kChipMinSegmentW) {
        zone(Zone::CloseChip) = {xe - 14 - kCloseChipSize, strip_.y + 4, kCloseChipSize,
                                 kCloseChipSize};
    }
}

// ---- painting -----------------------------------------------------------------------------

void RangeBarWidget::Paint(gfx::IRenderer& r) {
    // Must come first: the painting below and the next mouse events read the rectangles and flags
    // set here.
    ComputeLayout(r);
    const Palette& p = Pal();
    r.FillRect(bounds, p.panelBackground);
    r.FillRect({bounds.x, bounds.y, bounds.w, 1}, p.ink05);
    PaintHeader(r);
    PaintStrip(r);
}

void RangeBarWidget::PaintStrip(gfx::IRenderer& r) {
    const Palette& p = Pal();
    const core::MediaItem* m = Active();
    if (!m) {
        r.FillRoundRect({strip_, 6}, p.well);
        r.DrawText(Tr("왼쪽 라이브러리에서 미디어를 선택하세요"), strip_,
                   UiText(kType.emphasis, 400, gfx::TextAlign::Center), p.hint);
        return;
    }
    // Keeps the picture content inside the strip. The matching Pop has to come before the segments
    // and the playhead, which also draw above and below the strip.
    r.PushClip(strip_);
    if (IsAudioOnly(*m)) {
        DrawAudioPlaceholder(r, strip_, m->hue, std::clamp(0.45f * strip_.h, 16.0f, 30.0f));
    } else {
        const float cellW = strip_.w / kFilmstripTiles;
        for (int i = 0; i < kFilmstripTiles; ++i) {
            const Rect cell{strip_.x + cellW * static_cast<float>(i), strip_.y, cellW, strip_.h};
            const FilmstripTile tile = TileFor(*ctx, m->id, i, kFilmstripTiles);
            if (tile.Ready()) {
                DrawCoverTile(r, tile, cell);
            } else {
                // The first fraction is the middle of this cell's share of the strip; the second
                // cycles through 0, 0.25, 0.5 and 0.75, so neighbouring cells differ.
                placeholders_.Draw(r, cell, m->hue, m->hue2,
                                   (static_cast<float>(i) + 0.5f) / kFilmstripTiles,
                                   static_cast<float>(i % 4) * 0.25f);
            }
        }
        // A second pass, since a divider straddles two cells and the later tile would paint over
        // half of it.
        for (int i = 1; i < kFilmstripTiles; ++i) {
            const float lx = strip_.x + cellW * static_cast<float>(i);
            r.FillRect({lx - 0.5f, strip_.y, 1, strip_.h}, kBlack.WithAlpha(0.32f));
        }
    }
    r.Pop();

    PaintSegments(r);
    PaintKeyframes(r);

    if (!Ranges()) {
        const gfx::TextStyle hs = UiText(kType.label, 400, gfx::TextAlign::Center);
        const std::string_view hint = Tr("필름 스트립을 드래그해서 구간을 지정하세요");
        const gfx::SizeF t = r.MeasureText(hint, hs);
        const Rect pill{strip_.x + (strip_.w - t.w - 24) / 2, strip_.y + (strip_.h - t.h - 10) / 2,
                        t.w + 24, t.h + 10};
        r.FillRoundRect({pill, pill.h / 2}, kHintPill);
        r.DrawText(hint, pill, hs, kHintGreen);
    }

    // Playhead.
    const float px = XAt(doc_->sourcePos);
    const float top = strip_.y - 18;
    const float bottom = strip_.Bottom() + 18;
    r.FillRect({px - 2, top, 4, bottom - top}, kBlack.WithAlpha(0.45f));
    r.FillRect({px - 1, top, 2, bottom - top}, p.ink);
    r.FillRoundRect({{px - 6, top, 12, 5}, 2}, p.ink);
    r.FillRoundRect({{px - 6, bottom - 5, 12, 5}, 2}, p.ink);
}

void RangeBarWidget::PaintSegments(gfx::IRenderer& r) {
    const std::vector<core::Range>* list = Ranges();
    if (!list || Duration() <= 0) return;
    const Palette& p = Pal();
    // Shade the parts outside every segment (segments are ordered and never overlap).
    float from = strip_.x;
    // Sweeps left to right, with `from` at the end of what is already covered. On a strip from 16
    // to 816 with 60 seconds, segments 15-30 and 45-60 leave 16 to 216 and 416 to 616 shaded; the
    // last one reaches the end, so no tail is drawn.
    for (const core::Range& rg : *list) {
        const float xs = XAt(rg.s);
        if (xs > from) r.FillRect({from, strip_.y, xs - from, strip_.h}, kOutsideShade);
        from = std::max(from, XAt(rg.e));
    }
    if (strip_.Right() > from) {
        r.FillRect({from, strip_.y, strip_.Right() - from, strip_.h}, kOutsideShade);
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        const core::Range& rg = (*list)[i];
        const bool selected = static_cast<int>(i) == doc_->selectedRange;
        const float xs = XAt(rg.s);
        const float xe = XAt(rg.e);
        const Rect seg{xs, strip_.y, xe - xs, strip_.h};
        r.FillRect(seg, p.accent.WithAlpha(selected ? 0.15f : 0.07f));
        if (selected) {
            StrokeInset(r, seg, p.accent, 1.5f);
        } else {
            StrokeInset(r, seg, p.accent.WithAlpha(0.45f), 1.0f);
        }
        const float barH = selected ? 5.0f : 3.0f;
        // Drawn below the strip, half a unit in from each side; the max stops a segment narrower
        // than 1 from getting a negative width. Colours follow the position in the list and repeat
        // from the ninth segment, so removing one shifts the colours of those after it.
        r.FillRect({xs + 0.5f, strip_.Bottom() + 3, std::max(0.0f, xe - xs - 1), barH},
                   Color::FromRgb(kSegmentColors[i % 8]));
    }
    const core::Range* sel = Selected();
    if (!sel) return;
    const float handleH = strip_.h * 0.76f;
    const float hy = strip_.y + (strip_.h - handleH) / 2;
    for (const float ex : {XAt(sel->s), XAt(sel->e)}) {
        r.FillRoundRect({{ex - 3.5f, hy, 7, handleH}, 2}, p.accent);
        r.FillRect({ex - 0.75f, strip_.y + (strip_.h - 10) / 2, 1.5f, 10}, kWhite.WithAlpha(0.85f));
    }
    PaintCloseChip(r);
}

void RangeBarWidget::PaintCloseChip(gfx::IRenderer& r) {
    const Rect chip = ZoneRect(Zone::CloseChip);
    if (chip.w <= 0) return;
    // The qualifier is needed: inside the class the plain name finds this member, not the shared
    // function.
    ui::PaintCloseChip(r, chip, hover_ == Zone::CloseChip);
}

// ---- hit testing --------------------------------------------------------------------------

Zone RangeBarWidget::HitZone(Pt p) const {
    if (!bounds.Contains(p)) return Zone::None;
    return ZoneAmong<Zone>(zones_, 1, p);
}

Cursor RangeBarWidget::CursorAt(Pt p) {
    const bool sel = Selected() != nullptr;
    switch (HitZone(p)) {
        case Zone::None:
            return Cursor::Arrow;
        case Zone::StartEdge:
        case Zone::EndEdge:
            return Cursor::SizeWE;
        case Zone::Playhead:
            return Cursor::Cross;
        case Zone::Strip: {
            if (!mediumPresent_) return Cursor::Arrow;
            const double t = TimeAt(p.x);
            if (const std::vector<core::Range>* list = Ranges()) {
                // Over a segment a press would move it, elsewhere it draws a new one. The strict
                // comparison matches the one in StartDrag, and the two have to stay in step for
                // the cursor to tell the truth.
                for (const core::Range& rg : *list) {
                    if (rg.s < t && t < rg.e) return Cursor::Hand;
                }
            }
            return Cursor::Cross;
        }
        case Zone::StartField:
        case Zone::EndField:
            return Cursor::IBeam;
        case Zone::StartPlus:
        case Zone::StartMinus:
        case Zone::EndPlus:
        case Zone::EndMinus:
        case Zone::Remove:
            return sel ? Cursor::Hand : Cursor::Arrow;
        case Zone::ExportNow:
        case Zone::AddToTimeline:
            return actionsEnabled_ ? Cursor::Hand : Cursor::Arrow;
        default:
            return Cursor::Hand;
    }
}

std::string RangeBarWidget::TooltipAt(Pt p) {
    return ZoneTooltip(kTooltips[static_cast<std::size_t>(HitZone(p))]);
}

bool RangeBarWidget::IsDragArea(Pt p) {
    return bounds.Contains(p) && HitZone(p) == Zone::None;
}

// ---- mouse and drags ----------------------------------------------------------------------

bool RangeBarWidget::OnMouse(const MouseEvent& e) {
    using T = MouseEventType;
    const auto dragTo = [this](const MouseEvent& m) { DragTo(m); };
    // A running drag gets the event before anything else, even outside the bounds, so neither
    // hover nor a time entry interferes with it.
    if (RouteDrag(drag_ != DragMode::None, e, dragTo, [this] { EndDrag(); })) return true;
    const Zone zone = HitZone(e.pos);
    if (e.type == T::Move || e.type == T::Leave) {
        SetHover(*ctx, hover_, e.type == T::Leave ? Zone::None : zone);
        return false;
    }
    // Zones exist without a medium but have nothing to act on: the event is consumed, and a
    // release forgets the earlier press.
    if (!mediumPresent_ && zone != Zone::None) {
        if (e.type == T::LeftUp) pressed_ = Zone::None;
        return true;
    }
    if (entry_ != EntryMode::None &&
        (e.type == T::LeftDown || e.type == T::LeftDoubleClick || e.type == T::RightDown)) {
        // A press anywhere but on the field being edited ends the entry, as a press on another
        // panel does.
        const Zone field = entry_ == EntryMode::Start ? Zone::StartField : Zone::EndField;
        // Runs before the switch, so the typed time is committed before the press starts a drag or
        // its release runs an action such as adding to the timeline.
        if (zone != field) CommitTimeEntry();
    }
    switch (e.type) {
        case T::LeftDown:
        case T::LeftDoubleClick:
            // A quick second click on a spinner or button is a click like the first.
            if (IsDragZone(zone) && ctx->editor) return StartDrag(e, zone);
            pressed_ = zone;
            return zone != Zone::None;
        case T::LeftUp:
            if (const Zone clicked = ReleasedZone(pressed_, zone); clicked != Zone::None) {
                RunZone(clicked, e.shift);
                return true;
            }
            return false;
        case T::RightDown:
            if (IsDragZone(zone) && mediumPresent_ && ctx->showModal) {
                OpenMenu(e.pos);
                return true;
            }
            return false;
        default:
            return false;
    }
}

bool RangeBarWidget::StartDrag(const MouseEvent& e, Zone zone) {
    core::EditorState& ed = *ctx->editor;
    dragStartTime_ = TimeAt(e.pos.x);
    dragStartX_ = e.pos.x;
    moved_ = false;
    if (zone == Zone::StartEdge) {
        drag_ = DragMode::StartEdge;
    } else if (zone == Zone::EndEdge) {
        drag_ = DragMode::EndEdge;
    } else if (zone == Zone::Playhead) {
        drag_ = DragMode::Scrub;
    } else {
        drag_ = DragMode::Draw;
        if (const std::vector<core::Range>* list = Ranges()) {
            for (std::size_t i = 0; i < list->size(); ++i) {
                const core::Range& rg = (*list)[i];
                // A press strictly inside a segment selects it and prepares to move it; on a
                // boundary or outside, the mode stays Draw. Only a real change of selection is
                // announced.
                if (rg.s < dragStartTime_ && dragStartTime_ < rg.e) {
                    if (ed.doc.selectedRange != static_cast<int>(i)) {
                        ed.doc.selectedRange = static_cast<int>(i);
                        Changed();
                    }
                    segStartAtPress_ = rg.s;
                    drag_ = DragMode::MoveSegment;
                    break;
                }
            }
        }
    }
    SetCapture(*ctx, this);
    BeginDragStep(ed);
    // Scrubbing jumps on the press. Draw and MoveSegment wait, because a press without movement
    // seeks in EndDrag, and the edges act from the first move.
    if (drag_ == DragMode::Scrub) ed.SeekSource(dragStartTime_);
    return true;
}

void RangeBarWidget::DragTo(const MouseEvent& e) {
    core::EditorState* ed = ctx->editor;
    if (!ed) return;
    // Once set it stays set for the whole drag, so coming back to the starting point does not turn
    // the drag into a click again.
    if (std::fabs(e.pos.x - dragStartX_) > kMoveThreshold) moved_ = true;
    const double t = TimeAt(e.pos.x);
    Cursor cursor = Cursor::Cross;
    switch (drag_) {
        case DragMode::Draw:
            if (moved_) ed->DragSelect(dragStartTime_, t);
            break;
        case DragMode::Scrub:
            ed->SeekSource(t);
            break;
        case DragMode::StartEdge:
            ed->DragRangeStart(t);
            cursor = Cursor::SizeWE;
            break;
        case DragMode::EndEdge:
            ed->DragRangeEnd(t);
            cursor = Cursor::SizeWE;
            break;
        case DragMode::MoveSegment:
            // Keeps the grabbed point under the pointer: a segment starting at 10, pressed at 12
            // and dragged to 15, is asked to start at 13.
            if (moved_) ed->MoveRange(t - dragStartTime_ + segStartAtPress_);
            cursor = Cursor::Hand;
            break;
        case DragMode::None:
            break;
    }
    SetCursor(*ctx, cursor);
}

void RangeBarWidget::EndDrag() {
    core::EditorState* ed = ctx->editor;
    if (ed && !moved_ && (drag_ == DragMode::Draw || drag_ == DragMode::MoveSegment)) {
        // The seek goes to the time of the press, not of the release, and comes before drag_ is
        // cleared because the condition reads it.
        ed->SeekSource(dragStartTime_);
    }
    drag_ = DragMode::None;
    EndDragStep(*ctx);
}

void RangeBarWidget::RunZone(Zone z, bool shift) {
    core::EditorState* ed = ctx->editor;
    if (!ed) return;
    const double step = shift ? kNudgeLarge : kNudgeSmall;
    switch (z) {
        case Zone::CloseChip:
        case Zone::Remove:
            ed->DeleteSelectedRange();
            break;
        case Zone::PlaySegment:
            ed->TogglePlayRange();
            break;
        case Zone::SetStart:
            ed->MarkIn();
            break;
        case Zone::SetEnd:
            ed->MarkOut();
            break;
        case Zone::StartField:
            // A click into the field being edited keeps the typed text.
            if (entry_ != EntryMode::Start) BeginEntry(EntryMode::Start);
            break;
        case Zone::EndField:
            if (entry_ != EntryMode::End) BeginEntry(EntryMode::End);
            break;
        case Zone::StartPlus:
        case Zone::StartMinus:
        case Zone::EndPlus:
        case Zone::EndMinus:
            // NudgeRange needs a selected segment; without one the click does nothing.
            if (Selected()) {
                const bool isEnd = z == Zone::EndPlus || z == Zone::EndMinus;
                const bool up = z == Zone::StartPlus || z == Zone::EndPlus;
                // The flag names the edge and the sign the direction: a Shift click on the end's
                // minus button passes true and -1.0.
                ed->NudgeRange(isEnd, up ? step : -step);
            }
            break;
        case Zone::Loop:
            ed->ToggleLoopRange();
            break;
        case Zone::ExportNow:
            ed->ExportSelection();
            break;
        case Zone::AddToTimeline:
            ed->AddRangesToTimeline();
            break;
        default:
            break;
    }
}

// ---- context menu -------------------------------------------------------------------------

void RangeBarWidget::OpenMenu(Pt p) {
    // Fixed now and captured by value, since the pointer will have moved on by the time an entry
    // is chosen. The callback also captures `this`, so the widget has to outlive the open menu.
    const double t = TimeAt(p.x);
    const bool sel = Selected() != nullptr;
    const std::vector<core::Range>* list = Ranges();
    ActionMenu<MenuAction> menu;
    // Entries that act on a segment appear only with one selected. Clearing all is offered from
    // two segments up, as Remove already covers a single one.
    if (sel) {
        menu.Add("바로 내보내기", MenuAction::ExportNow);
        menu.Add("타임라인에 추가   ↵", MenuAction::AddToTimeline);
    }
    menu.Add("여기부터 시작   [", MenuAction::StartHere);
    menu.Add("여기까지 끝   ]", MenuAction::EndHere);
    if (sel) {
        menu.Add("구간 재생", MenuAction::PlaySegment);
        menu.Add(
            doc_->playMode == core::PlayMode::LoopRange ? "구간 반복 해제   L" : "구간 반복   L",
            MenuAction::Loop);
        menu.Add("구간 해제   Esc", MenuAction::Remove);
        if (list && list->size() >= 2) menu.Add("모든 구간 해제", MenuAction::RemoveAll);
    }
    menu.Show(*ctx, p, bounds, kMenuWidth, kMenuTopLimit,
              [this, t](MenuAction a) { RunMenu(a, t); });
}

void RangeBarWidget::RunMenu(MenuAction a, double t) {
    core::EditorState* ed = ctx->editor;
    if (!ed) return;
    switch (a) {
        case MenuAction::ExportNow:
            ed->ExportSelection();
            break;
        case MenuAction::AddToTimeline:
            ed->AddRangesToTimeline();
            break;
        case MenuAction::StartHere:
            // MarkIn takes no time argument, so the position has to move to the clicked spot
            // first; in the reverse order the start would be set at the old position. EndHere
            // keeps the same order for MarkOut.
            ed->SeekSource(t);
            ed->MarkIn();
            break;
        case MenuAction::EndHere:
            ed->SeekSource(t);
            ed->MarkOut();
            break;
        case MenuAction::PlaySegment:
            ed->TogglePlayRange();
            break;
        case MenuAction::Loop:
            ed->ToggleLoopRange();
            break;
        case MenuAction::Remove:
            ed->DeleteSelectedRange();
            break;
        case MenuAction::RemoveAll:
            ed->ClearRanges();
            break;
    }
}

}  // namespace zx::ui
