// Progress accounting of the ffmpeg runner and the chapter text of joined outputs.
#include <gtest/gtest.h>

#include "export/export_job.h"
#include "export/run_ffmpeg.h"

namespace zx::exporting {
namespace {

TEST(OutTimeLine, OnlyMicrosecondLinesWithANumberCount) {
    EXPECT_DOUBLE_EQ(*ParseOutTimeLine("out_time_us=2500000"), 2.5);
    EXPECT_DOUBLE_EQ(*ParseOutTimeLine("out_time_us=-40000"), -0.04);
    for (const char* line : {"out_time_us=N/A", "out_time_us=", "out_time=00:00:02.500000",
                             "out_time_ms=2500000", "progress=continue", ""}) {
        EXPECT_FALSE(ParseOutTimeLine(line).has_value()) << line;
    }
}

TEST(ProgressAccounting, PerMilleAndTimelinePositionOfACommand) {
    struct Case {
        RunProgress p;
        double seconds;
        int perMille;
        double timelinePos;
    } cases[] = {
        // The only segment, 10–20 s at speed 2: a = T = 5 s; 2.5 s is half way.
        {{5.0, 0.0, 5.0, 0.0, 0, 1}, 2.5, 500, 2.5},
        // Beyond the expected duration the bar holds at b + a.
        {{2.0, 3.0, 10.0, 4.0, 1, 3}, 7.0, 500, 6.0},
        // Negative times count as 0.
        {{2.0, 3.0, 10.0, 4.0, 1, 3}, -1.0, 300, 4.0},
        // No timeline position; b + a past T is clamped at 1000.
        {{10.0, 8.0, 10.0, -1.0, 2, 3}, 9.0, 1000, -1.0},
        // No expected duration: the time is used as it is.
        {{0.0, 1.0, 4.0, 0.5, 0, 1}, 1.0, 500, 1.5},
        // Nothing to do in total.
        {{1.0, 0.0, 0.0, 0.0, 0, 1}, 1.0, 0, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressPerMille(c.p, c.seconds), c.perMille) << c.seconds;
        const ProgressReport r = ProgressReportAt(c.p, c.seconds);
        EXPECT_DOUBLE_EQ(r.timelinePos, c.timelinePos);
        EXPECT_EQ(r.segmentIndex, c.p.segmentIndex);
        EXPECT_EQ(r.segmentCount, c.p.segmentCount);
    }
}

TEST(ChapterText, TimesAreWholeSecondsOnTheOutputTimeline) {
    EXPECT_EQ(ChapterTime(0.0), "0:00");
    EXPECT_EQ(ChapterTime(65.9), "1:05");
    EXPECT_EQ(ChapterTime(3599.99), "59:59");
    EXPECT_EQ(ChapterTime(3725.0), "1:02:05");

    auto item = [](const std::string& path, double length) {
        core::ExportItem it;
        it.path = path;
        it.start = 100.0;
        it.end = 100.0 + length;
        return it;
    };
    const std::vector<core::ExportItem> items{item("/v/clip.mp4", 65.0), item("/v/other.mp4", 30.0),
                                              item("/v/clip.mp4", 10.0)};
    EXPECT_EQ(ChapterText(items, 1.0),
              "0:00 clip - 구간 1\r\n1:05 other - 구간 2\r\n1:35 clip - 구간 3\r\n");
    EXPECT_EQ(ChapterText(items, 2.0),
              "0:00 clip - 구간 1\r\n0:32 other - 구간 2\r\n0:47 clip - 구간 3\r\n");
    // A line break in a file name stays inside its chapter line.
    EXPECT_EQ(ChapterText({item("/v/a\nb.mkv", 1.0)}, 1.0), "0:00 a b - 구간 1\r\n");
}

}  // namespace
}  // namespace zx::exporting
