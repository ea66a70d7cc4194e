// CairoRenderer: the image table and image drawing.
#include <algorithm>
#include <cmath>

#include "app/base/log.h"
#include "gfx/cairo_renderer.h"
#include "gfx/cairo_util.h"

namespace zx::gfx {

using app::kLogError;
using app::Log;
using namespace cairo_detail;

namespace {
// Pre-scaled copies kept per image.
constexpr size_t kScaledCopies = 2;
}  // namespace

// ---- images
// ----------------------------------------------------------------------------------------

void CairoRenderer::FreeCopies(Image& image) {
    for (ScaledCopy& c : image.copies) cairo_surface_destroy(c.surface);
    image.copies.clear();
}

// Releases the surfaces but leaves the table entry, so the caller has to erase the entry or clear
// the table, as ReleaseImage and DropImages do.
void CairoRenderer::FreeImage(Image& image) {
    FreeCopies(image);
    if (image.surface) cairo_surface_destroy(image.surface);
    image.surface = nullptr;
}

// nextImage_ is left alone, so an id handed out earlier is simply no longer found instead of
// naming a later image.
void CairoRenderer::DropImages() {
    for (auto& [id, image] : images_) FreeImage(image);
    images_.clear();
}

// Copies premultiplied 4-byte pixels, packed at width * 4 bytes per row, into a new Cairo surface;
// the caller's buffer is not needed after the return. An empty size, null pixels or a surface
// Cairo cannot make gives kNoImage.
ImageId CairoRenderer::CreateImage(int width, int height, const uint8_t* pixels, PixelOrder order) {
    if (width < 1 || height < 1 || pixels == nullptr) return kNoImage;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        Log(kLogError, "CreateImage 실패 (fmt=%d, status=%d)", order == PixelOrder::Rgba ? 28 : 87,
            static_cast<int>(cairo_surface_status(s)));
        // Cairo reports failure through a surface in an error state, not a null pointer;
        // destroying that one is allowed.
        cairo_surface_destroy(s);
        return kNoImage;
    }
    cairo_surface_flush(s);
    uint8_t* dst = cairo_image_surface_get_data(s);
    // Cairo picks the stride, so input and output rows are stepped separately.
    const int stride = cairo_image_surface_get_stride(s);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + static_cast<size_t>(y) * rowBytes;
        auto* out = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x, in += 4) {
            // ARGB32 is a native-endian word with alpha in the top byte, hence shifts instead of a
            // byte order. Rgba input 200, 100, 50, 128 has its red clamped to 128 and becomes
            // 0x80806432.
            const uint32_t r = order == PixelOrder::Rgba ? in[0] : in[2];
            const uint32_t g = in[1];
            const uint32_t b = order == PixelOrder::Rgba ? in[2] : in[0];
            const uint32_t a = in[3];
            // Premultiplied input may still carry a channel above alpha; Cairo requires
            // channel <= alpha, so clamp instead of letting colours overflow when composited.
            out[x] = (a << 24) | (std::min(r, a) << 16) | (std::min(g, a) << 8) | std::min(b, a);
        }
    }
    // Pairs with the flush above: Cairo has to be told that its pixels were written directly.
    cairo_surface_mark_dirty(s);
    const ImageId id = nextImage_++;
    Image image;
    image.surface = s;
    image.width = width;
    image.height = height;
    images_.emplace(id, image);
    return id;
}

ImageId CairoRenderer::CreateImageRgba(int width, int height, const uint8_t* pixels) {
    return CreateImage(width, height, pixels, PixelOrder::Rgba);
}

ImageId CairoRenderer::CreateImageBgra(int width, int height, const uint8_t* pixels) {
    return CreateImage(width, height, pixels, PixelOrder::Bgra);
}

void CairoRenderer::ReleaseImage(ImageId id) {
    auto it = images_.find(id);
    if (it == images_.end()) return;
    FreeImage(it->second);
    images_.erase(it);
}

