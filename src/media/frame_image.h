#pragma once
// A decoded picture as it passes between threads.
#include <cstdint>
#include <vector>

namespace zx::media {

struct FrameImage {
    // 32-bit B, G, R, A bytes with alpha 255, rows top to bottom, each row width * 4 bytes
    // without padding. Empty means no picture.
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    // Presentation time of the frame, or the requested time, or 0 for a cached picture.
    double time = 0.0;
};

}  // namespace zx::media
