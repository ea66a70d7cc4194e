// Sections: zone table, layout, input, painting.
#include "ui/title_bar.h"

#include <string_view>

#include "core/editor_state.h"
#include "core/text_table.h"
#include "ui/glyphs.h"
#include "ui/panel_parts.h"
#include "ui/theme.h"

namespace zx::ui {
namespace {

// ---- zone table ---------------------------------------------------------------------------

struct ZoneInfo {
    const char* tooltip;  // Korean, through Tr; null for none
    bool hand;            // Hand cursor (undo and redo only while they can act)
};

// Indexed by the integer value of TitleZone, so the rows must stay in the enum's order. CursorAt
// and TooltipAt read row 0 for points that hit no zone, which gives them an arrow and no tooltip.
constexpr ZoneInfo kZones[kTitleZoneCount] = {
    {nullptr, false},                         // none (caption)
    {nullptr, false},                         // document chip
    {"프로젝트 열기 (.zxp) · Ctrl+O", true},  // open
    {"프로젝트 저장 · Ctrl+S", true},         // save
    {"실행 취소 · Ctrl+Z", true},             // undo
    {"다시 실행 · Ctrl+Y", true},             // redo
    {"내보내기 · Ctrl+Enter", true},          // export
    {"환경설정", true},                       // settings
    {"최소화", true},                         // minimise
    {nullptr, true},                          // maximise
    {"닫기", true},                           // close
};

constexpr const char* kProductName = "Zolvex";
constexpr const char* kKeyCap = "Ctrl+↵";
// Width shared by settings, minimise, maximise and close, which ComputeZones lays out leftwards
// from the right edge. With that edge at 1000 they start at 816, 862, 908 and 954.
constexpr float kWindowButton = 46;

constexpr Color kMarkBlue = Color::FromRgb(0x2E7BE0);
constexpr Color kMarkYellow = Color::FromRgb(0xFFC93C);
constexpr Color kMarkDark = Color::FromRgb(0x123A6B);
constexpr Color kModifiedDot = Color::FromRgb(0xF0A44B);
constexpr Color kCloseRed = Color::FromRgb(0xE81123);
constexpr Color kWhite{1, 1, 1, 1};

// Each of these styles is used both by ComputeZones to measure and by Paint to draw. A size or
// weight changed here moves the layout along with the text; a style changed at one call site alone
// would make the two disagree.
gfx::TextStyle NameStyle() {
    return UiText(kType.display, 800);
}
gfx::TextStyle DocStyle() {
    gfx::TextStyle s = UiText(kType.body, 400);
    s.ellipsis = true;
    return s;
}
gfx::TextStyle FileButtonStyle() {
    return UiText(kType.large, 600);
}
gfx::TextStyle ExportStyle() {
    return UiText(kType.large, 700);
}
gfx::TextStyle KeyCapStyle() {
    return UiText(kType.caption, 600, gfx::TextAlign::Center);
}

// Returns a reference so that ComputeZones can assign a rectangle in place and then position its
// neighbours from it.
Rect& At(std::array<Rect, kTitleZoneCount>& zones, TitleZone z) {
    return zones[static_cast<int>(z)];
}

}  // namespace

TitleBarWidget::TitleBarWidget(UIContext& context) : Widget(context) {}

// Stores the values only. The chip's width, and with it the place of open and save, follows at the
// next Paint, when ComputeZones measures the text again.
void TitleBarWidget::SetDocument(const std::string& text, bool modified) {
    document_ = text;
    modified_ = modified;
}

// The maximise button takes its highlight from these two flags instead of hover_, because its
// click is handled by the main window in the non-client area and not by Run.
void TitleBarWidget::SetMaximizeState(bool hovered, bool pressed) {
    maxHovered_ = hovered;
    maxPressed_ = pressed;
}

// ---- layout -------------------------------------------------------------------------------

void TitleBarWidget::ComputeZones(gfx::IRenderer& r) {
    const Rect& b = bounds;
    const float cy = b.y + b.h / 2;
    // The None entry is not assigned below and stays empty; every other zone gets its rectangle in
    // this function.
    zones_.fill(Rect{});

    mark_ = {b.x + 14, cy - 12};
    const float nameW = r.MeasureText(kProductName, NameStyle()).w;
    name_ = {mark_.x + 24 + 9, b.y, nameW + 2, b.h};

    const float docW = r.MeasureText(document_, DocStyle()).w;
    Rect& chip = At(zones_, TitleZone::DocumentChip);
    // The 41 is 30 before the text, for the file icon, and 11 after it; the modified dot adds 13.
    // A 100 wide text gives 141, or 154 when modified. Paint subtracts the same numbers to get the
    // text width back, so both places must change together.
    chip = {name_.x + nameW + 12, cy - 12, docW + 41 + (modified_ ? 13.0f : 0.0f), 24};

    // Measures the translated label, so the button follows the language. Of the 47, 34 lie before
    // the text for the icon and 13 after it; Paint starts the label at 34.
    const float openW = r.MeasureText(core::Tr("열기"), FileButtonStyle()).w + 47;
    Rect& open = At(zones_, TitleZone::Open);
    open = {chip.Right() + 8, cy - 16, openW, 32};
    const float saveW = r.MeasureText(core::Tr("저장"), FileButtonStyle()).w + 47;
    At(zones_, TitleZone::Save) = {open.Right() + 2, cy - 16, saveW, 32};

    const float centreX = b.x + b.w / 2;
    // Undo covers -29 to -1 and redo +1 to +29 around the centre. The gap of 2 between them holds
    // the divider of width 1, and the pill leaves 4 on each side.
    undoPill_ = {centreX - 33, cy - 17, 66, 34};
    At(zones_, TitleZone::Undo) = {centreX - 29, cy - 14, 28, 28};
    At(zones_, TitleZone::Redo) = {centreX + 1, cy - 14, 28, 28};
    divider_ = {centreX - 0.5f, cy - 9, 1, 18};

    const float right = b.Right();
    At(zones_, TitleZone::Close) = {right - kWindowButton, b.y, kWindowButton, b.h};
    At(zones_, TitleZone::Maximize) = {right - 2 * kWindowButton, b.y, kWindowButton, b.h};
    At(zones_, TitleZone::Minimize) = {right - 3 * kWindowButton, b.y, kWindowButton, b.h};
    Rect& settings = At(zones_, TitleZone::Settings);
    settings = {right - 4 * kWindowButton, b.y, kWindowButton, b.h};

    const float labelW = r.MeasureText(core::Tr("내보내기"), ExportStyle()).w;
    // The label starts 35 in and has 15 after it. The key hint adds its own text width, 10 of
    // padding inside the cap and 17 around it: a label of 60 gives 110, and with a hint text of 40
    // it gives 177.
    float exportW = labelW + 50;
    if (showKeyHint_) exportW += r.MeasureText(kKeyCap, KeyCapStyle()).w + 10 + 17;
    // The 1 is the divider that Paint draws just left of settings, the 8 the gap before it.
    const float exportRight = settings.x - 1 - 8;
    At(zones_, TitleZone::Export) = {exportRight - exportW, cy - 16, exportW, 32};
}

// None stands both for a point outside the bar and for bare caption. The loop starts at 1 to skip
// the None entry, and the lowest zone value wins if rectangles overlap.
TitleZone TitleBarWidget::ZoneAt(Pt p) const {
    if (!bounds.Contains(p)) return TitleZone::None;
    for (int i = 1; i < kTitleZoneCount; ++i) {
        if (zones_[i].Contains(p)) return static_cast<TitleZone>(i);
    }
    return TitleZone::None;
}

// ---- input --------------------------------------------------------------------------------

void TitleBarWidget::Run(TitleZone z) {
    core::EditorState* ed = ctx->editor;
    switch (z) {
        case TitleZone::Open:
            if (ed && ed->onOpenProject) ed->onOpenProject();
            break;
        case TitleZone::Save:
            // A set saveAction replaces the editor's own save instead of running before it;
            // exportAction works the same way below.
            if (saveAction) {
                saveAction();
            } else if (ed) {
                ed->SaveProject();
            }
            break;
        case TitleZone::Undo:
            // The undo stack is not consulted here, so the call is also made while Paint shows the
            // button faint. The same holds for redo.
            if (ed) ed->Undo();
            break;
        case TitleZone::Redo:
            if (ed) ed->Redo();
            break;
        case TitleZone::Export:
            if (exportAction) {
                exportAction();
            } else if (ed) {
                ed->OpenExport();
            }
            break;
        case TitleZone::Settings:
            if (settingsAction) settingsAction();
            break;
        case TitleZone::Minimize:
            if (ctx->windowCommand) ctx->windowCommand(WindowCommand::Minimize);
            break;
        case TitleZone::Close:
            if (ctx->windowCommand) ctx->windowCommand(WindowCommand::Close);
            break;
        case TitleZone::None:
        case TitleZone::DocumentChip:
        case TitleZone::Maximize:  // the main window toggles on the non-client release
            break;
    }
}

bool TitleBarWidget::OnMouse(const MouseEvent& e) {
    switch (e.type) {
        case MouseEventType::LeftDown:
        // A double click arrives in place of the second press, so treating it as a press makes two
        // quick clicks on undo run it twice.
        case MouseEventType::LeftDoubleClick:
            pressed_ = ZoneAt(e.pos);
            // A press on bare caption is reported as unhandled. The document chip is a zone, so a
            // press on it is consumed although Run does nothing for it.
            return pressed_ != TitleZone::None;
        case MouseEventType::Move:
        case MouseEventType::Leave:
            SetHover(*ctx, hover_,
                     e.type == MouseEventType::Move ? ZoneAt(e.pos) : TitleZone::None);
            return false;
        case MouseEventType::LeftUp: {
            const TitleZone pressed = pressed_;
            // Cleared before the test and before Run, so a release ends the press on every path.
            // Releasing over a different zone cancels the click.
            pressed_ = TitleZone::None;
            if (pressed == TitleZone::None || ZoneAt(e.pos) != pressed) return false;
            Run(pressed);
            return true;
        }
        case MouseEventType::RightDown:
            // The menu belongs to the bare caption: a right click on any zone, the document chip
            // included, is left unhandled.
            if (ZoneAt(e.pos) != TitleZone::None || !openMenu) return false;
            openMenu(e.pos);
            return true;
        case MouseEventType::Wheel:
            return false;
    }
    return false;
}

Cursor TitleBarWidget::CursorAt(Pt p) {
    const TitleZone z = ZoneAt(p);
    const core::EditorState* ed = ctx->editor;
    // Undo and redo are answered before the table lookup because their cursor depends on the
    // current stacks, while the table holds a fixed value for each zone.
    if (z == TitleZone::Undo) {
        return ed && !ed->undoStack.empty() ? Cursor::Hand : Cursor::Arrow;
    }
    if (z == TitleZone::Redo) {
        return ed && !ed->redoStack.empty() ? Cursor::Hand : Cursor::Arrow;
    }
    return kZones[static_cast<int>(z)].hand ? Cursor::Hand : Cursor::Arrow;
}

std::string TitleBarWidget::TooltipAt(Pt p) {
    const char* tip = kZones[static_cast<int>(ZoneAt(p))].tooltip;
    return tip ? std::string(core::Tr(tip)) : std::string();
}

// ---- painting -----------------------------------------------------------------------------

void TitleBarWidget::PaintMark(gfx::IRenderer& r, Pt o) {
    const Rect square{o.x, o.y, 24, 24};
    r.FillRoundRect({square, 4.5f}, kMarkBlue);
    // The clapper band across the top, its stripes and the line under it.
    r.PushRoundClip({square, 4.5f});
    r.FillRect({o.x, o.y, 24, 6.5f}, kMarkYellow);
    for (int i = 0; i < 4; ++i) {
        // Each stripe is 2.5 wide, leans right by 2.5 and repeats every 6. The last one starts at
        // 20 and its top edge reaches 25, past the 24 wide square, where the clip cuts it.
        const float x = o.x + 2 + static_cast<float>(i) * 6;
        gfx::PathData stripe;
        stripe.MoveTo(x, o.y + 6.5f)
            .LineTo(x + 2.5f, o.y)
            .LineTo(x + 5, o.y)
            .LineTo(x + 2.5f, o.y + 6.5f)
            .Close();
        r.FillPath(stripe, kMarkDark);
    }
    r.FillRect({o.x, o.y + 6.5f, 24, 1.2f}, kMarkDark);
    r.Pop();
    StrokeInsetRound(r, square, 4.5f, kMarkDark);
    DrawIcon(r, Glyph::Play, {o.x + 12, o.y + 14.88f}, 13, kWhite);
}

void TitleBarWidget::Paint(gfx::IRenderer& r) {
    // Must come before any drawing: the rectangles below depend on the current bounds, text,
    // language and modified flag.
    ComputeZones(r);
    const Palette& p = Pal();
    const Rect& b = bounds;
    const float cy = b.y + b.h / 2;
    const core::EditorState* ed = ctx->editor;
    const Color titleText = ctx->active ? p.textSecondary : p.textDisabled;
    auto hovered = [this](TitleZone z) { return hover_ == z; };
    auto zone = [this](TitleZone z) { return ZoneRect(z); };

    r.FillRect(b, p.titleBarBackground);
    r.FillRect({b.x, b.Bottom() - 1, b.w, 1}, p.ink06);

    PaintMark(r, mark_);
    r.DrawText(kProductName, name_, NameStyle(), ctx->active ? p.text : p.textTertiary);

    // Document chip.
    const Rect chip = zone(TitleZone::DocumentChip);
    r.FillRoundRect({chip, 6}, p.surface);
    StrokeInsetRound(r, chip, 6, p.ink08);
    DrawIcon(r, Glyph::File, {chip.x + 17, cy}, 12, p.textTertiary);
    const float docW = chip.w - 41 - (modified_ ? 13.0f : 0.0f);
    r.DrawText(document_, {chip.x + 30, chip.y, docW + 1, chip.h}, DocStyle(), titleText);
    // With a 100 wide text the dot spans 137 to 143 in a chip of 154, which leaves the same 11 at
    // the right as an unmodified chip has after its text.
    if (modified_) r.FillEllipse({chip.x + 30 + docW + 10, cy}, 3, 3, kModifiedDot);

    // Open and save.
    const std::pair<TitleZone, Glyph> fileButtons[] = {{TitleZone::Open, Glyph::Open},
                                                       {TitleZone::Save, Glyph::Save}};
    for (const auto& [z, glyph] : fileButtons) {
        const Rect rc = zone(z);
        const bool hot = hovered(z);
        if (hot) r.FillRoundRect({rc, 7}, p.ink.WithAlpha(0.07f));
        const Color c = hot ? p.text : titleText;
        DrawIcon(r, glyph, {rc.x + 20, cy}, 14, c);
        const std::string_view label = core::Tr(z == TitleZone::Open ? "열기" : "저장");
        r.DrawText(label, {rc.x + 34, rc.y, rc.w - 34, rc.h}, FileButtonStyle(), c);
    }

    // Undo and redo.
    r.FillRoundRect({undoPill_, 9}, p.surface);
    StrokeInsetRound(r, undoPill_, 9, p.ink08);
    r.FillRect(divider_, p.ink08);
    const std::pair<TitleZone, bool> history[] = {{TitleZone::Undo, ed && !ed->undoStack.empty()},
                                                  {TitleZone::Redo, ed && !ed->redoStack.empty()}};
    for (const auto& [z, enabled] : history) {
        const Rect rc = zone(z);
        // An empty stack suppresses the hover fill and, in the colour choice below, outranks
        // hover, so a disabled button looks the same under the pointer.
        const bool hot = enabled && hovered(z);
        if (hot) r.FillRoundRect({rc, 7}, p.ink.WithAlpha(0.07f));
        const Color c = !enabled ? p.textFaint : (hot ? p.text : titleText);
        DrawIcon(r, z == TitleZone::Undo ? Glyph::Undo : Glyph::Redo, rc.Center(), 16, c);
    }

    // Export.
    const Rect ex = zone(TitleZone::Export);
    r.FillRoundRect({ex, 8}, hovered(TitleZone::Export) ? p.accentHover : p.accent);
    DrawIcon(r, Glyph::Export, {ex.x + 21.5f, cy}, 13, kWhite);
    const std::string_view exportLabel = core::Tr("내보내기");
    const float labelW = r.MeasureText(exportLabel, ExportStyle()).w;
    r.DrawText(exportLabel, {ex.x + 35, ex.y, labelW + 2, ex.h}, ExportStyle(), kWhite);
    if (showKeyHint_) {
        // Same sum as in ComputeZones, where this cap width went into the button's width; the two
        // must stay equal for the cap to fit.
        const float capW = r.MeasureText(kKeyCap, KeyCapStyle()).w + 10;
        const Rect cap{ex.x + 35 + labelW + 7, cy - 8, capW, 16};
        r.FillRoundRect({cap, 4}, kWhite.WithAlpha(0.2f));
        r.DrawText(kKeyCap, cap, KeyCapStyle(), kWhite);
    }

    // Window buttons and the divider before them.
    const Rect settings = zone(TitleZone::Settings);
    r.FillRect({settings.x - 1, cy - 11, 1, 22}, p.ink.WithAlpha(0.09f));
    if (hovered(TitleZone::Settings)) r.FillRect(settings, p.ink.WithAlpha(0.07f));
    DrawIcon(r, Glyph::Settings, settings.Center(), 17,
             hovered(TitleZone::Settings) ? p.text : titleText);

    const Rect minimize = zone(TitleZone::Minimize);
    if (hovered(TitleZone::Minimize)) r.FillRect(minimize, p.ink.WithAlpha(0.07f));
    DrawIcon(r, Glyph::Minimize, minimize.Center(), 16, p.textSecondary);

    const Rect maximize = zone(TitleZone::Maximize);
    // Pressed is tested first, so it wins when both flags are set.
    if (maxPressed_) {
        r.FillRect(maximize, p.ink.WithAlpha(0.11f));
    } else if (maxHovered_) {
        r.FillRect(maximize, p.ink.WithAlpha(0.07f));
    }
    DrawIcon(r, ctx->maximized ? Glyph::Restore : Glyph::Maximize, maximize.Center(), 16,
             p.textSecondary);

    const Rect close = zone(TitleZone::Close);
    const bool closeHot = hovered(TitleZone::Close);
    if (closeHot) r.FillRect(close, kCloseRed);
    DrawIcon(r, Glyph::Close, close.Center(), 16, closeHot ? kWhite : p.textSecondary);
}

}  // namespace zx::ui