void CairoRenderer::DrawImageRect(ImageId id, Rect dst, Rect src, float opacity) {
    auto it = images_.find(id);
    if (it == images_.end() || !CanDraw() || !Finite(dst) || !Finite(src) || !Finite(opacity))
        return;
    Image& image = it->second;
    // The source part, limited to the image.
    const float sx0 = std::clamp(src.x, 0.0f, static_cast<float>(image.width));
    const float sy0 = std::clamp(src.y, 0.0f, static_cast<float>(image.height));
    const float sx1 = std::clamp(src.x + src.w, 0.0f, static_cast<float>(image.width));
    const float sy1 = std::clamp(src.y + src.h, 0.0f, static_cast<float>(image.height));
    if (sx1 <= sx0 || sy1 <= sy0 || dst.w <= 0 || dst.h <= 0 || opacity <= 0) return;
    src = Rect{sx0, sy0, sx1 - sx0, sy1 - sy0};

    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    const bool axisAligned = ctm.xy == 0 && ctm.yx == 0;
    // The size of dst in device pixels: a width of 100 under a scale of 1.5 gives 150. The
    // absolute value covers mirrored scales.
    const int pw = static_cast<int>(std::lround(std::fabs(dst.w * ctm.xx)));
    const int ph = static_cast<int>(std::lround(std::fabs(dst.h * ctm.yy)));

    cairo_surface_t* source = image.surface;
    Rect from = src;
    // Scaling with a good filter is costly; do it once at the drawn pixel size and reuse it.
    if (axisAligned && pw >= 1 && ph >= 1 && pw <= 8192 && ph <= 8192 &&
        (std::fabs(pw - src.w) > 0.5f || std::fabs(ph - src.h) > 0.5f)) {
        // A draw within half a pixel of the source size never gets here and uses the original
        // surface. A copy is reused only for the same pixel size and the same source part.
        ScaledCopy* copy = nullptr;
        for (ScaledCopy& c : image.copies)
            if (c.width == pw && c.height == ph && c.src.x == src.x && c.src.y == src.y &&
                c.src.w == src.w && c.src.h == src.h)
                copy = &c;
        if (!copy) {
            if (image.copies.size() >= kScaledCopies) {
                // The least recently used copy makes room. lastUse is a frame number, so copies
                // can tie; min_element then picks the one added first.
                auto oldest = std::min_element(
                    image.copies.begin(), image.copies.end(),
                    [](const ScaledCopy& a, const ScaledCopy& b) { return a.lastUse < b.lastUse; });
                cairo_surface_destroy(oldest->surface);
                image.copies.erase(oldest);
            }
            ScaledCopy c;
            c.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
            c.src = src;
            c.width = pw;
            c.height = ph;
            cairo_t* sc = cairo_create(c.surface);
            // Maps src onto the whole copy: with src.w 200 and pw 50 the scale is 0.25, and the
            // offset -src.x puts the left edge of the part at pixel 0.
            cairo_scale(sc, pw / src.w, ph / src.h);
            cairo_set_source_surface(sc, image.surface, -src.x, -src.y);
            cairo_pattern_set_filter(cairo_get_source(sc), CAIRO_FILTER_GOOD);
            // Repeats the edge pixels, so the filter does not blend transparency into the border.
            cairo_pattern_set_extend(cairo_get_source(sc), CAIRO_EXTEND_PAD);
            cairo_set_operator(sc, CAIRO_OPERATOR_SOURCE);
            cairo_paint(sc);
            cairo_destroy(sc);
            image.copies.push_back(c);
            // Taken after the push_back, which may move the elements of the vector.
            copy = &image.copies.back();
        }
        copy->lastUse = frame_;
        source = copy->surface;
        from = Rect{0, 0, static_cast<float>(pw), static_cast<float>(ph)};
    }

    cairo_save(cr_);
    cairo_rectangle(cr_, dst.x, dst.y, dst.w, dst.h);
    cairo_clip(cr_);
    cairo_translate(cr_, dst.x, dst.y);
    // With a scaled copy this cancels the current scale: dst.w 100 over 150 copy pixels, under a
    // scale of 1.5, draws one copy pixel per device pixel.
    cairo_scale(cr_, dst.w / from.w, dst.h / from.h);
    cairo_set_source_surface(cr_, source, -from.x, -from.y);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr_, std::min(opacity, 1.0f));
    cairo_restore(cr_);
}

// Looks the image up only for its size, to pass the whole of it as the source; the other checks
// are left to DrawImageRect.
void CairoRenderer::DrawImage(ImageId id, Rect dst, float opacity) {
    auto it = images_.find(id);
    if (it == images_.end()) return;
    DrawImageRect(
        id, dst,
        Rect{0, 0, static_cast<float>(it->second.width), static_cast<float>(it->second.height)},
        opacity);
}

}  // namespace zx::gfx
