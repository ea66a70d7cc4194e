// Theme palettes, derived roles, HSL placeholders and the glyph set.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "gfx/recording_renderer.h"
#include "ui/glyphs.h"
#include "ui/theme.h"

namespace zx::ui {
namespace {

using gfx::RecordedOp;
using gfx::RecordingRenderer;

// Taken during static initialisation, before any test applies a theme.
const Palette kPaletteAtStart = Pal();

// Expands the packed rgb with Color::FromRgb and compares channel by channel, so a table value
// such as 0x1A1A1A can be written as it stands. The four checks are EXPECTs: a wrong colour
// reports each channel that differs, and `what` says which role it was.
void ExpectColor(const Color& c, uint32_t rgb, float alpha, const std::string& what) {
    const Color want = Color::FromRgb(rgb, alpha);
    EXPECT_FLOAT_EQ(c.r, want.r) << what;
    EXPECT_FLOAT_EQ(c.g, want.g) << what;
    EXPECT_FLOAT_EQ(c.b, want.b) << what;
    EXPECT_FLOAT_EQ(c.a, want.a) << what;
}

// Restores the default theme so tests do not depend on their order.
class ThemeTest : public ::testing::Test {
  protected:
    // The palette is shared by the whole process, so a test that leaves "light" applied would
    // change what later tests read through Pal().
    void TearDown() override { ApplyTheme("deepblue"); }
};

// Reads the copy taken at start-up, not Pal(), because another test may already have applied a
// theme by now. Before any ApplyTheme the values are those of "dark" (background 0x1A1A1A), not
// those of "deepblue", which is only the fallback for unknown keys.
TEST_F(ThemeTest, PaletteStartsWithTheDarkColumn) {
    ExpectColor(kPaletteAtStart.background, 0x1A1A1A, 1, "background");
    ExpectColor(kPaletteAtStart.accent, 0x2E8AE6, 1, "accent");
    ExpectColor(kPaletteAtStart.ink08, 0xFFFFFF, 0.08f, "ink08");
    EXPECT_FLOAT_EQ(kPaletteAtStart.overlayScale, 1.0f);
}

// ApplyTheme returns the key it really applied, so a fallback shows in the result. A different
// case, a trailing space, a longer word and the empty key are all unknown and give "deepblue".
TEST_F(ThemeTest, KeysAreComparedByteForByte) {
    struct Case {
        const char* key;
        const char* applied;
    };
    const Case cases[] = {
        {"deepblue", "deepblue"}, {"photoshop", "photoshop"}, {"dark", "dark"},
        {"light", "light"},       {"Dark", "deepblue"},       {"DARK", "deepblue"},
        {"", "deepblue"},         {"dark ", "deepblue"},      {"lightx", "deepblue"},
    };
    for (const Case& c : cases) {
        // The quotes in the failure text make the empty key and the trailing space of "dark "
        // visible.
        EXPECT_EQ(ApplyTheme(c.key), c.applied) << '"' << c.key << '"';
    }
    ApplyTheme("Dark");
    ExpectColor(Pal().background, 0x262D33, 1, "a case variant gives deepblue");
}

TEST_F(ThemeTest, EachThemeFillsEveryRoleFromItsColumn) {
    // A few roles of every column, read off the theme tables; the remaining roles follow the
    // same copy loop.
    struct Case {
        const char* key;
        uint32_t background, surface, accent, accentPale, ink, text, hint, dialogBackdrop;
    };
    // The light row turns the contrast round: ink is black instead of white, and accentPale is a
    // dark blue where the other three rows have a pale one.
    const Case cases[] = {
        {"deepblue", 0x262D33, 0x39424A, 0x36A3E8, 0xD2EAFB, 0xFFFFFF, 0xEDEDED, 0xA8D06B,
         0x0C0E14},
        {"photoshop", 0x262626, 0x3D3D3D, 0x1473E6, 0xC9DFFA, 0xFFFFFF, 0xEDEDED, 0xA8D06B,
         0x0C0E14},
        {"dark", 0x1A1A1A, 0x2B2B2B, 0x2E8AE6, 0xCCE2FA, 0xFFFFFF, 0xEDEDED, 0xA8D06B, 0x0C0E14},
        {"light", 0xEDEDED, 0xFFFFFF, 0x1B66C9, 0x143A66, 0x000000, 0x1C1C1C, 0x527A1F, 0xDCDEE2},
    };
    for (const Case& c : cases) {
        ApplyTheme(c.key);
        const Palette& p = Pal();
        ExpectColor(p.background, c.background, 1, std::string(c.key) + " background");
        ExpectColor(p.surface, c.surface, 1, std::string(c.key) + " surface");
        ExpectColor(p.accent, c.accent, 1, std::string(c.key) + " accent");
        ExpectColor(p.accentPale, c.accentPale, 1, std::string(c.key) + " accentPale");
        ExpectColor(p.ink, c.ink, 1, std::string(c.key) + " ink");
        ExpectColor(p.text, c.text, 1, std::string(c.key) + " text");
        ExpectColor(p.hint, c.hint, 1, std::string(c.key) + " hint");
        ExpectColor(p.dialogBackdrop, c.dialogBackdrop, 1, std::string(c.key) + " backdrop");
    }
    // Last and first roles of the light column, and one from the middle of deepblue.
    ApplyTheme("light");
    ExpectColor(Pal().titleBarBackground, 0xE4E4E4, 1, "light titleBar");
    ExpectColor(Pal().warning, 0x9A6B1F, 1, "light warning");
    ApplyTheme("deepblue");
    ExpectColor(Pal().titleBarBackground, 0x14181C, 1, "deepblue titleBar");
    ExpectColor(Pal().textFaint, 0x424242, 1, "deepblue textFaint");
}

// A derived ink role takes its colour from ink and its alpha from the role's fraction times
// overlayScale. In "light" that is black at 1.6 × 0.08 = 0.128. "photoshop" gives back the plain
// fractions, 0.06 and 0.07.
TEST_F(ThemeTest, DerivedInkRolesScaleWithTheOverlayScale) {
    ApplyTheme("light");
    EXPECT_FLOAT_EQ(Pal().overlayScale, 1.6f);
    ExpectColor(Pal().ink08, 0x000000, 1.6f * 0.08f, "light ink08");  // 12.8 %
    // The check above computes the same product as the expectation; this one pins the resulting
    // number itself.
    EXPECT_NEAR(Pal().ink08.a, 0.128f, 1e-6);
    ExpectColor(Pal().ink05, 0x000000, 1.6f * 0.05f, "light ink05");
    ExpectColor(Pal().ink10, 0x000000, 0.16f, "light ink10");
    ApplyTheme("photoshop");
    ExpectColor(Pal().ink06, 0xFFFFFF, 0.06f, "photoshop ink06");
    ExpectColor(Pal().ink07, 0xFFFFFF, 0.07f, "photoshop ink07");
}

TEST_F(ThemeTest, ThemeListHasTheFourKeysWithTheirDisplayNames) {
    const auto themes = ThemeTables();
    // An ASSERT, because the lines below index up to themes[3] and must not run on a shorter list.
    ASSERT_EQ(themes.size(), 4u);
    EXPECT_EQ(themes[0].key, "deepblue");
    EXPECT_EQ(themes[0].displayName, "딥 블루 (기본)");
    EXPECT_EQ(themes[1].displayName, "포토샵 그레이");
    EXPECT_EQ(themes[2].displayName, "다크");
    EXPECT_EQ(themes[3].displayName, "라이트");
}

TEST(Hsl, StandardSectorsAndHueReduction) {
    struct Case {
        float h, s, l;
        float r, g, b;
    };
    // The sector rows have one or two full channels. {300, 1, 0.25} has chroma (1 − |2 × 0.25 −
    // 1|) × 1 = 0.5 and nothing to add, hence 0.5, 0, 0.5. With saturation 0 the hue drops out and
    // each channel equals the lightness; with lightness 1 the result is white whatever the hue.
    // 480 wraps to 120, green.
    const Case cases[] = {
        {0, 1, 0.5f, 1, 0, 0},          {120, 1, 0.5f, 0, 1, 0},
        {240, 1, 0.5f, 0, 0, 1},        {-120, 1, 0.5f, 0, 0, 1},  // negative: +360
        {480, 1, 0.5f, 0, 1, 0},        {60, 1, 0.5f, 1, 1, 0},
        {300, 1, 0.25f, 0.5f, 0, 0.5f}, {200, 0, 0.3f, 0.3f, 0.3f, 0.3f},
        {30, 0.5f, 1.0f, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const Color got = HslColor(c.h, c.s, c.l);
        EXPECT_NEAR(got.r, c.r, 1e-5) << c.h;
        EXPECT_NEAR(got.g, c.g, 1e-5) << c.h;
        EXPECT_NEAR(got.b, c.b, 1e-5) << c.h;
        EXPECT_FLOAT_EQ(got.a, 1);
    }
    // A hue that is not a number still gives a colour.
    const Color odd = HslColor(NAN, 0.5f, 0.5f);
    // Only finite channels are required; which colour comes out is left open.
    EXPECT_TRUE(std::isfinite(odd.r) && std::isfinite(odd.g) && std::isfinite(odd.b));
}

// The line is centred on (40, 40), the middle of the 60 × 40 cell, and reaches r to each side
// along angle a. Here cos a is about −0.906 and sin a about 0.423, so p0 lies at the upper right
// and p1 at the lower left.
TEST(Placeholder, GradientRunsThroughTheCellCentreAtTheFixedAngle) {
    const gfx::Rect cell{10, 20, 60, 40};
    const gfx::Fill f = PlaceholderFill(cell, 200, 238, 0.5f, 0.25f);
    ASSERT_EQ(f.kind, gfx::FillKind::Linear);
    ASSERT_EQ(f.stops.size(), 2u);
    const double a = 2.7052603;
    // The half length pairs the cosine with the height and the sine with the width: (0.906 × 40 +
    // 0.423 × 60) / 2 is about 30.8. Swapping 40 and 60 would give another length and miss the end
    // points below.
    const double r = (std::fabs(std::cos(a)) * 40 + std::fabs(std::sin(a)) * 60) / 2;
    EXPECT_NEAR(f.p0.x, 40 - std::cos(a) * r, 1e-3);
    EXPECT_NEAR(f.p0.y, 40 - std::sin(a) * r, 1e-3);
    EXPECT_NEAR(f.p1.x, 40 + std::cos(a) * r, 1e-3);
    EXPECT_NEAR(f.p1.y, 40 + std::sin(a) * r, 1e-3);
    // Colour A at the start: HSL(hue at t, 0.48, (12 sin 9t + 34) / 100).
    const Color wantA = HslColor(219, 0.48f, static_cast<float>((12 * std::sin(4.5) + 34) / 100));
    // The hue lies at t between the two given hues: 200 + 0.5 × 38 = 219. The lightness is 12 sin
    // 4.5 + 34, about 22.3 percent.
    EXPECT_NEAR(f.stops[0].color.r, wantA.r, 1e-5);
    EXPECT_NEAR(f.stops[0].color.g, wantA.g, 1e-5);
    EXPECT_NEAR(f.stops[0].color.b, wantA.b, 1e-5);
    // Colour B is 24 degrees further round than colour A, 243 against 219, and more saturated. Its
    // lightness, 8 cos 1.75 + 20, is about 18.6 percent.
    const Color wantB = HslColor(243, 0.55f, static_cast<float>((8 * std::cos(1.75) + 20) / 100));
    EXPECT_NEAR(f.stops[1].color.b, wantB.b, 1e-5);
    EXPECT_FLOAT_EQ(f.stops[1].position, 1);
}

// Lightness of an HSL-made colour: (max + min) / 2.
float Lightness(const Color& c) {
    // Undoes the lightness step of HslColor: (0.5, 0, 0.5), made from lightness 0.25, gives (0.5 +
    // 0) / 2 = 0.25 again.
    return (std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b})) / 2;
}

// Both hue ends are 90, so t cannot move the hue and any difference between cells has to come from
// the lightness. Without that variation a medium whose two hues are equal would show as one flat
// strip.
TEST(Placeholder, OneHueStillVariesInLightnessFromCellToCell) {
    const gfx::Rect cell{0, 0, 40, 30};
    std::set<int> lightnesses;
    for (int i = 0; i < 16; ++i) {
        const float t = static_cast<float>(i) / 15;
        const gfx::Fill f = PlaceholderFill(cell, 90, 90, t, static_cast<float>(i % 4) * 0.25f);
        // Same hue everywhere: colour A equals HSL(90, …) at its own lightness.
        const float l = Lightness(f.stops[0].color);
        // Rebuilding the colour from its own lightness isolates hue and saturation: if either had
        // drifted from 90 or 0.48, red or green would no longer match.
        const Color same = HslColor(90, 0.48f, l);
        EXPECT_NEAR(f.stops[0].color.r, same.r, 1e-4);
        EXPECT_NEAR(f.stops[0].color.g, same.g, 1e-4);
        // Rounded to thousandths, so cells that differ only by float noise count as one lightness.
        // More than 8 of the 16 cells must stay distinct.
        lightnesses.insert(static_cast<int>(std::lround(l * 1000)));
    }
    EXPECT_GT(lightnesses.size(), 8u);
}

// The hue argument 30 comes out as 42 in the fill. The last argument is the size of the note; it
// is centred in the area, so its corner is the centre (140, 70) less half of 20 on both axes.
TEST(Placeholder, AudioPlaceholderFillsAndDrawsTheNoteWhenAsked) {
    RecordingRenderer r;
    const gfx::Rect area{100, 50, 80, 40};
    DrawAudioPlaceholder(r, area, 30, 20);
    const gfx::RecordedCall* fill = r.First(RecordedOp::FillRect);
    ASSERT_NE(fill, nullptr);
    const Color want = HslColor(42, 0.42f, 0.26f);
    EXPECT_FLOAT_EQ(fill->fill.color.r, want.r);
    EXPECT_FLOAT_EQ(fill->fill.color.g, want.g);
    const gfx::RecordedCall* move = r.First(RecordedOp::PushTranslate);
    ASSERT_NE(move, nullptr);
    EXPECT_FLOAT_EQ(move->a.x, 140 - 10);
    EXPECT_FLOAT_EQ(move->a.y, 70 - 10);
    const auto shapes = r.All(RecordedOp::FillPath);
    ASSERT_FALSE(shapes.empty());
    EXPECT_FLOAT_EQ(shapes[0]->fill.color.a, 0.6f);
    EXPECT_FLOAT_EQ(shapes[0]->fill.color.r, 1);
    EXPECT_EQ(r.Depth(), 0);

    RecordingRenderer none;
    DrawAudioPlaceholder(none, area, 30, 0);
    // Size 0 leaves out the note but keeps the background fill.
    EXPECT_EQ(none.Count(RecordedOp::FillRect), 1);
    EXPECT_EQ(none.Count(RecordedOp::FillPath) + none.Count(RecordedOp::StrokePath), 0);
}

// A path is two parallel lists, commands and floats, with nothing to tie them together but the
// count each command takes. One float too many or too few would shift every later point, so the
// sums are compared for each part. The box is 24 units wide and high.
TEST(Glyphs, EveryGlyphIsAWellFormedShapeInsideItsBox) {
    for (int i = 0; i < kGlyphCount; ++i) {
        const auto& parts = GlyphParts(static_cast<Glyph>(i));
        ASSERT_FALSE(parts.empty()) << "glyph " << i;
        for (const GlyphPart& part : parts) {
            ASSERT_FALSE(part.path.cmds.empty()) << "glyph " << i;
            EXPECT_EQ(part.path.cmds[0], static_cast<uint8_t>(gfx::PathCmd::MoveTo))
                << "glyph " << i;
            std::size_t floats = 0;
            for (uint8_t c : part.path.cmds) floats += gfx::PathCmdFloats(c);
            EXPECT_EQ(floats, part.path.pts.size()) << "glyph " << i;
            for (float v : part.path.pts) {
                EXPECT_GE(v, 0.0f) << "glyph " << i;
                EXPECT_LE(v, 24.0f) << "glyph " << i;
            }
        }
    }
    // Count is the end marker of the enum, not a glyph; asking for it gives an empty list.
    EXPECT_TRUE(GlyphParts(Glyph::Count).empty());
    // Built once: the same storage every time.
    EXPECT_EQ(&GlyphParts(Glyph::Play), &GlyphParts(Glyph::Play));
}

// The point given is the centre of the icon: size 12 at (50, 40) starts at 50 − 6 = 44 and 40 − 6
// = 34, and the 24-unit box is scaled by 12 / 24 = 0.5.
TEST(Glyphs, DrawIconMapsTheBoxOntoTheRequestedSquare) {
    RecordingRenderer r;
    const Color c = Color::FromRgb(0x123456);
    DrawIcon(r, Glyph::Close, {50, 40}, 12, c);
    const gfx::RecordedCall* move = r.First(RecordedOp::PushTranslate);
    const gfx::RecordedCall* scale = r.First(RecordedOp::PushScale);
    ASSERT_NE(move, nullptr);
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(move->a.x, 44);
    EXPECT_FLOAT_EQ(move->a.y, 34);
    EXPECT_FLOAT_EQ(scale->a.x, 0.5f);
    EXPECT_FLOAT_EQ(scale->a.y, 0.5f);
    const auto strokes = r.All(RecordedOp::StrokePath);
    ASSERT_EQ(strokes.size(), GlyphParts(Glyph::Close).size());
    EXPECT_FLOAT_EQ(strokes[0]->fill.color.b, c.b);
    EXPECT_GT(strokes[0]->width, 0);  // in box units; the scale makes it DIPs
    EXPECT_EQ(r.Depth(), 0);
    EXPECT_EQ(r.UnmatchedPops(), 0);

    // A filled glyph fills; a size of zero draws nothing.
    RecordingRenderer f;
    DrawIcon(f, Glyph::Play, {0, 0}, 0, c);
    // No calls at all, so the zero size has to be caught before the translate and scale are
    // pushed.
    EXPECT_TRUE(f.Calls().empty());
    DrawIcon(f, Glyph::Play, {10, 10}, 20, c);
    EXPECT_EQ(f.Count(RecordedOp::FillPath), 1);
}

}  // namespace
}  // namespace zx::ui

