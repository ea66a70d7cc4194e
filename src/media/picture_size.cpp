/*
 * Bounds the size of a delivered picture and resamples four-byte pixels to a given size. The two
 * functions share no state; the scaler needs a destination of width x 4 x height bytes. Unusable
 * input ends early, with {0, 0} or an untouched destination.
 */
#include "media/picture_size.h"

#include <algorithm>
#include <cmath>

namespace zx::media {

PictureSize FitPictureSize(int srcWidth, int srcHeight, int targetHeight, bool enlarge) {
    if (srcWidth <= 0 || srcHeight <= 0 || targetHeight <= 0) return {};
    int height = enlarge ? targetHeight : std::min(srcHeight, targetHeight);
    const long long maxWidth = static_cast<long long>(kMaxWidthPerHeight) * targetHeight;
    const double exact = static_cast<double>(srcWidth) / srcHeight * height;
    // Anything too wide becomes bound + 2, not + 1: clearing the low bit would turn + 1 back into
    // the bound and skip the cut below, leaving the height unreduced.
    long long width = exact > static_cast<double>(maxWidth) ? maxWidth + 2 : std::llround(exact);
    // An odd width goes down, not up: a 5 x 4 source kept at 4 rows gives 5, then 4.
    width = std::max(width, 2LL) & ~1LL;
    if (width > maxWidth) {
        width = maxWidth & ~1LL;
        const double h = static_cast<double>(srcHeight) * static_cast<double>(width) / srcWidth;
        // Very flat sources would round to no rows: 100000 x 1 at target 216 gives width 864 and
        // 0.00864 rows, raised to 1.
        height = static_cast<int>(std::clamp(std::llround(h), 1LL, static_cast<long long>(height)));
    }
    return {static_cast<int>(width), height};
}

void ScaleBilinear(const std::uint8_t* src, int srcWidth, int srcHeight, int srcStride,
                   std::uint8_t* dst, int dstWidth, int dstHeight) {
    if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 ||
        srcStride < srcWidth * 4)
        return;
    // The ratios map pixel centres: shrinking 4 rows to 2 gives ry = 2, so output row 0 samples at
    // 0.5 and row 1 at 2.5, each an even blend of two rows.
    const float ry = static_cast<float>(srcHeight) / static_cast<float>(dstHeight);
    const float rx = static_cast<float>(srcWidth) / static_cast<float>(dstWidth);
    const float maxY = static_cast<float>(srcHeight - 1);
    const float maxX = static_cast<float>(srcWidth - 1);
    for (int y = 0; y < dstHeight; ++y) {
        // Clamped to the picture, so that enlarging never extrapolates past the edge rows.
        const float sy = std::clamp(ry * (static_cast<float>(y) + 0.5f) - 0.5f, 0.0f, maxY);
        const int y0 = static_cast<int>(sy);
        const int y1 = std::min(y0 + 1, srcHeight - 1);
        const float fy = sy - static_cast<float>(y0);
        const std::uint8_t* row0 = src + static_cast<std::ptrdiff_t>(y0) * srcStride;
        const std::uint8_t* row1 = src + static_cast<std::ptrdiff_t>(y1) * srcStride;
        std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstWidth * 4;
        for (int x = 0; x < dstWidth; ++x) {
            const float sx = std::clamp(rx * (static_cast<float>(x) + 0.5f) - 0.5f, 0.0f, maxX);
            const int x0 = static_cast<int>(sx);
            const int x1 = std::min(x0 + 1, srcWidth - 1);
            const float fx = sx - static_cast<float>(x0);
            for (int c = 0; c < 4; ++c) {
                const float top = row0[x0 * 4 + c] * (1.0f - fx) + row0[x1 * 4 + c] * fx;
                const float bottom = row1[x0 * 4 + c] * (1.0f - fx) + row1[x1 * 4 + c] * fx;
                // The added 0.5 makes the truncating cast round to nearest; 255 becomes 255.5,
                // which the clamp brings back into range.
                const float v = bottom * fy + top * (1.0f - fy) + 0.5f;
                out[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
            }
        }
    }
}

}  // namespace zx::media
