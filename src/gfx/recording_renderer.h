#pragma once
// An IRenderer that draws nothing and records every call with its arguments, for widget tests.
//
// Text width model (deterministic, no fonts involved): every code point is `size × 0.5` wide,
// except code points from U+1100 upwards (Hangul, CJK, symbols such as "…"), which are
// `size × 1.0`; each code point then adds the style's letter spacing. The height of any
// non-empty text is `size × 1.25`. With an ellipsis style and a limited width, a text that does
// not fit is cut at a code point boundary so that the kept part plus "…" fits, and measures as
// that cut form (only "…" when nothing fits). Empty text measures (0, 0).
//
// Images: ids are issued from 1 and never reused; BumpGeneration() simulates a device reset,
// after which every earlier id is unknown (drawing it is recorded with `imageKnown` false).
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/i_renderer.h"

namespace zx::gfx {

enum class RecordedOp : uint8_t {
    Clear,
    PushClip,
    PushRoundClip,
    PushTranslate,
    PushScale,
    PushOpacity,
    Pop,
    FillRect,
    FillRoundRect,
    StrokeRect,
    StrokeRoundRect,
    FillEllipse,
    DrawLine,
    FillPath,
    StrokePath,
    DrawText,
    CreateImage,
    ReleaseImage,
    DrawImageRect,
    DrawImage,
};

const char* RecordedOpName(RecordedOp op);

// One call. Only the fields the operation takes are set; the rest keep their defaults.
struct RecordedCall {
    RecordedOp op = RecordedOp::Clear;
    Rect rect;         // rectangle argument, round rect's rectangle, destination, clip
    float radius = 0;  // round rects and round clips
    Pt a;              // DrawLine start, ellipse centre, translate (dx, dy), scale (sx, sy)
    Pt b;              // DrawLine end, ellipse radii
    Fill fill;
    float width = 0;    // strokes and lines
    float opacity = 1;  // PushOpacity alpha, image opacity
    Color color;        // Clear and DrawText colour
    std::string text;   // DrawText
    TextStyle style;    // DrawText
    PathData path;      // FillPath, StrokePath
    ImageId image = kNoImage;
    Rect src;                 // DrawImageRect source; CreateImage stores (0, 0, width, height)
    bool imageKnown = false;  // DrawImage*: the id was live when drawn
    Pt origin;                // accumulated translation at the time of the call (scales ignored)
    int depth = 0;            // push depth at the time of the call
};

class RecordingRenderer : public IRenderer {
  public:
    explicit RecordingRenderer(SizeF size = {1240, 784}, float scale = 1.0f);

    SizeF Size() const override { return size_; }
    float Scale() const override { return scale_; }
    float Snap(float v) const override;
    void Clear(Color color) override;

    void PushClip(Rect r) override;
    void PushRoundClip(const RoundRect& r) override;
    void PushTranslate(float dx, float dy) override;
    void PushScale(float sx, float sy) override;
    void PushOpacity(float alpha) override;
    void Pop() override;

    void FillRect(Rect r, const Fill& fill) override;
    void FillRoundRect(const RoundRect& r, const Fill& fill) override;
    void StrokeRect(Rect r, const Fill& fill, float width) override;
    void StrokeRoundRect(const RoundRect& r, const Fill& fill, float width) override;
    void FillEllipse(Pt centre, float rx, float ry, const Fill& fill) override;
    void DrawLine(Pt a, Pt b, const Fill& fill, float width) override;
    void FillPath(const PathData& path, const Fill& fill) override;
    void StrokePath(const PathData& path, const Fill& fill, float width) override;

    void DrawText(std::string_view text, Rect r, const TextStyle& style, Color color) override;
    SizeF MeasureText(std::string_view text, const TextStyle& style, float maxWidth = 0) override;

    ImageId CreateImageRgba(int width, int height, const uint8_t* pixels) override;
    ImageId CreateImageBgra(int width, int height, const uint8_t* pixels) override;
    void ReleaseImage(ImageId id) override;
    void DrawImageRect(ImageId id, Rect dst, Rect src, float opacity) override;
    void DrawImage(ImageId id, Rect dst, float opacity) override;

    uint64_t Generation() const override { return generation_; }

    // ---- test controls and queries ----
    void SetSize(SizeF size) { size_ = size; }
    void SetScale(float scale) { scale_ = scale; }
    // Simulates a device reset: the generation goes up and every live image id is forgotten.
    void BumpGeneration();

    const std::vector<RecordedCall>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    int Count(RecordedOp op) const;
    // The first / all calls of an operation; nullptr when there is none.
    const RecordedCall* First(RecordedOp op) const;
    std::vector<const RecordedCall*> All(RecordedOp op) const;
    // Texts passed to DrawText, in call order.
    std::vector<std::string> Texts() const;
    // The first DrawText call with exactly this text; nullptr when there is none.
    const RecordedCall* FindText(std::string_view text) const;
    // Current push depth (unbalanced pushes show up as a non-zero value after a frame).
    int Depth() const { return static_cast<int>(stack_.size()); }
    // How many Pop calls had nothing to pop.
    int UnmatchedPops() const { return unmatchedPops_; }
    bool IsLive(ImageId id) const { return live_.count(id) != 0; }
    size_t LiveImageCount() const { return live_.size(); }

    // The width model on its own, usable by tests that compute expected layouts.
    static float ModelWidth(std::string_view text, const TextStyle& style);

  private:
    RecordedCall& Add(RecordedOp op);
    ImageId CreateImage(int width, int height, const uint8_t* pixels);

    struct StackEntry {
        RecordedOp kind;
        Pt origin;
    };

    SizeF size_;
    float scale_;
    uint64_t generation_ = 0;
    ImageId nextImage_ = 1;
    std::set<ImageId> live_;
    std::vector<StackEntry> stack_;
    Pt origin_;
    int unmatchedPops_ = 0;
    std::vector<RecordedCall> calls_;
};

}  // namespace zx::gfx
