/*
 * Turns one column of the colour tables into a shared palette, and draws the buttons, outlines and
 * thumbnail placeholders that panels have in common. ApplyTheme finds a column by key, FromTable
 * expands it through kRoles and derives the ink overlays, and the result overwrites the one
 * Palette that Current holds. Pal hands out a reference to that same object, so the button helpers
 * read the new colours at their next call. HslColor and the placeholder functions do not touch the
 * palette and work from their arguments alone.
 */
#include "ui/theme.h"

#include <cmath>

#include "ui/glyphs.h"

namespace zx::ui {
namespace {

// Columns in role order: background … dialogBackdrop.
constexpr ThemeTable kThemes[] = {
    {"deepblue",
     "딥 블루 (기본)",
     {0x262D33, 0x2A3138, 0x39424A, 0x21272C, 0x1D2328, 0x171C21, 0x13181C,
      0x14181C, 0x36A3E8, 0x54B2EE, 0x7FC2F2, 0x98CEF5, 0xD2EAFB, 0xFFFFFF,
      0xEDEDED, 0xC5C5C5, 0x9A9A9A, 0x6F6F6F, 0x585858, 0x424242, 0xA8D06B,
      0x1FD8B4, 0x6FCF97, 0xF0C08A, 0x232838, 0x1B1F2C, 0x5B7BB5, 0x0C0E14},
     1.0f},
    {"photoshop",
     "포토샵 그레이",
     {0x262626, 0x2E2E2E, 0x3D3D3D, 0x232323, 0x1F1F1F, 0x181818, 0x141414,
      0x232323, 0x1473E6, 0x3687EC, 0x6FA9F0, 0x8CBBF4, 0xC9DFFA, 0xFFFFFF,
      0xEDEDED, 0xC5C5C5, 0x9A9A9A, 0x6F6F6F, 0x585858, 0x424242, 0xA8D06B,
      0x1FD8B4, 0x6FCF97, 0xF0C08A, 0x232838, 0x1B1F2C, 0x5B7BB5, 0x0C0E14},
     1.0f},
    {"dark",
     "다크",
     {0x1A1A1A, 0x1F1F1F, 0x2B2B2B, 0x171717, 0x151515, 0x101010, 0x0C0C0C,
      0x171717, 0x2E8AE6, 0x4D9DEE, 0x7AB3F0, 0x8FC0F4, 0xCCE2FA, 0xFFFFFF,
      0xEDEDED, 0xC5C5C5, 0x9A9A9A, 0x6F6F6F, 0x585858, 0x424242, 0xA8D06B,
      0x1FD8B4, 0x6FCF97, 0xF0C08A, 0x232838, 0x1B1F2C, 0x5B7BB5, 0x0C0E14},
     1.0f},
    {"light",
     "라이트",
     {0xEDEDED, 0xF5F5F5, 0xFFFFFF, 0xE4E4E4, 0xDEDEDE, 0xD6D6D6, 0xCACACA,
      0xE4E4E4, 0x1B66C9, 0x2E7BE0, 0x2465B8, 0x1C528F, 0x143A66, 0x000000,
      0x1C1C1C, 0x3A3A3A, 0x5E5E5E, 0x757575, 0x8A8A8A, 0xA6A6A6, 0x527A1F,
      0x0C9C80, 0x1F7A45, 0x9A6B1F, 0xFBFBFC, 0xEEEFF2, 0x7A8DB0, 0xDCDEE2},
     1.6f},
};
// Both constants are positions in kThemes, so reordering the table changes the fallback and the
// starting theme unless they are updated with it.
constexpr std::size_t kDefaultTheme = 0;
constexpr std::size_t kInitialTheme = 2;  // "dark", until the main window applies the setting

// Where each column entry lands in the palette.
constexpr Color Palette::*kRoles[kThemeColorCount] = {
    &Palette::background,
    &Palette::libraryBackground,
    &Palette::surface,
    &Palette::panelBackground,
    &Palette::timelineBackground,
    &Palette::playerBackground,
    &Palette::well,
    &Palette::titleBarBackground,
    &Palette::accent,
    &Palette::accentHover,
    &Palette::accentText,
    &Palette::accentTextStrong,
    &Palette::accentPale,
    &Palette::ink,
    &Palette::text,
    &Palette::textSecondary,
    &Palette::textTertiary,
    &Palette::textMuted,
    &Palette::textDisabled,
    &Palette::textFaint,
    &Palette::hint,
    &Palette::highlight,
    &Palette::success,
    &Palette::warning,
    &Palette::dialogTop,
    &Palette::dialogBottom,
    &Palette::dialogBorder,
    &Palette::dialogBackdrop,
};

// Copies the column into the roles by index, so rgb and kRoles must keep the same order. The loop
// has to finish before the ink05 to ink10 lines, because they read p.ink. For "light" the scale of
// 1.6 turns the 5 % overlay into 1.6 * 0.05 = 8 % black.
Palette FromTable(const ThemeTable& t) {
    Palette p;
    for (std::size_t i = 0; i < kThemeColorCount; ++i) p.*kRoles[i] = Color::FromRgb(t.rgb[i]);
    p.overlayScale = t.overlayScale;
    p.ink05 = p.ink.WithAlpha(p.overlayScale * 0.05f);
    p.ink06 = p.ink.WithAlpha(p.overlayScale * 0.06f);
    p.ink07 = p.ink.WithAlpha(p.overlayScale * 0.07f);
    p.ink08 = p.ink.WithAlpha(p.overlayScale * 0.08f);
    p.ink10 = p.ink.WithAlpha(p.overlayScale * 0.10f);
    return p;
}

// A function-local static is built on the first call, so the palette does not depend on the order
// in which source files are initialised.
Palette& Current() {
    static Palette palette = FromTable(kThemes[kInitialTheme]);
    return palette;
}

// Direction of the placeholder gradient, in radians.
constexpr double kPlaceholderAngle = 2.7052603;

}  // namespace

std::span<const ThemeTable> ThemeTables() {
    return kThemes;
}

const Palette& Pal() {
    return Current();
}

// The returned view points into the static table and not into the caller's `key`, so it stays
// valid after that string is gone.
std::string_view ApplyTheme(std::string_view key) {
    const ThemeTable* chosen = &kThemes[kDefaultTheme];
    for (const ThemeTable& t : kThemes) {
        if (t.key == key) chosen = &t;
    }
    // Assigns in place: references obtained earlier from Pal() stay valid and show the new
    // colours.
    Current() = FromTable(*chosen);
    return chosen->key;
}

// Works in 60-degree sectors: k is the spread between the strongest and weakest channel, x the
// middle channel, and m lifts all three to the wanted lightness. Hue 210, saturation 0.5,
// lightness 0.4 gives k = 0.4, sector 3.5, x = 0.2, m = 0.2 and so the colour (0.2, 0.4, 0.6).
Color HslColor(float hue, float saturation, float lightness) {
    // fmod keeps the sign of its first argument, so -30 stays -30 and needs the added 360 to
    // become 330.
    double h = std::fmod(static_cast<double>(hue), 360.0);
    if (h < 0) h += 360.0;
    // A NaN or infinite hue arrives here as NaN; converting that to int in the switch would be
    // undefined, so it becomes 0 (red).
    if (!std::isfinite(h)) h = 0;
    const double l = lightness;
    const double k = (1.0 - std::fabs(2.0 * l - 1.0)) * saturation;
    const double sector = h / 60.0;
    const double x = k * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(sector)) {
        case 0:
            r = k, g = x;
            break;
        case 1:
            r = x, g = k;
            break;
        case 2:
            g = k, b = x;
            break;
        case 3:
            g = x, b = k;
            break;
        case 4:
            r = x, b = k;
            break;
        // Covers sector 5, and also 6, which occurs when a tiny negative hue plus 360 rounds to
        // exactly 360; x is then 0 and the result is red, as for hue 0.
        default:
            r = k, b = x;
            break;
    }
    const double m = l - k / 2.0;
    return Color{static_cast<float>(r + m), static_cast<float>(g + m), static_cast<float>(b + m),
                 1.0f};
}

