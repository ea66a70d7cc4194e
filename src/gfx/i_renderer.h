#pragma once
// The one drawing interface of the user interface. Widgets receive an IRenderer in Paint and
// never touch the graphics library. Every coordinate and size is in DIPs (1/96 inch) as a
// 32-bit float; the implementation maps DIPs to pixels with Scale().
//
// Thread: UI thread only. None of the operations report errors except the image creators,
// which return 0; a fill that can't be realised, an unknown image id or an empty text simply
// draws nothing.
//
// Sections: geometry, colours and fills, text styles, paths, images, the interface.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace zx::gfx {

// ---- geometry ---------------------------------------------------------------------------

struct Pt {
    float x = 0;
    float y = 0;
};

// Top-left corner and size. Hit tests are half-open: the right and bottom edges are outside.
struct Rect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;

    bool Contains(Pt p) const { return x <= p.x && p.x < x + w && y <= p.y && p.y < y + h; }
    Pt Center() const { return Pt{x + w / 2, y + h / 2}; }
    float Right() const { return x + w; }
    float Bottom() const { return y + h; }
};

struct RoundRect {
    Rect rect;
    float radius = 0;
};

// Width and height, as returned by Size() and MeasureText().
struct SizeF {
    float w = 0;
    float h = 0;
};

// ---- colours and fills --------------------------------------------------------------------

// Channels 0..1; alpha is straight (not premultiplied).
struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    // 0xRRGGBB with the given alpha.
    static constexpr Color FromRgb(uint32_t rgb, float alpha = 1.0f) {
        return Color{((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f,
                     (rgb & 0xFF) / 255.0f, alpha};
    }
    constexpr Color WithAlpha(float alpha) const { return Color{r, g, b, alpha}; }
};

struct GradientStop {
    float position = 0;  // 0..1 along the gradient
    Color color;
};

enum class FillKind : uint8_t { Solid = 0, Linear = 1, Radial = 2 };

// What a shape is painted with. A gradient without stops paints with `color`; a gradient the
// implementation can't realise paints with the average of its stops' colours.
struct Fill {
    FillKind kind = FillKind::Solid;
    Color color;        // Solid
    Pt p0;              // linear start point, or radial centre
    Pt p1;              // linear end point
    float radiusX = 0;  // radial
    float radiusY = 0;  // radial
    std::vector<GradientStop> stops;

    Fill() = default;
    // A colour is a solid fill, so `r.FillRect(rect, palette.accent)` reads naturally.
    Fill(Color c) : color(c) {}  // NOLINT(google-explicit-constructor)

    static Fill Solid(Color c) { return Fill(c); }
    static Fill Linear(Pt start, Pt end, std::vector<GradientStop> stops) {
        Fill f;
        f.kind = FillKind::Linear;
        f.p0 = start;
        f.p1 = end;
        f.stops = std::move(stops);
        return f;
    }
    static Fill Radial(Pt centre, float rx, float ry, std::vector<GradientStop> stops) {
        Fill f;
        f.kind = FillKind::Radial;
        f.p0 = centre;
        f.radiusX = rx;
        f.radiusY = ry;
        f.stops = std::move(stops);
        return f;
    }
};

// ---- text styles --------------------------------------------------------------------------

enum class FontKind : uint8_t { Ui = 0, Mono = 1 };
enum class TextAlign : uint8_t { Leading = 0, Center = 1, Trailing = 2 };
enum class VAlign : uint8_t { Top = 0, Middle = 1, Bottom = 2 };

// Text is always one line; it never wraps.
struct TextStyle {
    FontKind font = FontKind::Ui;
    float size = 13;
    int32_t weight = 400;  // 100..900: 400 regular, 500 medium, 600 semibold, 700 bold, 800 heavy
    TextAlign hAlign = TextAlign::Leading;
    VAlign vAlign = VAlign::Top;
    bool ellipsis = false;    // cut text that does not fit with "…" at a character boundary
    float letterSpacing = 0;  // DIPs added after every character
};

// ---- paths --------------------------------------------------------------------------------

enum class PathCmd : uint8_t { MoveTo = 0, LineTo = 1, CubicTo = 2, QuadTo = 3, Close = 4 };

// Command bytes and the commands' points in order (x, y pairs). Every figure starts with
// MoveTo (which ends an open figure first); a drawing command without an open figure draws
// nothing but still consumes its points; a figure open at the end stays open.
struct PathData {
    std::vector<uint8_t> cmds;
    std::vector<float> pts;

    PathData& MoveTo(float x, float y) { return Add(PathCmd::MoveTo, {x, y}); }
    PathData& LineTo(float x, float y) { return Add(PathCmd::LineTo, {x, y}); }
    PathData& CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
        return Add(PathCmd::CubicTo, {c1x, c1y, c2x, c2y, x, y});
    }
    PathData& QuadTo(float cx, float cy, float x, float y) {
        return Add(PathCmd::QuadTo, {cx, cy, x, y});
    }
    PathData& Close() { return Add(PathCmd::Close, {}); }
    bool Empty() const { return cmds.empty(); }

  private:
    PathData& Add(PathCmd cmd, std::initializer_list<float> p) {
        cmds.push_back(static_cast<uint8_t>(cmd));
        pts.insert(pts.end(), p.begin(), p.end());
        return *this;
    }
};