namespace zx::ui {
namespace {

// The third case is hovered and disabled at once: disabled wins, giving the surface fill and an
// outline instead of the hover colour. "light" is used because its overlay scale of 1.6 makes
// scaled and unscaled opacities differ.
TEST(DrawingConventions, PrimaryAndSecondaryButtons) {
    ApplyTheme("light");
    const Palette& p = Pal();
    struct Case {
        bool hovered, enabled;
        Color fill;
        bool outlined;
    };
    const Case cases[] = {{false, true, p.accent, false},
                          {true, true, p.accentHover, false},
                          {true, false, p.surface, true}};
    for (const Case& c : cases) {
        RecordingRenderer r;
        PaintPrimaryButton(r, {10, 10, 80, 30}, 6, c.hovered, c.enabled);
        const gfx::RecordedCall* fill = r.First(RecordedOp::FillRoundRect);
        ASSERT_NE(fill, nullptr);
        EXPECT_FLOAT_EQ(fill->fill.color.r, c.fill.r);
        EXPECT_FLOAT_EQ(fill->fill.color.b, c.fill.b);
        EXPECT_FLOAT_EQ(fill->radius, 6);
        const gfx::RecordedCall* outline = r.First(RecordedOp::StrokeRoundRect);
        EXPECT_EQ(outline != nullptr, c.outlined);
        if (outline) {
            // ink08 of the light theme, on the rectangle inset by half a DIP.
            EXPECT_NEAR(outline->fill.color.a, 0.128f, 1e-6);
            // Half a DIP in from each side: 10 becomes 10.5 and the width 80 becomes 79.
            EXPECT_FLOAT_EQ(outline->rect.x, 10.5f);
            EXPECT_FLOAT_EQ(outline->rect.w, 79);
        }
        EXPECT_FLOAT_EQ(PrimaryLabelColor(c.enabled).r, c.enabled ? 1.0f : p.textDisabled.r);
    }

    RecordingRenderer s;
    PaintSecondaryButton(s, {0, 0, 50, 20}, 4, true, 0.08f);
    const auto fills = s.All(RecordedOp::FillRoundRect);
    // A hovered secondary button is filled twice, first its base and then the hover overlay.
    // Scaled by the theme, the overlay would have alpha 0.128 rather than 0.08.
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_FLOAT_EQ(fills[1]->fill.color.a, 0.08f);  // fixed opacity, not scaled
    EXPECT_EQ(s.Count(RecordedOp::StrokeRoundRect), 1);
    // This test has no ThemeTest fixture to put the default theme back, so it does so itself.
    ApplyTheme("deepblue");
}

TEST(DrawingConventions, TextStylesAreCentredVerticallyAndPickTheirFont) {
    const gfx::TextStyle ui = UiText(13.5f, 800, gfx::TextAlign::Center);
    EXPECT_EQ(ui.font, gfx::FontKind::Ui);
    EXPECT_EQ(ui.vAlign, gfx::VAlign::Middle);
    EXPECT_EQ(ui.hAlign, gfx::TextAlign::Center);
    EXPECT_EQ(ui.weight, 800);
    const gfx::TextStyle mono = MonoText(13.225f, 400);
    EXPECT_EQ(mono.font, gfx::FontKind::Mono);
    EXPECT_FLOAT_EQ(mono.size, 13.225f);
    // Left out of the call, the horizontal alignment is Leading.
    EXPECT_EQ(mono.hAlign, gfx::TextAlign::Leading);
}

}  // namespace
}  // namespace zx::ui
