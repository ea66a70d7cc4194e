// CairoRenderer: construction, frames and device resets, fills, the push/pop stack, primitives
// and paths. Text is in cairo_text.cpp, images in cairo_images.cpp.
#include "gfx/cairo_renderer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/base/log.h"
#include "gfx/cairo_util.h"

namespace zx::gfx {

using app::kLogDebug;
using app::kLogError;
using app::kLogInfo;
using app::kLogWarn;
using app::Log;
using namespace cairo_detail;

// ---- helpers ------------------------------------------------------------------------------

namespace {

// The cache limits are sizes at which BeginFrame starts to trim, not hard caps: a cache can grow
// past its limit during a frame, and entries still in use stay.
constexpr size_t kGradientCacheLimit = 128;
constexpr size_t kPathCacheLimit = 1024;
constexpr size_t kLayoutCacheLimit = 1024;
constexpr int kMaxGradientWarnings = 5;
// Corners at or below this radius count as square, both for clips and in AppendRoundRect.
constexpr float kRoundClipMinRadius = 0.01f;

// The shared FNV-1a variant that keys the caches.
struct Hasher {
    uint64_t h = 0x14650fb0739d0383ull;
    // Successive calls continue the same state, so several pieces hash as one run of bytes and
    // their order matters.
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    }
};

// The solid colour ApplyFill falls back to when a gradient cannot be realised: the plain mean of
// the stops, whatever their positions. Opaque red and opaque blue give (0.5, 0, 0.5, 1). The early
// return also keeps the division away from zero stops.
Color AverageColor(const Fill& fill) {
    if (fill.stops.empty()) return fill.color;
    Color sum{0, 0, 0, 0};
    for (const GradientStop& s : fill.stops) {
        sum.r += s.color.r;
        sum.g += s.color.g;
        sum.b += s.color.b;
        sum.a += s.color.a;
    }
    const auto n = static_cast<float>(fill.stops.size());
    return Color{sum.r / n, sum.g / n, sum.b / n, sum.a / n};
}

}  // namespace

// ---- construction -----------------------------------------------------------------

CairoRenderer::CairoRenderer(int pixelWidth, int pixelHeight, float scale, std::string fontFile)
    : CairoRenderer(pixelWidth, pixelHeight, scale, std::future<std::unique_ptr<TextLayouts>>{}) {
    // The delegated constructor has run by now with an empty future, so the surface exists before
    // the fonts are asked for.
    fontFile_ = std::move(fontFile);
    Text();
}

// The future is only stored here, not waited for. Sizes below 1 become 1, and a scale that is
// zero, negative or not finite becomes 1, because Size() and Snap() divide by it.
CairoRenderer::CairoRenderer(int pixelWidth, int pixelHeight, float scale,
                             std::future<std::unique_ptr<TextLayouts>> text)
    : pixelWidth_(std::max(pixelWidth, 1)),
      pixelHeight_(std::max(pixelHeight, 1)),
      scale_(scale > 0 && std::isfinite(scale) ? scale : 1.0f),
      pendingText_(std::move(text)) {
    CreateSurface();
    // The drawing surface is reported before the fonts, in the order the two are made.
    Log(kLogInfo, "DeviceResources 초기화 완료 (%ux%u px, dpi=%.0f)",
        static_cast<unsigned>(pixelWidth_), static_cast<unsigned>(pixelHeight_),
        static_cast<double>(scale_) * 96.0);
}

// The tables hold raw Cairo pointers, so each has to be released by hand before the maps go away.
CairoRenderer::~CairoRenderer() {
    DropImages();
    DropGradients();
    for (auto& [key, entry] : pathCache_) cairo_path_destroy(entry.path);
    text_.reset();
    DestroySurface();
}

