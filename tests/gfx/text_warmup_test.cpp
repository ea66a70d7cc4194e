// The start-up text warm-up: its list file, the layouts it prepares on its worker, and the
// renderer that takes them over.
#include "gfx/text_warmup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/cairo_renderer.h"
#include "support/test_support.h"

namespace zx::gfx {
namespace {

using Entry = TextLayouts::Entry;

// Follows the warm-up list through its whole round: entries are formatted to text, parsed back,
// laid out ahead of the renderer and handed to it through Fonts(), and at the end Remember writes
// the list for the next start. Make builds an entry with the common defaults, and Paint turns a
// set of entries into pixels so that two renderers can be compared exactly. In these tests the
// TextWarmup is made before the renderer that takes its fonts. A bad or absent list must cost
// nothing but the prepared layouts.
Entry Make(std::string text, FontKind font = FontKind::Ui, int weight = 400, int tenths = 130,
           float spacing = 0, float box = 0) {
    Entry e;
    e.text = std::move(text);
    e.font = font;
    e.weight = weight;
    e.sizeTenths = tenths;
    e.letterSpacing = spacing;
    e.boxWidth = box;
    return e;
}

// Every pixel of a small frame with the entries drawn one under the other.
std::vector<uint32_t> Paint(CairoRenderer& r, const std::vector<Entry>& entries) {
    r.BeginFrame();
    r.Clear(Color{0, 0, 0, 1});
    float y = 0;
    for (const Entry& e : entries) {
        // Entries without a box get 300, which fits the 320 wide frame of the caller from x = 2.
        // Rows are 24 high, so four entries fill its 96 pixels.
        const float w = e.boxWidth > 0 ? e.boxWidth : 300;
        r.DrawText(e.text, {2, y, w, 24}, e.Style(), Color{1, 1, 1, 1});
        y += 24;
    }
    r.EndFrame();
    std::vector<uint32_t> pixels;
    for (int py = 0; py < r.PixelHeight(); ++py)
        for (int px = 0; px < r.PixelWidth(); ++px) pixels.push_back(r.PixelAt(px, py));
    return pixels;
}

TEST(TextWarmup, TheListKeepsEveryTextAndStyleExactly) {
    // These texts hold what could break a format of one entry per line: line breaks, backslashes,
    // and spaces at either end. The spacings, box width and scale are exact in binary, so a round
    // trip through decimal text can be compared with ==.
    const std::vector<Entry> entries = {
        Make("새 프로젝트_01.zxp"),
        Make("back\\slash \\n not a break", FontKind::Mono, 700, 121),
        Make("two\nlines\r\nand  double  spaces ", FontKind::Ui, 600, 135, 0.25f),
        Make("cut to a box of a quarter pixel", FontKind::Ui, 500, 110, 0, 87.25f),
        Make(" leading space", FontKind::Ui, 900, 1, -1.5f),
    };
    std::vector<Entry> back;
    float scale = 0;
    ASSERT_TRUE(TextWarmup::Parse(TextWarmup::Format(entries, 1.75f), back, scale));
    EXPECT_EQ(back, entries);
    EXPECT_FLOAT_EQ(scale, 1.75f);
}

TEST(TextWarmup, DamagedListsGiveOnlyTheirGoodLines) {
    const std::string head = "zolvex warmup texts 1\nscale 2\n";
    // list is what Parse returns and tells whether the header was accepted; entries and scale are
    // what it hands out. The two are judged apart: "scale nan" gives scale 0 yet still keeps the
    // entry after it, while a header with no scale line is no list at all. In the long case two of
    // twelve lines survive, the last without a closing line break. The NUL case needs its explicit
    // length of 25, or the string would end at the NUL.
    struct Case {
        std::string text;
        bool list;
        size_t entries;
        float scale;
    } cases[] = {
        {"", false, 0, 0},
        {"zolvex warmup texts 2\nscale 1\n0 400 130 0 0 a\n", false, 0, 0},
        {"zolvex warmup texts 1\n", false, 0, 0},
        {head, true, 0, 2},
        {"zolvex warmup texts 1\nscale nan\n0 400 130 0 0 a\n", true, 1, 0},
        {"zolvex warmup texts 1\nscale 1e9\n", true, 0, 0},
        {head + "0 400 130 0 0 good\n"
                "2 400 130 0 0 font out of range\n"
                "0 99 130 0 0 weight too low\n"
                "0 400 0 0 0 no size\n"
                "0 400 130 inf 0 spacing\n"
                "0 400 130 0 -3 negative box\n"
                "0 400 130 0 0 \n"
                "0 400 130 0 0 bad escape \\t\n"
                "0 400 130 0 0 trailing backslash \\\n"
                "0 400 130\n"
                "0x190 400 130 0 0 hex\n"
                "1 700 121 0.5 40 also good",
         true, 2, 2},
        {head + std::string("0 400 130 0 0 nul\0inside\n", 25) + "\xFF\xFE\n", true, 1, 2},
    };
    for (const Case& c : cases) {
        std::vector<Entry> entries;
        // Starting from -1 shows that Parse sets the scale even when it refuses the text: those
        // cases expect 0.
        float scale = -1;
        EXPECT_EQ(TextWarmup::Parse(c.text, entries, scale), c.list) << c.text;
        EXPECT_EQ(entries.size(), c.entries) << c.text;
        EXPECT_FLOAT_EQ(scale, c.scale) << c.text;
    }
    // A list far longer than any first screen is read up to its limit.
    std::string huge = head;
    // Ten lines too many: the surplus is dropped and the list still counts as good.
    for (size_t i = 0; i < TextWarmup::kMaxEntries + 10; ++i)
        huge += "0 400 130 0 0 line " + std::to_string(i) + "\n";
    std::vector<Entry> entries;
    float scale = 0;
    ASSERT_TRUE(TextWarmup::Parse(huge, entries, scale));
    EXPECT_EQ(entries.size(), TextWarmup::kMaxEntries);
}

TEST(TextWarmup, TheRendererTakesTheListedLayoutsAndDrawsThemAsItWouldItself) {
    test::TempDir dir;
    const std::vector<Entry> listed = {
        Make("Media library", FontKind::Ui, 800, 150),
        Make("00:00:00.00", FontKind::Mono, 400, 138),
        Make("미디어를 창으로 끌어다 놓으세요", FontKind::Ui, 400, 135, 0.5f),
        Make("A long name that is cut to fit.mp4", FontKind::Ui, 600, 121, 0, 90),
    };
    test::WriteFile(dir / "list", TextWarmup::Format(listed, 1.0f));

    // Capturing starts before the warm-up and both renderers, so their start-up lines are in it.
    test::LogCapture log;
    TextWarmup warm(dir / "list");
    CairoRenderer warmed(320, 24 * 4, 1.0f, warm.Fonts());
    // The layouts are there before the renderer made any itself; a cut one brings the full line
    // and the ellipsis it was cut with.
    const std::vector<Entry> made = warmed.TextEntries();
    for (const Entry& e : listed)
        EXPECT_NE(std::find(made.begin(), made.end(), e), made.end()) << e.text;
    // The cut entry accounts for the two extra ones: 4 listed give 6. The entries were read before
    // anything was drawn, since painting may add more.
    EXPECT_EQ(made.size(), listed.size() + 2);

    CairoRenderer cold(320, 24 * 4, 1.0f);
    EXPECT_EQ(warmed.UiFontFamily(), cold.UiFontFamily());
    EXPECT_EQ(warmed.MonoFontFamily(), cold.MonoFontFamily());
    // The cold renderer lays the texts out itself while painting, so equal pixels show that a
    // prepared layout draws the same as one made on the spot.
    EXPECT_EQ(Paint(warmed, listed), Paint(cold, listed));

    // The surface is reported first, then the fonts, as without the warm-up.
    const std::vector<std::string> lines = log.Lines();
    // Gives the first line holding the text, or -1. The first match matters because the cold
    // renderer has the same size and may log the same words.
    auto index = [&](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    const int surface = index("DeviceResources 초기화 완료 (320x96 px, dpi=96)");
    const int families = index("CairoRenderer: UI 폰트=" + warmed.UiFontFamily());
    ASSERT_GE(surface, 0);
    // A missing font line gives -1 and fails here too, as surface is at least 0.
    EXPECT_LT(surface, families);
}

TEST(TextWarmup, TheListIsWrittenWhenTheFirstScreenChangedAndLeftAloneOtherwise) {
    test::TempDir dir;
    const std::string path = dir / "cache/zolvex/warmup_texts";  // folders made on demand
    const std::vector<Entry> first = {Make("Open"), Make("0", FontKind::Mono, 700, 121)};
    {
        TextWarmup warm(path);  // no list yet: only the fonts
        CairoRenderer r(64, 24, 1.0f, warm.Fonts());
        EXPECT_TRUE(r.TextEntries().empty());
        // Measuring is enough to make a layout; nothing has to be drawn for the text to be
        // remembered.
        for (const Entry& e : first) r.MeasureText(e.text, e.Style());
        warm.Remember(r.TextEntries(), 2.0f);
    }
    const std::string written = test::ReadFile(path);
    // The fields are font, weight, size in tenths, spacing, box width and then the text, so the
    // last 0 of the first entry is its text. The order is not that of measuring: "Open" was
    // measured first but comes second.
    EXPECT_EQ(written,
              "zolvex warmup texts 1\nscale 2\n"
              "1 700 121 0 0 0\n"
              "0 400 130 0 0 Open\n");
    {
        TextWarmup warm(path);
        CairoRenderer r(64, 24, 1.0f, warm.Fonts());
        // The list says scale 2 and this renderer runs at 1, yet both entries arrive. This check
        // also comes before the marker is written, so the list was taken in its first form.
        EXPECT_EQ(r.TextEntries().size(), first.size());
        // The same screen again: the file is not touched (a marker shows a rewrite).
        test::WriteFile(path, written + "\n");
        // Same entries and same scale as in the list. A rewrite would lose the extra line break
        // added above.
        warm.Remember(r.TextEntries(), 2.0f);
    }
    EXPECT_EQ(test::ReadFile(path), written + "\n");
}

TEST(TextWarmup, AListThatIsNotAFileOrNotAListOnlyCostsTheWarmUp) {
    test::TempDir dir;
    // The literal is split because a hex escape takes every hex digit after it, so the E would
    // become part of \x7F. The length of 8 keeps the bytes after the first NUL.
    test::WriteFile(dir / "garbage", std::string("\x7F"
                                                 "ELF\0\0\x01\xFF",
                                                 8));
    // /dev/zero never reaches an end, so a reader that waited for one would hang here.
    for (const std::string& path : {dir.path(), dir / "garbage", std::string("/dev/zero")}) {
        TextWarmup warm(path);
        CairoRenderer r(120, 24, 1.0f, warm.Fonts());
        EXPECT_TRUE(r.TextEntries().empty()) << path;
        EXPECT_GT(r.MeasureText("Zolvex 한글", TextStyle{}).w, 0) << path;
    }
}

}  // namespace
}  // namespace zx::gfx
