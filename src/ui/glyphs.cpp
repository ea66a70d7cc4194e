/*
 * Turns each icon identifier into a list of vector parts and paints them at a requested place,
 * size and colour. Small path helpers (polyline, box, ellipse, arc, rounded box) feed a chained
 * builder, and one switch describes every shape with them in a 24-unit box whose y axis points
 * down. The first lookup builds all shapes into a static table, and later lookups only index it.
 * Drawing maps the box onto the target with a translate and a scale, so the shape code never deals
 * with real sizes.
 */
#include "ui/glyphs.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace zx::ui {
namespace {

using gfx::PathData;

// Builders for the pieces glyphs are made of, all in box units.
struct Builder {
    // Order matters: DrawGlyphParts paints from front to back of this vector, so a later part
    // covers an earlier one.
    std::vector<GlyphPart> parts;

    // A width of 0 is what marks a part as filled, because DrawGlyphParts tests strokeWidth > 0.
    // Returning the builder lets Build chain its calls.
    Builder& Fill(PathData p) {
        parts.push_back({std::move(p), 0});
        return *this;
    }
    // The width must be above 0, or the part would be drawn as a fill. It is in box units, so it
    // grows with the icon.
    Builder& Stroke(PathData p, float width) {
        parts.push_back({std::move(p), width});
        return *this;
    }
};

// Joins the points in the order given: the first starts the figure, the others add lines. Pass
// closed for shapes to fill or outline completely; open lines such as arrow heads leave it false.
PathData Poly(std::initializer_list<std::pair<float, float>> pts, bool closed) {
    PathData p;
    bool first = true;
    for (auto [x, y] : pts) {
        if (first) {
            p.MoveTo(x, y);
            first = false;
        } else {
            p.LineTo(x, y);
        }
    }
    if (closed) p.Close();
    return p;
}

// Goes round from the top left corner: Box(6, 5, 4, 14) gives (6, 5), (10, 5), (10, 19), (6, 19).
PathData Box(float x, float y, float w, float h) {
    return Poly({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true);
}

// Ellipse of four cubic arcs.
PathData Ellipse(float cx, float cy, float rx, float ry) {
    // Distance of a control point from the end of its arc, as a share of the radius, at which one
    // cubic closely follows a quarter circle. For radius 8.5 that is about 4.69 units.
    constexpr float k = 0.5522848f;
    PathData p;
    p.MoveTo(cx + rx, cy);
    // The arcs run right, bottom, left, top and back to the right. Each starts where the one
    // before ended, so the order can't be changed on its own.
    p.CubicTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    p.CubicTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    p.CubicTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    p.CubicTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    p.Close();
    return p;
}

// Open circular arc from angle a0 to a1 (radians, clockwise on screen), as line segments.
PathData Arc(float cx, float cy, float radius, float a0, float a1) {
    PathData p;
    constexpr int kSteps = 16;
    // The bound is inclusive: 17 points make 16 segments, and the last one lands on a1.
    for (int i = 0; i <= kSteps; ++i) {
        // The step is signed, so an a1 below a0 sweeps the other way round; Redo relies on that.
        // The cast keeps the division in floating point.
        const float a = a0 + (a1 - a0) * static_cast<float>(i) / kSteps;
        const float x = cx + radius * std::cos(a);
        const float y = cy + radius * std::sin(a);
        if (i == 0) {
            p.MoveTo(x, y);
        } else {
            p.LineTo(x, y);
        }
    }
    return p;
}

// Rounded rectangle outline (for strokes).
PathData RoundBox(float x, float y, float w, float h, float r) {
    constexpr float k = 0.5522848f;
    PathData p;
    // r must not exceed half of the shorter side, or the straight edges would run backwards. For
    // Edit (x 3.5, width 17, r 2.5) the top edge goes from x = 6 to x = 18.
    p.MoveTo(x + r, y);
    p.LineTo(x + w - r, y);
    p.CubicTo(x + w - r + k * r, y, x + w, y + r - k * r, x + w, y + r);
    p.LineTo(x + w, y + h - r);
    p.CubicTo(x + w, y + h - r + k * r, x + w - r + k * r, y + h, x + w - r, y + h);
    p.LineTo(x + r, y + h);
    p.CubicTo(x + r - k * r, y + h, x, y + h - r + k * r, x, y + h - r);
    p.LineTo(x, y + r);
    p.CubicTo(x, y + r - k * r, x + r - k * r, y, x + r, y);
    p.Close();
    return p;
}

constexpr float kPi = 3.14159265f;
constexpr float kLine = 2.0f;  // the usual stroke width of outline glyphs

// Describes one glyph per case. There is no default, so a value without a case would give an empty
// list, just as Count does.
std::vector<GlyphPart> Build(Glyph g) {
    Builder b;
    switch (g) {
        case Glyph::Export:  // arrow out of a tray
            b.Stroke(Poly({{12, 15}, {12, 3}}, false), kLine)
                .Stroke(Poly({{7, 8}, {12, 3}, {17, 8}}, false), kLine)
                .Stroke(Poly({{4, 14}, {4, 20}, {20, 20}, {20, 14}}, false), kLine);
            break;
        case Glyph::MinimizeWindow:  // a window with a downward arrow into its bottom bar
            b.Stroke(Poly({{12, 4}, {12, 14}}, false), kLine)
                .Stroke(Poly({{8, 10}, {12, 14}, {16, 10}}, false), kLine)
                .Stroke(Poly({{5, 19}, {19, 19}}, false), kLine);
            break;
        case Glyph::Close:
            b.Stroke(Poly({{6, 6}, {18, 18}}, false), kLine)
                .Stroke(Poly({{18, 6}, {6, 18}}, false), kLine);
            break;
        case Glyph::Remove:  // circled cross
            b.Stroke(Ellipse(12, 12, 8.5f, 8.5f), 1.8f)
                .Stroke(Poly({{9, 9}, {15, 15}}, false), 1.8f)
                .Stroke(Poly({{15, 9}, {9, 15}}, false), 1.8f);
            break;
        case Glyph::Pause:
            b.Fill(Box(6, 5, 4, 14)).Fill(Box(14, 5, 4, 14));
            break;
        case Glyph::Play:
            b.Fill(Poly({{7, 4.5f}, {19.5f, 12}, {7, 19.5f}}, true));
            break;
        case Glyph::Loop:  // two arrows chasing each other round a loop
            // The second arrow is the first turned by 180 degrees about (12, 12): each point (x,
            // y) becomes (24 - x, 24 - y), so (7, 6) becomes (17, 18). Change both together.
            b.Stroke(Poly({{4, 12}, {4, 9}, {7, 6}, {19, 6}}, false), kLine)
                .Stroke(Poly({{16, 3}, {19, 6}, {16, 9}}, false), kLine)
                .Stroke(Poly({{20, 12}, {20, 15}, {17, 18}, {5, 18}}, false), kLine)
                .Stroke(Poly({{8, 15}, {5, 18}, {8, 21}}, false), kLine);
            break;
        case Glyph::Add:
            b.Stroke(Poly({{12, 5}, {12, 19}}, false), kLine)
                .Stroke(Poly({{5, 12}, {19, 12}}, false), kLine);
            break;
        case Glyph::GoToStart:
            b.Fill(Box(5, 5, 2.5f, 14)).Fill(Poly({{19, 5}, {9, 12}, {19, 19}}, true));
            break;
        case Glyph::MoveEarlier:
            b.Stroke(Poly({{19, 12}, {5, 12}}, false), kLine)
                .Stroke(Poly({{10, 7}, {5, 12}, {10, 17}}, false), kLine);
            break;
        case Glyph::MoveLater:
            b.Stroke(Poly({{5, 12}, {19, 12}}, false), kLine)
                .Stroke(Poly({{14, 7}, {19, 12}, {14, 17}}, false), kLine);
            break;
        case Glyph::ZoomOut:
            // On the diagonal the lens rim lies at about 15.1, since 10.5 + 6.5 × 0.707 = 15.1.
            // The handle starts at 15.5, close enough for the two strokes of width 2 to touch.
            b.Stroke(Ellipse(10.5f, 10.5f, 6.5f, 6.5f), kLine)
                .Stroke(Poly({{15.5f, 15.5f}, {20, 20}}, false), kLine)
                .Stroke(Poly({{7.5f, 10.5f}, {13.5f, 10.5f}}, false), kLine);
            break;
        case Glyph::ZoomIn:
            // Same lens and handle as ZoomOut plus an upright bar; keep the two cases in step.
            b.Stroke(Ellipse(10.5f, 10.5f, 6.5f, 6.5f), kLine)
                .Stroke(Poly({{15.5f, 15.5f}, {20, 20}}, false), kLine)
                .Stroke(Poly({{7.5f, 10.5f}, {13.5f, 10.5f}}, false), kLine)
                .Stroke(Poly({{10.5f, 7.5f}, {10.5f, 13.5f}}, false), kLine);
            break;
        case Glyph::SegmentStart:
            b.Stroke(Poly({{14, 4}, {8, 4}, {8, 20}, {14, 20}}, false), 2.2f);
            break;
        case Glyph::SegmentEnd:
            b.Stroke(Poly({{10, 4}, {16, 4}, {16, 20}, {10, 20}}, false), 2.2f);
            break;
        case Glyph::ChevronUp:
            b.Stroke(Poly({{6, 15}, {12, 9}, {18, 15}}, false), kLine);
            break;
        case Glyph::ChevronDown:
            b.Stroke(Poly({{6, 9}, {12, 15}, {18, 9}}, false), kLine);
            break;
        case Glyph::AudioNote:  // beamed pair of notes
            // The heads are separate ellipses, while the stems and the beam form a single polygon.
            // Its stems are 1.6 wide (9 to 10.6 and 18.4 to 20) and end at the centre height of
            // the heads, so the fills overlap without a gap.
            b.Fill(Ellipse(7, 17.5f, 3, 2.4f))
                .Fill(Ellipse(17, 15.5f, 3, 2.4f))
                .Fill(Poly({{9, 17.5f},
                            {9, 6},
                            {20, 3.5f},
                            {20, 15.5f},
                            {18.4f, 15.5f},
                            {18.4f, 7.6f},
                            {10.6f, 9.4f},
                            {10.6f, 17.5f}},
                           true));
            break;
        case Glyph::File:
            b.Stroke(Poly({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}}, true), 1.8f)
                .Stroke(Poly({{14, 3}, {14, 8}, {19, 8}}, false), 1.8f);
            break;
        case Glyph::Open:
        case Glyph::Folder:
            b.Stroke(Poly({{3, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 19}, {3, 19}}, true), 1.8f);
            // Open is the folder outline with one extra line across it, which is why the two share
            // a case.
            if (g == Glyph::Open) b.Stroke(Poly({{3, 12}, {21, 12}}, false), 1.8f);
            break;
        case Glyph::Save:  // a disk
            b.Stroke(Poly({{4, 4}, {17, 4}, {20, 7}, {20, 20}, {4, 20}}, true), 1.8f)
                .Stroke(Poly({{8, 4}, {8, 9}, {15, 9}, {15, 4}}, false), 1.8f)
                .Stroke(Box(8, 13, 8, 7), 1.8f);
            break;
        case Glyph::Undo:
            // The arc starts at (14, 10), where the shaft ends, passes (18.5, 14.5) and ends at
            // (14, 19), where the bottom line begins. Moving its centre or radius means moving
            // those ends too.
            b.Stroke(Poly({{9, 5}, {4, 10}, {9, 15}}, false), kLine)
                .Stroke(Poly({{4, 10}, {14, 10}}, false), kLine)
                .Stroke(Arc(14, 14.5f, 4.5f, -kPi / 2, kPi / 2), kLine)
                .Stroke(Poly({{14, 19}, {8, 19}}, false), kLine);
            break;
        case Glyph::Redo:
            // Undo mirrored about x = 12. The end angle is -3π/2 and not π/2: both name the point
            // (10, 19), but only the decreasing sweep bulges to the left, through (5.5, 14.5).
            b.Stroke(Poly({{15, 5}, {20, 10}, {15, 15}}, false), kLine)
                .Stroke(Poly({{20, 10}, {10, 10}}, false), kLine)
                .Stroke(Arc(10, 14.5f, 4.5f, -kPi / 2, -3 * kPi / 2), kLine)
                .Stroke(Poly({{10, 19}, {16, 19}}, false), kLine);
            break;
        case Glyph::Minimize:
            b.Stroke(Poly({{6, 12}, {18, 12}}, false), 1.2f);
            break;
        case Glyph::Maximize:
            b.Stroke(Box(6, 6, 12, 12), 1.2f);
            break;
        case Glyph::Restore:  // two 12 × 12 squares offset by 3
            // The rear square is an open line that starts on the front square's top edge at (8, 8)
            // and ends on its right edge at (17, 17), so nothing shows through the front one.
            b.Stroke(Box(5, 8, 12, 12), 1.2f)
                .Stroke(Poly({{8, 8}, {8, 5}, {20, 5}, {20, 17}, {17, 17}}, false), 1.2f);
            break;
        case Glyph::Settings: {  // a gear: ring with eight teeth
            b.Stroke(Ellipse(12, 12, 3, 3), 1.8f).Stroke(Ellipse(12, 12, 6.5f, 6.5f), 1.8f);
            // Teeth stand 45 degrees apart and reach from the outer ring, radius 6.5, to radius
            // 9.5. The first runs from (18.5, 12) to (21.5, 12).
            for (int i = 0; i < 8; ++i) {
                const float a = kPi / 4 * static_cast<float>(i);
                b.Stroke(Poly({{12 + 6.5f * std::cos(a), 12 + 6.5f * std::sin(a)},
                               {12 + 9.5f * std::cos(a), 12 + 9.5f * std::sin(a)}},
                              false),
                         2.4f);
            }
            break;
        }
        case Glyph::Edit:  // film frame with a cut line
            b.Stroke(RoundBox(3.5f, 5, 17, 14, 2.5f), 1.8f)
                .Stroke(Poly({{8, 5}, {8, 19}}, false), 1.4f)
                .Stroke(Poly({{16, 5}, {16, 19}}, false), 1.4f)
                .Fill(Poly({{10.5f, 9}, {14.5f, 12}, {10.5f, 15}}, true));
            break;
        case Glyph::Web:
            // The equator ends at 12 ± 8.5, exactly on the outer circle; the narrow ellipse has
            // the same height and so meets it at the poles.
            b.Stroke(Ellipse(12, 12, 8.5f, 8.5f), 1.6f)
                .Stroke(Ellipse(12, 12, 3.8f, 8.5f), 1.4f)
                .Stroke(Poly({{3.5f, 12}, {20.5f, 12}}, false), 1.4f);
            break;
        case Glyph::Import:  // arrow down into a tray
            b.Stroke(Poly({{12, 3}, {12, 15}}, false), kLine)
                .Stroke(Poly({{7, 10}, {12, 15}, {17, 10}}, false), kLine)
                .Stroke(Poly({{4, 14}, {4, 20}, {20, 20}, {20, 14}}, false), kLine);
            break;
        case Glyph::Split:  // scissors
            b.Stroke(Ellipse(7, 17, 3, 3), 1.8f)
                .Stroke(Ellipse(17, 17, 3, 3), 1.8f)
                .Stroke(Poly({{9, 15}, {17, 4}}, false), 1.8f)
                .Stroke(Poly({{15, 15}, {7, 4}}, false), 1.8f);
            break;
        case Glyph::Return:  // ↵
            b.Stroke(Poly({{19, 5}, {19, 14}, {6, 14}}, false), kLine)
                .Stroke(Poly({{10, 10}, {6, 14}, {10, 18}}, false), kLine);
            break;
        case Glyph::Delete:  // a bin
            b.Stroke(Poly({{4, 6.5f}, {20, 6.5f}}, false), 1.8f)
                .Stroke(Poly({{9, 6.5f}, {9, 3.5f}, {15, 3.5f}, {15, 6.5f}}, false), 1.8f)
                .Stroke(Poly({{6, 6.5f}, {7, 20.5f}, {17, 20.5f}, {18, 6.5f}}, false), 1.8f)
                .Stroke(Poly({{10, 10}, {10, 17}}, false), 1.5f)
                .Stroke(Poly({{14, 10}, {14, 17}}, false), 1.5f);
            break;
        case Glyph::StepBack:
            b.Fill(Poly({{15, 5}, {6, 12}, {15, 19}}, true)).Fill(Box(16.5f, 5, 2.5f, 14));
            break;
        case Glyph::StepForward:
            b.Fill(Poly({{9, 5}, {18, 12}, {9, 19}}, true)).Fill(Box(5, 5, 2.5f, 14));
            break;
        case Glyph::Volume:
            // Both waves are arcs about (12, 12) covering 45 degrees either side of the
            // horizontal, which keeps them concentric.
            b.Fill(Poly({{3, 9}, {7, 9}, {12, 4.5f}, {12, 19.5f}, {7, 15}, {3, 15}}, true))
                .Stroke(Arc(12, 12, 4.5f, -kPi / 4, kPi / 4), 1.8f)
                .Stroke(Arc(12, 12, 8, -kPi / 4, kPi / 4), 1.8f);
            break;
        case Glyph::Mute:
            // The speaker has the same points as in Volume, so switching between the two icons
            // changes only what is right of it.
            b.Fill(Poly({{3, 9}, {7, 9}, {12, 4.5f}, {12, 19.5f}, {7, 15}, {3, 15}}, true))
                .Stroke(Poly({{15, 9}, {21, 15}}, false), 1.8f)
                .Stroke(Poly({{21, 9}, {15, 15}}, false), 1.8f);
            break;
        case Glyph::Check:
            b.Stroke(Poly({{5, 12.5f}, {10, 17.5f}, {19, 7}}, false), 2.2f);
            break;
        case Glyph::Count:
            break;
    }
    // parts is a member of b, not a local variable itself, so without the move the return would
    // copy the vector and its paths.
    return std::move(b.parts);
}

}  // namespace

