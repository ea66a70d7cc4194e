// Pixel tests of the Cairo renderer: shapes, fills, the push/pop stack, paths and images.
// Every test paints into a small offscreen surface and reads pixels back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/cairo_renderer.h"
#include "support/test_support.h"

namespace zx::gfx {
namespace {

struct Argb {
    int a, r, g, b;
};

Argb At(const CairoRenderer& r, int x, int y) {
    const uint32_t v = r.PixelAt(x, y);
    return Argb{static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
                static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

const Color kBlack{0, 0, 0, 1};
const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};
const Color kWhite{1, 1, 1, 1};

bool IsRed(Argb p) {
    return p.a == 255 && p.r == 255 && p.g == 0 && p.b == 0;
}
bool IsBlack(Argb p) {
    return p.a == 255 && p.r == 0 && p.g == 0 && p.b == 0;
}

class CairoRendererTest : public ::testing::Test {
  protected:
    CairoRendererTest() : r(64, 64, 1.0f) {
        r.BeginFrame();
        r.Clear(kBlack);
    }
    CairoRenderer r;
};

TEST_F(CairoRendererTest, SolidFillsCoverTheirPixelsOnly) {
    r.FillRect({10, 10, 20, 20}, kRed);
    EXPECT_TRUE(IsRed(At(r, 10, 10)));
    EXPECT_TRUE(IsRed(At(r, 29, 29)));
    EXPECT_TRUE(IsBlack(At(r, 30, 30)));
    EXPECT_TRUE(IsBlack(At(r, 9, 15)));

    r.FillEllipse({45, 45}, 10, 5, kBlue);
    EXPECT_EQ(At(r, 45, 45).b, 255);
    EXPECT_EQ(At(r, 53, 45).b, 255);      // inside along the long radius
    EXPECT_TRUE(IsBlack(At(r, 45, 52)));  // outside along the short one

    // Degenerate or non-finite shapes draw nothing and do not break later drawing.
    r.FillRect({0, 0, -5, 5}, kWhite);
    r.FillRect({0, 0, NAN, 5}, kWhite);
    r.FillEllipse({5, 5}, 0, 3, kWhite);
    EXPECT_TRUE(IsBlack(At(r, 0, 0)));
    r.FillRect({0, 0, 2, 2}, kRed);
    EXPECT_TRUE(IsRed(At(r, 0, 0)));
}

TEST_F(CairoRendererTest, StrokesAreCentredAndLinesHaveFlatEnds) {
    r.StrokeRect({10, 10, 20, 20}, kRed, 2);
    EXPECT_TRUE(IsRed(At(r, 9, 15)));   // outer half of the left edge
    EXPECT_TRUE(IsRed(At(r, 10, 15)));  // inner half
    EXPECT_TRUE(IsBlack(At(r, 12, 15)));
    EXPECT_TRUE(IsBlack(At(r, 20, 20)));

    r.DrawLine({10, 50}, {50, 50}, kBlue, 4);
    EXPECT_EQ(At(r, 30, 49).b, 255);
    EXPECT_EQ(At(r, 8, 49).b, 0);  // no cap beyond the end point

    r.StrokeRoundRect({{40, 5, 20, 20}, 6}, kWhite, 2);
    EXPECT_TRUE(IsBlack(At(r, 40, 5)));  // the corner is rounded away
    EXPECT_EQ(At(r, 50, 5).g, 255);      // the top edge is stroked
}

TEST_F(CairoRendererTest, LinearGradientRunsBetweenItsPointsAndClampsBeyond) {
    const Fill f = Fill::Linear({16, 0}, {48, 0}, {{0, kBlack}, {1, kWhite}});
    r.FillRect({0, 0, 64, 10}, f);
    EXPECT_EQ(At(r, 4, 5).r, 0);     // before the start: first stop
    EXPECT_EQ(At(r, 60, 5).r, 255);  // past the end: last stop
    EXPECT_NEAR(At(r, 32, 5).r, 128, 8);
    EXPECT_LT(At(r, 24, 5).r, At(r, 40, 5).r);

    // The same stops at a different geometry reuse the cached gradient with the new points.
    const Fill vertical = Fill::Linear({0, 20}, {0, 60}, {{0, kBlack}, {1, kWhite}});
    r.FillRect({0, 20, 64, 40}, vertical);
    EXPECT_EQ(r.LinearCacheSize(), 1u);
    EXPECT_LT(At(r, 10, 25).r, At(r, 10, 55).r);
    EXPECT_EQ(At(r, 10, 25).r, At(r, 50, 25).r);  // constant across the gradient direction
}

TEST_F(CairoRendererTest, RadialGradientIsEllipticalAroundItsCentre) {
    const Fill f = Fill::Radial({32, 32}, 30, 10, {{0, kWhite}, {1, kBlack}});
    r.FillRect({0, 0, 64, 64}, f);
    EXPECT_GT(At(r, 32, 32).r, 240);
    EXPECT_NEAR(At(r, 47, 32).r, At(r, 32, 37).r, 10);  // half way along either radius
    EXPECT_EQ(At(r, 32, 50).r, 0);                      // beyond the short radius
    EXPECT_GT(At(r, 52, 32).r, 0);                      // still inside the long one
}

TEST_F(CairoRendererTest, GradientsThatCantBeRealisedFallBackToTheAverageColour) {
    struct Case {
        const char* name;
        Fill fill;
        Argb expected;
    };
    const std::vector<GradientStop> stops = {{0, kRed}, {1, kBlue}};
    Fill noStops = Fill::Linear({0, 0}, {10, 0}, {});
    noStops.color = Color{0, 1, 0, 1};
    const Case cases[] = {
        {"linear with equal points", Fill::Linear({5, 5}, {5, 5}, stops), {255, 128, 0, 128}},
        {"radial with zero radius", Fill::Radial({5, 5}, 0, 4, stops), {255, 128, 0, 128}},
        {"no stops uses the fill colour", noStops, {255, 0, 255, 0}},
    };
    for (const Case& c : cases) {
        r.Clear(kBlack);
        r.FillRect({0, 0, 8, 8}, c.fill);
        const Argb p = At(r, 4, 4);
        EXPECT_EQ(p.a, c.expected.a) << c.name;
        EXPECT_NEAR(p.r, c.expected.r, 1) << c.name;
        EXPECT_NEAR(p.g, c.expected.g, 1) << c.name;
        EXPECT_NEAR(p.b, c.expected.b, 1) << c.name;
    }
}

TEST(CairoRendererGradients, OnlyTheFirstFiveFailuresAreLogged) {
    test::LogCapture log;
    CairoRenderer r(8, 8, 1.0f);
    r.BeginFrame();
    for (int i = 0; i < 6; ++i)
        r.FillRect({0, 0, 8, 8}, Fill::Linear({0, 0}, {1, 1}, {{0, kRed}, {NAN, kBlue}}));
    int warnings = 0;
    for (const std::string& line : log.Lines())
        warnings += line.find("단색 대체") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 5);
    EXPECT_NEAR(At(r, 4, 4).r, 128, 1);  // and each one still painted the average
}

TEST(CairoRendererGradients, UnusedGradientsAreTrimmedPast128) {
    CairoRenderer r(8, 8, 1.0f);
    r.BeginFrame();
    for (int i = 0; i < 129; ++i) {
        const float v = static_cast<float>(i) / 200;
        r.FillRect({0, 0, 8, 8}, Fill::Linear({0, 0}, {8, 0}, {{0, {v, 0, 0, 1}}, {1, kWhite}}));
    }
    EXPECT_EQ(r.LinearCacheSize(), 129u);
    r.BeginFrame();  // gradients of the previous frame stay
    EXPECT_EQ(r.LinearCacheSize(), 129u);
    r.BeginFrame();
    EXPECT_EQ(r.LinearCacheSize(), 0u);

    // At most 128 entries are never trimmed.
    r.FillRect({0, 0, 8, 8}, Fill::Linear({0, 0}, {8, 0}, {{0, kRed}, {1, kWhite}}));
    r.BeginFrame();
    r.BeginFrame();
    EXPECT_EQ(r.LinearCacheSize(), 1u);
}

TEST_F(CairoRendererTest, ClipsRestrictDrawingAndPopRestores) {
    r.PushClip({10.5f, 10, 20, 20});
    r.FillRect({0, 0, 64, 64}, kRed);
    r.Pop();
    EXPECT_TRUE(IsBlack(At(r, 5, 5)));
    EXPECT_TRUE(IsRed(At(r, 20, 20)));
    // Hard edges: the pixel the clip edge crosses is either untouched or fully painted.
    const Argb edge = At(r, 10, 20);
    EXPECT_TRUE(IsBlack(edge) || IsRed(edge));

    r.FillRect({0, 0, 4, 4}, kBlue);  // after the pop the whole surface is drawable
    EXPECT_EQ(At(r, 1, 1).b, 255);

    r.Pop();  // nothing pushed: nothing happens
    r.Pop();
    r.FillRect({60, 60, 4, 4}, kRed);
    EXPECT_TRUE(IsRed(At(r, 62, 62)));
}

TEST_F(CairoRendererTest, RoundClipCutsTheCornersAntialiased) {
    r.PushRoundClip({{0, 0, 40, 40}, 12});
    r.FillRect({0, 0, 64, 64}, kRed);
    r.Pop();
    EXPECT_TRUE(IsBlack(At(r, 1, 1)));
    EXPECT_TRUE(IsRed(At(r, 20, 20)));
    EXPECT_TRUE(IsRed(At(r, 20, 0)));
    EXPECT_TRUE(IsBlack(At(r, 45, 20)));
    // Somewhere along the arc a pixel is partly covered.
    bool partial = false;
    for (int i = 0; i < 12 && !partial; ++i) {
        const int red = At(r, i, i).r;
        partial = red > 0 && red < 255;
    }
    EXPECT_TRUE(partial);

    // A radius of 0 (or up to 0.01) clips like a plain rectangle: the corner is painted.
    for (float radius : {0.0f, 0.01f}) {
        r.Clear(kBlack);
        r.PushRoundClip({{0, 0, 40, 40}, radius});
        r.FillRect({0, 0, 64, 64}, kRed);
        r.Pop();
        EXPECT_TRUE(IsRed(At(r, 0, 0))) << radius;
        EXPECT_TRUE(IsBlack(At(r, 40, 40))) << radius;
    }
}

TEST_F(CairoRendererTest, ClearIgnoresClips) {
    r.PushClip({0, 0, 4, 4});
    r.Clear(kRed);
    r.Pop();
    EXPECT_TRUE(IsRed(At(r, 50, 50)));
}

TEST_F(CairoRendererTest, OpacityLayersCompositeTheirContentOnce) {
    r.PushOpacity(0.5f);
    // Two overlapping opaque rectangles: in a layer the overlap is no darker than the rest.
    r.FillRect({0, 0, 20, 10}, kRed);
    r.FillRect({10, 0, 20, 10}, kRed);
    r.Pop();
    EXPECT_NEAR(At(r, 5, 5).r, 128, 2);
    EXPECT_EQ(At(r, 15, 5).r, At(r, 5, 5).r);
    EXPECT_TRUE(IsBlack(At(r, 40, 5)));

    // Nested layers multiply.
    r.PushOpacity(0.5f);
    r.PushOpacity(0.5f);
    r.FillRect({0, 20, 10, 10}, kWhite);
    r.Pop();
    r.Pop();
    EXPECT_NEAR(At(r, 5, 25).r, 64, 2);

    // Full opacity paints as without a layer; zero opacity paints nothing.
    r.PushOpacity(1.0f);
    r.FillRect({40, 40, 4, 4}, kRed);
    r.PushOpacity(0.0f);
    r.FillRect({50, 50, 4, 4}, kRed);
    r.Pop();
    r.Pop();
    EXPECT_TRUE(IsRed(At(r, 41, 41)));
    EXPECT_TRUE(IsBlack(At(r, 51, 51)));

    // Clearing inside a layer clears the layer: at zero opacity nothing shows, at half
    // opacity the colour shows at half strength.
    r.PushOpacity(0.0f);
    r.Clear(kRed);
    r.Pop();
    EXPECT_TRUE(IsBlack(At(r, 60, 60)));
    r.PushOpacity(0.5f);
    r.Clear(kRed);
    r.Pop();
    EXPECT_NEAR(At(r, 60, 60).r, 128, 2);
}

TEST_F(CairoRendererTest, TransformsNestAndPopInOrder) {
    r.PushTranslate(10, 20);
    r.PushScale(2, 3);
    r.FillRect({0, 0, 5, 5}, kRed);  // lands on x 10..20, y 20..35
    r.Pop();
    r.FillRect({20, 0, 2, 2}, kBlue);  // translated only: x 30..32, y 20..22
    r.Pop();
    r.FillRect({0, 0, 2, 2}, kWhite);  // untransformed
    EXPECT_TRUE(IsRed(At(r, 10, 20)));
    EXPECT_TRUE(IsRed(At(r, 19, 34)));
    EXPECT_TRUE(IsBlack(At(r, 20, 36)));
    EXPECT_EQ(At(r, 31, 21).b, 255);
    EXPECT_EQ(At(r, 1, 1).g, 255);

    // A zero scale draws nothing while pushed and leaves the renderer usable afterwards.
    r.PushScale(0, 0);
    r.FillRect({0, 0, 64, 64}, kRed);
    r.Pop();
    EXPECT_TRUE(IsBlack(At(r, 50, 50)));
    r.FillRect({48, 48, 4, 4}, kRed);
    EXPECT_TRUE(IsRed(At(r, 50, 50)));
}

TEST(CairoRendererScale, DipsMapToPixelsAndSnapRoundsHalvesAway) {
    CairoRenderer r(64, 32, 2.0f);
    EXPECT_FLOAT_EQ(r.Size().w, 32);
    EXPECT_FLOAT_EQ(r.Size().h, 16);
    EXPECT_FLOAT_EQ(r.Scale(), 2);
    EXPECT_FLOAT_EQ(r.Snap(1.26f), 1.5f);
    EXPECT_FLOAT_EQ(r.Snap(0.25f), 0.5f);
    EXPECT_FLOAT_EQ(r.Snap(-0.25f), -0.5f);
    r.BeginFrame();
    r.Clear(kBlack);
    r.FillRect({5, 5, 5, 5}, kRed);
    EXPECT_TRUE(IsRed(At(r, 10, 10)));
    EXPECT_TRUE(IsRed(At(r, 19, 19)));
    EXPECT_TRUE(IsBlack(At(r, 20, 20)));

    r.Resize(30, 0, 1.5f);  // sizes below 1 become 1
    EXPECT_EQ(r.PixelWidth(), 30);
    EXPECT_EQ(r.PixelHeight(), 1);
    EXPECT_FLOAT_EQ(r.Size().w, 20);
    EXPECT_GE(r.Stride(), 30 * 4);
}

TEST_F(CairoRendererTest, EndFrameUnwindsPushesLeftOpen) {
    test::LogCapture log;
    r.PushClip({0, 0, 4, 4});
    r.PushTranslate(30, 30);
    r.EndFrame();
    EXPECT_TRUE(log.Contains("닫히지 않은 push 2개"));
    r.BeginFrame();
    r.FillRect({40, 40, 4, 4}, kRed);
    EXPECT_TRUE(IsRed(At(r, 42, 42)));
}

// ---- paths ----

TEST_F(CairoRendererTest, PathsFillFiguresThatStartWithMoveTo) {
    PathData triangle;
    triangle.MoveTo(10, 10).LineTo(50, 10).LineTo(10, 50).Close();
    r.FillPath(triangle, kRed);
    EXPECT_TRUE(IsRed(At(r, 15, 15)));
    EXPECT_TRUE(IsBlack(At(r, 45, 45)));

    // The cached geometry follows the current transform.
    r.PushTranslate(0, 40);
    PathData small;
    small.MoveTo(0, 0).LineTo(10, 0).LineTo(10, 10).LineTo(0, 10).Close();
    r.FillPath(small, kBlue);
    r.Pop();
    r.FillPath(small, kBlue);
    EXPECT_EQ(At(r, 5, 45).b, 255);
    EXPECT_EQ(At(r, 5, 5).b, 255);

    // Curves.
    r.Clear(kBlack);
    PathData curves;
    curves.MoveTo(10, 40).QuadTo(32, 0, 54, 40).CubicTo(54, 60, 10, 60, 10, 40).Close();
    r.FillPath(curves, kWhite);
    EXPECT_EQ(At(r, 32, 30).g, 255);
    EXPECT_EQ(At(r, 32, 45).g, 255);
    EXPECT_TRUE(IsBlack(At(r, 5, 5)));
}

TEST_F(CairoRendererTest, DrawingCommandsWithoutAnOpenFigureDrawNothing) {
    PathData noMove;
    noMove.LineTo(5, 20).LineTo(60, 20);
    r.StrokePath(noMove, kRed, 4);
    r.FillPath(noMove, kRed);
    for (int x = 0; x < 64; x += 4) EXPECT_TRUE(IsBlack(At(r, x, 20))) << x;

    // After Close the figure is over: the next LineTo does not draw until a MoveTo.
    PathData afterClose;
    afterClose.MoveTo(5, 40).LineTo(20, 40).Close().LineTo(60, 40).MoveTo(5, 56).LineTo(60, 56);
    r.StrokePath(afterClose, kRed, 2);
    EXPECT_TRUE(IsRed(At(r, 12, 40)));
    EXPECT_TRUE(IsBlack(At(r, 45, 40)));
    EXPECT_TRUE(IsRed(At(r, 45, 56)));

    // An empty command list and a truncated point list draw nothing.
    r.Clear(kBlack);
    r.FillPath(PathData{}, kRed);
    PathData truncated;
    truncated.cmds = {0, 1, 1};
    truncated.pts = {0, 0, 60, 0, 60};
    r.FillPath(truncated, kRed);
    EXPECT_TRUE(IsBlack(At(r, 30, 1)));
}

TEST_F(CairoRendererTest, StrokedPathsHaveRoundCaps) {
    PathData line;
    line.MoveTo(20, 30).LineTo(40, 30);
    r.StrokePath(line, kRed, 8);
    EXPECT_TRUE(IsRed(At(r, 30, 30)));
    EXPECT_TRUE(IsRed(At(r, 17, 30)));    // the round cap reaches past the end point
    EXPECT_TRUE(IsBlack(At(r, 16, 26)));  // but not into the square corner
}

// ---- images ----

std::vector<uint8_t> Solid(int w, int h, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t a) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {b0, b1, b2, a});
    return px;
}

