// The recording renderer that widget tests draw into: what it records and its width model.
#include "gfx/recording_renderer.h"

#include <gtest/gtest.h>

namespace zx::gfx {
namespace {

// Feeds a fresh renderer a few calls per test and reads the result back, so recorded calls, image
// ids and the generation start anew each time. Drawing calls go into one ordered list, each with
// the origin and depth in force when it was made. Measuring uses a fixed formula rather than real
// fonts, which lets widget tests expect exact widths. Image ids are checked against the generation
// at the moment of drawing.
TEST(RecordingRenderer, RecordsCallsWithArgumentsOriginAndDepth) {
    RecordingRenderer r;
    r.Clear(Color{0, 0, 0, 1});
    r.PushTranslate(10, 20);
    r.PushRoundClip({{1, 2, 3, 4}, 5});
    r.FillRect({0, 0, 8, 9}, Color{1, 0, 0, 1});
    r.DrawText("안녕", {1, 1, 50, 20}, TextStyle{FontKind::Mono, 12}, Color{0, 1, 0, 1});
    r.Pop();
    r.Pop();
    r.Pop();  // unmatched

    // Five calls before the pops and three pops make 8: the unmatched pop is recorded too, but the
    // depth stops at 0.
    ASSERT_EQ(r.Calls().size(), 8u);
    EXPECT_EQ(r.Count(RecordedOp::Pop), 3);
    EXPECT_EQ(r.UnmatchedPops(), 1);
    EXPECT_EQ(r.Depth(), 0);

    const RecordedCall* clip = r.First(RecordedOp::PushRoundClip);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->radius, 5);
    EXPECT_FLOAT_EQ(clip->rect.h, 4);

    const RecordedCall* fill = r.First(RecordedOp::FillRect);
    ASSERT_NE(fill, nullptr);
    EXPECT_FLOAT_EQ(fill->rect.h, 9);
    EXPECT_FLOAT_EQ(fill->fill.color.r, 1);
    // The origin is kept beside the rectangle and comes from PushTranslate alone; the clip's own
    // corner (1, 2) adds nothing to it. Both pushes count towards the depth, hence 2.
    EXPECT_FLOAT_EQ(fill->origin.x, 10);
    EXPECT_FLOAT_EQ(fill->origin.y, 20);
    EXPECT_EQ(fill->depth, 2);

    const RecordedCall* text = r.FindText("안녕");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->style.font, FontKind::Mono);
    EXPECT_FLOAT_EQ(text->color.g, 1);
    EXPECT_EQ(r.Texts(), std::vector<std::string>{"안녕"});
    EXPECT_EQ(r.FindText("x"), nullptr);
    EXPECT_STREQ(RecordedOpName(RecordedOp::DrawImageRect), "DrawImageRect");
}

TEST(RecordingRenderer, WidthModelIsDeterministic) {
    RecordingRenderer r;
    TextStyle s;
    s.size = 10;
    struct Case {
        const char* text;
        float width;
    };
    // At size 10 a Latin letter or a space takes half the size (5), a Hangul syllable or the
    // ellipsis the full size (10), so "a한" is 15.
    const Case cases[] = {
        {"", 0}, {"a", 5}, {"a ", 10}, {"한글", 20}, {"a한", 15}, {"\xE2\x80\xA6", 10},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(r.MeasureText(c.text, s).w, c.width) << c.text;
    EXPECT_FLOAT_EQ(r.MeasureText("a", s).h, 12.5f);
    EXPECT_FLOAT_EQ(r.MeasureText("", s).h, 0);

    TextStyle spaced = s;
    spaced.letterSpacing = 2;
    // Spacing is added after each letter, the last one included: 3 x 5 + 3 x 2 = 21.
    EXPECT_FLOAT_EQ(r.MeasureText("abc", spaced).w, 21);

    // Ellipsis: "abcdefgh" is 40 wide; in 23 the kept part plus "…" (10) must fit: "ab" (10).
    TextStyle cut = s;
    cut.ellipsis = true;
    EXPECT_FLOAT_EQ(r.MeasureText("abcdefgh", cut, 23).w, 20);
    EXPECT_FLOAT_EQ(r.MeasureText("abcdefgh", cut, 40).w, 40);  // fits: not cut
    EXPECT_FLOAT_EQ(r.MeasureText("abcdefgh", cut, 5).w, 10);   // only the ellipsis
    EXPECT_FLOAT_EQ(r.MeasureText("abcdefgh", s, 5).w, 40);     // no ellipsis: no cut
}

TEST(RecordingRenderer, ImagesFollowTheGeneration) {
    RecordingRenderer r;
    const uint8_t px[4] = {1, 2, 3, 4};
    EXPECT_EQ(r.CreateImageRgba(0, 1, px), kNoImage);
    EXPECT_EQ(r.CreateImageBgra(1, 1, nullptr), kNoImage);
    const ImageId a = r.CreateImageRgba(1, 1, px);
    // The two refused images used up no id, so the first good one gets 1.
    EXPECT_EQ(a, 1u);
    r.DrawImage(a, {0, 0, 4, 4}, 1);
    EXPECT_TRUE(r.Calls().back().imageKnown);

    r.BumpGeneration();
    EXPECT_EQ(r.Generation(), 1u);
    EXPECT_FALSE(r.IsLive(a));
    // A draw with an id from before the bump is still recorded, only marked as unknown.
    r.DrawImageRect(a, {0, 0, 4, 4}, {0, 0, 1, 1}, 0.5f);
    EXPECT_FALSE(r.Calls().back().imageKnown);
    EXPECT_FLOAT_EQ(r.Calls().back().opacity, 0.5f);
    // Ids go on counting across generations, so a stale 1 can't be mistaken for a new image.
    EXPECT_EQ(r.CreateImageBgra(1, 1, px), 2u);
    r.ReleaseImage(2);
    EXPECT_EQ(r.LiveImageCount(), 0u);
}

TEST(RecordingRenderer, SnapRoundsToWholePixelsAtTheScale) {
    RecordingRenderer r({100, 50}, 1.5f);
    EXPECT_FLOAT_EQ(r.Size().w, 100);
    // 1.0 is 1.5 device pixels, which rounds to 2, and 2 / 1.5 is 4/3. Halves round away from
    // zero, so -1.0 mirrors it.
    EXPECT_FLOAT_EQ(r.Snap(1.0f), 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(r.Snap(-1.0f), -4.0f / 3.0f);
}

}  // namespace
}  // namespace zx::gfx
