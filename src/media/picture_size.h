#pragma once
// The size a decoded picture is delivered at, and the software bilinear scaler. Every path
// that makes a picture (the in-process reader, the ffmpeg fallback, the cache reader) bounds
// its size through here, so that a file of an odd shape never makes a huge buffer.
// Pure functions; safe on any thread.
#include <cstdint>

namespace zx::media {

// The widest picture per row of target height: a 4096 x 16 source at 216 rows becomes
// 864 x 3, not 55 296 x 216.
inline constexpr int kMaxWidthPerHeight = 4;

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The output size of a `srcWidth` x `srcHeight` picture for `targetHeight` rows: height
// min(source height, target) (or the target itself when `enlarge`), width from the aspect
// rounded to nearest (halves away from zero), at least 2 and even. A width over
// kMaxWidthPerHeight x target height is cut to that bound (even) and the height follows the
// aspect (at least 1). {0, 0} when any input is not positive.
PictureSize FitPictureSize(int srcWidth, int srcHeight, int targetHeight, bool enlarge = false);

// Scales 32-bit pixels (four bytes each, any channel order) from `src` (`srcStride` bytes per
// row, rows top to bottom) into `dst` (`dstWidth` x 4 bytes per row, no padding) with bilinear
// weights in single precision. Nothing is written when a size is not positive or the stride is
// shorter than a row.
void ScaleBilinear(const std::uint8_t* src, int srcWidth, int srcHeight, int srcStride,
                   std::uint8_t* dst, int dstWidth, int dstHeight);

}  // namespace zx::media