TEST_F(CairoRendererTest, ImagesAreDrawnInEitherByteOrderAndStretched) {
    const auto rgba = Solid(2, 2, 255, 0, 0, 255);  // red in R, G, B, A order
    const auto bgra = Solid(2, 2, 255, 0, 0, 255);  // blue in B, G, R, A order
    const ImageId a = r.CreateImageRgba(2, 2, rgba.data());
    const ImageId b = r.CreateImageBgra(2, 2, bgra.data());
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    r.DrawImage(a, {0, 0, 20, 20}, 1);
    r.DrawImage(b, {30, 0, 20, 20}, 1);
    EXPECT_TRUE(IsRed(At(r, 10, 10)));
    EXPECT_TRUE(IsRed(At(r, 19, 19)));
    EXPECT_TRUE(IsBlack(At(r, 21, 10)));
    EXPECT_EQ(At(r, 40, 10).b, 255);
    EXPECT_EQ(At(r, 40, 10).r, 0);

    // Opacity and a source part: the right half of a red|blue image is blue.
    std::vector<uint8_t> halves = {255, 0, 0, 255, 0, 0, 255, 255};
    const ImageId c = r.CreateImageRgba(2, 1, halves.data());
    r.DrawImageRect(c, {0, 30, 16, 16}, {1, 0, 1, 1}, 1);
    EXPECT_EQ(At(r, 8, 38).b, 255);
    EXPECT_EQ(At(r, 8, 38).r, 0);
    r.DrawImage(a, {30, 30, 10, 10}, 0.5f);
    EXPECT_NEAR(At(r, 35, 35).r, 128, 2);

    // The same image at another size after a cached scaled copy was made.
    r.Clear(kBlack);
    r.DrawImage(c, {0, 0, 40, 10}, 1);
    r.DrawImage(c, {0, 20, 10, 10}, 1);
    EXPECT_GT(At(r, 2, 5).r, 200);
    EXPECT_GT(At(r, 37, 5).b, 200);
    EXPECT_GT(At(r, 1, 25).r, 150);
    EXPECT_GT(At(r, 8, 25).b, 150);
}