void CairoRenderer::CreateSurface() {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
    cr_ = cairo_create(surface_);
    // Cairo hands back a context in an error state, not a null pointer, so later calls remain
    // valid while CanDraw() turns drawing off.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
        Log(kLogError, "%s 실패 (status=%d)", "cairo_create", static_cast<int>(cairo_status(cr_)));
    // The base scale turns user units into pixels: at scale 2, 100 units cover 200 pixels. The
    // stack entries mirror saves on the context, so a new context starts with none.
    cairo_scale(cr_, scale_, scale_);
    stack_.clear();
    singularDepth_ = 0;
}

void CairoRenderer::DestroySurface() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
    cr_ = nullptr;
    surface_ = nullptr;
}

// ---- frames and device resets ----------------------------------------------------------------

void CairoRenderer::Resize(int pixelWidth, int pixelHeight, float scale) {
    // Values are limited as in the constructor before they are compared, so asking for 0 by 0 on a
    // 1 by 1 surface at the same scale counts as no change.
    pixelWidth = std::max(pixelWidth, 1);
    pixelHeight = std::max(pixelHeight, 1);
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0f;
    if (pixelWidth == pixelWidth_ && pixelHeight == pixelHeight_ && scale == scale_) return;
    // The new surface is transparent and its push stack empty, so after a real change of size or
    // scale everything has to be drawn again.
    DestroySurface();
    pixelWidth_ = pixelWidth;
    pixelHeight_ = pixelHeight;
    scale_ = scale;
    CreateSurface();
    // Pre-scaled image copies were made for the old pixel size.
    for (auto& [id, image] : images_) FreeCopies(image);
    Log(kLogDebug, "Surface Resize 완료 %ux%u (ok=%d)", static_cast<unsigned>(pixelWidth_),
        static_cast<unsigned>(pixelHeight_), cairo_status(cr_) == CAIRO_STATUS_SUCCESS ? 1 : 0);
}

// Advances the generation and drops the images, while the surface and the context stay. The
// gradients go at the next BeginFrame, which notices that generation_ differs from
// seenGeneration_. Holders of image ids have to create their images again.
bool CairoRenderer::Recreate() {
    Log(kLogWarn, "디바이스 재생성 시작 (generation %llu → %llu)",
        static_cast<unsigned long long>(generation_),
        static_cast<unsigned long long>(generation_ + 1));
    generation_ += 1;
    // Ids issued so far die with the generation right now: a holder that sees the new
    // generation before the next frame and creates its image again must keep that image.
    DropImages();
    Log(kLogInfo, "디바이스 재생성 완료");
    return true;
}

