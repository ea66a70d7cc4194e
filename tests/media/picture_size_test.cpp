// Output sizes and the bilinear scaler.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "media/picture_size.h"

namespace zx::media {
namespace {

// Pins down the size arithmetic and the scaler that pictures pass through. FitPictureSize turns a
// source size and a target height into an output size, and ScaleBilinear then fills a tightly
// packed buffer of four bytes per pixel from a source whose rows may carry padding. The size cases
// cover rounding, limits and senseless input. The scaler cases use patterns whose result can be
// worked out by hand, so that a wrong stride, a mixed-up channel or a stray write shows.
TEST(PictureSize, FitsTheTargetHeightWithinTheWidthBound) {
    struct Case {
        int w, h, target;
        bool enlarge;
        int wantW, wantH;
    };
    // Width is capped at four target heights, and the rows then follow from the capped width: 4096
    // x 16 at 216 gives 864 wide and 864 * 16 / 4096 = 3.375, so 3 rows. The 2147483647 case also
    // guards the arithmetic, since that width times 480 does not fit in 32 bits. A zero or
    // negative input gives 0 x 0, not the minimum of 2 x 1.
    const Case cases[] = {
        {1920, 1080, 216, false, 384, 216},
        {1920, 1080, 480, false, 852, 480},  // 853.3 -> 853 -> even
        {1440, 1080, 216, false, 288, 216},
        {320, 180, 216, false, 320, 180},  // never enlarged
        {320, 180, 216, true, 384, 216},
        {321, 181, 480, false, 320, 181},  // odd source: even width
        {1, 1000, 216, false, 2, 216},     // at least 2
        {1, 1, 216, false, 2, 1},
        {4096, 16, 216, false, 864, 3},  // 4 x 216 at most, rows follow the aspect
        {4096, 16, 216, true, 864, 3},
        {100000, 2, 216, false, 864, 1},   // at least one row
        {864, 216, 216, false, 864, 216},  // exactly at the bound
        {2147483647, 1, 480, false, 1920, 1},
        {0, 90, 216, false, 0, 0},
        {160, 0, 216, false, 0, 0},
        {160, 90, 0, false, 0, 0},
        {-160, 90, 216, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " +
                     std::to_string(c.target) + (c.enlarge ? " enlarged" : ""));
        const PictureSize s = FitPictureSize(c.w, c.h, c.target, c.enlarge);
        EXPECT_EQ(s.width, c.wantW);
        EXPECT_EQ(s.height, c.wantH);
    }
}

// The stride is in bytes and includes the padding; it is widened before the multiplication so that
// the product is not computed in int.
std::vector<std::uint8_t> Pixels(int h, int stride, std::uint8_t fill) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(stride) * h, fill);
}

TEST(ScaleBilinear, SameSizeCopiesAndSkipsTheRowPadding) {
    // A row holds 20 bytes of picture and 12 of padding. The padding is 0xEE = 238 and the largest
    // picture byte is 2 * 50 + 19 = 119, so a padding byte copied by mistake cannot pass for a
    // picture byte.
    const int w = 5, h = 3, stride = 5 * 4 + 12;
    std::vector<std::uint8_t> src = Pixels(h, stride, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) src[y * stride + x] = static_cast<std::uint8_t>(y * 50 + x);
    std::vector<std::uint8_t> dst(w * h * 4, 0);
    ScaleBilinear(src.data(), w, h, stride, dst.data(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) EXPECT_EQ(dst[y * w * 4 + x], y * 50 + x);
}

TEST(ScaleBilinear, AveragesDownAndStaysWithinTheSourceUp) {
    // 2 x 2 to 1 x 1: the mean of the four, per channel, rounded.
    const std::uint8_t quad[16] = {0,   10, 20, 255, 100, 10, 40, 255,
                                   200, 10, 60, 255, 255, 10, 81, 255};
    std::uint8_t one[4] = {};
    ScaleBilinear(quad, 2, 2, 8, one, 1, 1);
    EXPECT_EQ(one[0], 139);  // (0 + 100 + 200 + 255) / 4 = 138.75
    EXPECT_EQ(one[1], 10);
    EXPECT_EQ(one[2], 50);  // 50.25
    EXPECT_EQ(one[3], 255);

    // A horizontal ramp enlarged 1 -> 7 wide steps: rises monotonically, never past its ends.
    const std::uint8_t ramp[12] = {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255};
    // A row of the result is 21 * 4 = 84 bytes, so byte 80 is the first channel of the last pixel.
    // The second row comes from the same single source row and must meet the same checks.
    std::vector<std::uint8_t> big(21 * 2 * 4);
    ScaleBilinear(ramp, 3, 1, 12, big.data(), 21, 2);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(big[y * 84 + 0], 0);
        EXPECT_EQ(big[y * 84 + 80], 255);
        for (int x = 1; x < 21; ++x) EXPECT_GE(big[y * 84 + x * 4], big[y * 84 + (x - 1) * 4]);
    }

    // A uniform picture stays uniform at any size.
    for (auto [sw, sh, dw, dh] : {std::array{7, 5, 3, 2}, std::array{3, 2, 17, 11},
                                  std::array{1, 1, 4, 4}, std::array{9, 1, 1, 9}}) {
        std::vector<std::uint8_t> src(sw * sh * 4);
        // The four channels hold 7, 67, 127 and 187, so a swapped channel fails as well as a
        // rounding drift.
        for (std::size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<std::uint8_t>(i % 4 * 60 + 7);
        std::vector<std::uint8_t> dst(dw * dh * 4);
        ScaleBilinear(src.data(), sw, sh, sw * 4, dst.data(), dw, dh);
        for (std::size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(dst[i], i % 4 * 60 + 7);
    }
}

TEST(ScaleBilinear, NonsenseSizesWriteNothing) {
    std::vector<std::uint8_t> src(4 * 4 * 4, 9);
    // Room for 2 x 2 pixels, filled with 1 while the source holds 9: any pixel scaled into it
    // would change a byte.
    std::vector<std::uint8_t> dst(16, 1);
    ScaleBilinear(src.data(), 4, 4, 15, dst.data(), 2, 2);  // stride shorter than a row
    ScaleBilinear(src.data(), 0, 4, 16, dst.data(), 2, 2);
    ScaleBilinear(src.data(), 4, 4, 16, dst.data(), 0, 2);
    ScaleBilinear(nullptr, 4, 4, 16, dst.data(), 2, 2);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](std::uint8_t v) { return v == 1; }));
}

}  // namespace
}  // namespace zx::media
