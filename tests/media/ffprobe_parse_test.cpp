// Parsing the two ffprobe probes.
#include <gtest/gtest.h>

#include <string>

#include "media/ffprobe_probe.h"

namespace zx::media {
namespace {

// Gives the two parsers literal ffprobe output and compares what they make of it.
// ParseFfprobeProbe goes through stream sections and a duration line, fills a MediaInfo and
// returns whether the file is usable; ParseLastVideoFrameTime reads packet times and the
// container's start and returns one position. Both have to cope with N/A, inf, missing parts and
// Windows line ends.
const char* kVideoAndAudio =
    "[STREAM]\ncodec_type=video\nwidth=1920\nheight=1080\navg_frame_rate=30000/1001\n"
    "DISPOSITION:attached_pic=0\n[/STREAM]\n[STREAM]\ncodec_type=audio\navg_frame_rate=0/0\n"
    "DISPOSITION:attached_pic=0\n[/STREAM]\n[FORMAT]\nduration=12.345000\n[/FORMAT]\n";

TEST(ParseFfprobeProbe, VideoWithAudio) {
    MediaInfo info;
    ASSERT_TRUE(ParseFfprobeProbe(kVideoAndAudio, info));
    EXPECT_DOUBLE_EQ(info.duration, 12.345);
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    // The audio stream that follows carries a rate of 0/0, which must not replace the picture's
    // 29.97.
    EXPECT_FLOAT_EQ(info.fps, 30000.0f / 1001.0f);
    EXPECT_TRUE(info.hasVideo);
    EXPECT_TRUE(info.hasAudio);
}

TEST(ParseFfprobeProbe, Cases) {
    // ok needs a finite duration and at least one usable stream. The fields are checked on failure
    // as well: "no_duration" returns false but still reports its audio. A cover picture
    // (attached_pic=1) or a video of size 0 x 0 doesn't count as video, so the first leaves an
    // audio-only file and the second nothing usable. Of several real pictures the first gives size
    // and rate.
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        int width, height;
        float fps;
        bool hasVideo, hasAudio;
    };
    const Case cases[] = {
        {"cover_art_is_audio_only",
         "[STREAM]\r\ncodec_type=audio\r\n[/"
         "STREAM]\r\n[STREAM]\r\ncodec_type=video\r\nwidth=600\r\n"
         "height=600\r\navg_frame_rate=0/0\r\nDISPOSITION:attached_pic=1\r\n[/STREAM]\r\n"
         "duration=3.0\r\n",
         true, 0, 0, 0.0f, false, true},
        {"first_real_picture_wins",
         "[STREAM]\ncodec_type=video\nwidth=300\nheight=300\nDISPOSITION:attached_pic=1\n"
         "[/STREAM]\n[STREAM]\ncodec_type=video\nwidth=640\nheight=360\navg_frame_rate=25/1\n"
         "[/STREAM]\n[STREAM]\ncodec_type=video\nwidth=1280\nheight=720\navg_frame_rate=50/1\n"
         "[/STREAM]\nduration=1\n",
         true, 640, 360, 25.0f, true, false},
        {"zero_denominator_leaves_fps",
         "[STREAM]\ncodec_type=video\nwidth=64\nheight=48\navg_frame_rate=25/0\n[/STREAM]\n"
         "duration=2\n",
         true, 64, 48, 0.0f, true, false},
        {"numerator_only",
         "[STREAM]\ncodec_type=video\nwidth=64\nheight=48\navg_frame_rate=24\n[/STREAM]\n"
         "duration=2\n",
         true, 64, 48, 24.0f, true, false},
        {"no_duration", "[STREAM]\ncodec_type=audio\n[/STREAM]\nduration=N/A\n", false, 0, 0, 0.0f,
         false, true},
        {"infinite_duration", "[STREAM]\ncodec_type=audio\n[/STREAM]\nduration=inf\n", false, 0, 0,
         0.0f, false, true},
        {"zero_size_video_only",
         "[STREAM]\ncodec_type=video\nwidth=0\nheight=0\n[/STREAM]\nduration=5\n", false, 0, 0,
         0.0f, false, false},
        {"last_stream_without_closing_tag", "duration=4\n[STREAM]\ncodec_type=audio\n", true, 0, 0,
         0.0f, false, true},
        {"subtitle_only", "[STREAM]\ncodec_type=subtitle\n[/STREAM]\nduration=9\n", false, 0, 0,
         0.0f, false, false},
        {"empty", "", false, 0, 0, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        MediaInfo info;
        info.width = 99;  // must be reset
        // The text also covers a rate without a denominator: "24" reads as 24 fps, while 25/0
        // leaves the rate at 0.
        EXPECT_EQ(ParseFfprobeProbe(c.text, info), c.ok) << c.name;
        EXPECT_EQ(info.width, c.width) << c.name;
        EXPECT_EQ(info.height, c.height) << c.name;
        EXPECT_FLOAT_EQ(info.fps, c.fps) << c.name;
        EXPECT_EQ(info.hasVideo, c.hasVideo) << c.name;
        EXPECT_EQ(info.hasAudio, c.hasAudio) << c.name;
    }
}

TEST(ParseLastVideoFrameTime, Cases) {
    struct Case {
        const char* name;
        std::string text;
        double expected;
    };
    // The result is the largest packet time less the container's start: 11.48 - 1.4 = 10.08. The
    // largest is taken, not the last, because packets with B-frames don't come in display order.
    // An unreadable start counts as 0, a result below 0 becomes 0, and -1 means that no packet had
    // a usable time.
    const Case cases[] = {
        {"largest_minus_start",
         "packet|pts_time=11.400000\npacket|pts_time=11.480000\npacket|pts_time=11.440000\n"
         "format|start_time=1.400000\n",
         10.08},
        {"start_time_first", "format|start_time=2.0\r\npacket|pts_time=4.5\r\n", 2.5},
        {"never_negative", "packet|pts_time=0.5\nformat|start_time=1.4\n", 0.0},
        {"placeholders_skipped",
         "packet|pts_time=N/A\npacket|pts_time=3.0\nformat|start_time=N/A\n", 3.0},
        {"non_numbers_skipped", "packet|pts_time=3.0\npacket|pts_time=inf\nformat|start_time=nan\n",
         3.0},
        {"only_non_numbers", "packet|pts_time=nan\npacket|pts_time=inf\n", -1.0},
        {"no_packets", "format|start_time=0.000000\n", -1.0},
        {"no_equals", "garbage\n", -1.0},
        {"empty", "", -1.0},
    };
    // The subtraction isn't exact in binary, hence the tolerance.
    for (const Case& c : cases)
        EXPECT_NEAR(ParseLastVideoFrameTime(c.text), c.expected, 1e-9) << c.name;
}

}  // namespace
}  // namespace zx::media
