#pragma once
// CairoRenderer: IRenderer on a Cairo image surface (ARGB32, premultiplied; B, G, R, A bytes in
// memory on little-endian machines), with text through one Pango context.
//
// The main window owns one, resizes it with the drawable's pixel size and scale, brackets each
// frame with BeginFrame/EndFrame and uploads Pixels() (Stride() bytes a row) into its texture.
// When the window's graphics device is reset it calls Recreate(): the generation goes up and
// every image id issued until then becomes invalid at once, so holders create their images
// again from the pixels they kept (ids issued after the reset stay valid).
//
// Caches: gradient patterns by their stops (trimmed past 128 entries), path geometry by its
// commands and points, and Pango layouts by (text, style, box width when cutting; see
// TextLayouts). Layouts are made in DIPs and never depend on the scale, so resizing keeps them.
// The fonts and layouts may come ready-made from another thread (the start-up warm-up): the
// renderer then waits for them at its first text operation, not before. Drawn images keep
// pre-scaled copies at the pixel sizes they were last drawn at, so scaling a picture with a good
// filter costs once, not every frame.
//
// Widget authors: a long stroked polyline is expensive in Cairo; fill an outline instead.
//
// Thread: UI thread only (construction included).
#include <cairo.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/i_renderer.h"
#include "gfx/text_layouts.h"

namespace zx::gfx {

// Byte order of pixels handed to CreateImage.
enum class PixelOrder : uint8_t { Rgba, Bgra };

class CairoRenderer : public IRenderer {
  public:
    // pixelWidth/pixelHeight: surface size (at least 1 each); scale: pixels per DIP (> 0).
    // fontFile: the UI font to load privately; empty means fonts/PretendardVariable.ttf in the
    // program's assets folder (next to the program, installed beside it, or the source tree's).
    CairoRenderer(int pixelWidth, int pixelHeight, float scale, std::string fontFile = {});
    // As above with the fonts and layouts made elsewhere: `text` is waited for at the first text
    // operation; a future that yields nothing means loading the default fonts then.
    CairoRenderer(int pixelWidth, int pixelHeight, float scale,
                  std::future<std::unique_ptr<TextLayouts>> text);
    ~CairoRenderer() override;
    CairoRenderer(const CairoRenderer&) = delete;
    CairoRenderer& operator=(const CairoRenderer&) = delete;

    // Between frames only. Sizes below 1 become 1; a scale that is not positive becomes 1.
    // The contents are undefined afterwards until the next frame is drawn.
    void Resize(int pixelWidth, int pixelHeight, float scale);

    // Starts a frame: applies a pending generation change (drops the gradients), counts the
    // frame and trims the caches.
    void BeginFrame();
    // Ends a frame: unwinds pushes a widget forgot to pop and flushes the surface so that
    // Pixels() is current.
    void EndFrame();

    // A device reset seen by the window: the generation goes up by one and the image table is
    // emptied. Always succeeds here (the surface lives in memory).
    bool Recreate();

    const uint8_t* Pixels() const;
    int Stride() const;
    int PixelWidth() const { return pixelWidth_; }
    int PixelHeight() const { return pixelHeight_; }
    // ARGB32 pixel at (x, y) as 0xAARRGGBB (premultiplied); 0 outside the surface. For tests.
    uint32_t PixelAt(int x, int y) const;

    // These three wait for the fonts like a text operation.
    const std::string& UiFontFamily();
    const std::string& MonoFontFamily();
    // The layouts made so far, in a stable order: what a later start may prepare in advance.
    std::vector<TextLayouts::Entry> TextEntries();
    size_t LinearCacheSize() const { return linearCache_.size(); }
    size_t RadialCacheSize() const { return radialCache_.size(); }
    size_t LiveImageCount() const { return images_.size(); }

    ImageId CreateImage(int width, int height, const uint8_t* pixels, PixelOrder order);

    // ---- IRenderer ----
    SizeF Size() const override;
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

  private:
    struct CachedPattern {
        cairo_pattern_t* pattern = nullptr;
        uint64_t lastUse = 0;
    };
    struct CachedPath {
        cairo_path_t* path = nullptr;
        uint64_t lastUse = 0;
    };
    struct ScaledCopy {
        cairo_surface_t* surface = nullptr;
        Rect src;
        int width = 0;
        int height = 0;
        uint64_t lastUse = 0;
    };
    struct Image {
        cairo_surface_t* surface = nullptr;
        int width = 0;
        int height = 0;
        // The image scaled to the pixel sizes it was drawn at recently (a picture often shows
        // in two places at two sizes), each with the source part it was drawn from.
        std::vector<ScaledCopy> copies;
    };
    enum class PushKind : uint8_t { Clip, Layer, Transform, Singular };
    struct PushEntry {
        PushKind kind;
        float alpha;
    };

    void CreateSurface();
    void DestroySurface();
    // The fonts and layouts: loaded, or taken from the pending future, at the first use.
    TextLayouts& Text();
    bool ApplyFill(const Fill& fill);
    cairo_pattern_t* GradientPattern(const Fill& fill);
    void AppendPath(const PathData& path);
    void AppendRoundRect(const RoundRect& r);
    void DropImages();
    void DropGradients();
    static void FreeImage(Image& image);
    static void FreeCopies(Image& image);
    // False while a singular transform is pushed or after the context broke.
    bool CanDraw() const;

    int pixelWidth_ = 1;
    int pixelHeight_ = 1;
    float scale_ = 1;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;

    uint64_t generation_ = 0;
    // The generation the gradient cache belongs to; it catches up at BeginFrame. Images are
    // dropped by Recreate itself, so images made before the first frame are kept (their
    // holders see no change and would not remake them).
    int64_t seenGeneration_ = 0;
    uint64_t frame_ = 0;
    int gradientWarnings_ = 0;

    std::unordered_map<uint64_t, CachedPattern> linearCache_;
    std::unordered_map<uint64_t, CachedPattern> radialCache_;
    std::unordered_map<uint64_t, CachedPath> pathCache_;

    std::string fontFile_;
    std::future<std::unique_ptr<TextLayouts>> pendingText_;
    std::unique_ptr<TextLayouts> text_;

    std::unordered_map<ImageId, Image> images_;
    ImageId nextImage_ = 1;

    std::vector<PushEntry> stack_;
    int singularDepth_ = 0;
};

}  // namespace zx::gfx