// Number of floats a command consumes from the point list (0 for unknown command bytes).
inline int PathCmdFloats(uint8_t cmd) {
    switch (static_cast<PathCmd>(cmd)) {
        case PathCmd::MoveTo:
        case PathCmd::LineTo:
            return 2;
        case PathCmd::CubicTo:
            return 6;
        case PathCmd::QuadTo:
            return 4;
        case PathCmd::Close:
            return 0;
    }
    return 0;
}

// ---- images -------------------------------------------------------------------------------

// Issued by the renderer from 1 upwards and never reused; 0 means no image. An id stays valid
// until released or until the renderer's Generation() changes; after that it draws nothing and
// its holder creates the image again from the pixels it kept.
using ImageId = uint32_t;
inline constexpr ImageId kNoImage = 0;

// ---- the interface ------------------------------------------------------------------------

class IRenderer {
  public:
    virtual ~IRenderer() = default;

    // Surface size in DIPs (pixels ÷ Scale()).
    virtual SizeF Size() const = 0;
    // Pixels per DIP.
    virtual float Scale() const = 0;
    // v rounded to the nearest whole pixel: round(v × Scale) ÷ Scale, halves away from zero.
    virtual float Snap(float v) const = 0;
    // Fills the whole surface, ignoring clips (but not before the current frame began).
    virtual void Clear(Color color) = 0;

    // The push/pop stack. Every push is matched by one Pop before the frame ends; clips,
    // layers and transforms nest in push order. Pop with nothing pushed does nothing.
    virtual void PushClip(Rect r) = 0;                   // axis-aligned, hard edges
    virtual void PushRoundClip(const RoundRect& r) = 0;  // antialiased; radius <= 0.01 = PushClip
    virtual void PushTranslate(float dx, float dy) = 0;
    virtual void PushScale(float sx, float sy) = 0;  // about the current origin
    virtual void PushOpacity(float alpha) = 0;       // a layer composited with that opacity
    virtual void Pop() = 0;

    virtual void FillRect(Rect r, const Fill& fill) = 0;
    virtual void FillRoundRect(const RoundRect& r, const Fill& fill) = 0;
    // Outlines are centred on the shape's edge.
    virtual void StrokeRect(Rect r, const Fill& fill, float width) = 0;
    virtual void StrokeRoundRect(const RoundRect& r, const Fill& fill, float width) = 0;
    virtual void FillEllipse(Pt centre, float rx, float ry, const Fill& fill) = 0;
    // Flat line ends.
    virtual void DrawLine(Pt a, Pt b, const Fill& fill, float width) = 0;
    // An empty command list draws nothing.
    virtual void FillPath(const PathData& path, const Fill& fill) = 0;
    // Round caps and round joins.
    virtual void StrokePath(const PathData& path, const Fill& fill, float width) = 0;

    // One line of UTF-8 text laid out in `r`, aligned as the style says and clipped to `r`.
    // Empty text draws nothing.
    virtual void DrawText(std::string_view text, Rect r, const TextStyle& style, Color color) = 0;
    // Size of the laid-out text, trailing spaces included. maxWidth <= 0 means unlimited;
    // with an ellipsis style, a wider text measures as its cut form. Empty text is (0, 0).
    virtual SizeF MeasureText(std::string_view text, const TextStyle& style,
                              float maxWidth = 0) = 0;

    // Pixels: 4 bytes each, rows top to bottom, stride width × 4, premultiplied alpha.
    // Returns 0 for a size below 1 × 1 or missing pixels.
    virtual ImageId CreateImageRgba(int width, int height, const uint8_t* pixels) = 0;
    virtual ImageId CreateImageBgra(int width, int height, const uint8_t* pixels) = 0;
    // Unknown ids are ignored.
    virtual void ReleaseImage(ImageId id) = 0;
    // The `src` part (in image pixels) stretched into `dst`, linear filtering.
    virtual void DrawImageRect(ImageId id, Rect dst, Rect src, float opacity) = 0;
    virtual void DrawImage(ImageId id, Rect dst, float opacity) = 0;

    // Changes whenever the graphics device was recreated; every image id issued before the
    // change is invalid afterwards.
    virtual uint64_t Generation() const = 0;
};

}  // namespace zx::gfx