const std::vector<GlyphPart>& GlyphParts(Glyph g) {
    // Built once, on the first call, and not changed afterwards, so the returned references stay
    // valid while the program runs. The one extra slot at the end is never filled.
    static const std::array<std::vector<GlyphPart>, kGlyphCount + 1> cache = [] {
        std::array<std::vector<GlyphPart>, kGlyphCount + 1> all;
        for (int i = 0; i < kGlyphCount; ++i) all[i] = Build(static_cast<Glyph>(i));
        return all;
    }();
    const int index = static_cast<int>(g);
    // Count and any value beyond it map to the empty slot, so the caller gets an empty list
    // instead of a read past the array.
    return cache[index >= 0 && index < kGlyphCount ? index : kGlyphCount];
}

void DrawIcon(gfx::IRenderer& r, Glyph g, gfx::Pt centre, float size, gfx::Color color) {
    DrawGlyphParts(r, GlyphParts(g), centre, size, color);
}

void DrawGlyphParts(gfx::IRenderer& r, const std::vector<GlyphPart>& parts, gfx::Pt centre,
                    float size, gfx::Color color) {
    // Written as !(size > 0) so that NaN is turned away along with zero and negative sizes.
    if (parts.empty() || !(size > 0)) return;
    // The translation puts the box's top left corner in place before the scale applies inside it.
    // For size 48 at centre (100, 100) the origin is (76, 76) and the scale 2, so box point (12,
    // 12) lands on 76 + 24 = 100.
    r.PushTranslate(centre.x - size / 2, centre.y - size / 2);
    r.PushScale(size / 24.0f, size / 24.0f);
    for (const GlyphPart& part : parts) {
        if (part.strokeWidth > 0) {
            r.StrokePath(part.path, color, part.strokeWidth);
        } else {
            r.FillPath(part.path, color);
        }
    }
    // One pop for each of the two pushes, or the transform would leak into whatever is drawn next.
    r.Pop();
    r.Pop();
}

}  // namespace zx::ui
