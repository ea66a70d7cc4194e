// Sections: the header row's layout, its painting, the time entry.
#include "ui/range_bar_header.h"

#include <string>
#include <vector>

#include "core/text_table.h"
#include "core/time_text.h"
#include "ui/glyphs.h"
#include "ui/panel_parts.h"
#include "ui/range_bar.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace zx::ui {
namespace {

using core::Tr;
using range_bar::kButtonH;
using range_bar::kWhite;
using range_bar::TextWidth;
using Zone = RangeBarWidget::Zone;

// Height of the buttons, spinners and fields, export now aside. The play and loop buttons take it
// as their width too, so they are square.
constexpr float kControlH = 28;
constexpr float kFieldW = 104;
constexpr float kSpinnerW = 17;
// Twice the 16 at which PaintHeader centres a button's icon, so the icon sits in the middle once
// the label is gone.
constexpr float kIconButtonW = 32;  // a labelled button without its label

// The labelled buttons' texts, in the order set start, set end, remove.
constexpr const char* kButtonLabels[3] = {"[ 시작", "끝 ]", "구간 해제"};

// LayoutHeader measures the labels with this, while PaintHeader builds the same size, weight and
// alignment for itself. The two must stay equal, or a label no longer fits the width measured for
// it.
gfx::TextStyle LabelStyle() {
    return UiText(kType.label, 600, gfx::TextAlign::Center);
}

}  // namespace

// ---- layout -------------------------------------------------------------------------------

void RangeBarWidget::LayoutHeader(gfx::IRenderer& r) {
    // header_ must be set before this runs. x walks right from its left edge, each piece moving it
    // by its own width plus a gap, while export now is placed from the right edge.
    const float cy = header_.y + header_.h / 2;
    auto zone = [this](Zone z) -> Rect& { return zones_[static_cast<std::size_t>(z)]; };
    const core::Range* sel = Selected();
    const std::vector<core::Range>* list = Ranges();

    float x = header_.x;
    zone(Zone::PlaySegment) = AtCentreY(x, cy, kControlH, kControlH);
    x += kControlH + 8;
    const float titleW = TextWidth(r, Tr("구간 선택"), UiText(kType.emphasis, 700));
    title_ = {x, header_.y, titleW, header_.h};
    x += titleW;
    // A zero width tells PaintHeader to draw no badge. One segment, or no list at all, leaves it
    // that way.
    badge_ = {};
    if (list && list->size() >= 2) {
        const gfx::SizeF t =
            r.MeasureText(std::to_string(list->size()), MonoText(kType.small, 700));
        x += 6;
        badge_ = AtCentreY(x, cy, t.w + 12, t.h + 4);
        x += badge_.w;
    }
    // The labelled buttons give up their labels, the last one first, when the row would
    // otherwise run under the export button (long English labels on a narrow window).
    const float exportW = TextWidth(r, Tr("바로 내보내기"), UiText(kType.large, 700)) + 52;
    const float tildeW = TextWidth(r, "~", UiText(kType.label, 400));
    const float labelW = TextWidth(r, Tr("길이"), UiText(kType.label, 400));
    // substr(3) cuts the leading three characters, so the text has the shape of the placeholder
    // beside it. It throws on a shorter string, so FormatTime must return at least three
    // characters. PaintHeader repeats the expression and has to match this one, since the width is
    // measured here.
    const std::string length =
        sel ? core::FormatTime(core::RangeLength(*sel)).substr(3) : std::string("--:--.--");
    const float lengthW = TextWidth(r, length, MonoText(kType.body, 600));
    // Everything to the right of the labelled buttons, up to and including loop: 321 in fixed
    // sizes and gaps plus the three measured texts. The terms follow the steps of x further down
    // one by one, so a gap changed there must be changed here, or the fit test below goes wrong.
    const float tailW = 8 + kSpinnerW + 3 + kFieldW + 8 + tildeW + 8 + kFieldW + 3 + kSpinnerW + 8 +
                        labelW + 5 + lengthW + 8 + kControlH;
    const Zone labelled[3] = {Zone::SetStart, Zone::SetEnd, Zone::Remove};
    const float gaps[3] = {8, 6, 6};
    float fullW[3];
    // The 38 is the 29 to the left of the label, which holds the icon, and the 9 to its right, as
    // PaintHeader insets them. A label 40 wide gives a button of 78.
    for (int i = 0; i < 3; ++i) fullW[i] = TextWidth(r, Tr(kButtonLabels[i]), LabelStyle()) + 38;
    const float limit = header_.Right() - exportW - 8;
    // Tries 0 to 3 buttons without labels and keeps the first arrangement that fits. With compact
    // = 1, i >= 2 holds for remove alone; with 2, set end joins it. If even three do not fit, the
    // loop runs out with all of them compact and the row is laid out regardless.
    for (int compact = 0; compact <= 3; ++compact) {
        float end = x + tailW;
        for (int i = 0; i < 3; ++i) {
            compact_[static_cast<std::size_t>(i)] = i >= 3 - compact;
            end += gaps[i] + (compact_[static_cast<std::size_t>(i)] ? kIconButtonW : fullW[i]);
        }
        if (end <= limit) break;
    }
    for (int i = 0; i < 3; ++i) {
        x += gaps[i];
        // compact_ still holds the last arrangement tried above, and PaintHeader reads it to leave
        // out the labels.
        const float w = compact_[static_cast<std::size_t>(i)] ? kIconButtonW : fullW[i];
        zone(labelled[i]) = AtCentreY(x, cy, w, kControlH);
        x += w;
    }
    x += 8;
    const Rect startSpin = AtCentreY(x, cy, kSpinnerW, kControlH);
    // The upper half of the spinner raises and the lower half lowers, each 14 high; the two touch,
    // so no point between them misses both.
    zone(Zone::StartPlus) = {startSpin.x, startSpin.y, startSpin.w, startSpin.h / 2};
    zone(Zone::StartMinus) = {startSpin.x, startSpin.y + startSpin.h / 2, startSpin.w,
                              startSpin.h / 2};
    x += kSpinnerW + 3;
    zone(Zone::StartField) = AtCentreY(x, cy, kFieldW, kControlH);
    x += kFieldW + 8;
    tilde_ = {x, header_.y, tildeW, header_.h};
    x += tildeW + 8;
    zone(Zone::EndField) = AtCentreY(x, cy, kFieldW, kControlH);
    x += kFieldW + 3;
    const Rect endSpin = AtCentreY(x, cy, kSpinnerW, kControlH);
    zone(Zone::EndPlus) = {endSpin.x, endSpin.y, endSpin.w, endSpin.h / 2};
    zone(Zone::EndMinus) = {endSpin.x, endSpin.y + endSpin.h / 2, endSpin.w, endSpin.h / 2};
    x += kSpinnerW + 8;
    lengthLabel_ = {x, header_.y, labelW, header_.h};
    x += labelW + 5;
    lengthValue_ = {x, header_.y, lengthW, header_.h};
    x += lengthW + 8;
    zone(Zone::Loop) = AtCentreY(x, cy, kControlH, kControlH);

    zone(Zone::ExportNow) = AtCentreY(header_.Right() - exportW, cy, exportW, kButtonH);
}

