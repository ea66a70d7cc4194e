// Where a convert segment starts and ends in its source's packets, how many frames it gets and
// at which rate, from fixed packet lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "export/convert_args.h"
#include "export/source_timing.h"

namespace zx::exporting {
namespace {

TEST(NominalFrameRate, RecognisesWholeAndThousandOneRates) {
    struct Case {
        double measured;
        const char* text;
    };
    const Case cases[] = {
        {25.0, "25"},
        {static_cast<float>(30000.0 / 1001.0), "30000/1001"},  // as a float from the probe
        {23.976, "24000/1001"},
        {59.94, "60000/1001"},
        {119.88, "120000/1001"},
        {60.0, "60"},
        {24.95, "24950/1000"},  // 0.2 % from 25: neither 25 nor 25000/1001
        {12.5, "12500/1000"},
        {0.0, "25"},
        {-3.0, "25"},
        {std::numeric_limits<double>::quiet_NaN(), "25"},
        {std::numeric_limits<double>::infinity(), "25"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NominalFrameRate(c.measured).Text(), c.text) << c.measured;
    }
    EXPECT_DOUBLE_EQ(NominalFrameRate(29.97).Value(), 30000.0 / 1001.0);
}

// 30000/1001 fps in a Matroska-like millisecond time base, first frame 21 ms in (the B-frame
// delay), one B-frame between references, keyframes every 12 frames.
PacketProbe MillisecondPackets(int frames) {
    PacketProbe p;
    const double step = 1001.0 / 30000.0;
    auto at = [&](int n) { return std::round((0.021 + n * step) * 1000.0) / 1000.0; };
    for (int i = 0; i <= frames; ++i) {
        // Decode order I P B P B …: frame i is shown at i, decoded one place earlier for Bs.
        const int shown = i == 0 ? 0 : (i % 2 == 1 ? i + 1 : i - 1);
        if (shown >= frames) continue;
        VideoPacket v;
        v.pts = at(shown);
        v.dts = at(i) - step;
        v.key = shown % 12 == 0;
        p.packets.push_back(v);
    }
    return p;
}

TEST(FramesOfSegment, FirstFrameWithinFiveMillisecondsBeforeTheStartAndEndAtTheNextFrame) {
    const PacketProbe probe = MillisecondPackets(48);
    const double step = 1001.0 / 30000.0;
    const double frame10 = std::round((0.021 + 10 * step) * 1000.0) / 1000.0;
    const double frame20 = std::round((0.021 + 20 * step) * 1000.0) / 1000.0;
    struct Case {
        const char* what;
        double start, end;
        double first, endPts;
    };
    const Case cases[] = {
        {"on the frame", frame10, frame20, frame10, frame20},
        {"4 ms after it", frame10 + 0.004, frame20 + 0.004, frame10, frame20},
        {"6 ms after it: the next", frame10 + 0.006, frame20 + 0.006, frame10 + step,
         frame20 + step},
        {"half a frame before it", frame10 - step / 2, frame20 - step / 2, frame10, frame20},
    };
    for (const Case& c : cases) {
        const SegmentFrames f = FramesOfSegment(probe, c.start, c.end);
        ASSERT_TRUE(f.valid) << c.what;
        EXPECT_NEAR(f.firstPts, c.first, 0.0011) << c.what;
        EXPECT_NEAR(f.endPts, c.endPts, 0.0011) << c.what;
        EXPECT_LT(f.seek, f.firstPts - 0.5) << c.what;
        const ConvertTiming t = FrameTiming(probe, f);
        EXPECT_EQ(ConvertFrameCount(t, 1.0, NominalFrameRate(29.97)), 10) << c.what;
    }
    // Past the last frame the segment ends one frame after it.
    const SegmentFrames tail = FramesOfSegment(probe, frame20, 100.0);
    ASSERT_TRUE(tail.valid);
    const double last = std::round((0.021 + 47 * step) * 1000.0) / 1000.0;
    EXPECT_NEAR(tail.endPts, last + FrameDuration(probe.packets), 1e-9);
    EXPECT_EQ(ConvertFrameCount(FrameTiming(probe, tail), 1.0, NominalFrameRate(29.97)), 28);
    // No frame inside the segment.
    EXPECT_FALSE(FramesOfSegment(probe, frame10 + 0.006, frame10 + step - 0.006).valid);
    EXPECT_FALSE(FramesOfSegment(probe, 50.0, 60.0).valid);
}

TEST(ConvertFrameCount, FollowsTheSpeedAndTheOutputRate) {
    ConvertTiming t;
    t.firstPts = 5.48;
    t.endPts = 7.48;  // 50 frames at 25 fps
    struct Case {
        double speed;
        FrameRate rate;
        long long frames;
        double length;
    };
    const Case cases[] = {
        {1.0, {25, 1}, 50, 2.0},  {2.0, {25, 1}, 25, 1.0},
        {0.5, {25, 1}, 100, 4.0}, {1.0, {30, 1}, 60, 2.0},
        {3.0, {25, 1}, 17, 0.68}, {1.0, {30000, 1001}, 60, 60 * 1001.0 / 30000.0},
        {0.0, {25, 1}, 50, 2.0},  // an unusable speed counts as 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertFrameCount(t, c.speed, c.rate), c.frames) << c.speed;
        ConvertPieceSpec spec;
        spec.timing = t;
        spec.speed = c.speed;
        spec.rate = c.rate;
        EXPECT_NEAR(ConvertOutputLength(spec), c.length, 1e-9) << c.speed;
    }
    // Audio only: the marked span over the speed.
    ConvertPieceSpec audio;
    audio.video = false;
    audio.timing = MarkedTiming(0.023, 1.0, 2.5, false);
    audio.speed = 1.5;
    EXPECT_NEAR(ConvertOutputLength(audio), 1.0, 1e-9);
    EXPECT_EQ(PcmSamples(1.0), 48000);
}

// The command of a joined segment at speed 2 and the join, argument by argument.
TEST(ConvertPieceArgs, JoinedSegmentWritesVideoAndAnExactPcmPieceAndTheJoinEncodesTheAudio) {
    ConvertPieceSpec spec;
    spec.source = "/v/a.ts";
    spec.timing.formatStart = 1.4;
    spec.timing.seek = 0.5;
    spec.timing.firstPts = 2.4;  // 0.5 s on the input's timeline
    spec.timing.endPts = 3.4;
    spec.speed = 2.0;
    spec.rate = {25, 1};
    spec.scale = "scale=160:90";
    spec.videoArgs = {"-c:v", "libx264"};
    spec.audio = ConvertAudio::Encoded;
    spec.audioPcm = "/t/seg_000.wav";
    spec.intermediate = true;
    spec.output = "/t/seg_000.mp4";
    const Args want{"-noaccurate_seek", "-ss", "0.500000", "-i", "/v/a.ts", "-progress", "pipe:1",
                    "-map", "0:v:0", "-vf",
                    "trim=start=0.499500:end=1.499500,setpts=PTS-0.500000/TB,setpts=0.50000000*PTS,"
                    "scale=160:90,setpts=PTS+0.032000/TB,tpad=stop_mode=clone:stop_duration=0."
                    "080000,fps=25:round=down,trim=end_frame=13,format=yuv420p",
                    "-fps_mode", "passthrough", "-c:v", "libx264", "-an", "-video_track_timescale",
                    "90000", "/t/seg_000.mp4", "-map", "0:a:0", "-af",
                    // The audio starts half an atempo window early; 13 frames are 24960 samples.
                    "atrim=start=0.478667:end=1.540000,asetpts=PTS-0.478667/TB,aresample=48000:"
                    "async=1:first_pts=0,atempo=2.000000,apad=whole_len=24960,atrim=end_sample="
                    "24960",
                    "-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2", "-f", "wav", "/t/seg_000.wav"};
    EXPECT_EQ(ConvertPieceArgs(spec), want);

    const Args join{"-f",        "concat", "-safe",     "0",    "-i",        "/t/list.txt",
                    "-f",        "concat", "-safe",     "0",    "-i",        "/t/audio_list.txt",
                    "-map",      "0:v:0",  "-c:v",      "copy", "-map",      "1:a:0",
                    "-c:a",      "aac",    "-b:a",      "192k", "-movflags", "+faststart",
                    "-progress", "pipe:1", "/o/out.mp4"};
    EXPECT_EQ(ConvertJoinArgs("/t/list.txt", "/t/audio_list.txt", {"-c:a", "aac", "-b:a", "192k"},
                              "/o/out.mp4"),
              join);
}

}  // namespace
}  // namespace zx::exporting