void CairoRenderer::BeginFrame() {
    if (static_cast<int64_t>(generation_) != seenGeneration_) {
        DropGradients();
        seenGeneration_ = static_cast<int64_t>(generation_);
    }
    // A context that went into an error state stays broken; start over with a fresh one.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        Log(kLogError, "CairoRenderer: 컨텍스트 오류 (status=%d) — 다시 만듦",
            static_cast<int>(cairo_status(cr_)));
        // Only the context is replaced, so the surface keeps its pixels. The saves behind the
        // stack entries died with the old context, so the stack and the singular count start over,
        // as in CreateSurface.
        cairo_destroy(cr_);
        cr_ = cairo_create(surface_);
        cairo_scale(cr_, scale_, scale_);
        stack_.clear();
        singularDepth_ = 0;
    }
    // Advanced before the trimming, which measures the age of entries against the new frame
    // number.
    frame_ += 1;
    // Sweeps a cache only when it is over its limit, and then removes what the frame just ended
    // did not use. With frame_ now 10, an entry last used in frame 9 stays, since 9 + 1 is not
    // below 10, and one from frame 8 goes.
    auto trim = [this](auto& cache, size_t limit, auto release) {
        if (cache.size() <= limit) return;
        for (auto it = cache.begin(); it != cache.end();) {
            if (it->second.lastUse + 1 < frame_) {
                release(it->second);
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    };
    auto releasePattern = [](CachedPattern& p) { cairo_pattern_destroy(p.pattern); };
    trim(linearCache_, kGradientCacheLimit, releasePattern);
    trim(radialCache_, kGradientCacheLimit, releasePattern);
    trim(pathCache_, kPathCacheLimit, [](CachedPath& p) { cairo_path_destroy(p.path); });
    if (text_) text_->Trim(frame_, kLayoutCacheLimit);
}

// Pops whatever is still open, so unfinished layers are composited and the next frame starts from
// the base transform and clip. The stack must be empty before the flush for those layers to reach
// the pixels.
void CairoRenderer::EndFrame() {
    if (!stack_.empty())
        Log(kLogWarn, "CairoRenderer: 프레임 끝에 닫히지 않은 push %zu개 — 되돌림", stack_.size());
    while (!stack_.empty()) Pop();
    cairo_surface_flush(surface_);
}

// The rows are premultiplied ARGB32 words, Stride() bytes apart. The memory belongs to the
// surface, so the pointer is invalid once Resize replaces it.
const uint8_t* CairoRenderer::Pixels() const {
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

int CairoRenderer::Stride() const {
    return cairo_image_surface_get_stride(surface_);
}

// Takes device pixels, not user units, and returns the premultiplied word with alpha in the top
// byte. A position outside the surface gives 0, the same as a fully transparent pixel.
uint32_t CairoRenderer::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return 0;
    const uint8_t* row = Pixels() + static_cast<size_t>(y) * Stride();
    uint32_t v;
    std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
    return v;
}

// In user units: 300 pixels at scale 1.5 are 200 units.
SizeF CairoRenderer::Size() const {
    return SizeF{pixelWidth_ / scale_, pixelHeight_ / scale_};
}

// Rounds to the nearest whole device pixel: at scale 1.5, 1.1 becomes 1.65 pixels, rounds to 2 and
// returns as 1.333. Only the base scale counts, not pushed translations or scales.
float CairoRenderer::Snap(float v) const {
    return std::round(v * scale_) / scale_;
}

// Singular pushes can nest, so they are counted; drawing resumes only when the last of them is
// popped.
bool CairoRenderer::CanDraw() const {
    return singularDepth_ == 0 && cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

// Fills the whole current target regardless of the clip; inside an opacity layer that is the
// layer's group. CanDraw() is not asked, because a zero scale also makes it false and yet does not
// stop a clear; only a zero-opacity entry does.
void CairoRenderer::Clear(Color color) {
    if (!Finite(color) || cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return;
    // A zero-opacity layer has no group to clear into, and nothing in it may show.
    for (const PushEntry& e : stack_)
        if (e.kind == PushKind::Singular && e.alpha == 0) return;
    cairo_save(cr_);
    cairo_reset_clip(cr_);
    // Replaces the pixels instead of blending, so a transparent colour really erases.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    SetSourceColor(cr_, color);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

// ---- fills ----------------------------------------------------------------------------------

void CairoRenderer::DropGradients() {
    for (auto& [key, entry] : linearCache_) cairo_pattern_destroy(entry.pattern);
    for (auto& [key, entry] : radialCache_) cairo_pattern_destroy(entry.pattern);
    linearCache_.clear();
    radialCache_.clear();
}

// The cached pattern lives in a unit space (linear: 0 → 1 along x; radial: the unit circle),
// so one pattern serves every geometry with the same stops; the fill's geometry becomes the
// pattern matrix. Returns nullptr when the gradient can't be realised.
cairo_pattern_t* CairoRenderer::GradientPattern(const Fill& fill) {
    const bool linear = fill.kind == FillKind::Linear;
    cairo_matrix_t m;
    if (linear) {
        const double dx = fill.p1.x - fill.p0.x, dy = fill.p1.y - fill.p0.y;
        const double len2 = dx * dx + dy * dy;
        // len2 is a squared length, so points no more than a millionth of a unit apart have no
        // usable direction. The negated comparison also rejects NaN.
        if (!Finite(fill.p0) || !Finite(fill.p1) || !(len2 > 1e-12)) return nullptr;
        // user → pattern: u along the gradient (0 at p0, 1 at p1), v across it.
        cairo_matrix_init(&m, dx / len2, -dy / len2, dy / len2, dx / len2, 0, 0);
        cairo_matrix_t shift;
        cairo_matrix_init_translate(&shift, -fill.p0.x, -fill.p0.y);
        // cairo_matrix_multiply applies its first operand first, so p0 moves to the origin before
        // the scaling. With p0 (10, 0) and p1 (30, 0) the factor is 20 / 400 = 0.05, and user x 20
        // becomes (20 - 10) * 0.05 = 0.5, the middle of the gradient.
        cairo_matrix_multiply(&m, &shift, &m);
    } else {
        if (!Finite(fill.p0) || !(fill.radiusX > 0) || !(fill.radiusY > 0) ||
            !Finite(fill.radiusX) || !Finite(fill.radiusY))
            return nullptr;
        // Unequal radii map an ellipse around p0 onto the unit circle.
        cairo_matrix_init_scale(&m, 1.0 / fill.radiusX, 1.0 / fill.radiusY);
        cairo_matrix_t shift;
        cairo_matrix_init_translate(&shift, -fill.p0.x, -fill.p0.y);
        cairo_matrix_multiply(&m, &shift, &m);
    }

    // The key covers the kind and the stops but not the geometry, which is applied through the
    // matrix on each use.
    Hasher h;
    const auto kind = static_cast<uint8_t>(fill.kind);
    h.Bytes(&kind, 1);
    for (const GradientStop& s : fill.stops) {
        const float v[5] = {s.position, s.color.r, s.color.g, s.color.b, s.color.a};
        h.Bytes(v, sizeof v);
    }
    auto& cache = linear ? linearCache_ : radialCache_;
    auto it = cache.find(h.h);
    if (it == cache.end()) {
        bool finite = true;
        for (const GradientStop& s : fill.stops)
            finite = finite && Finite(s.position) && Finite(s.color);
        cairo_pattern_t* p = nullptr;
        // Stands as the failure status when a stop is not finite and no pattern is made at all.
        cairo_status_t status = CAIRO_STATUS_INVALID_MATRIX;
        if (finite) {
            p = linear ? cairo_pattern_create_linear(0, 0, 1, 0)
                       : cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
            for (const GradientStop& s : fill.stops) {
                const Color c = s.color;
                cairo_pattern_add_color_stop_rgba(
                    p, std::clamp(s.position, 0.0f, 1.0f), std::clamp(c.r, 0.0f, 1.0f),
                    std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
                    std::clamp(c.a, 0.0f, 1.0f));
            }
            cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
            status = cairo_pattern_status(p);
        }
        if (status != CAIRO_STATUS_SUCCESS) {
            if (p) cairo_pattern_destroy(p);
            // A failed gradient is not cached and is tried again at each use, so without this cap
            // it would log on every draw.
            if (gradientWarnings_ < kMaxGradientWarnings) {
                ++gradientWarnings_;
                Log(kLogWarn,
                    "CairoRenderer: %s 실패 (status=%d, 캐시 linear=%zu radial=%zu) — 단색 대체",
                    linear ? "cairo_pattern_create_linear" : "cairo_pattern_create_radial",
                    static_cast<int>(status), linearCache_.size(), radialCache_.size());
            }
            return nullptr;
        }
        it = cache.emplace(h.h, CachedPattern{p, frame_}).first;
    }
    it->second.lastUse = frame_;
    // The pattern is shared between fills, so this matrix holds only until the next fill with the
    // same stops; the caller has to draw before that.
    cairo_pattern_set_matrix(it->second.pattern, &m);
    return it->second.pattern;
}

// Makes the fill the current source of the context. False means that nothing may be drawn, and
// callers must stop there, since the source would still be that of an earlier fill. A gradient
// that cannot be realised is replaced by its average colour.
bool CairoRenderer::ApplyFill(const Fill& fill) {
    if (!CanDraw()) return false;
    if (fill.kind == FillKind::Solid || fill.stops.empty() ||
        (fill.kind != FillKind::Linear && fill.kind != FillKind::Radial)) {
        if (!Finite(fill.color)) return false;
        SetSourceColor(cr_, fill.color);
        return true;
    }
    if (cairo_pattern_t* p = GradientPattern(fill)) {
        cairo_set_source(cr_, p);
        return true;
    }
    const Color avg = AverageColor(fill);
    if (!Finite(avg)) return false;
    SetSourceColor(cr_, avg);
    return true;
}

// ---- the push/pop stack -------------------------------------------------------------------------

void CairoRenderer::PushClip(Rect r) {
    // Saved and recorded before the rectangle is checked, so even an unusable clip has exactly one
    // entry for its Pop.
    cairo_save(cr_);
    stack_.push_back({PushKind::Clip, 1});
    if (!Finite(r)) {
        // An unusable clip admits nothing rather than everything.
        cairo_rectangle(cr_, 0, 0, 0, 0);
        cairo_clip(cr_);
        return;
    }
    cairo_rectangle(cr_, r.x, r.y, std::max(r.w, 0.0f), std::max(r.h, 0.0f));
    const cairo_antialias_t aa = cairo_get_antialias(cr_);
    // Without antialiasing the clip edge falls on whole pixels, with no half-covered border. The
    // old setting is put back because drawing inside the clip would otherwise inherit it.
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_clip(cr_);
    cairo_set_antialias(cr_, aa);
}

void CairoRenderer::PushRoundClip(const RoundRect& r) {
    if (!(r.radius > kRoundClipMinRadius) || !Finite(r.radius)) {
        // PushClip does its own save and entry, so this branch has to return before the save
        // below; a second one would unbalance the stack.
        PushClip(r.rect);
        return;
    }
    cairo_save(cr_);
    stack_.push_back({PushKind::Clip, 1});
    if (!Finite(r.rect)) {
        cairo_rectangle(cr_, 0, 0, 0, 0);
    } else {
        AppendRoundRect(r);
    }
    cairo_clip(cr_);
}

void CairoRenderer::PushTranslate(float dx, float dy) {
    cairo_save(cr_);
    if (!Finite(dx) || !Finite(dy)) {
        // The offset never reaches the matrix; everything up to the matching Pop is suppressed
        // instead. The alpha of 1 tells Clear that this is not a zero-opacity layer.
        stack_.push_back({PushKind::Singular, 1});
        ++singularDepth_;
        return;
    }
    stack_.push_back({PushKind::Transform, 1});
    cairo_translate(cr_, dx, dy);
}

// Negative factors mirror and are allowed; only magnitudes below 1e-6 count as zero.
void CairoRenderer::PushScale(float sx, float sy) {
    cairo_save(cr_);
    // Cairo refuses a singular matrix and breaks the context; a zero scale draws nothing.
    if (!Finite(sx) || !Finite(sy) || std::fabs(sx) < 1e-6f || std::fabs(sy) < 1e-6f) {
        stack_.push_back({PushKind::Singular, 1});
        ++singularDepth_;
        return;
    }
    stack_.push_back({PushKind::Transform, 1});
    cairo_scale(cr_, sx, sy);
}

// Applies alpha to the content as a whole: shapes are drawn into a group and faded together in
// Pop, so overlapping ones do not show through each other. An alpha that is not finite counts as
// 0.
void CairoRenderer::PushOpacity(float alpha) {
    if (!Finite(alpha)) alpha = 0;
    // An offscreen group costs a surface the size of the clip; full and zero opacity need none.
    if (alpha >= 1.0f) {
        cairo_save(cr_);
        stack_.push_back({PushKind::Transform, 1});
        return;
    }
    if (alpha <= 0.0f) {
        cairo_save(cr_);
        // The alpha of 0 is what Clear looks for to leave the target untouched.
        stack_.push_back({PushKind::Singular, 0});
        ++singularDepth_;
        return;
    }
    // No cairo_save here: cairo_push_group saves the state itself, and popping the group restores
    // it.
    stack_.push_back({PushKind::Layer, alpha});
    cairo_push_group(cr_);
}

void CairoRenderer::Pop() {
    if (stack_.empty()) return;
    const PushEntry top = stack_.back();
    stack_.pop_back();
    if (top.kind == PushKind::Layer) {
        // This also restores the state from before the push, so the group is painted under the
        // outer clip and the branch must not reach the cairo_restore below.
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, top.alpha);
        // Replaces the group as the source, so the context does not keep its surface alive until
        // the next fill.
        cairo_set_source_rgba(cr_, 0, 0, 0, 0);
        return;
    }
    if (top.kind == PushKind::Singular) --singularDepth_;
    cairo_restore(cr_);
}

// ---- primitives -------------------------------------------------------------------------------

void CairoRenderer::AppendRoundRect(const RoundRect& rr) {
    const Rect r = rr.rect;
    const double w = std::max(r.w, 0.0f), h = std::max(r.h, 0.0f);
    // The radius is limited to half the shorter side: a 100 by 20 rectangle with radius 30 gets
    // 10, which makes its short ends half circles.
    const double rad = std::clamp(static_cast<double>(rr.radius), 0.0, std::min(w, h) / 2);
    if (rad <= kRoundClipMinRadius) {
        cairo_rectangle(cr_, r.x, r.y, w, h);
        return;
    }
    const double x = r.x, y = r.y;
    // Drops the current point, so the first arc is not joined to an earlier one. After that Cairo
    // links each arc to the one before with a straight line, which draws the sides.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - rad, y + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr_, x + w - rad, y + h - rad, rad, 0, M_PI / 2);
    cairo_arc(cr_, x + rad, y + h - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr_, x + rad, y + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void CairoRenderer::FillRect(Rect r, const Fill& fill) {
    // ApplyFill comes last in the test, so a rejected shape leaves the current source alone.
    if (!Finite(r) || r.w <= 0 || r.h <= 0 || !ApplyFill(fill)) return;
    cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
    cairo_fill(cr_);
}

void CairoRenderer::FillRoundRect(const RoundRect& r, const Fill& fill) {
    if (!Finite(r.rect) || !Finite(r.radius) || r.rect.w <= 0 || r.rect.h <= 0 || !ApplyFill(fill))
        return;
    AppendRoundRect(r);
    cairo_fill(cr_);
}

// The stroke is centred on the outline: a width of 2 reaches one unit to either side.
void CairoRenderer::StrokeRect(Rect r, const Fill& fill, float width) {
    if (!Finite(r) || !Finite(width) || width <= 0 || !ApplyFill(fill)) return;
    cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
    cairo_set_line_width(cr_, width);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr_);
}

void CairoRenderer::StrokeRoundRect(const RoundRect& r, const Fill& fill, float width) {
    if (!Finite(r.rect) || !Finite(r.radius) || !Finite(width) || width <= 0 || !ApplyFill(fill))
        return;
    AppendRoundRect(r);
    cairo_set_line_width(cr_, width);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr_);
}

void CairoRenderer::FillEllipse(Pt centre, float rx, float ry, const Fill& fill) {
    if (!Finite(centre) || !Finite(rx) || !Finite(ry) || rx <= 0 || ry <= 0 || !ApplyFill(fill))
        return;
    // The fill was applied before this scale. Cairo ties a source to the transform in force when
    // it is set, so the gradient keeps its user-space geometry while the unit circle is stretched
    // to rx and ry.
    cairo_save(cr_);
    cairo_translate(cr_, centre.x, centre.y);
    cairo_scale(cr_, rx, ry);
    cairo_new_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);  // the path stays, in device space
    cairo_fill(cr_);
}

void CairoRenderer::DrawLine(Pt a, Pt b, const Fill& fill, float width) {
    if (!Finite(a) || !Finite(b) || !Finite(width) || width <= 0 || !ApplyFill(fill)) return;
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    cairo_set_line_width(cr_, width);
    // Butt caps end the line exactly at a and b.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr_);
}

// ---- paths
// ---------------------------------------------------------------------------------------

// Appends the path to the context's current path, building and caching its geometry in user
// space on first use.
void CairoRenderer::AppendPath(const PathData& path) {
    Hasher h;
    h.Bytes(path.cmds.data(), path.cmds.size());
    h.Bytes(path.pts.data(), path.pts.size() * sizeof(float));
    auto it = pathCache_.find(h.h);
    if (it == pathCache_.end()) {
        // Recorded under the identity matrix, so the cached coordinates are those of the path
        // itself. The append at the end sends them through the transform then in force, and one
        // entry serves each position and scale.
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        cairo_new_path(cr_);
        bool open = false;
        size_t at = 0;
        const size_t n = path.pts.size();
        auto finite = [&](size_t count) {
            for (size_t k = 0; k < count; ++k)
                if (!std::isfinite(path.pts[at + k])) return false;
            return true;
        };
        for (uint8_t raw : path.cmds) {
            const auto need = static_cast<size_t>(PathCmdFloats(raw));
            if (at + need > n) break;  // truncated point list: the rest is ignored
            const float* p = path.pts.data() + at;
            const bool ok = finite(need);
            // Advances even when the command is skipped for a bad coordinate, so the next one
            // reads its own floats.
            at += need;
            switch (static_cast<PathCmd>(raw)) {
                case PathCmd::MoveTo:
                    // After a bad MoveTo, lines and curves are dropped until a valid one comes; a
                    // bad LineTo or curve is skipped on its own.
                    open = ok;
                    if (ok) cairo_move_to(cr_, p[0], p[1]);
                    break;
                case PathCmd::LineTo:
                    if (open && ok) cairo_line_to(cr_, p[0], p[1]);
                    break;
                case PathCmd::CubicTo:
                    if (open && ok) cairo_curve_to(cr_, p[0], p[1], p[2], p[3], p[4], p[5]);
                    break;
                case PathCmd::QuadTo:
                    if (open && ok) {
                        // Raise the quadratic to a cubic: control points at 2/3 towards the
                        // quadratic control point from each end.
                        double x0, y0;
                        cairo_get_current_point(cr_, &x0, &y0);
                        // Along one axis, start 0, control 3 and end 6 give the cubic control
                        // points 2 and 4.
                        cairo_curve_to(cr_, x0 + 2.0 / 3 * (p[0] - x0), y0 + 2.0 / 3 * (p[1] - y0),
                                       p[2] + 2.0 / 3 * (p[0] - p[2]),
                                       p[3] + 2.0 / 3 * (p[1] - p[3]), p[2], p[3]);
                    }
                    break;
                case PathCmd::Close:
                    if (open) cairo_close_path(cr_);
                    // What follows a Close is ignored until the next MoveTo.
                    open = false;
                    break;
            }
        }
        cairo_path_t* geometry = cairo_copy_path(cr_);
        // The path is not part of what cairo_restore brings back, so it is cleared by hand.
        cairo_new_path(cr_);
        cairo_restore(cr_);
        it = pathCache_.emplace(h.h, CachedPath{geometry, frame_}).first;
    }
    it->second.lastUse = frame_;
    // Whatever path the context still held is discarded here, so the caller draws this geometry
    // alone.
    cairo_new_path(cr_);
    // A geometry Cairo failed to copy stays cached and adds nothing; appending it would put the
    // context into an error state.
    if (it->second.path->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr_, it->second.path);
}

void CairoRenderer::FillPath(const PathData& path, const Fill& fill) {
    if (path.cmds.empty() || !ApplyFill(fill)) return;
    // AppendPath restores the state it saves, so the source set by ApplyFill survives it.
    AppendPath(path);
    cairo_fill(cr_);
}

void CairoRenderer::StrokePath(const PathData& path, const Fill& fill, float width) {
    if (path.cmds.empty() || !Finite(width) || width <= 0 || !ApplyFill(fill)) return;
    AppendPath(path);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
    // Puts Cairo's defaults back: StrokeRect sets only the join and DrawLine only the cap, so the
    // rest would carry over from here.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
}

}  // namespace zx::gfx