// ---- painting -----------------------------------------------------------------------------

void RangeBarWidget::PaintHeader(gfx::IRenderer& r) {
    // Draws from the rects and flags of the last layout, so LayoutHeader must have run for the
    // same document state. Add to timeline is painted here as well, though LayoutHeader does not
    // place it.
    const Palette& p = Pal();
    const core::Range* sel = Selected();
    const core::PlayMode mode = doc_ ? doc_->playMode : core::PlayMode::Stopped;
    auto rect = [this](Zone z) { return ZoneRect(z); };
    auto hovered = [this](Zone z) { return hover_ == z; };

    // Play-segment button.
    const Rect play = rect(Zone::PlaySegment);
    if (sel) {
        r.FillRoundRect({play, 6}, hovered(Zone::PlaySegment) ? p.accentHover : p.accent);
    } else {
        r.FillRoundRect({play, 6}, p.surface);
        StrokeInsetRound(r, play, 6, p.ink08);
    }
    // The pause glyph stands for PlayRange alone; while looping, this button keeps the play glyph
    // and the loop button shows the state instead.
    DrawIcon(r, mode == core::PlayMode::PlayRange ? Glyph::Pause : Glyph::Play, play.Center(), 16,
             sel ? kWhite : p.textDisabled);

    r.DrawText(Tr("구간 선택"), title_, UiText(kType.emphasis, 700), p.textTertiary);
    // Ranges() may be null in general. Here a badge with a width means that the layout found a
    // list of two or more, and that is what permits the dereference.
    if (badge_.w > 0) {
        r.FillRoundRect({badge_, badge_.h / 2}, p.accent.WithAlpha(0.22f));
        r.DrawText(std::to_string(Ranges()->size()), badge_,
                   MonoText(kType.small, 700, gfx::TextAlign::Center), p.accentTextStrong);
    }

    // Labelled buttons.
    struct Labelled {
        Zone zone;
        const char* label;
        Glyph glyph;
        bool active;
    };
    // Setting an edge needs a medium with a length but no selection, whereas remove needs a
    // selected segment. An inactive button differs in colour only; its zone stays in place.
    const bool medium = Duration() > 0;
    const Labelled buttons[3] = {{Zone::SetStart, kButtonLabels[0], Glyph::SegmentStart, medium},
                                 {Zone::SetEnd, kButtonLabels[1], Glyph::SegmentEnd, medium},
                                 {Zone::Remove, kButtonLabels[2], Glyph::Remove, sel != nullptr}};
    for (std::size_t i = 0; i < 3; ++i) {
        const Labelled& btn = buttons[i];
        const Rect br = rect(btn.zone);
        PaintSecondaryButton(r, br, 6, hovered(btn.zone));
        const Color c = !btn.active ? p.textDisabled : hovered(btn.zone) ? p.text : p.textSecondary;
        DrawIcon(r, btn.glyph, {br.x + 16, br.y + br.h / 2}, 16, c);
        if (compact_[i]) continue;
        // The insets undo the 38 added in LayoutHeader, which leaves exactly the measured label
        // width.
        r.DrawText(Tr(btn.label), {br.x + 29, br.y, br.w - 29 - 9, br.h},
                   UiText(kType.label, 600, gfx::TextAlign::Center), c);
    }

    // Spinners and time fields.
    const Color spinColor = sel ? p.textSecondary : p.textFaint;
    for (Zone z : {Zone::StartPlus, Zone::StartMinus, Zone::EndPlus, Zone::EndMinus}) {
        const Rect sr = rect(z);
        if (sel && hovered(z)) r.FillRect(sr, p.ink.WithAlpha(0.08f));
        const bool up = z == Zone::StartPlus || z == Zone::EndPlus;
        DrawIcon(r, up ? Glyph::ChevronUp : Glyph::ChevronDown, sr.Center(), 11, spinColor);
    }
    const gfx::TextStyle fieldStyle = MonoText(kType.body, 400, gfx::TextAlign::Center);
    for (EntryMode m : {EntryMode::Start, EntryMode::End}) {
        const Rect fr = rect(m == EntryMode::Start ? Zone::StartField : Zone::EndField);
        r.FillRoundRect({fr, 5}, p.well);
        const bool editing = entry_ == m;
        if (editing) {
            StrokeInsetRound(r, fr, 5, p.accent, 1.5f);
        } else {
            StrokeInsetRound(r, fr, 5, p.ink08);
        }
        std::string text;
        // The typed text takes precedence over the selected segment's time, so a change of the
        // segment does not show in a field while it is being edited.
        if (editing) {
            text = entryText_;
        } else if (sel) {
            text = core::FormatTime(m == EntryMode::Start ? sel->s : sel->e);
        } else {
            text = "--:--:--.--";
        }
        const float tw = r.MeasureText(text, fieldStyle).w;
        const float cx = fr.x + fr.w / 2;
        // A fresh entry is shown as selected text, because the next digit replaces all of it. Once
        // it is no longer fresh, the caret below takes the place of the highlight.
        if (editing && entryFresh_ && !text.empty()) {
            r.FillRect({cx - (tw + 4) / 2, fr.y + 5, tw + 4, fr.h - 10}, p.accent.WithAlpha(0.30f));
        }
        r.DrawText(text, fr, fieldStyle, p.text);
        if (editing && !entryFresh_) {
            // The text is centred, so its right end lies half its width from the middle: for a
            // text 60 wide the caret stands at cx + 31.
            r.FillRect({cx + tw / 2 + 1, fr.y + (fr.h - 14) / 2, 1, 14}, p.text);
        }
    }
    r.DrawText("~", tilde_, UiText(kType.label, 400), p.textDisabled);
    r.DrawText(Tr("길이"), lengthLabel_, UiText(kType.label, 400), p.textMuted);
    r.DrawText(sel ? core::FormatTime(core::RangeLength(*sel)).substr(3) : "--:--.--", lengthValue_,
               MonoText(kType.body, 600), p.accentText);

    // Loop button.
    const Rect loop = rect(Zone::Loop);
    if (mode == core::PlayMode::LoopRange) {
        r.FillRoundRect({loop, 6}, hovered(Zone::Loop) ? p.accentHover : p.accent);
    } else if (hovered(Zone::Loop)) {
        r.FillRoundRect({loop, 6}, p.ink.WithAlpha(0.05f));
    }
    if (mode != core::PlayMode::LoopRange) StrokeInsetRound(r, loop, 6, p.ink08);
    DrawIcon(r, Glyph::Loop, loop.Center(), 16,
             mode == core::PlayMode::LoopRange ? kWhite
             : sel                             ? p.textSecondary
                                               : p.textDisabled);

    // Export now and add to timeline.
    const Rect exp = rect(Zone::ExportNow);
    PaintPrimaryButton(r, exp, 7, hovered(Zone::ExportNow), actionsEnabled_);
    r.DrawText(Tr("바로 내보내기"), exp, UiText(kType.large, 700, gfx::TextAlign::Center),
               PrimaryLabelColor(actionsEnabled_));

    const Rect add = rect(Zone::AddToTimeline);
    if (actionsEnabled_) {
        // The layer is only as large as the clip: unclipped it would be the whole window.
        r.PushClip({add.x - 2, add.y - 2, add.w + 4, add.h + 4});
        r.PushOpacity(0.92f);
        r.FillRoundRect({add, 7}, hovered(Zone::AddToTimeline) ? p.accentHover : p.accent);
        // The pops run in reverse order: the opacity layer ends first, then the clip around it.
        r.Pop();
        r.Pop();
    } else {
        r.FillRoundRect({add, 7}, p.surface);
    }
    const Color addInk = PrimaryLabelColor(actionsEnabled_);
    DrawIcon(r, Glyph::Add, {add.x + 24, add.y + add.h / 2}, 16, addInk);
    const gfx::TextStyle addStyle = UiText(kType.body, 700);
    const float addLabelW = r.MeasureText(Tr("타임라인에 추가"), addStyle).w;
    // The icon is 16 wide around x + 24 and so ends at 32; the label follows 8 later, and the key
    // badge another 8 after the label.
    r.DrawText(Tr("타임라인에 추가"), {add.x + 40, add.y, addLabelW, add.h}, addStyle, addInk);
    const gfx::TextStyle keyStyle = UiText(kType.caption, 600, gfx::TextAlign::Center);
    const float keyW = r.MeasureText("↵", keyStyle).w + 10;
    const Rect key{add.x + 40 + addLabelW + 8, add.y + (add.h - 18) / 2, keyW, 18};
    r.FillRoundRect({key, 5}, actionsEnabled_ ? Color{1, 1, 1, 0.20f} : p.ink08);
    r.DrawText("↵", key, keyStyle, addInk);
}