TEST_F(CairoRendererTest, InvalidImagesAreRefusedAndReleasedIdsDrawNothing) {
    const auto px = Solid(1, 1, 255, 0, 0, 255);
    EXPECT_EQ(r.CreateImageRgba(0, 1, px.data()), kNoImage);
    EXPECT_EQ(r.CreateImageRgba(1, -1, px.data()), kNoImage);
    EXPECT_EQ(r.CreateImageBgra(1, 1, nullptr), kNoImage);

    const ImageId id = r.CreateImageRgba(1, 1, px.data());
    EXPECT_EQ(id, 1u);
    r.ReleaseImage(id);
    r.ReleaseImage(id);  // unknown ids are ignored
    r.ReleaseImage(777);
    r.DrawImage(id, {0, 0, 64, 64}, 1);
    EXPECT_TRUE(IsBlack(At(r, 30, 30)));
    EXPECT_EQ(r.CreateImageRgba(1, 1, px.data()), 2u);  // ids are never reused
}

TEST(CairoRendererImages, ImagesMadeBeforeTheFirstFrameSurviveIt) {
    CairoRenderer r(16, 16, 1.0f);
    const auto px = Solid(1, 1, 255, 0, 0, 255);
    const ImageId id = r.CreateImageRgba(1, 1, px.data());
    r.BeginFrame();
    r.Clear(kBlack);
    r.DrawImage(id, {0, 0, 16, 16}, 1);
    EXPECT_TRUE(IsRed(At(r, 8, 8)));
}