gfx::Fill PlaceholderFill(gfx::Rect cell, float hue, float hue2, float t, float shade) {
    // The blend may leave 0..360, and b adds another 24 degrees; HslColor wraps both.
    const float h = hue + (hue2 - hue) * t;
    // The sine keeps this lightness between 22 % and 46 % (34 % at t = 0), and the cosine below
    // keeps the other between 12 % and 28 %, so neighbouring cells differ but remain dark.
    const Color a =
        HslColor(h, 0.48f, static_cast<float>((12.0 * std::sin(9.0 * t) + 34.0) / 100.0));
    const Color b = HslColor(h + 24.0f, 0.55f,
                             static_cast<float>((8.0 * std::cos(7.0 * shade) + 20.0) / 100.0));
    const double ca = std::cos(kPlaceholderAngle);
    const double sa = std::sin(kPlaceholderAngle);
    const double radius = (std::fabs(ca) * cell.h + std::fabs(sa) * cell.w) / 2.0;
    const gfx::Pt c = cell.Center();
    const float dx = static_cast<float>(ca * radius);
    const float dy = static_cast<float>(sa * radius);
    return gfx::Fill::Linear({c.x - dx, c.y - dy}, {c.x + dx, c.y + dy}, {{0.0f, a}, {1.0f, b}});
}

