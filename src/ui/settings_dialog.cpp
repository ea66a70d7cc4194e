// Sections: constants and tables, construction, hit testing, paint (navigation, pages, the
// shared controls), input, tooltips.
#include "ui/settings_dialog.h"

#include <string_view>
#include <vector>

#include "core/editor_state.h"
#include "core/text_table.h"
#include "ui/glyphs.h"
#include "ui/theme.h"

namespace zx::ui {
namespace {

using T = SettingsModal::Target;

// PaintContent's literals depend on this width: the page starts at x + 190, which leaves a gap of
// 22 after the column, and a navigation row fills it as 10 + 148 + 10. Change them together.
constexpr float kNavWidth = 168;

// `key` is what ApplyTheme receives and what theme_ is compared with. `swatch` and `bar` are fixed
// colours rather than palette roles, so a card looks the same whichever theme is active.
struct ThemeCard {
    const char* key;
    const char* name;  // Korean, shown through Tr
    uint32_t swatch;
    uint32_t bar;
};

// The order must follow Card0 to Card3, because painting and clicks both find the row by its
// distance from Card0: Card2 is row 2, "deepblue".
constexpr ThemeCard kCards[] = {
    {"dark", "다크", 0x1A1A1A, 0x2E8AE6},
    {"photoshop", "포토샵 그레이", 0x2E2E2E, 0x1473E6},
    {"deepblue", "딥 블루 (기본)", 0x2A3138, 0x36A3E8},
    {"light", "라이트", 0xEDEDED, 0x2E8AE6},
};
// Must match both the rows of kCards and the Card targets. A larger value would read past the
// table and, through Offset, place a card on the Website target.
constexpr int kCardCount = 4;

// Indexed by tab_, so the order must match Tab0 to Tab2 and the switch in PaintContent.
constexpr const char* kTabLabels[] = {"일반", "메인창", "정보"};

// The page targets, emptied before every page paint so only the shown page's respond.
constexpr T kPageTargets[] = {T::Korean, T::English, T::AutoCheck, T::Card0, T::Card1,
                              T::Card2,  T::Card3,   T::Website,   T::Reset};

// Relies on consecutive enumerators: Offset(T::Card0, 2) is Card2. The result is not
// range-checked, so the caller keeps `i` inside its group.
T Offset(T first, int i) {
    return static_cast<T>(static_cast<int>(first) + i);
}

// A colour role at a fraction of its own opacity.
Color At(Color c, float fraction) {
    return c.WithAlpha(c.a * fraction);
}

// The cut mark of the About page, in 24-unit box coordinates.
const std::vector<GlyphPart>& CutGlyph() {
    // Built on the first call and kept for the life of the program, so repaints do not rebuild the
    // paths. The four parts are a frame, its vertical middle line and two arrowheads whose tips
    // meet at (12, 12), the centre of the box.
    static const std::vector<GlyphPart> parts = [] {
        std::vector<GlyphPart> p(4);
        p[0].path.MoveTo(4.5f, 6).LineTo(19.5f, 6).LineTo(19.5f, 18).LineTo(4.5f, 18).Close();
        p[1].path.MoveTo(12, 6).LineTo(12, 18);
        p[2].path.MoveTo(9.4f, 10.5f).LineTo(12, 12).LineTo(9.4f, 13.5f);
        p[3].path.MoveTo(14.6f, 10.5f).LineTo(12, 12).LineTo(14.6f, 13.5f);
        for (GlyphPart& g : p) g.strokeWidth = 1.7f;
        return p;
    }();
    return parts;
}

}  // namespace

// ---- construction ------------------------------------------------------------------------

SettingsModal::SettingsModal(UIContext& context)
    : ModalHost(context, std::string(core::Tr("환경설정")), 640), language_(core::uiLanguage()) {
    // A missing callback and an empty stored value both give the fallback, so the dialog also
    // works in a context without settings. Nothing is written back here.
    auto read = [this](const char* name, const char* fallback) {
        std::string v = ctx->readSetting ? ctx->readSetting(name) : std::string();
        return v.empty() ? std::string(fallback) : v;
    };
    // The start-up check runs unless the value is exactly "0"; the dialog shows the same.
    autoCheck_ = read("AutoCheckUpdates", "1") != "0";
    // Kept as read, without checking it against kCards: a key that matches no card just leaves all
    // four without the selection mark.
    theme_ = read("Theme", "deepblue");
}

// The constant has to be a bare address, since the scheme is added here; the website tooltip shows
// it without one.
std::string SettingsModal::WebPageUrl() {
    return "https://" + std::string(core::kProductWebAddress);
}

// ---- hit testing -------------------------------------------------------------------------

SettingsModal::Target SettingsModal::TargetAt(Pt p) const {
    // Uses the rectangles left by the last paint, so before the first paint the answer is None.
    // The loop starts after None and stops before Count, and the lowest enumerator wins if two
    // rectangles contain the point.
    for (int i = static_cast<int>(T::Tab0); i < static_cast<int>(T::Count); ++i) {
        const Rect& r = rects_[static_cast<std::size_t>(i)];
        // The size test skips targets that were emptied because their page is not shown.
        if (r.w > 0 && r.h > 0 && r.Contains(p)) return static_cast<T>(i);
    }
    return T::None;
}

// ---- paint -------------------------------------------------------------------------------

void SettingsModal::PaintContent(gfx::IRenderer& r, Rect content) {
    PaintNavigation(r, content);
    // The width takes off 190 on the left and 22 on the right: content 640 wide gives a page 428
    // wide. The height of 400 becomes 368, with 16 free above and below.
    const Rect page{content.x + 190, content.y + 16, content.w - 212, content.h - 32};
    // Has to come before the page painter, which places its own targets again. Without it, a
    // control of the previous tab would still take clicks on this page. The tabs and the update
    // button are not in the list because PaintNavigation has just placed them.
    for (T t : kPageTargets) Place(t, {});
    switch (tab_) {
        case 0:
            PaintGeneral(r, page);
            break;
        case 1:
            PaintMainWindow(r, page);
            break;
        default:
            PaintAbout(r, page);
            break;
    }
}

void SettingsModal::PaintNavigation(gfx::IRenderer& r, Rect b) {
    const Palette& pal = Pal();
    r.FillRect({b.x, b.y, kNavWidth, b.h}, At(pal.dialogBottom, 0.55f));
    r.FillRect({b.x + kNavWidth - 1, b.y, 1, b.h}, pal.ink08);
    for (int i = 0; i < 3; ++i) {
        const T t = Offset(T::Tab0, i);
        // Rows are 38 high at steps of 40, so a strip of 2 between them belongs to no tab. Tab 2
        // starts at b.y + 92.
        const Rect rect{b.x + 10, b.y + 12 + 40.0f * i, 148, 38};
        Place(t, rect);
        const bool selected = tab_ == i;
        // Selection is tested before hover, so the current tab does not change its look under the
        // pointer.
        if (selected) {
            r.FillRect(rect, At(pal.accent, 0.15f));
        } else if (hover_ == t) {
            r.FillRect(rect, At(pal.ink, 0.06f));
        }
        r.DrawText(core::Tr(kTabLabels[i]), {rect.x + 14, rect.y, rect.w - 14, rect.h},
                   UiText(13.5f, selected ? 700 : 500),
                   selected ? pal.accentTextStrong : pal.textSecondary);
    }
    // Measured from the bottom edge: 46 less the height of 34 leaves 12 free below, the same as
    // above the first tab.
    const Rect check{b.x + 10, b.y + b.h - 46, 148, 34};
    Place(T::CheckUpdates, check);
    PaintButton(r, T::CheckUpdates, check, core::Tr("업데이트 확인"));
}

// Each control's rectangle is handed to Place as well as to its painter, so the clickable area is
// the one that is drawn. Keep the two calls on the same Rect when moving anything.
void SettingsModal::PaintGeneral(gfx::IRenderer& r, Rect p) {
    const Palette& pal = Pal();
    const gfx::TextStyle section = UiText(12, 700);
    const gfx::TextStyle hint = UiText(11.5f, 400);
    r.DrawText(core::Tr("언어"), {p.x, p.y, p.w, 20}, section, pal.textTertiary);
    const Rect korean{p.x + 4, p.y + 26, p.w - 8, 36};
    // Starts where the Korean row ends (26 + 36 = 62), so the pointer passes from one choice to
    // the other without a dead strip.
    const Rect english{p.x + 4, p.y + 62, p.w - 8, 36};
    Place(T::Korean, korean);
    Place(T::English, english);
    PaintRadioRow(r, T::Korean, korean, core::Tr("한국어"), language_ == "ko");
    PaintRadioRow(r, T::English, english, "English", language_ == "en");
    r.DrawText(core::Tr("선택하면 즉시 적용됩니다"), {p.x + 4, p.y + 104, p.w, 18}, hint,
               pal.textDisabled);
    r.FillRect({p.x, p.y + 144, p.w, 1}, pal.ink06);

    r.DrawText(core::Tr("업데이트"), {p.x, p.y + 162, p.w, 20}, section, pal.textTertiary);
    r.DrawText(core::Tr("업데이트 자동 확인"), {p.x + 4, p.y + 188, p.w - 68, 36}, UiText(13, 500),
               pal.textSecondary);
    // Ends 4 before the page's right edge: with p.w = 428 it spans p.x + 378 to p.x + 424. The y
    // centres it on the label row, 188 + (36 - 22) / 2 = 195. Only the switch is a target; its
    // label does not react to clicks.
    const Rect toggle{p.x + 4 + (p.w - 8) - 46, p.y + 195, 46, 22};
    Place(T::AutoCheck, toggle);
    PaintToggle(r, toggle);
    r.DrawText(core::Tr("실행 시 새 버전이 있는지 자동으로 확인합니다"),
               {p.x + 4, p.y + 224, p.w, 18}, hint, pal.textDisabled);

    // Reset all settings, below its own separator at the foot of the page.
    r.FillRect({p.x, p.y + 262, p.w, 1}, pal.ink06);
    // The rectangle stays the same when the label turns into the question, so the confirming click
    // lands on the same spot.
    const Rect reset{p.x + 4, p.y + 280, 200, 34};
    Place(T::Reset, reset);
    PaintButton(r, T::Reset, reset,
                core::Tr(resetArmed_ ? "정말 초기화할까요?" : "모든 설정 초기화"));
}

void SettingsModal::PaintMainWindow(gfx::IRenderer& r, Rect p) {
    const Palette& pal = Pal();
    r.DrawText(core::Tr("색상 테마"), {p.x, p.y, p.w, 20}, UiText(12, 700), pal.textTertiary);
    for (int i = 0; i < kCardCount; ++i) {
        const ThemeCard& card = kCards[i];
        const T t = Offset(T::Card0, i);
        // Cards are 92 wide at steps of 104, which leaves 12 between them; the fourth ends at p.x
        // + 408. The target is 84 high and so takes in the name under the 56-high swatch as well.
        const Rect k{p.x + 4 + 104.0f * i, p.y + 30, 92, 84};
        Place(t, k);
        const bool selected = theme_ == card.key;
        const bool hovered = hover_ == t;
        r.FillRect({k.x, k.y, 92, 56}, Color::FromRgb(card.swatch));
        r.FillRect({k.x + 8, k.y + 42, 34, 5}, Color::FromRgb(card.bar));
        const Rect outline{k.x + 0.5f, k.y + 0.5f, 91, 55};
        if (selected) {
            r.StrokeRect(outline, pal.accent, 2);
        } else if (hovered) {
            r.StrokeRect(outline, At(pal.ink, 0.40f), 1);
        } else {
            r.StrokeRect(outline, pal.ink10, 1);
        }
        if (selected) DrawIcon(r, Glyph::Check, {k.x + 78, k.y + 14}, 14, pal.accent);
        r.DrawText(core::Tr(card.name), {k.x - 8, k.y + 60, 108, 20},
                   UiText(11.5f, 500, gfx::TextAlign::Center),
                   selected ? pal.text : pal.textSecondary);
    }
    r.DrawText(core::Tr("클릭하면 바로 적용됩니다."), {p.x + 4, p.y + 130, p.w, 18},
               UiText(11.5f, 400), pal.textDisabled);
}

void SettingsModal::PaintAbout(gfx::IRenderer& r, Rect p) {
    const Palette& pal = Pal();
    r.FillRect({p.x + 4, p.y + 8, 44, 44}, pal.accent);
    // The point is the middle of the accent square: 4 + 44 / 2 = 26 across and 8 + 44 / 2 = 30
    // down.
    DrawGlyphParts(r, CutGlyph(), {p.x + 26, p.y + 30}, 24, Color{1, 1, 1, 1});
    r.DrawText(core::Tr("Zolvex"), {p.x + 62, p.y + 8, p.w, 26}, UiText(19, 800), pal.text);
    r.DrawText(core::Tr("Zolvex 1.4.0"), {p.x + 62, p.y + 34, p.w, 18}, MonoText(11.5f, 500),
               pal.textTertiary);
    r.DrawText(core::Tr("빠르고 쉬운 무료 동영상 자르기·붙이기"), {p.x + 4, p.y + 72, p.w, 20},
               UiText(13, 500), pal.textSecondary);
    r.DrawText(core::Tr("고속 무손실 컷 · 스마트 컷 · 다중 구간 · Vantorel"),
               {p.x + 4, p.y + 98, p.w, 18}, UiText(11.5f, 400), pal.textDisabled);
    const Rect web{p.x + 4, p.y + 142, 128, 36};
    Place(T::Website, web);
    PaintButton(r, T::Website, web, core::Tr("홈페이지"));
}

// Only paints: the caller must have placed `t` with the same rectangle, or the hover look will not
// match what is drawn. The hover tint is translucent and therefore goes over the surface fill, not
// in its place.
void SettingsModal::PaintButton(gfx::IRenderer& r, Target t, Rect rect, std::string_view label) {
    const Palette& pal = Pal();
    const bool hovered = hover_ == t;
    r.FillRect(rect, pal.surface);
    if (hovered) r.FillRect(rect, At(pal.ink, 0.06f));
    r.StrokeRect({rect.x + 0.5f, rect.y + 0.5f, rect.w - 1, rect.h - 1}, pal.ink08, 1);
    r.DrawText(label, rect, UiText(12.5f, 600, gfx::TextAlign::Center),
               hovered ? pal.text : pal.textSecondary);
}

void SettingsModal::PaintRadioRow(gfx::IRenderer& r, Target t, Rect row, std::string_view label,
                                  bool selected) {
    const Palette& pal = Pal();
    const bool hovered = hover_ == t;
    const Pt dot{row.x + 9, row.y + row.h / 2};
    const Color ring = selected ? pal.accent : At(pal.ink, hovered ? 0.55f : 0.30f);
    // The ring is two filled discs: radius 8 in the ring colour, then 6.5 in the dialog's colour,
    // which leaves a band 1.5 wide. The order matters, and the inner colour has to match the
    // background behind the row.
    r.FillEllipse(dot, 8, 8, ring);
    r.FillEllipse(dot, 6.5f, 6.5f, pal.dialogTop);
    if (selected) r.FillEllipse(dot, 4.5f, 4.5f, pal.accent);
    r.DrawText(label, {row.x + 26, row.y, row.w - 26, row.h}, UiText(13, 500),
               selected || hovered ? pal.text : pal.textSecondary);
}

void SettingsModal::PaintToggle(gfx::IRenderer& r, Rect t) {
    const Palette& pal = Pal();
    const bool hovered = hover_ == T::AutoCheck;
    Color track;
    if (autoCheck_) {
        track = hovered ? pal.accentHover : pal.accent;
    } else {
        track = Color::FromRgb(0x4A4A4A, hovered ? 1.0f : 0.85f);
    }
    r.FillRoundRect({t, 0}, track);
    // The knob is a square 2 inside the track. For the 46 by 22 track its side is 18, and its left
    // edge is at t.x + 26 when on and t.x + 2 when off.
    const float side = t.h - 4;
    const float x = autoCheck_ ? t.x + t.w - 2 - side : t.x + 2;
    r.FillRoundRect({{x, t.y + 2, side, side}, 0}, Color{1, 1, 1, 1});
}

// ---- input -------------------------------------------------------------------------------

bool SettingsModal::OnContentMouse(const MouseEvent& e) {
    if (e.type == MouseEventType::Move) {
        const T now = TargetAt(e.pos);
        // Repaints only when the pointer crosses into another target, not on every move. The move
        // counts as handled either way.
        if (now != hover_) {
            hover_ = now;
            Invalidate(*ctx);
        }
        return true;
    }
    if (e.type != MouseEventType::LeftDown) return false;
    const T t = TargetAt(e.pos);
    // A press between the controls is reported as not handled and does not reach Activate, so it
    // changes no state.
    if (t == T::None) return false;
    Activate(t);
    Invalidate(*ctx);
    return true;
}

// Carries out one press; the caller repaints afterwards. Reset takes two presses in a row: the
// first only arms it, the second finds it armed and resets. Reset, then a tab, then Reset again
// only arms it a second time.
void SettingsModal::Activate(Target t) {
    // Any click but the confirming one disarms the reset.
    const bool confirming = t == T::Reset && resetArmed_;
    if (t != T::Reset) resetArmed_ = false;
    switch (t) {
        case T::Tab0:
        case T::Tab1:
        case T::Tab2:
            tab_ = static_cast<int>(t) - static_cast<int>(T::Tab0);
            break;
        case T::CheckUpdates:
            if (ctx->checkForUpdates) ctx->checkForUpdates();
            break;
        case T::Korean:
            ChooseLanguage("ko");
            break;
        case T::English:
            ChooseLanguage("en");
            break;
        case T::AutoCheck:
            autoCheck_ = !autoCheck_;
            // The text must stay "1" or "0": the constructor reads exactly "0" as off and anything
            // else as on.
            if (ctx->writeSetting) ctx->writeSetting("AutoCheckUpdates", autoCheck_ ? "1" : "0");
            break;
        case T::Card0:
        case T::Card1:
        case T::Card2:
        case T::Card3:
            ChooseTheme(static_cast<int>(t) - static_cast<int>(T::Card0));
            break;
        case T::Website:
            if (ctx->openUrl) ctx->openUrl(WebPageUrl());
            break;
        case T::Reset:
            if (confirming) {
                Reset();
            } else {
                resetArmed_ = true;
            }
            break;
        case T::None:
        case T::Count:
            break;
    }
}

// SetLanguage must run before the title is looked up, or the header would keep the old language.
// The other labels call Tr on each paint and follow by themselves; only title_ is a stored copy.
void SettingsModal::ChooseLanguage(const char* code) {
    language_ = code;
    if (ctx->writeSetting) ctx->writeSetting("Language", language_);
    core::SetLanguage(language_ == "en" ? "en" : "ko");
    title_ = std::string(core::Tr("환경설정"));  // the header follows the new language too
}

// Keeps and stores the key ApplyTheme returns rather than the one requested, so the marked card
// and the setting agree with its answer. `card` must be 0 to 3, as it indexes kCards unchecked.
void SettingsModal::ChooseTheme(int card) {
    theme_ = std::string(ApplyTheme(kCards[card].key));
    if (ctx->writeSetting) ctx->writeSetting("Theme", theme_);
}

void SettingsModal::Reset() {
    // Cleared before the early return, so the button goes back to its first label even when the
    // context offers no reset.
    resetArmed_ = false;
    if (!ctx->resetSettings) return;
    ctx->resetSettings();
    // Read back after the callback instead of assumed, and before the title, which is looked up
    // anew for whatever language is now active.
    language_ = std::string(core::uiLanguage());
    title_ = std::string(core::Tr("환경설정"));
    // Matches the constructor's fallback of "1" for an absent setting. Neither this nor the theme
    // below is written here, so the store stays as the callback left it.
    autoCheck_ = true;
    // The stored theme is gone, so the next start paints the default: show it now as well.
    theme_ = std::string(ApplyTheme("deepblue"));
    if (ctx->editor) ctx->editor->SetStatus(core::Tr("모든 설정을 기본값으로 되돌렸습니다"));
}

// Shares TargetAt with the press handler, so the hand shows exactly where a click does something.
Cursor SettingsModal::ContentCursor(Pt p) {
    return TargetAt(p) == T::None ? Cursor::Arrow : Cursor::Hand;
}

// ---- tooltips ----------------------------------------------------------------------------

std::string SettingsModal::ContentTooltip(Pt p) {
    switch (TargetAt(p)) {
        case T::CheckUpdates:
            return std::string(core::Tr("새 버전이 있는지 지금 확인"));
        case T::Website:
            // The address is joined to its suffix before the lookup, so Tr receives the whole
            // sentence as one text.
            return std::string(core::Tr(std::string(core::kProductWebAddress) + " 열기"));
        case T::Reset:
            return std::string(core::Tr("모든 설정을 기본값으로 (프로젝트 파일은 유지)"));
        default:
            return {};
    }
}

}  // namespace zx::ui