// ---- time entry ---------------------------------------------------------------------------

void RangeBarWidget::BeginEntry(EntryMode mode) {
    // With a segment selected, its time is filled in and marked fresh, so typing replaces it.
    // Without one the entry starts empty, with a caret. Text still open in the other field is
    // dropped unless it was committed before.
    entry_ = mode;
    entryText_.clear();
    entryFresh_ = false;
    if (const core::Range* sel = Selected()) {
        entryText_ = core::FormatTime(mode == EntryMode::Start ? sel->s : sel->e);
        entryFresh_ = true;
    }
    Invalidate(*ctx);
}

// Hands the text to the editor as typed, even if it is empty or incomplete. The entry is closed
// before the editor is called, so code reached from there finds no entry open and a nested commit
// returns at once. Without an editor the text is discarded.
void RangeBarWidget::CommitTimeEntry() {
    if (entry_ == EntryMode::None) return;
    const bool isEnd = entry_ == EntryMode::End;
    const std::string text = std::move(entryText_);
    entry_ = EntryMode::None;
    entryText_.clear();
    entryFresh_ = false;
    if (ctx->editor) ctx->editor->EnterRangeTime(isEnd, text);
    Invalidate(*ctx);
}

// Returns false only when no entry is open; during one, even keys without a meaning here count as
// handled.
bool RangeBarWidget::OnKey(const KeyEvent& e) {
    if (entry_ == EntryMode::None) return false;
    switch (e.key) {
        case Key::Char: {
            const uint32_t c = e.ch;
            // Other characters are swallowed and leave a fresh entry fresh. As ASCII alone gets
            // through, the cast to char below loses nothing and Backspace removes one whole
            // character.
            if (!((c >= '0' && c <= '9') || c == ':' || c == '.')) return true;
            if (entryFresh_) {
                entryText_.clear();
                entryFresh_ = false;
            }
            // Past the limit a digit is dropped without a sign. The check comes after the clearing
            // above, so a fresh entry accepts the first digit whatever its length.
            if (entryText_.size() < kMaxEntryChars) entryText_.push_back(static_cast<char>(c));
            break;
        }
        case Key::Enter:
            CommitTimeEntry();
            break;
        case Key::Escape:
            // Drops the text without calling the editor, so the segment keeps its time.
            entry_ = EntryMode::None;
            entryText_.clear();
            entryFresh_ = false;
            break;
        case Key::Tab: {
            // Has to be worked out before the commit, which resets entry_ to None: computed
            // afterwards it would give Start every time, and Tab in the start field would never
            // reach the end field.
            const EntryMode next = entry_ == EntryMode::Start ? EntryMode::End : EntryMode::Start;
            CommitTimeEntry();
            BeginEntry(next);
            break;
        }
        case Key::Backspace:
            // A fresh entry counts as selected, so one Backspace empties it whole.
            if (entryFresh_) {
                entryText_.clear();
                entryFresh_ = false;
            } else if (!entryText_.empty()) {
                entryText_.pop_back();
            }
            break;
        default:
            return true;
    }
    Invalidate(*ctx);
    return true;
}

}  // namespace zx::ui
