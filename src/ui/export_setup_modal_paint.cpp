// The export setup dialog's painting, top to bottom: mode cards and description, the notice,
// the fast information rows or the convert grid, the save options, the options, the summary
// and the buttons; the open dropdown last. Every zone's hit rectangle is written here, so the
// rectangles always match what is on screen. ContentHeight (export_setup_modal.cpp) follows
// the same steps.
#include <cctype>
#include <cstdio>

#include "core/text_table.h"
#include "ui/export_setup_modal.h"
#include "ui/glyphs.h"
#include "ui/theme.h"

namespace zx::ui {
namespace {

using P = ExportSetupModal::Part;
using core::ExportMode;

// Text and tick colour on top of an accent fill. It is fixed instead of coming from the palette,
// so it stays the same whatever Pal() returns.
constexpr Color kWhite{1, 1, 1, 1};

// The cast to unsigned char is needed because std::toupper has undefined behaviour for negative
// values, which the bytes of non-ASCII text can be where char is signed.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Copies the first view into a string before appending, since two string_views have no operator+
// to join them.
std::string Concat(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}

gfx::TextStyle Centered(float size, int weight) {
    return UiText(size, weight, gfx::TextAlign::Center);
}

}  // namespace

// Each section helper takes the y it starts at and returns the y for the next one, so a block that
// is hidden or grows moves everything below it without further bookkeeping. The side margin is 18
// on both sides: a content width of 560 leaves w = 524.
void ExportSetupModal::PaintContent(gfx::IRenderer& r, Rect content) {
    // Cleared before anything is placed, because a zone that is not painted this time would
    // otherwise keep its old rectangle and still be hit. Switching to fast mode, for example,
    // leaves the seven selects of the convert grid empty.
    rects_.fill(Rect{});
    const float x0 = content.x + 18;
    const float w = content.w - 36;
    float y = content.y + 12;
    y = PaintModeCards(r, x0, y, w);
    y = PaintNotice(r, x0, y, w);
    y = settings_.mode == ExportMode::Fast ? PaintFastInfo(r, x0, y, w)
                                           : PaintConvertGrid(r, x0, y, w);
    y = PaintSaveOptions(r, x0, y, w);
    y = PaintOptions(r, x0, y, w);
    PaintButtons(r, x0, y, w);
    // Painted last because it lies over the sections below its field. The popup object can still
    // exist while it is closing, so the flag is tested as well as the pointer; PaintSelect uses
    // the same test for its open look.
    if (dropdown_ && !dropdownClosing_) dropdown_->Paint(r);
}

// Splits one 32 high row into two equal cards and puts a line describing the current mode below.
// The block takes 56: the row and a gap of 4, then a text line of 16 and a gap of 4.
float ExportSetupModal::PaintModeCards(gfx::IRenderer& r, float x0, float y, float w) {
    const Palette& pal = Pal();
    const Rect row{x0, y, w, 32};
    r.FillRoundRect({row, 6}, pal.timelineBackground);
    StrokeInsetRound(r, row, 6, pal.ink08);
    const bool fast = settings_.mode == ExportMode::Fast;
    const Rect cards[2] = {{x0, y, w / 2, 32}, {x0 + w / 2, y, w / 2, 32}};
    const P parts[2] = {P::FastModeCard, P::ConvertModeCard};
    const char* labels[2] = {"⚡ 고속 모드 (무손실)", "변환 모드 (인코딩)"};
    for (int i = 0; i < 2; ++i) {
        // Exactly one card is current: for i = 0 this is true in fast mode, for i = 1 it is true
        // when the mode is not fast.
        const bool current = fast == (i == 0);
        // The current card is placed too, so it has a hit rectangle like the other one; only the
        // hover tint is left to the card that is not selected.
        Place(parts[i], cards[i]);
        if (current) {
            r.FillRoundRect({cards[i], 6}, pal.accent);
        } else if (hovered_ == parts[i]) {
            r.FillRoundRect({cards[i], 6}, pal.ink.WithAlpha(0.05f));
        }
        r.DrawText(core::Tr(labels[i]), cards[i], Centered(12, 700),
                   current ? kWhite : pal.textTertiary);
    }
    y += 36;
    gfx::TextStyle description = UiText(11, 400);
    description.ellipsis = true;
    r.DrawText(core::Tr(fast ? "화질 저하 없는 빠른 작업 모드"
                             : "원하는 설정으로 인코딩 가능한 모드 (느림) — 가능하면 NVENC "
                               "하드웨어 가속 자동 사용"),
               {x0, y, w, 16}, description, pal.textDisabled);
    return y + 20;
}

// Returns y unchanged when there is nothing to say, so a hidden notice leaves no gap. When shown
// it takes 48, a box of 42 and a gap of 6, and ContentHeight has to count the same amount.
float ExportSetupModal::PaintNotice(gfx::IRenderer& r, float x0, float y, float w) {
    if (!ShowsNotice()) return y;
    const Palette& pal = Pal();
    const bool fast = settings_.mode == ExportMode::Fast;
    const Rect box{x0, y, w, 42};
    const Color tint = fast ? kAttention : pal.accent;
    r.FillRoundRect({box, 6}, tint.WithAlpha(0.1f));
    StrokeInsetRound(r, box, 6, tint.WithAlpha(fast ? 0.32f : 0.35f));
    std::string first;
    std::string second;
    // Fast mode explains why the segments cannot be joined and how many files result; convert mode
    // explains why the dialog changed mode. The texts are translated in pieces because the blocker
    // or the count is inserted between them: three items give "구간 3개를 …".
    if (fast) {
        first = Concat(core::Tr("고속 모드로는 하나로 합칠 수 없습니다 — "), blocker_);
        second = std::string(core::Tr("구간 ")) + std::to_string(items_.size()) +
                 std::string(core::Tr(
                     "개를 각각 별도 파일로 저장합니다. 합치려면 변환 모드를 사용하세요."));
    } else {
        first = Concat(core::Tr("고속 모드를 쓸 수 없어 변환 모드로 전환했습니다 — "), blocker_);
        second = std::string(
            core::Tr(mixed_ ? "영상과 오디오 소스는 합칠 수 없어 구간별로 나눠 저장합니다."
                            : "변환 모드는 다시 인코딩하지만, 형식이 달라도 하나의 파일로 합칠 수 "
                              "있습니다."));
    }
    // The box has a fixed height with room for one line each at y + 5 and y + 21, so a long
    // blocker or translation is cut with an ellipsis instead of wrapping out of the box.
    gfx::TextStyle firstStyle = UiText(11, 700);
    firstStyle.ellipsis = true;
    gfx::TextStyle secondStyle = UiText(10.5f, 400);
    secondStyle.ellipsis = true;
    r.DrawText(first, {x0 + 12, y + 5, w - 24, 16}, firstStyle,
               fast ? pal.warning : pal.accentText);
    r.DrawText(second, {x0 + 12, y + 21, w - 24, 16}, secondStyle, pal.textSecondary);
    return y + 48;
}

// Describes the first item only; when the items are not compatible, the format and video rows get
// a suffix saying that there are others. With no items these two rows show "-". The block takes
// 78: three rows of 24 and a gap of 6.
float ExportSetupModal::PaintFastInfo(gfx::IRenderer& r, float x0, float y, float w) {
    const Palette& pal = Pal();
    const core::ExportItem* first = items_.empty() ? nullptr : &items_.front();
    const std::string checking(core::Tr("확인 중…"));

    std::string format = first ? Upper(first->ext) : "-";
    if (first && !compatible_) format += core::Tr(" 외");

    std::string video;
    if (!first) {
        // Audio-only is tested before the codec text is built, so such an item never shows
        // "checking" in the video row, even before the analysis arrives.
        video = "-";
    } else if (core::IsAudioOnly(*first)) {
        video = core::Tr("오디오 전용 (비디오 없음)");
    } else {
        const std::string codec =
            !analysisReady_ ? checking
                            : Upper(videoCodecNames_.empty() ? std::string() : videoCodecNames_[0]);
        // A source the analysis could not read has no codec name: the line then starts with
        // the picture size instead of an empty name and a comma.
        char buf[256];
        // The size and rate come from the item itself and are therefore shown before the analysis
        // is in; only the codec part reads "checking" until then. With the codec name "h264" the
        // finished line is "H264, 1920x1080, 29.970fps".
        std::snprintf(buf, sizeof buf, "%dx%d, %.3ffps", first->width, first->height,
                      static_cast<double>(first->fps));
        video = codec.empty() ? std::string(buf) : codec + ", " + buf;
    }
    if (first && !compatible_) video += core::Tr("  (+ 형식 다른 소스)");

    std::string audio = checking;
    // Once the analysis is in, an empty name is shown as no audio; before that, the row keeps the
    // "checking" text, so the two states cannot be confused.
    if (analysisReady_) {
        const std::string name = audioCodecNames_.empty() ? std::string() : audioCodecNames_[0];
        audio = name.empty() ? std::string(core::Tr("(오디오 없음)")) : Upper(name);
    }

    const std::pair<const char*, std::string> rows[3] = {
        {"파일 형식", format}, {"비디오 정보", video}, {"오디오 정보", audio}};
    gfx::TextStyle value = UiText(11.5f, 400);
    value.ellipsis = true;
    for (const auto& [label, text] : rows) {
        r.DrawText(core::Tr(label), {x0, y, 90, 24}, UiText(11.5f, 500), pal.textTertiary);
        r.DrawText(text, {x0 + 96, y, w - 96, 24}, value, pal.textSecondary);
        y += 24;
    }
    return y + 6;
}

// Lays the selects out in two columns with 16 between them: w = 524 gives cells 254 wide, the
// second column starting 270 to the right of x0. Rows are 56 apart, a cell of 52 and a gap of 4.
// The last row adds no gap, because PaintSaveOptions starts with its own 14, so the grid takes
// 220.
float ExportSetupModal::PaintConvertGrid(gfx::IRenderer& r, float x0, float y, float w) {
    const float cw = (w - 16) / 2;
    const float x1 = x0 + cw + 16;
    const core::ExportSettings& s = settings_;
    const auto quality = core::QualityRow(s.quality).label;
    const auto speed =
        core::kSpeedChoices[static_cast<std::size_t>(core::SpeedChoiceIndex(s.speed))];
    // Looks up the label for an enum value. A value outside the table falls back to the first
    // label instead of reading past the end; a negative one becomes a huge size_t and falls back
    // the same way. The table must have at least one entry.
    auto at = [](auto labels, auto value) {
        const auto i = static_cast<std::size_t>(value);
        return i < labels.size() ? labels[i] : labels[0];
    };
    PaintSelect(r, P::VideoCodecSelect, {x0, y, cw, 52}, core::Tr("비디오 코덱"),
                at(core::kVideoCodecLabels, s.videoCodec));
    PaintSelect(r, P::AudioCodecSelect, {x1, y, cw, 52}, core::Tr("오디오 코덱"),
                core::Tr(at(core::kAudioCodecLabels, s.audioCodec)));
    PaintSelect(r, P::QualitySelect, {x0, y + 56, cw, 52}, core::Tr("비디오 품질"),
                core::Tr(quality));
    PaintSelect(r, P::FrameRateSelect, {x1, y + 56, cw, 52}, core::Tr("프레임레이트"),
                core::Tr(at(core::kFrameRateLabels, s.frameRate)));
    PaintSelect(r, P::ResolutionSelect, {x0, y + 112, cw, 52}, core::Tr("해상도"),
                core::Tr(at(core::kResolutionLabels, s.resolution)));
    PaintSelect(r, P::SpeedSelect, {x1, y + 112, cw, 52}, core::Tr("재생 속도"), speed.label);
    // This select shows a fixed label and not a current value, unlike the other six. It stands
    // alone in the left column of the fourth row.
    PaintSelect(r, P::PresetSelect, {x0, y + 168, cw, 52}, core::Tr(core::kPresetsTitle),
                core::Tr(core::kPresetFieldLabel));
    return y + 3 * 56 + 52;
}

// The height of this section does not depend on the settings: it takes 160 whatever the name,
// folder and check boxes hold.
float ExportSetupModal::PaintSaveOptions(gfx::IRenderer& r, float x0, float y, float w) {
    const Palette& pal = Pal();
    y += 14;
    r.DrawText(core::Tr("저장 옵션"), {x0, y, w, 20}, UiText(11.5f, 700), pal.textTertiary);
    y += 20;

    PaintNameField(r, {x0, y, w, 32});
    y += 36;

    // The label must end at x0 + 226 because the output name preview starts in the same row at x0
    // + 230.
    PaintCheck(r, P::KeepNameCheck, {x0, y, 220, 24}, core::Tr("원본 파일명 유지 (뒤에 _cut)"),
               settings_.keepSourceName, x0 + 226);
    // Asked from the planner on each paint, so the preview follows a change of mode, joining or
    // name without being told. Only the first name is written out: three outputs read "→ first
    // name  외 2개". With no names the row keeps its height and the preview is left out.
    const std::vector<std::string> names = exporting::OutputNames(settings_, items_);
    if (!names.empty()) {
        std::string arrow = "→ " + names.front();
        if (names.size() > 1) {
            arrow += core::Tr("  외 ");
            arrow += std::to_string(names.size() - 1);
            arrow += core::Tr("개");
        }
        gfx::TextStyle style = UiText(10.5f, 500);
        style.ellipsis = true;
        r.DrawText(arrow, {x0 + 230, y, w - 230, 24}, style, pal.accentText);
    }
    y += 30;

    // The 140 kept free on the right is two buttons of 64, each with a gap of 6 before it, so the
    // second button ends exactly at x0 + w.
    const Rect folder{x0, y, w - 140, 32};
    r.FillRoundRect({folder, 6}, pal.timelineBackground);
    StrokeInsetRound(r, folder, 6, pal.ink08);
    // Both cases show the same text, but only the check box dims it. An empty folder with the box
    // off keeps the normal colour.
    const bool placeholder = settings_.saveToSourceFolder || settings_.outputDir.empty();
    gfx::TextStyle folderStyle = UiText(11.5f, 400);
    folderStyle.ellipsis = true;
    r.DrawText(placeholder ? std::string(core::Tr("(원본 파일 위치)")) : settings_.outputDir,
               {folder.x + 10, folder.y, folder.w - 20, folder.h}, folderStyle,
               settings_.saveToSourceFolder ? pal.textDisabled : pal.textSecondary);
    const Rect change{folder.Right() + 6, y, 64, 32};
    const Rect open{change.Right() + 6, y, 64, 32};
    PaintButton(r, P::ChangeFolderButton, change, core::Tr("변경"));
    PaintButton(r, P::OpenFolderButton, open, core::Tr("열기"));
    y += 36;

    // Shares its row with the note that starts at x0 + 268, hence the label limit of x0 + 264.
    PaintCheck(r, P::SourceFolderCheck, {x0, y, 260, 24}, core::Tr("원본 파일과 같은 위치에 저장"),
               settings_.saveToSourceFolder, x0 + 264);
    gfx::TextStyle note = UiText(10, 400);
    note.ellipsis = true;
    r.DrawText(core::Tr("원본 파일은 덮어쓰지 않습니다 (같은 이름이면 자동으로 번호를 붙여 저장)"),
               {x0 + 268, y, w - 268, 24}, note, pal.textDisabled);
    return y + 24;
}

// The rows depend on the settings and the analysis. The section takes at least 150; joining adds
// 24 for the chapters row, chapters another 14 for its note, and smart cut 40, so the tallest form
// is 228. A new conditional row needs the same condition and height in ContentHeight.
float ExportSetupModal::PaintOptions(gfx::IRenderer& r, float x0, float y, float w) {
    const Palette& pal = Pal();
    y += 14;
    r.DrawText(core::Tr("옵션"), {x0, y, w, 20}, UiText(11.5f, 700), pal.textTertiary);
    y += 20;

    PaintCheck(r, P::MergeCheck, {x0, y, 240, 24}, core::Tr("하나의 파일로 합치기"),
               settings_.merge, x0 + w);
    y += 24;
    if (settings_.merge) {
        // The indent of 26 equals the label offset in PaintCheck, so this box stands under the
        // label of the row above; its note at 52 is aligned with its own label in the same way.
        // Hiding the row does not change settings_.chapters.
        PaintCheck(r, P::ChaptersCheck, {x0 + 26, y, 320, 24},
                   core::Tr("재생 시간 정보를 텍스트 파일(유튜브)로 저장"), settings_.chapters,
                   x0 + w);
        y += 24;
        if (settings_.chapters) {
            r.DrawText(core::Tr("유튜브 설명란에 붙여넣으면 챕터로 인식되는 형식 (0:00 부터 시작)"),
                       {x0 + 52, y, w - 52, 14}, UiText(10, 400), pal.textDisabled);
            y += 14;
        }
    }
    PaintCheck(r, P::ExtractMp3Check, {x0, y, 260, 24},
               core::Tr("오디오 트랙 추출하기 (.mp3 추가 생성)"), settings_.extractMp3, x0 + w);
    y += 24;
    PaintCheck(r, P::RemoveAudioCheck, {x0, y, 260, 24},
               core::Tr("오디오 트랙 제거하기 (영상에 소리 없음)"), settings_.removeAudio, x0 + w);
    y += 24;
    // This can turn true between two paints when the analysis arrives, which moves the summary and
    // the buttons down by 40.
    if (ShowsSmartCut()) {
        PaintCheck(r, P::SmartCutCheck, {x0, y, 200, 24}, core::Tr("스마트 컷"), settings_.smartCut,
                   x0 + w);
        y += 24;
        gfx::TextStyle note = UiText(10.5f, 400);
        note.ellipsis = true;
        // The note describes the effect of the current state, on or off, so it changes with the
        // check box while the height stays the same.
        r.DrawText(core::Tr(settings_.smartCut
                                ? "구간 시작 부분만 정밀 재인코딩해 지정한 지점부터 프레임 "
                                  "정확하게 시작합니다 (나머지는 무손실 복사)"
                                : "구간이 직전 키프레임부터 시작됩니다 — 지정 지점보다 앞부분이 "
                                  "조금 포함될 수 있습니다"),
                   {x0 + 26, y, w - 26, 16}, note, pal.textMuted);
        y += 16;
    }
    y += 10;
    gfx::TextStyle summary = UiText(11, 500);
    summary.ellipsis = true;
    r.DrawText(exporting::ExportSummary(settings_, items_), {x0, y, w, 20}, summary,
               pal.accentText);
    return y + 34;
}

// Placed from the right edge inwards: Start is 132 wide, then a gap of 8, then Cancel at 84, which
// puts the left edge of Cancel at x0 + w - 224.
void ExportSetupModal::PaintButtons(gfx::IRenderer& r, float x0, float y, float w) {
    const Rect start{x0 + w - 132, y, 132, 34};
    const Rect cancel{start.x - 8 - 84, y, 84, 34};
    PaintButton(r, P::CancelButton, cancel, core::Tr("취소"));
    // Start is drawn in the primary style and not through PaintButton, so its rectangle has to be
    // recorded here; without this line it could not be hit.
    Place(P::StartButton, start);
    const bool enabled = PartEnabled(P::StartButton);
    PaintPrimaryButton(r, start, 6, hovered_ == P::StartButton && enabled, enabled);
    r.DrawText(core::Tr("▶  시작"), start, Centered(12.5f, 700), PrimaryLabelColor(enabled));
}

// ---- the shared controls -----------------------------------------------------------------

void ExportSetupModal::PaintNameField(gfx::IRenderer& r, Rect field) {
    // Outside editing the field shows the stored name or a placeholder; during editing it shows
    // buffer_ and composition_ instead, and settings_.outputName is not read here.
    const Palette& pal = Pal();
    Place(P::NameField, field);
    r.FillRoundRect({field, 6}, pal.timelineBackground);
    if (editing_) {
        StrokeInsetRound(r, field, 6, pal.accent, 1.5f);
    } else {
        StrokeInsetRound(r, field, 6, pal.ink08, 1.0f);
    }
    const gfx::TextStyle style = UiText(12, 400);
    const Rect text{field.x + 10, field.y, field.w - 20, field.h};
    if (!editing_) {
        if (!settings_.outputName.empty()) {
            r.DrawText(settings_.outputName, text, style,
                       settings_.keepSourceName ? pal.textDisabled : pal.text);
        } else {
            r.DrawText(core::Tr("(원본 파일명)"), text, style, pal.textDisabled);
        }
        return;
    }
    // The buffer, the input method's composition (underlined, not yet part of the name) and
    // the caret. A line wider than the field scrolls so that the caret stays in view.
    const float bufferW = r.MeasureText(buffer_, style).w;
    const float composeW = r.MeasureText(composition_, style).w;
    const float caretW = r.MeasureText("_", style).w;
    // How far the whole line is wider than the field. With text.w = 504, a buffer of 480, a
    // composition of 30 and a caret of 8, over is 14: the line starts 14 further left and the
    // caret ends exactly at the right edge. Zero or less means it fits and is not moved.
    const float over = bufferW + composeW + caretW - text.w;
    const float x = text.x - (over > 0 ? over : 0);
    // Keeps the part scrolled out on the left from being drawn over the border and beyond. It
    // needs the matching Pop at the end, which is why the return for the idle field comes before
    // it.
    r.PushClip(text);
    if (composition_.empty()) {
        // The rectangle is widened by the same amount it was moved left, so its right edge stays
        // at the right edge of the field.
        r.DrawText(buffer_ + "_", {x, text.y, text.w + (over > 0 ? over : 0), text.h}, style,
                   pal.text);
    } else {
        // Drawn in three pieces so that only the composition is underlined; each box is one wider
        // than its measured text to leave room for it.
        r.DrawText(buffer_, {x, text.y, bufferW + 1, text.h}, style, pal.text);
        const float cx = x + bufferW;
        r.DrawText(composition_, {cx, text.y, composeW + 1, text.h}, style, pal.text);
        // The underline lies 0.62 of the font size below the middle of the field: at size 12 in a
        // field 32 high, about 23.4 from the top.
        const float base = text.y + text.h / 2 + style.size * 0.62f;
        r.DrawLine({cx, base}, {cx + composeW, base}, pal.text, 1);
        r.DrawText("_", {cx + composeW, text.y, caretW + 1, text.h}, style, pal.text);
    }
    r.Pop();
}

void ExportSetupModal::PaintCheck(gfx::IRenderer& r, Part part, Rect row, std::string_view label,
                                  bool checked, float labelRight) {
    const Palette& pal = Pal();
    // The whole row is the hit zone, not just the 17 wide box. It is recorded for a disabled
    // control too; whether a click counts is the separate question PartEnabled answers.
    Place(part, row);
    const bool enabled = PartEnabled(part);
    const bool hovered = enabled && hovered_ == part;
    const Rect box{row.x, row.y + (row.h - 17) / 2, 17, 17};
    if (checked) {
        const Color fill =
            enabled ? (hovered ? pal.accentHover : pal.accent) : pal.accent.WithAlpha(0.35f);
        r.FillRoundRect({box, 4}, fill);
        DrawIcon(r, Glyph::Check, box.Center(), 13, enabled ? kWhite : kWhite.WithAlpha(0.6f));
    } else {
        if (hovered) r.FillRoundRect({box, 4}, pal.ink.WithAlpha(0.08f));
        StrokeInsetRound(r, box, 4, pal.ink.WithAlpha(enabled ? (hovered ? 0.55f : 0.30f) : 0.15f),
                         1.5f);
    }
    gfx::TextStyle style = UiText(12, 400);
    style.ellipsis = true;
    // The width runs from the label's start to labelRight, not to the end of the row, so a long
    // label can be readable beyond the area that reacts to the mouse.
    r.DrawText(label, {row.x + 26, row.y, labelRight - row.x - 26, row.h}, style,
               enabled ? (hovered ? pal.text : pal.textSecondary) : pal.textDisabled);
}

// Divides the cell of 52 into a label of 16, a gap of 4 and a box of 32. Only the box is the hit
// zone, and it is the rectangle that also gets the open and hover looks.
void ExportSetupModal::PaintSelect(gfx::IRenderer& r, Part part, Rect cell, std::string_view label,
                                   std::string_view value) {
    const Palette& pal = Pal();
    const bool enabled = PartEnabled(part);
    r.DrawText(label, {cell.x, cell.y, cell.w, 16}, UiText(11, 500),
               enabled ? pal.textSecondary : pal.textDisabled);
    const Rect box{cell.x, cell.y + 20, cell.w, 32};
    Place(part, box);
    const bool open = dropdown_ && !dropdownClosing_ && dropdownPart_ == part;
    r.FillRoundRect({box, 6}, pal.timelineBackground);
    if (enabled && (hovered_ == part || open)) {
        r.FillRoundRect({box, 6}, pal.ink.WithAlpha(0.05f));
    }
    StrokeInsetRound(r, box, 6, open ? pal.accent : pal.ink08);
    gfx::TextStyle style = UiText(12, 400);
    style.ellipsis = true;
    // Of the 40 taken off, 10 is the left inset and 30 is kept for the arrow, which is 14 wide and
    // centred 16 from the right edge, so a long value is cut before it reaches the arrow.
    r.DrawText(value, {box.x + 10, box.y, box.w - 40, box.h}, style,
               enabled ? pal.text : pal.textDisabled);
    DrawIcon(r, Glyph::ChevronDown, {box.Right() - 16, box.y + box.h / 2}, 14,
             enabled ? pal.textTertiary : pal.textDisabled);
}

void ExportSetupModal::PaintButton(gfx::IRenderer& r, Part part, Rect rect,
                                   std::string_view label) {
    const Palette& pal = Pal();
    Place(part, rect);
    const bool enabled = PartEnabled(part);
    PaintSecondaryButton(r, rect, 6, enabled && hovered_ == part);
    // Enabled is tested before hovered, so a disabled button keeps its dimmed label under the
    // mouse, just as it gets no hover look above.
    r.DrawText(label, rect, Centered(12, 600),
               enabled ? (hovered_ == part ? pal.text : pal.textSecondary) : pal.textDisabled);
}

}  // namespace zx::ui
