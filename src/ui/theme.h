#pragma once
// The process-wide palette of named colour roles, the four theme tables that fill it, the
// colours that do not depend on the theme, and the coloured placeholders shown while a
// thumbnail is missing.
//
// The palette is written only by ApplyTheme and read by every Paint, all on the UI thread. A
// theme change takes effect at the next paint; nothing else needs to be told.
#include <cstdint>
#include <span>
#include <string_view>

#include "gfx/i_renderer.h"

namespace zx::ui {

using gfx::Color;

// Colour roles in table order; `overlayScale` multiplies the opacity of the ink overlays, and
// the ink05 … ink10 roles are derived from `ink` and it whenever a theme is applied.
struct Palette {
    Color background;          // what the root clears the window with
    Color libraryBackground;   // library panel
    Color surface;             // tooltips, popup lists, buttons, badges
    Color panelBackground;     // rail, range bar
    Color timelineBackground;  // timeline, panels inside the export dialogs
    Color playerBackground;    // player and transport, library rows, clip grip lines
    Color well;                // video area, time fields, empty filmstrip
    Color titleBarBackground;
    Color accent;  // primary buttons, selections, focus outlines, hovered list rows
    Color accentHover;
    Color accentText;
    Color accentTextStrong;
    Color accentPale;
    Color ink;  // overlays, lines and outlines, always used with a low opacity
    Color text;
    Color textSecondary;
    Color textTertiary;
    Color textMuted;
    Color textDisabled;
    Color textFaint;
    Color hint;
    Color highlight;
    Color success;
    Color warning;
    Color dialogTop;
    Color dialogBottom;
    Color dialogBorder;
    Color dialogBackdrop;
    float overlayScale = 1.0f;

    Color ink05;
    Color ink06;
    Color ink07;
    Color ink08;
    Color ink10;
};

inline constexpr std::size_t kThemeColorCount = 28;

// One theme: its key (the stored "Theme" setting), its display name (Korean, shown through Tr)
// and its table column.
struct ThemeTable {
    std::string_view key;
    std::string_view displayName;
    uint32_t rgb[kThemeColorCount];  // 0xRRGGBB in role order
    float overlayScale;
};

// The four themes in the order the settings dialog lists them: deepblue (the default),
// photoshop, dark, light.
std::span<const ThemeTable> ThemeTables();

// The current palette. Before any theme is applied it holds the "dark" column.
const Palette& Pal();

// Applies the theme whose key equals `key` byte for byte; any other key, the empty one
// included, applies "deepblue". Returns the key actually applied. Neither stores the setting
// nor repaints: the caller does both.
std::string_view ApplyTheme(std::string_view key);

// Colours that do not depend on the theme.
inline constexpr Color kDanger = Color::FromRgb(0xF26D6D);     // remove, stop, delete
inline constexpr Color kAttention = Color::FromRgb(0xF0A44B);  // strong warnings

// HSL colour: hue in degrees (any value, reduced modulo 360), saturation and lightness 0..1.
Color HslColor(float hue, float saturation, float lightness);

// The placeholder of a cell while its thumbnail is not ready: t is the cell's position in the
// medium (0 start, 1 end), shade one of 0, 0.25, 0.5, 0.75 (from the cell index mod 4).
gfx::Fill PlaceholderFill(gfx::Rect cell, float hue, float hue2, float t, float shade);
void DrawPlaceholder(gfx::IRenderer& r, gfx::Rect cell, float hue, float hue2, float t,
                     float shade);

// The placeholder of a medium without video; with a positive glyph size, the audio glyph is
// drawn at the rectangle's centre in white at 60 % opacity.
void DrawAudioPlaceholder(gfx::IRenderer& r, gfx::Rect area, float hue, float glyphSize);

// The type scale: every text size of the interface in DIPs, smallest first. Panels name a step
// of it (UiText(kType.body, 600)) instead of writing a size.
struct TypeScale {
    float micro;        // clip numbers, ruler labels
    float tiny;         // the version line, plain popup lists
    float caption;      // badges, key hints, help lines, menus
    float small;        // counts, captions, facts
    float toast;        // the status toast
    float label;        // button labels, field labels
    float tooltip;      // tooltips
    float body;         // time fields, toolbar texts
    float dialogTitle;  // the title of a modal dialog
    float emphasis;     // titles of panels, names, the transport time
    float large;        // primary buttons, the title bar's menus
    float title;        // the library's title and import button
    float display;      // the application's name
};
inline constexpr TypeScale kType{10.925f, 11.0f, 11.5f, 12.075f, 12.5f,  12.65f, 13.0f,
                                 13.225f, 13.5f, 13.8f, 14.375f, 14.95f, 16.1f};

// Text conventions: single-line texts are centred vertically in their rectangles; numeric
// read-outs (times, durations, counts) use the monospaced font.
gfx::TextStyle UiText(float size, int32_t weight, gfx::TextAlign align = gfx::TextAlign::Leading);
gfx::TextStyle MonoText(float size, int32_t weight, gfx::TextAlign align = gfx::TextAlign::Leading);

// Button conventions. A primary button is filled with accent (accentHover while hovered) and
// carries a white label and glyph; with nothing to act on it is filled with surface, outlined
// with ink08, and its label and glyph use textDisabled. A secondary button is filled with
// surface and outlined with ink08; hovering adds ink at `hoverInk` opacity.
void PaintPrimaryButton(gfx::IRenderer& r, gfx::Rect rect, float radius, bool hovered,
                        bool enabled);
Color PrimaryLabelColor(bool enabled);
void PaintSecondaryButton(gfx::IRenderer& r, gfx::Rect rect, float radius, bool hovered,
                          float hoverInk = 0.07f);

// Outline conventions: a stroke of `width` drawn on the rectangle inset by half the width, so
// that 1-DIP lines fall on whole pixels at 100 % scale.
void StrokeInset(gfx::IRenderer& r, gfx::Rect rect, const gfx::Fill& fill, float width = 1.0f);
void StrokeInsetRound(gfx::IRenderer& r, gfx::Rect rect, float radius, const gfx::Fill& fill,
                      float width = 1.0f);

}  // namespace zx::ui
