// The parsers of ffprobe's and ffmpeg's output on fixed text.
#include <gtest/gtest.h>

#include "export/avi_timing.h"
#include "export/codec_probe.h"

namespace zx::exporting {
namespace {

TEST(ProbeParseTest, VideoAndAudioQueryLines) {
    const std::tuple<const char*, const char*, const char*, bool, int> video[] = {
        {"h264,yuv420p\n", "h264", "yuv420p", true, 0},
        {"hevc,yuv420p10le\r\n", "hevc", "yuv420p10le", true, 0},
        {"vp9,\n", "vp9", "", true, 0},
        {"h264,yuv420p\nmjpeg,yuvj420p\n", "h264", "yuv420p", true, 0},
        {"", "", "", false, 0},
        {"garbage without comma\n", "", "", false, 0},
        // A display matrix adds its rotation (ffprobe then prints an empty line).
        {"h264,yuv420p,90\n\n", "h264", "yuv420p", true, 90},
        {"hevc,yuv420p,-180\r\n", "hevc", "yuv420p", true, -180},
        {"h264,yuv420p,\n", "h264", "yuv420p", true, 0},
        {"h264,yuv420p,9x0\n", "h264", "yuv420p", true, 0},
        {"h264,yuv420p,7200\n", "h264", "yuv420p", true, 0},
    };
    for (auto [text, name, pix, has, rotation] : video) {
        CodecInfo info;
        ParseVideoProbeOutput(text, info);
        EXPECT_EQ(info.videoCodecName, name) << text;
        EXPECT_EQ(info.pixelFormat, pix) << text;
        EXPECT_EQ(info.hasVideo, has) << text;
        EXPECT_EQ(info.rotation, rotation) << text;
    }
    CodecInfo info;
    ParseAudioProbeOutput("aac\r\n", info);
    EXPECT_EQ(info.audioCodecName, "aac");
    ParseAudioProbeOutput("", info);
    EXPECT_EQ(info.audioCodecName, "");
}

TEST(ProbeParseTest, StreamListingReadsOnlyStreamLines) {
    const char* listing =
        "Input #0, matroska,webm, from '/v/Video: fake Audio: fake.mkv':\n"
        "  Metadata:\n"
        "    title           : Video: not_a_codec\n"
        "  Duration: 00:00:02.00, start: 0.000000, bitrate: 100 kb/s\n"
        "  Stream #0:0: Audio: opus, 48000 Hz, stereo, fltp (default)\n"
        "  Stream #0:1(eng): Video:   vp9 (Profile 0), yuv420p(tv), 160x90, 25 fps\n"
        "At least one output file must be specified\n";
    CodecInfo info = ParseStreamListing(listing);
    EXPECT_EQ(info.videoCodecName, "vp9");
    EXPECT_EQ(info.audioCodecName, "opus");
    EXPECT_EQ(info.pixelFormat, "");
    EXPECT_TRUE(info.hasVideo);
    info = ParseStreamListing("  Stream #0:0: Audio: pcm_s16le, 44100 Hz\n");
    EXPECT_EQ(info.audioCodecName, "pcm_s16le");
    EXPECT_FALSE(info.hasVideo);
    EXPECT_FALSE(ParseStreamListing("/v/x.mp4: No such file or directory\n").hasVideo);
}

TEST(ProbeParseTest, KeyframeTimesAreEveryNumberSorted) {
    EXPECT_EQ(ParseKeyframeTimes("12.000000\n8.000000\n14.5\n"),
              (std::vector<double>{8.0, 12.0, 14.5}));
    EXPECT_EQ(ParseKeyframeTimes("1.400000,\nN/A\n0.4\r\n"), (std::vector<double>{0.4, 1.4}));
    EXPECT_EQ(ParseKeyframeTimes("inf\nnan\n3\n"), (std::vector<double>{3.0}));
    EXPECT_TRUE(ParseKeyframeTimes("").empty());
    EXPECT_TRUE(ParseKeyframeTimes("no numbers").empty());
}

// The decoded frames of an AVI window as ffprobe's compact output lists them: side data
// lines and fields in any order are passed over, and the frames the decoder gives out at the
// end without a time follow the last one a frame step apart.
TEST(ProbeParseTest, DecodedFrameLines) {
    const PacketProbe probe = ParseFrameProbe(
        "format|start_time=0.000000\n"
        "frame|key_frame=1|best_effort_timestamp_time=0.080000|side_data|x=1\n"
        "frame|best_effort_timestamp_time=0.120000|key_frame=0\r\n"
        "frame|key_frame=0|best_effort_timestamp_time=0.160000\n"
        "side_data|type=SEI\n"
        "frame|key_frame=0|best_effort_timestamp_time=N/A\n"
        "frame|key_frame=0|best_effort_timestamp_time=N/A\n");
    EXPECT_TRUE(probe.formatStartKnown);
    const double times[] = {0.08, 0.12, 0.16, 0.20, 0.24};
    ASSERT_EQ(probe.packets.size(), std::size(times));
    for (std::size_t i = 0; i < std::size(times); ++i) {
        EXPECT_NEAR(probe.packets[i].pts, times[i], 1e-9) << i;
        EXPECT_EQ(probe.packets[i].dts, probe.packets[i].pts) << i;
        EXPECT_EQ(probe.packets[i].key, i == 0) << i;
    }
    // A window that begins with untimed frames has nothing to count them from.
    EXPECT_TRUE(ParseFrameProbe("frame|key_frame=1|best_effort_timestamp_time=N/A\n"
                                "frame|key_frame=0|best_effort_timestamp_time=0.5\n")
                    .packets.size() == 1);
}

}  // namespace
}  // namespace zx::exporting
