// Where several frame steps land, from the packets' times: checked against ffprobe's frame
// list at a variable rate, in an MPEG-TS file (which starts at about 1.4 s and has no index)
// and an MP4 with B-frames, from on and between frames, and past either end.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/barcode_media.h"
#include "media/frame_times.h"

namespace zx::media {
namespace {

TEST(FrameTimes, StepsLandOnTheFrameAsManySingleStepsReach) {
    test::TempDir dir;
    struct Source {
        const char* name;
        int fps;
        std::vector<std::string> extra;
    };
    const Source sources[] = {
        // Every third frame twice as long.
        {"vfr.mkv", 30, {"-vf", "setpts='(N+floor(N/3))/30/TB'", "-fps_mode", "passthrough"}},
        {"bars.ts", 25, {}},
        {"bars.mp4", 25, {}},
    };
    for (const Source& src : sources) {
        SCOPED_TRACE(src.name);
        const std::string path = dir / src.name;
        testing::BarcodeSpec spec;
        spec.fps = src.fps;
        spec.seconds = 2.0;
        spec.keyint = 12;
        spec.extra = src.extra;
        ASSERT_TRUE(testing::MakeBarcodeVideo(path, spec));
        std::vector<double> times;
        for (const testing::ProbedFrame& f : testing::ProbeFrames(path)) times.push_back(f.time);
        std::sort(times.begin(), times.end());
        ASSERT_GE(times.size(), 40u);
        ASSERT_EQ(std::adjacent_find(times.begin(), times.end()), times.end());
        const double start = testing::ProbeStart(path);
        const int count = static_cast<int>(times.size());
        FrameTimes frameTimes;
        for (const int k : {0, 2, 11, 12, 25, count - 2, count - 1}) {
            const double on = times[k] - start;
            const double between = k + 1 < count ? (times[k] + times[k + 1]) / 2 - start : on;
            for (const int n : {-5, -1, 3, 13, 40, -40}) {
                SCOPED_TRACE(std::to_string(k) + " by " + std::to_string(n));
                const int want = std::clamp(k + n, 0, count - 1);
                EXPECT_NEAR(frameTimes.Step(path, on, n).value_or(-1), times[want] - start, 1e-4);
                // Between two frames the frame at the position is the next one.
                const int fromNext = std::clamp(std::min(k + 1, count - 1) + n, 0, count - 1);
                EXPECT_NEAR(frameTimes.Step(path, between, n).value_or(-1), times[fromNext] - start,
                            1e-4);
            }
        }
        // A held key: single steps back from the last frame to the first, then forward again,
        // each from where the one before landed.
        double at = times[count - 1] - start;
        for (int k = count - 2; k >= 0; --k) {
            at = frameTimes.Step(path, at, -1).value_or(-1);
            ASSERT_NEAR(at, times[k] - start, 1e-4) << "back to " << k;
        }
        for (int k = 1; k < count; ++k) {
            at = frameTimes.Step(path, at, 1).value_or(-1);
            ASSERT_NEAR(at, times[k] - start, 1e-4) << "on to " << k;
        }
    }
    FrameTimes none;
    EXPECT_FALSE(none.Step((dir / "missing.mp4"), 1.0, 3).has_value());
}

}  // namespace
}  // namespace zx::media