TEST_F(CairoRendererTest, ImagesAreInvalidAfterADeviceResetUntilCreatedAgain) {
    test::LogCapture log;
    const auto px = Solid(2, 2, 255, 0, 0, 255);
    const ImageId before = r.CreateImageRgba(2, 2, px.data());
    r.DrawImage(before, {0, 0, 10, 10}, 1);
    EXPECT_TRUE(IsRed(At(r, 5, 5)));
    EXPECT_EQ(r.Generation(), 0u);

    EXPECT_TRUE(r.Recreate());
    EXPECT_EQ(r.Generation(), 1u);
    EXPECT_TRUE(log.Contains("디바이스 재생성 시작 (generation 0 → 1)"));
    r.BeginFrame();
    r.Clear(kBlack);
    EXPECT_EQ(r.LiveImageCount(), 0u);
    r.DrawImage(before, {0, 0, 10, 10}, 1);
    EXPECT_TRUE(IsBlack(At(r, 5, 5)));

    // The holder creates it again from the pixels it kept.
    const ImageId after = r.CreateImageRgba(2, 2, px.data());
    EXPECT_NE(after, before);
    r.DrawImage(after, {0, 0, 10, 10}, 1);
    EXPECT_TRUE(IsRed(At(r, 5, 5)));
}

// A holder may see the new generation before the next frame starts (a worker message handled
// right after the reset) and create its picture then; that picture must survive the frame.
TEST_F(CairoRendererTest, ImagesMadeBetweenAResetAndTheNextFrameStayValid) {
    const auto px = Solid(2, 2, 255, 0, 0, 255);
    const ImageId old = r.CreateImageRgba(2, 2, px.data());
    EXPECT_TRUE(r.Recreate());
    // The old id is invalid as soon as the generation changed.
    r.DrawImage(old, {0, 0, 10, 10}, 1);
    EXPECT_TRUE(IsBlack(At(r, 5, 5)));
    const ImageId remade = r.CreateImageRgba(2, 2, px.data());
    r.EndFrame();

    r.BeginFrame();
    r.Clear(kBlack);
    EXPECT_EQ(r.LiveImageCount(), 1u);
    r.DrawImage(remade, {0, 0, 10, 10}, 1);
    r.DrawImage(old, {20, 20, 10, 10}, 1);
    EXPECT_TRUE(IsRed(At(r, 5, 5)));
    EXPECT_TRUE(IsBlack(At(r, 25, 25)));
}

}  // namespace
}  // namespace zx::gfx