void DrawPlaceholder(gfx::IRenderer& r, gfx::Rect cell, float hue, float hue2, float t,
                     float shade) {
    r.FillRect(cell, PlaceholderFill(cell, hue, hue2, t, shade));
}

void DrawAudioPlaceholder(gfx::IRenderer& r, gfx::Rect area, float hue, float glyphSize) {
    r.FillRect(area, HslColor(hue + 12.0f, 0.42f, 0.26f));
    if (glyphSize > 0) {
        DrawIcon(r, Glyph::AudioNote, area.Center(), glyphSize, Color{1, 1, 1, 0.6f});
    }
}

gfx::TextStyle UiText(float size, int32_t weight, gfx::TextAlign align) {
    gfx::TextStyle s;
    s.font = gfx::FontKind::Ui;
    s.size = size;
    s.weight = weight;
    s.hAlign = align;
    s.vAlign = gfx::VAlign::Middle;
    return s;
}

// Builds on UiText so that both fonts share the same vertical centring.
gfx::TextStyle MonoText(float size, int32_t weight, gfx::TextAlign align) {
    gfx::TextStyle s = UiText(size, weight, align);
    s.font = gfx::FontKind::Mono;
    return s;
}

void PaintPrimaryButton(gfx::IRenderer& r, gfx::Rect rect, float radius, bool hovered,
                        bool enabled) {
    const Palette& p = Pal();
    if (enabled) {
        r.FillRoundRect({rect, radius}, hovered ? p.accentHover : p.accent);
        return;
    }
    // The disabled look ignores `hovered`. PrimaryLabelColor must be given the same `enabled`
    // value for the label to match the fill.
    r.FillRoundRect({rect, radius}, p.surface);
    StrokeInsetRound(r, rect, radius, p.ink08);
}

Color PrimaryLabelColor(bool enabled) {
    return enabled ? Color{1, 1, 1, 1} : Pal().textDisabled;
}

void PaintSecondaryButton(gfx::IRenderer& r, gfx::Rect rect, float radius, bool hovered,
                          float hoverInk) {
    const Palette& p = Pal();
    r.FillRoundRect({rect, radius}, p.surface);
    // The hover ink is translucent and needs the surface fill beneath it; the outline goes last so
    // that neither fill covers it.
    if (hovered) r.FillRoundRect({rect, radius}, p.ink.WithAlpha(hoverInk));
    StrokeInsetRound(r, rect, radius, p.ink08);
}

// A stroke is centred on its path, so insetting by half the width keeps it inside `rect`: x = 10,
// w = 100 and width 1 give a path from 10.5 to 109.5 and ink from 10 to 110.
void StrokeInset(gfx::IRenderer& r, gfx::Rect rect, const gfx::Fill& fill, float width) {
    const float h = width / 2;
    r.StrokeRect({rect.x + h, rect.y + h, rect.w - width, rect.h - width}, fill, width);
}

void StrokeInsetRound(gfx::IRenderer& r, gfx::Rect rect, float radius, const gfx::Fill& fill,
                      float width) {
    const float h = width / 2;
    r.StrokeRoundRect({{rect.x + h, rect.y + h, rect.w - width, rect.h - width}, radius}, fill,
                      width);
}

}  // namespace zx::ui
