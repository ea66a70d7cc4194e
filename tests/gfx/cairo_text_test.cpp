// Text through the Cairo renderer: fonts, measurement, alignment, ellipsis and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gfx/cairo_renderer.h"
#include "support/test_support.h"

namespace zx::gfx {
namespace {

// Draws or measures short strings with CairoRenderer and judges them by geometry, so the checks do
// not depend on exact glyph pixels. The drawing tests begin a frame, clear to black, draw in white
// and reduce the surface to the bounding box from InkOf, which is then compared with the text
// rectangle. The measuring tests compare MeasureText results with one another and need no frame.
// Boundaries supplies code point positions where byte counts would be wrong for Korean text. Each
// test builds its own renderers, so no drawing state passes between tests.
const Color kBlack{0, 0, 0, 1};
const Color kWhite{1, 1, 1, 1};

// Bounding box of the pixels that are not black.
struct Ink {
    // The minimums start huge and the maximums at -1, so the first inked pixel replaces all four.
    // Both ends are inclusive pixel indices, and an untouched maxX of -1 is what marks the box as
    // empty.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool Empty() const { return maxX < 0; }
};

// Scans in surface pixels, not scaled units. The mask drops the alpha byte, so opaque black
// (0xFF000000) counts as background while a faint antialiased edge counts as ink.
Ink InkOf(const CairoRenderer& r) {
    Ink ink;
    for (int y = 0; y < r.PixelHeight(); ++y)
        for (int x = 0; x < r.PixelWidth(); ++x)
            if ((r.PixelAt(x, y) & 0x00FFFFFF) != 0) {
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
            }
    return ink;
}

// Byte offsets of every code point boundary after the first code point.
std::vector<size_t> Boundaries(const std::string& s) {
    std::vector<size_t> out;
    // UTF-8 continuation bytes have the form 10xxxxxx, so an offset is kept only where the next
    // byte is not one, or at the end of the string. "가나" is 6 bytes and gives {3, 6}; the size of
    // the result is the number of code points, and an empty string gives none.
    for (size_t i = 1; i <= s.size(); ++i)
        if (i == s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    return out;
}

TEST(CairoText, LoadsTheBundledUiFontAndLogsTheFamilies) {
    // The set-up script fetches the font; without it the fallback test below covers the path.
    if (!test::FileExists(std::string(ZX_SOURCE_ASSETS) + "/fonts/PretendardVariable.ttf"))
        GTEST_SKIP() << "assets/fonts/PretendardVariable.ttf is not installed";
    // The capture has to exist before the renderer, because the expected lines are logged during
    // construction.
    test::LogCapture log;
    CairoRenderer r(8, 8, 1.0f);
    EXPECT_EQ(r.UiFontFamily(), "Pretendard Variable");
    EXPECT_TRUE(log.Contains("Pretendard Variable 프라이빗 로드 완료"));
    EXPECT_TRUE(log.Contains("CairoRenderer: UI 폰트=Pretendard Variable, 모노 폰트=" +
                             r.MonoFontFamily()));
    EXPECT_TRUE(log.Contains("DeviceResources 초기화 완료 (8x8 px, dpi=96)"));
}

TEST(CairoText, AMissingFontFileFallsBackAndNamesThePath) {
    test::LogCapture log;
    CairoRenderer r(120, 30, 1.0f, "/nonexistent/fonts/Missing.ttf");
    EXPECT_EQ(r.UiFontFamily(), "sans-serif");
    EXPECT_TRUE(
        log.Contains("Pretendard 폰트 없음 (/nonexistent/fonts/Missing.ttf) — sans-serif 폴백"));
    // The surface is reported first, then the font fallback, then the chosen families.
    const std::vector<std::string> lines = log.Lines();
    // Gives the position of the first log line containing the text, or -1 if there is none.
    auto index = [&](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    const int surface = index("DeviceResources 초기화 완료 (120x30 px, dpi=96)");
    const int missing = index("Pretendard 폰트 없음");
    const int families = index("CairoRenderer: UI 폰트=sans-serif");
    // Asserting only the first index is enough: the two comparisons below force the others above
    // it, so a missing line (-1) fails them too.
    ASSERT_GE(surface, 0);
    EXPECT_LT(surface, missing);
    EXPECT_LT(missing, families);
    r.BeginFrame();
    r.Clear(kBlack);
    r.DrawText("Fallback 한글", {0, 0, 120, 30}, TextStyle{}, kWhite);
    EXPECT_FALSE(InkOf(r).Empty());
}

TEST(CairoText, MeasureCountsTrailingSpacesAndEmptyTextIsZero) {
    CairoRenderer r(8, 8, 1.0f);
    TextStyle s;
    s.size = 14;
    const SizeF a = r.MeasureText("a", s);
    const SizeF aSpace = r.MeasureText("a ", s);
    const SizeF aSpaces = r.MeasureText("a   ", s);
    EXPECT_GT(a.w, 0);
    EXPECT_GT(a.h, 0);
    EXPECT_GT(aSpace.w, a.w);
    EXPECT_GT(aSpaces.w, aSpace.w);
    EXPECT_FLOAT_EQ(r.MeasureText("", s).w, 0);
    EXPECT_FLOAT_EQ(r.MeasureText("", s).h, 0);

    // One line: a line break neither wraps nor adds height.
    EXPECT_FLOAT_EQ(r.MeasureText("a\nb", s).h, r.MeasureText("ab", s).h);
    // A narrow maximum width does not wrap a text without ellipsis.
    const SizeF words = r.MeasureText("several words here", s, 10);
    EXPECT_GT(words.w, 10);
    EXPECT_FLOAT_EQ(words.h, a.h);

    // Bigger and bolder text measures wider; the monospaced font has equal advances.
    TextStyle big = s;
    big.size = 28;
    // Twice the size should be about twice the width; 1.8 leaves room for advances that do not
    // scale exactly.
    EXPECT_GT(r.MeasureText("Zolvex", big).w, r.MeasureText("Zolvex", s).w * 1.8f);
    TextStyle bold = s;
    bold.weight = 700;
    TextStyle heaviest = s;
    heaviest.weight = 900;
    TextStyle beyond = s;
    beyond.weight = 1000;  // clamped to 900
    EXPECT_GT(r.MeasureText("Zolvex 내보내기", bold).w, r.MeasureText("Zolvex 내보내기", s).w);
    EXPECT_FLOAT_EQ(r.MeasureText("Zolvex", beyond).w, r.MeasureText("Zolvex", heaviest).w);
    TextStyle mono = s;
    mono.font = FontKind::Mono;
    // The same two strings are compared in both fonts: equal widths show the monospaced one is in
    // use, and the next check shows the default font is proportional.
    EXPECT_NEAR(r.MeasureText("iiii", mono).w, r.MeasureText("WWWW", mono).w, 0.01);
    EXPECT_LT(r.MeasureText("iiii", s).w, r.MeasureText("WWWW", s).w);
}

TEST(CairoText, LetterSpacingIsAddedAfterEveryCharacter) {
    CairoRenderer r(8, 8, 1.0f);
    TextStyle s;
    TextStyle spaced = s;
    spaced.letterSpacing = 3;
    for (const std::string text : {"abc", "가나다라", "a b"}) {
        // Counts code points, not bytes: "가나다라" is 12 bytes but 4 characters, so it must grow by
        // 12, which includes the space after the last one.
        const size_t chars = Boundaries(text).size();
        EXPECT_NEAR(r.MeasureText(text, spaced).w - r.MeasureText(text, s).w, 3.0f * chars, 0.1)
            << text;
    }
}

TEST(CairoText, EllipsisCutsAtACharacterBoundaryAndFits) {
    CairoRenderer r(8, 8, 1.0f);
    TextStyle s;
    s.ellipsis = true;
    for (const std::string text : {"abcdefghijklmnopqrstuvwxyz", "가나다라마바사아자차카타파하"}) {
        const float full = r.MeasureText(text, s).w;
        const float limit = full / 2;
        const SizeF cut = r.MeasureText(text, s, limit);
        EXPECT_LE(cut.w, limit + 0.01f) << text;
        // The lower bound catches a cut that drops far too much: for a full width of 200 the limit
        // is 100 and the result must lie between 50 and 100.
        EXPECT_GT(cut.w, limit / 2) << text;
        // The cut form is some whole-character prefix followed by "…".
        bool matched = false;
        for (size_t end : Boundaries(text)) {
            // Ellipsis stays off here so that each candidate is measured whole. Otherwise the
            // style must equal s, or the widths would not be comparable.
            TextStyle plain;
            const float w = r.MeasureText(text.substr(0, end) + "\xE2\x80\xA6", plain).w;
            matched = matched || std::fabs(w - cut.w) < 0.05f;
        }
        EXPECT_TRUE(matched) << text;
        // A text that fits is not cut.
        EXPECT_FLOAT_EQ(r.MeasureText(text, s, full + 5).w, full) << text;
    }
    // Without ellipsis the text keeps its full width.
    EXPECT_GT(r.MeasureText("abcdefghijklmnopqrstuvwxyz", TextStyle{}, 40).w, 40);
}

TEST(CairoText, DrawnTextIsClippedToItsRectangleUnlessCut) {
    CairoRenderer r(200, 40, 1.0f);
    r.BeginFrame();
    r.Clear(kBlack);
    const std::string longText = "A very long line that runs past its box 가나다라마바사";
    r.DrawText(longText, {10, 5, 60, 30}, TextStyle{}, kWhite);
    Ink ink = InkOf(r);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.minX, 10);
    // The box spans x 10 to 70, so the last pixel inside it is 69.
    EXPECT_LE(ink.maxX, 69);
    EXPECT_EQ(ink.maxX - ink.minX > 50, true);  // ran up to the clip edge

    TextStyle cut;
    cut.ellipsis = true;
    r.Clear(kBlack);
    r.DrawText(longText, {10, 5, 60, 30}, cut, kWhite);
    ink = InkOf(r);
    EXPECT_LE(ink.maxX, 69);

    r.Clear(kBlack);
    r.DrawText("", {0, 0, 200, 40}, TextStyle{}, kWhite);
    EXPECT_TRUE(InkOf(r).Empty());
}

TEST(CairoText, MalformedTextIsDrawnWithoutHarm) {
    CairoRenderer r(200, 30, 1.0f);
    TextStyle cut;
    cut.ellipsis = true;
    // FF and FE never occur in valid UTF-8, and E2 82 is a three-byte sequence missing its last
    // byte.
    static const char kBad[] = "\xFF\xFE bad bytes \xE2\x82";
    static const char kNul[] = "nul\0inside";
    // The explicit length keeps the text after the embedded NUL and drops only the terminator;
    // building from the bare pointer would stop at "nul".
    const std::string cases[] = {std::string(kBad, sizeof kBad - 1),
                                 std::string(kNul, sizeof kNul - 1), std::string("\xF0", 1)};
    for (const std::string& text : cases) {
        r.BeginFrame();
        r.Clear(kBlack);
        r.DrawText(text, {0, 0, 200, 30}, TextStyle{}, kWhite);
        r.DrawText(text, {0, 0, 12, 30}, cut, kWhite);
        EXPECT_FALSE(InkOf(r).Empty());
        EXPECT_GT(r.MeasureText(text, TextStyle{}).w, 0);
        EXPECT_LE(r.MeasureText(text, cut, 12).w, 12.01f);
    }
}

TEST(CairoText, AlignmentPlacesTheLineInItsBox) {
    CairoRenderer r(300, 100, 1.0f);
    const Rect box{20, 10, 260, 80};
    struct Case {
        TextAlign h;
        VAlign v;
    };
    const Case cases[] = {{TextAlign::Leading, VAlign::Top},
                          {TextAlign::Center, VAlign::Middle},
                          {TextAlign::Trailing, VAlign::Bottom}};
    TextStyle s;
    s.size = 16;
    // Measured once, before the alignments are set; its height bounds the ink in the top and
    // bottom cases.
    const SizeF m = r.MeasureText("Align 정렬", s);
    for (const Case& c : cases) {
        s.hAlign = c.h;
        s.vAlign = c.v;
        r.BeginFrame();
        r.Clear(kBlack);
        r.DrawText("Align 정렬", box, s, kWhite);
        const Ink ink = InkOf(r);
        ASSERT_FALSE(ink.Empty());
        // The +1 turns the inclusive last pixel into its right edge: ink on pixels 100 to 199 has
        // its middle at 150.
        const float inkMidX = (ink.minX + ink.maxX + 1) / 2.0f;
        const float inkMidY = (ink.minY + ink.maxY + 1) / 2.0f;
        switch (c.h) {
            case TextAlign::Leading:
                // Glyphs rarely start exactly at their origin, hence a few pixels of tolerance.
                EXPECT_NEAR(ink.minX, box.x, 3);
                break;
            case TextAlign::Center:
                EXPECT_NEAR(inkMidX, box.x + box.w / 2, 3);
                break;
            case TextAlign::Trailing:
                EXPECT_NEAR(ink.maxX + 1, box.Right(), 3);
                break;
        }
        switch (c.v) {
            case VAlign::Top:
                EXPECT_LT(ink.maxY, box.y + m.h + 1);
                break;
            case VAlign::Middle:
                // Ink need not sit in the middle of the line's height, since ascenders and
                // descenders differ, so this tolerance is wider than the horizontal one.
                EXPECT_NEAR(inkMidY, box.y + box.h / 2, 4);
                break;
            case VAlign::Bottom:
                EXPECT_GT(ink.minY, box.Bottom() - m.h - 1);
                break;
        }
    }
}

TEST(CairoText, TextFollowsTheScale) {
    CairoRenderer one(100, 40, 1.0f);
    // 200x80 pixels at scale 2 is the same 100x40 logical area as the first surface, so one
    // rectangle fits both.
    CairoRenderer two(200, 80, 2.0f);
    TextStyle s;
    s.size = 14;
    EXPECT_FLOAT_EQ(one.MeasureText("Scale", s).w, two.MeasureText("Scale", s).w);
    for (CairoRenderer* r : {&one, &two}) {
        r->BeginFrame();
        r->Clear(kBlack);
        r->DrawText("Scale", {0, 0, 100, 40}, s, kWhite);
    }
    const Ink a = InkOf(one), b = InkOf(two);
    // Measured widths are logical and match, but ink is in pixels and so doubles; the slack
    // absorbs edge rounding and antialiasing.
    EXPECT_NEAR(b.maxX - b.minX, 2 * (a.maxX - a.minX), 3);
}

}  // namespace
}  // namespace zx::gfx
