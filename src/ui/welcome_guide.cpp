/*
 * Shows a short how-to in a modal: a column of illustrated steps, then a checkbox and a confirm
 * button. The step table drives everything, since the height, the footer rectangles and the
 * painting all add up the same step heights. Nothing is cached between paint and input; the footer
 * rectangles are worked out anew from the content rectangle for each. The checkbox only changes a
 * member, and the choice is passed on when the guide closes. Startup code goes through the
 * function at the end, which decides whether to open the guide at all.
 */
#include "ui/welcome_guide.h"

#include <memory>

#include "core/text_table.h"
#include "ui/theme.h"

namespace zx::ui {

namespace {

constexpr WelcomeGuideModal::Step kSteps[] = {
    {Glyph::Import, "1. 미디어 가져오기",
     "영상을 창에 드래그하거나 [미디어 가져오기]를 누르세요 (MP4·MOV·MKV)", ""},
    {Glyph::SegmentStart, "2. 구간 선택", "필름스트립을 드래그해 자를 구간을 지정하세요",
     "[ ] = 시작·끝,  ←→ = 프레임,  Shift+←→ = 키프레임"},
    {Glyph::Add, "3. 타임라인에 추가", "Enter 로 구간을 타임라인에 모아 순서를 바꾸거나,",
     "[바로 내보내기]로 즉시 저장하세요"},
    {Glyph::Export, "4. 내보내기", "고속 모드 = 무손실·초고속, 변환 모드 = 코덱·해상도 변경",
     "원본 파일은 절대 변경되지 않습니다"},
};

constexpr float kIntroBlock = 34;  // intro line and its gap
constexpr float kTop = 14;

// 28 is the offset of the first body line below the title, each body line takes 21, and 6 is left
// below: 55 for a step with one line, 76 with two.
float StepHeight(const WelcomeGuideModal::Step& s) {
    return 28 + 6 + (s.second.empty() ? 21.0f : 42.0f);
}

}  // namespace

WelcomeGuideModal::WelcomeGuideModal(UIContext& context)
    : ModalHost(context, std::string(core::Tr("Zolvex 사용법")), kWidth) {}

// Relative to the content's top. PaintContent advances by the same amounts, so a spacing changed
// in one must be changed in the other or the footer drifts from the steps.
float WelcomeGuideModal::StepsBottom() {
    float e = kTop + kIntroBlock;
    for (const Step& s : kSteps) e += StepHeight(s) + 10;
    return e;
}

float WelcomeGuideModal::ContentHeight() {
    // 48 is kTop plus kIntroBlock, written out; it must follow if either changes.
    float h = 48;
    for (const Step& s : kSteps) h += StepHeight(s) + 10;
    // The footer adds 60 below the steps: the buttons start 11 down and are 34 high, which leaves
    // 15 under them.
    return h + 10 + 34 + 16;
}

Rect WelcomeGuideModal::CheckboxRect() const {
    const Rect c = ContentRect();
    // The rectangle covers the label as well as the 18-unit box, so a click on the text toggles
    // too.
    return {c.x + 20, c.y + StepsBottom() + 11, 200, 34};
}

Rect WelcomeGuideModal::OkRect() const {
    const Rect c = ContentRect();
    // Right-aligned: the button ends 20 units before the content's right edge, matching the left
    // margin.
    return {c.x + 20 + (c.w - 40) - 96, c.y + StepsBottom() + 11, 96, 34};
}

void WelcomeGuideModal::PaintContent(gfx::IRenderer& r, Rect content) {
    const Palette& pal = Pal();
    const float l = content.x + 20;
    const float w = content.w - 40;
    float e = content.y + kTop;
    r.DrawText(core::Tr("동영상을 자르고 붙이는 가장 빠른 방법 — 4단계면 충분합니다"),
               {l, e, w, 24}, UiText(13, 500), pal.textSecondary);
    e += kIntroBlock;

    for (const Step& s : kSteps) {
        const float h = StepHeight(s);
        // The icon tile is centred on the step's height, so it starts 8.5 units down in a 55-unit
        // step and 19 in a 76-unit one.
        const Rect tile{l, e + (h - 38) / 2, 38, 38};
        r.FillRoundRect({tile, 9}, pal.surface);
        StrokeInsetRound(r, tile, 9, pal.ink08);
        DrawIcon(r, s.glyph, tile.Center(), 19, pal.accent);
        const float tx = tile.x + tile.w + 14;
        const float tw = l + w - tx;
        r.DrawText(core::Tr(s.title), {tx, e + 4, tw, 22}, UiText(16, 700), pal.text);
        r.DrawText(core::Tr(s.first), {tx, e + 28, tw, 21}, UiText(13.5f, 400), pal.textDisabled);
        if (!s.second.empty()) {
            r.DrawText(core::Tr(s.second), {tx, e + 49, tw, 21}, UiText(13.5f, 400),
                       pal.textDisabled);
        }
        e += h + 10;
    }

    // `e` now equals the content's top plus StepsBottom, so the rule lies 9 units above the footer
    // controls.
    r.FillRect({content.x, e + 2, content.w, 1}, pal.ink08);

    const Rect check = CheckboxRect();
    const Rect box{check.x, check.y + (check.h - 18) / 2, 18, 18};
    if (doNotShowAgain_) {
        r.FillRoundRect({box, 4}, checkboxHovered_ ? pal.accentHover : pal.accent);
        DrawIcon(r, Glyph::Check, box.Center(), 14, Color::FromRgb(0xFFFFFF));
    } else {
        if (checkboxHovered_) r.FillRoundRect({box, 4}, pal.ink.WithAlpha(0.08f));
        StrokeInsetRound(r, box, 4, pal.ink.WithAlpha(checkboxHovered_ ? 0.55f : 0.30f), 1.5f);
    }
    r.DrawText(core::Tr("다시 띄우지 않기"), {box.x + 26, check.y, check.w - 26, check.h},
               UiText(13, 500), checkboxHovered_ ? pal.text : pal.textSecondary);

    const Rect ok = OkRect();
    r.FillRoundRect({ok, 8}, okHovered_ ? pal.accentHover : pal.accent);
    r.DrawText(core::Tr("확인"), ok, UiText(13.5f, 600, gfx::TextAlign::Center),
               Color::FromRgb(0xFFFFFF));
}

bool WelcomeGuideModal::OnContentMouse(const MouseEvent& e) {
    if (e.type == MouseEventType::Move) {
        const bool overCheck = CheckboxRect().Contains(e.pos);
        const bool overOk = OkRect().Contains(e.pos);
        // Repaints only when a hover flag flips, not on every move.
        if (overCheck != checkboxHovered_ || overOk != okHovered_) {
            checkboxHovered_ = overCheck;
            okHovered_ = overOk;
            Invalidate(*ctx);
        }
        return true;
    }
    // Both controls act on the press; there is no release handling.
    if (e.type == MouseEventType::LeftDown) {
        if (CheckboxRect().Contains(e.pos)) {
            doNotShowAgain_ = !doNotShowAgain_;
            Invalidate(*ctx);
            return true;
        }
        if (OkRect().Contains(e.pos)) {
            Close();
            return true;
        }
    }
    return false;
}

Cursor WelcomeGuideModal::ContentCursor(Pt p) {
    return CheckboxRect().Contains(p) || OkRect().Contains(p) ? Cursor::Hand : Cursor::Arrow;
}

// Enter takes the same path as the confirm button, so a ticked checkbox counts here too.
bool WelcomeGuideModal::OnKey(const KeyEvent& e) {
    if (e.key != Key::Enter) return false;
    Close();
    return true;
}

void WelcomeGuideModal::Close() {
    // The choice is reported only at this point, so ticking and unticking before closing leaves no
    // trace.
    if (doNotShowAgain_ && ctx->hideWelcomeGuide) ctx->hideWelcomeGuide();
    ModalHost::Close();
}

bool ShowWelcomeGuideIfWanted(UIContext& context) {
    if (!context.showModal) return false;
    // Any non-empty value suppresses the guide, even "0". Without a settings reader the guide is
    // shown.
    if (context.readSetting && !context.readSetting("HideWelcomeGuide").empty()) return false;
    context.showModal(std::make_unique<WelcomeGuideModal>(context));
    return true;
}

}  // namespace zx::ui
