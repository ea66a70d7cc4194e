#include "ui/placeholder_images.h"

#include <algorithm>
#include <cmath>

#include "ui/theme.h"

namespace zx::ui {
namespace {

constexpr float kTSteps = 512;
// Larger cells are drawn as gradients directly (a picture of them would cost more memory
// than it saves).
constexpr int kMaxPixels = 4096 * 2304;

// Rounds as lround does (half away from zero; the value is never negative): a float plus one
// half is exact in double, and truncation is then the floor. A call to lround for every channel
// of every pixel was most of the cost of making a picture.
uint8_t Byte(float v) {
    return static_cast<uint8_t>(static_cast<double>(std::clamp(v, 0.0f, 1.0f) * 255.0f) + 0.5);
}

}  // namespace

gfx::ImageId PlaceholderImages::Make(gfx::IRenderer& r, int width, int height, float hue,
                                     float hue2, float t, float shade) {
    // The same gradient as the direct fill, laid over the picture in pixels.
    const gfx::Fill f =
        PlaceholderFill(gfx::Rect{0, 0, static_cast<float>(width), static_cast<float>(height)}, hue,
                        hue2, t, shade);
    if (f.stops.size() < 2) return gfx::kNoImage;
    const gfx::Color a = f.stops.front().color;
    const gfx::Color b = f.stops.back().color;
    const double dx = f.p1.x - f.p0.x;
    const double dy = f.p1.y - f.p0.y;
    const double len2 = dx * dx + dy * dy;
    std::vector<uint8_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        uint8_t* row =
            px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            double u = len2 > 0 ? ((x + 0.5 - f.p0.x) * dx + (y + 0.5 - f.p0.y) * dy) / len2 : 0.0;
            const float k = static_cast<float>(std::clamp(u, 0.0, 1.0));
            row[x * 4 + 0] = Byte(a.b + (b.b - a.b) * k);
            row[x * 4 + 1] = Byte(a.g + (b.g - a.g) * k);
            row[x * 4 + 2] = Byte(a.r + (b.r - a.r) * k);
            row[x * 4 + 3] = 255;
        }
    }
    return r.CreateImageBgra(width, height, px.data());
}

void PlaceholderImages::Draw(gfx::IRenderer& r, gfx::Rect cell, float hue, float hue2, float t,
                             float shade) {
    if (!(cell.w > 0) || !(cell.h > 0)) return;
    const int tStep = static_cast<int>(std::lround(std::clamp(t, 0.0f, 1.0f) * kTSteps));
    const float tq = static_cast<float>(tStep) / kTSteps;
    const float scale = r.Scale() > 0 ? r.Scale() : 1.0f;
    const double wpx = std::round(static_cast<double>(cell.w) * scale);
    const double hpx = std::round(static_cast<double>(cell.h) * scale);
    if (!(wpx >= 1) || !(hpx >= 1) || wpx * hpx > kMaxPixels) {
        DrawPlaceholder(r, cell, hue, hue2, tq, shade);
        return;
    }
    const int w = static_cast<int>(wpx);
    const int h = static_cast<int>(hpx);
    const uint64_t generation = r.Generation();
    if (&r != lastOwner_ || generation != lastGeneration_) {
        // Pictures of an earlier device are gone with it.
        std::erase_if(entries_,
                      [&](const Entry& e) { return e.owner == &r && e.generation != generation; });
        lastOwner_ = &r;
        lastGeneration_ = generation;
    }
    ++uses_;
    for (Entry& e : entries_) {
        if (e.owner == &r && e.width == w && e.height == h && e.hue == hue && e.hue2 == hue2 &&
            e.tStep == tStep && e.shade == shade) {
            e.lastUse = uses_;
            r.DrawImage(e.image, cell, 1.0f);
            return;
        }
    }
    const gfx::ImageId id = Make(r, w, h, hue, hue2, tq, shade);
    if (id == gfx::kNoImage) {
        DrawPlaceholder(r, cell, hue, hue2, tq, shade);
        return;
    }
    if (entries_.size() >= std::max<std::size_t>(capacity_, 1)) {
        auto oldest =
            std::min_element(entries_.begin(), entries_.end(),
                             [](const Entry& x, const Entry& y) { return x.lastUse < y.lastUse; });
        // Only this renderer's pictures can be released here; another one's may be gone.
        if (oldest->owner == &r) r.ReleaseImage(oldest->image);
        entries_.erase(oldest);
    }
    entries_.push_back({&r, generation, w, h, hue, hue2, tStep, shade, id, uses_});
    r.DrawImage(id, cell, 1.0f);
}

}  // namespace zx::ui
