// Golden argument vectors of the probe queries, the encoder test, the convert-mode pieces and
// the export command templates, and the concat list text.
#include <gtest/gtest.h>

#include <limits>

#include "export/audio_cut.h"
#include "export/ffmpeg_args.h"
#include "export/source_tags.h"
#include "support/test_support.h"

namespace zx::exporting {
namespace {

using core::AudioCodec;
using core::FrameRateChoice;
using core::ResolutionChoice;
using core::VideoCodec;

// Makes long argument lists easy to compare with one string. The boundaries are lost: an argument
// holding a space looks like two. Tests where the boundary matters compare whole Args vectors
// instead. An empty list gives "".
std::string Joined(const Args& args) {
    std::string out;
    for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
    return out;
}

// Sets the size and rate that ComputeJoinedFrame is tested on, plus a fixed path; the other fields
// keep their defaults.
ExportItem Video(int w, int h, float fps) {
    ExportItem item;
    item.path = "/v/a.mp4";
    item.width = w;
    item.height = h;
    item.fps = fps;
    return item;
}

// These strings go straight into ffmpeg's time options, so a negative or NaN time has to become
// zero and not text that ffmpeg would refuse or read differently. The seventh decimal is rounded,
// not cut: 3725.1234567 ends in 123457.
TEST(ArgsPiecesTest, SecondsPrintWithSixDecimalsNeverNegative) {
    EXPECT_EQ(FormatSeconds(12.5), "12.500000");
    EXPECT_EQ(FormatSeconds(0), "0.000000");
    EXPECT_EQ(FormatSeconds(-3), "0.000000");
    EXPECT_EQ(FormatSeconds(std::numeric_limits<double>::quiet_NaN()), "0.000000");
    EXPECT_EQ(FormatSeconds(3725.1234567), "3725.123457");
    EXPECT_EQ(PathExtensionLower("/v/A.MP4"), "mp4");
    // The dot belongs to the folder v.d, not to the file name, so there is no extension.
    EXPECT_EQ(PathExtensionLower("/v.d/noext"), "");
}

TEST(ArgsProbeTest, ProbeQueriesAndEncoderTest) {
    // Each path is one argument, whatever it holds.
    const std::string p = "/v/my clip's \"x\".mkv";
    // Compared as a vector, not through Joined, because the path has spaces and quotes and must
    // remain a single element. It needs no shell quoting, and an absolute path is passed
    // unchanged.
    EXPECT_EQ(CodecProbeVideoArgs(p),
              (Args{"-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,pix_fmt:stream_side_data=rotation", "-of", "csv=p=0", p}));
    EXPECT_EQ(CodecProbeAudioArgs(p),
              (Args{"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name",
                    "-of", "csv=p=0", p}));
    // ffmpeg with an input and no output prints the stream description and then exits with an
    // error, so the answer is in its messages and not in its exit code.
    EXPECT_EQ(CodecFallbackArgs(p), (Args{"-hide_banner", "-i", p}));
    // The window runs from 1 s before the asked time to 30 s after it: 12 gives 11 to 42. With
    // nokey the decoder skips frames that are not keyframes, so the times listed are those of
    // keyframes.
    EXPECT_EQ(
        KeyframeProbeArgs(p, 12.0),
        (Args{"-v", "error", "-read_intervals", "11.000000%42.000000", "-select_streams", "v:0",
              "-skip_frame", "nokey", "-show_entries", "frame=pts_time", "-of", "csv=p=0", p}));
    // Near the start the lower end is held at zero: 0.4 - 1 would be negative, while the upper end
    // is still 0.4 + 30 = 30.4. Index 3 is the interval argument.
    EXPECT_EQ(KeyframeProbeArgs(p, 0.4)[3], "0.000000%30.400000");
    // A generated 0.2 s picture is encoded and sent to the null muxer, so trying an encoder needs
    // neither a source file nor an output file.
    EXPECT_EQ(
        EncoderTestArgs("h264_nvenc"),
        (Args{"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "nullsrc=s=256x144:d=0.2",
              "-pix_fmt", "yuv420p", "-c:v", "h264_nvenc", "-f", "null", "-"}));
}

// ffmpeg reads a leading dash as an option and a word before a colon as a protocol. The file:
// prefix makes it take the rest as a plain path. Both input and output names need it.
TEST(ArgsProbeTest, RelativePathsCannotBecomeOptionsOrProtocols) {
    EXPECT_EQ(CodecFallbackArgs("-x.mp4").back(), "file:-x.mp4");
    EXPECT_EQ(CodecProbeVideoArgs("concat:a.ts|b.ts").back(), "file:concat:a.ts|b.ts");
    EXPECT_EQ(Mp3ExtractArgs("in.mp4", "-out.mp3"),
              (Args{"-i", "file:in.mp4", "-vn", "-c:a", "libmp3lame", "-q:a", "2", "-progress",
                    "pipe:1", "file:-out.mp3"}));
}

// A higher quality index means a larger CRF or CQ value, so a smaller file and a poorer picture:
// H.264 in x264 goes 16, 19, 23, 28. The scales differ between encoders, so the numbers cannot be
// compared across rows of different codecs.
TEST(ArgsEncoderTest, VideoEncoderTable) {
    struct Case {
        VideoCodec codec;
        std::uint8_t quality;
        bool nvenc;
        const char* args;
        const char* name;
    };
    // The NVENC flag changes the encoder for H.264 and H.265, but the AV1 row that sets it still
    // gets SVT-AV1. The last row casts a number outside the listed codecs and expects empty
    // arguments and an empty name, not a fallback encoder.
    const Case cases[] = {
        {VideoCodec::H264, 0, false, "-c:v libx264 -preset veryfast -crf 16", "H264 (x264)"},
        {VideoCodec::H264, 1, false, "-c:v libx264 -preset veryfast -crf 19", "H264 (x264)"},
        {VideoCodec::H264, 2, false, "-c:v libx264 -preset veryfast -crf 23", "H264 (x264)"},
        {VideoCodec::H264, 3, false, "-c:v libx264 -preset veryfast -crf 28", "H264 (x264)"},
        {VideoCodec::H264, 0, true, "-c:v h264_nvenc -preset p5 -rc vbr -cq 17",
         "H264 (NVIDIA NVENC)"},
        {VideoCodec::H264, 3, true, "-c:v h264_nvenc -preset p5 -rc vbr -cq 29",
         "H264 (NVIDIA NVENC)"},
        {VideoCodec::H265, 0, false, "-c:v libx265 -preset fast -crf 18", "H265 (x265)"},
        {VideoCodec::H265, 2, false, "-c:v libx265 -preset fast -crf 25", "H265 (x265)"},
        {VideoCodec::H265, 1, true, "-c:v hevc_nvenc -preset p5 -rc vbr -cq 22",
         "H265 (NVIDIA NVENC)"},
        {VideoCodec::H265, 3, true, "-c:v hevc_nvenc -preset p5 -rc vbr -cq 31",
         "H265 (NVIDIA NVENC)"},
        {VideoCodec::AV1, 0, false, "-c:v libsvtav1 -preset 8 -crf 30", "AV1 (SVT-AV1)"},
        {VideoCodec::AV1, 2, true, "-c:v libsvtav1 -preset 8 -crf 42", "AV1 (SVT-AV1)"},
        {VideoCodec::AV1, 3, false, "-c:v libsvtav1 -preset 8 -crf 50", "AV1 (SVT-AV1)"},
        {static_cast<VideoCodec>(7), 0, true, "", ""},
    };
    for (const Case& c : cases) {
        ExportSettings s;
        s.videoCodec = c.codec;
        s.quality = c.quality;
        VideoEncoderChoice choice = VideoEncoderArgsFor(s, c.nvenc);
        EXPECT_EQ(Joined(choice.args), c.args);
        EXPECT_EQ(choice.name, c.name);
    }
}

// Checks one set of settings in four uses: a separate output, pieces of a joined video, and pieces
// of a joined audio file as MP3 and as M4A.
TEST(ArgsAudioTest, AudioArgumentTable) {
    struct Case {
        const char* what;
        AudioCodec codec;
        double speed;
        bool removeAudio;
        const char* single;
        const char* joinedVideo;
        const char* joinedAudioMp3;
        const char* joinedAudioM4a;
    };
    // Pieces to be joined get a fixed codec, sample rate and channel count, whatever codec the
    // settings ask for, because the join copies packets and needs pieces that match.
    const char* aac48 = "-c:a aac -b:a 192k -ar 48000 -ac 2";
    const char* mp348 = "-c:a libmp3lame -q:a 2 -ar 48000 -ac 2";
    // Copy holds only at speed 1: changing the tempo takes a filter, and ffmpeg cannot filter a
    // stream it copies, so AAC is encoded instead. In the last row removeAudio silences the
    // separate and joined video outputs but not the audio-only joins, which would have nothing
    // left to write.
    const Case cases[] = {
        {"aac", AudioCodec::AAC, 1.0, false, "-c:a aac -b:a 192k", aac48, mp348, aac48},
        {"mp3", AudioCodec::MP3, 1.0, false, "-c:a libmp3lame -q:a 2", aac48, mp348, aac48},
        {"copy at 1x", AudioCodec::Copy, 1.0, false, "-c:a copy", aac48, mp348, aac48},
        {"copy at 1.5x encodes aac", AudioCodec::Copy, 1.5, false, "-c:a aac -b:a 192k", aac48,
         mp348, aac48},
        {"copy at 2x encodes aac", AudioCodec::Copy, 2.0, false, "-c:a aac -b:a 192k", aac48, mp348,
         aac48},
        {"removed", AudioCodec::MP3, 1.0, true, "-an", "-an", mp348, aac48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportSettings s;
        s.audioCodec = c.codec;
        s.speed = c.speed;
        s.removeAudio = c.removeAudio;
        EXPECT_EQ(Joined(AudioArgs(s)), c.single);
        EXPECT_EQ(Joined(JoinAudioArgs(s, false, "mp4")), c.joinedVideo);
        EXPECT_EQ(Joined(JoinAudioArgs(s, true, "mp3")), c.joinedAudioMp3);
        EXPECT_EQ(Joined(JoinAudioArgs(s, true, "m4a")), c.joinedAudioM4a);
    }
}

TEST(ArgsAudioTest, AtempoChainTable) {
    // Speeds outside 0.5 to 2 are split into steps within that range, and the remainder is printed
    // with six decimals. So 0.1 becomes 0.5 × 0.5 × 0.5 × 0.8, and 3 becomes 2 × 1.5. Exactly 2 or
    // 0.5 is not split further. The product of the steps must equal the speed, or the sound drifts
    // from the picture.
    const std::pair<double, const char*> cases[] = {
        {0.25, "atempo=0.5,atempo=0.500000"},
        {0.5, "atempo=0.500000"},
        {0.75, "atempo=0.750000"},
        {1.0, "atempo=1.000000"},
        {1.25, "atempo=1.250000"},
        {1.5, "atempo=1.500000"},
        {2.0, "atempo=2.000000"},
        {3.0, "atempo=2.0,atempo=1.500000"},
        {4.0, "atempo=2.0,atempo=2.000000"},
        {8.0, "atempo=2.0,atempo=2.0,atempo=2.000000"},
        {0.1, "atempo=0.5,atempo=0.5,atempo=0.5,atempo=0.800000"},
        // Not a usable speed: neither loop may spin forever.
        {0.0, "atempo=1.000000"},
        {-2.0, "atempo=1.000000"},
        {std::numeric_limits<double>::infinity(), "atempo=1.000000"},
        {std::numeric_limits<double>::quiet_NaN(), "atempo=1.000000"},
    };
    for (auto [speed, chain] : cases) EXPECT_EQ(AtempoChain(speed), chain) << speed;
}

// The joined frame is the one size and rate that all pieces are fitted to. Width and height are
// maximised separately, so a portrait and a landscape source give a square: 1920 from each. A
// target height then scales the width in proportion: 1920 × 720 / 1080 = 1280.
TEST(ArgsFilterTest, JoinedFrameTable) {
    struct Case {
        const char* what;
        std::vector<ExportItem> items;
        ResolutionChoice res;
        FrameRateChoice fps;
        int w, h;
        double f;
    };
    // Sizes come out even because yuv420p stores colour at half resolution in both directions:
    // 1001 × 563 becomes 1000 × 562. A source rate of 0 or 1 counts as unknown, and if no source
    // has a better one the result is 30. A size of 0 × 0 passes through, without a division by the
    // missing height.
    const Case cases[] = {
        {"1080p and 720p to 720p",
         {Video(1920, 1080, 30), Video(1280, 720, 30)},
         ResolutionChoice::P720,
         FrameRateChoice::Original,
         1280,
         720,
         30},
        {"portrait and landscape keep each maximum",
         {Video(1080, 1920, 30), Video(1920, 1080, 30)},
         ResolutionChoice::Original,
         FrameRateChoice::Original,
         1920,
         1920,
         30},
        {"odd sizes are made even",
         {Video(1001, 563, 24)},
         ResolutionChoice::Original,
         FrameRateChoice::Original,
         1000,
         562,
         24},
        {"1283 × 480 / 960 = 641.5 rounds up to 642",
         {Video(1283, 960, 25)},
         ResolutionChoice::P480,
         FrameRateChoice::Original,
         642,
         480,
         25},
        {"rounded, then made even",
         {Video(1285, 722, 25)},
         ResolutionChoice::P480,
         FrameRateChoice::Original,
         854,
         480,
         25},
        {"forced 60",
         {Video(640, 480, 25)},
         ResolutionChoice::Original,
         FrameRateChoice::Fps60,
         640,
         480,
         60},
        {"largest rate above 1, capped at 240",
         {Video(640, 480, 300), Video(640, 480, 25)},
         ResolutionChoice::Original,
         FrameRateChoice::Original,
         640,
         480,
         240},
        {"no usable rate",
         {Video(640, 480, 0), Video(640, 480, 1)},
         ResolutionChoice::Original,
         FrameRateChoice::Original,
         640,
         480,
         30},
        {"no height: target ignored",
         {Video(0, 0, 0)},
         ResolutionChoice::P1080,
         FrameRateChoice::Original,
         0,
         0,
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportSettings s;
        s.resolution = c.res;
        s.frameRate = c.fps;
        JoinedFrame frame = ComputeJoinedFrame(s, c.items);
        EXPECT_EQ(frame.width, c.w);
        EXPECT_EQ(frame.height, c.h);
        // Exact comparison works here because the rates in the table are whole numbers, which
        // float and double both hold exactly.
        EXPECT_EQ(frame.fps, c.f);
    }
}

// The order of the filters matters. setpts comes first, so that fps picks frames on the timeline
// already sped up or slowed down, and format comes last, to hand the encoder yuv420p. The setpts
// factor is 1 / speed: 0.25x gives 4, and 3x gives 0.33333333.
TEST(ArgsFilterTest, FilterChainTable) {
    struct Case {
        const char* what;
        double speed;
        ResolutionChoice res;
        FrameRateChoice fps;
        bool joining;
        JoinedFrame frame;
        const char* chain;
    };
    // When joining, the frame argument decides size and rate, not the settings: the 3x row asks
    // for 30 fps but gets 29.970 from its frame. The picture is shrunk or enlarged to fit, centred
    // with padding and given square pixels, so that pieces of different shapes match. In separate
    // outputs scale=-2 lets ffmpeg choose an even width in proportion.
    const Case cases[] = {
        {"plain",
         1.0,
         ResolutionChoice::Original,
         FrameRateChoice::Original,
         false,
         {},
         "format=yuv420p"},
        {"2x, 720p, 30 fps, separate",
         2.0,
         ResolutionChoice::P720,
         FrameRateChoice::Fps30,
         false,
         {},
         "setpts=0.50000000*PTS,scale=-2:720,fps=30,format=yuv420p"},
        {"0.25x, 60 fps",
         0.25,
         ResolutionChoice::Original,
         FrameRateChoice::Fps60,
         false,
         {},
         "setpts=4.00000000*PTS,fps=60,format=yuv420p"},
        {"1080p only",
         1.0,
         ResolutionChoice::P1080,
         FrameRateChoice::Original,
         false,
         {},
         "scale=-2:1080,format=yuv420p"},
        {"joined",
         1.0,
         ResolutionChoice::Original,
         FrameRateChoice::Original,
         true,
         {1920, 1080, 30},
         "scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/"
         "2,setsar=1,fps=30.000,format=yuv420p"},
        {"joined at 3x with 29.97",
         3.0,
         ResolutionChoice::P720,
         FrameRateChoice::Fps30,
         true,
         {1280, 720, 29.97},
         "setpts=0.33333333*PTS,scale=1280:720:force_original_aspect_ratio=decrease,pad=1280:"
         "720:(ow-iw)/2:(oh-ih)/2,setsar=1,fps=29.970,format=yuv420p"},
        {"unusable speed means no setpts",
         0.0,
         ResolutionChoice::Original,
         FrameRateChoice::Original,
         false,
         {},
         "format=yuv420p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportSettings s;
        s.speed = c.speed;
        s.resolution = c.res;
        s.frameRate = c.fps;
        EXPECT_EQ(VideoFilterChain(s, c.joining, c.frame), c.chain);
    }
}

TEST(ArgsTemplateTest, FastCopyTable) {
    struct Case {
        const char* what;
        // Filled by position: source, start, length, audio removed, piece for joining, output. The
        // two flags are neighbours of the same type, so swapping them would still compile.
        FastCopySpec spec;
        const char* args;
    };
    // -ss stands before -i, so ffmpeg seeks in the input and does not read up to the start; -t
    // after it limits the output. faststart moves the index to the front of a finished MP4,
    // whatever the case of its extension, and a piece that is read back from disk goes without it.
    const Case cases[] = {
        {"final mp4 gets faststart",
         {"/v/a.mp4", 12.5, 7.25, false, false, "/o/a_cut.mp4"},
         "-ss 12.500000 -i /v/a.mp4 -t 7.250000 -c copy -avoid_negative_ts make_zero -movflags "
         "+faststart -progress pipe:1 /o/a_cut.mp4"},
        {"final MP4 in capitals too",
         {"/v/a.mp4", 0, 1, false, false, "/o/a_cut.MP4"},
         "-ss 0.000000 -i /v/a.mp4 -t 1.000000 -c copy -avoid_negative_ts make_zero -movflags "
         "+faststart -progress pipe:1 /o/a_cut.MP4"},
        {"final mkv: nothing",
         {"/v/a.mkv", 1, 2, false, false, "/o/a_cut.mkv"},
         "-ss 1.000000 -i /v/a.mkv -t 2.000000 -c copy -avoid_negative_ts make_zero -progress "
         "pipe:1 /o/a_cut.mkv"},
        {"ts piece for joining, audio removed",
         {"/v/a.mp4", 3, 4, true, true, "/t/seg_000.ts"},
         "-ss 3.000000 -i /v/a.mp4 -t 4.000000 -c copy -avoid_negative_ts make_zero -an -f "
         "mpegts -progress pipe:1 /t/seg_000.ts"},
        {"webm piece for joining",
         {"/v/a.webm", 3, 4, false, true, "/t/seg_001.webm"},
         "-ss 3.000000 -i /v/a.webm -t 4.000000 -c copy -avoid_negative_ts make_zero -progress "
         "pipe:1 /t/seg_001.webm"},
        {"mp4 piece for joining: no faststart",
         {"/v/a.mp4", 3, 4, false, true, "/t/seg_002.mp4"},
         "-ss 3.000000 -i /v/a.mp4 -t 4.000000 -c copy -avoid_negative_ts make_zero -progress "
         "pipe:1 /t/seg_002.mp4"},
    };
    for (const Case& c : cases) EXPECT_EQ(Joined(FastCopyArgs(c.spec)), c.args) << c.what;
}

TEST(ArgsTemplateTest, ConcatJoinTable) {
    // -safe 0 lets the concat demuxer accept absolute paths, which it refuses by default. The
    // output's extension decides on faststart: the mp4 and m4a rows have it, the mp3 and mkv rows
    // do not.
    const std::pair<const char*, const char*> cases[] = {
        {"/o/x.mp4",
         "-f concat -safe 0 -i /t/list.txt -c copy -movflags +faststart -progress pipe:1 "
         "/o/x.mp4"},
        {"/o/x.m4a",
         "-f concat -safe 0 -i /t/list.txt -c copy -movflags +faststart -progress pipe:1 "
         "/o/x.m4a"},
        {"/o/x.mp3", "-f concat -safe 0 -i /t/list.txt -c copy -progress pipe:1 /o/x.mp3"},
        {"/o/x.mkv", "-f concat -safe 0 -i /t/list.txt -c copy -progress pipe:1 /o/x.mkv"},
    };
    for (auto [out, args] : cases) EXPECT_EQ(Joined(ConcatJoinArgs("/t/list.txt", out)), args);
    // The sources' rotation, lost by MPEG-TS pieces, on the outputs that keep one.
    EXPECT_EQ(Joined(ConcatJoinArgs("/t/list.txt", "/o/x.mov", 90)),
              "-f concat -safe 0 -i /t/list.txt -c copy -metadata:s:v:0 rotate=90 -progress "
              "pipe:1 /o/x.mov");
    // For mkv the rotation argument changes nothing: the command equals the one built without it.
    EXPECT_EQ(Joined(ConcatJoinArgs("/t/list.txt", "/o/x.mkv", 90)),
              Joined(ConcatJoinArgs("/t/list.txt", "/o/x.mkv")));
}

TEST(ArgsTemplateTest, ConvertVideoCommands) {
    // One segment 0–60 s at 2x, H.264 without NVENC, quality 2, 720p, 30 fps, not joined.
    ExportSettings s;
    s.mode = core::ExportMode::Convert;
    s.quality = 2;
    s.resolution = ResolutionChoice::P720;
    s.frameRate = FrameRateChoice::Fps30;
    s.speed = 2.0;
    ConvertVideoSpec spec;
    spec.source = "/v/a.mp4";
    spec.start = 0;
    // -t follows the input, so it counts output seconds: 60 s of source at 2x last 30 s. Passing
    // the source length would take in material beyond the end of the segment.
    spec.outputDuration = 60 / 2.0;
    spec.filterChain = VideoFilterChain(s, false, {});
    spec.videoArgs = VideoEncoderArgsFor(s, false).args;
    spec.audioArgs = AudioArgs(s);
    spec.speed = s.speed;
    spec.output = "/o/a_cut.mp4";
    // Here the vector itself is compared, so the commas and the star in the filter chain are shown
    // to sit in one argument. The tempo filter, atempo=2, matches the setpts factor of 0.5, which
    // keeps sound and picture together.
    EXPECT_EQ(ConvertVideoArgs(spec),
              (Args{"-ss",         "0.000000",
                    "-i",          "/v/a.mp4",
                    "-t",          "30.000000",
                    "-vf",         "setpts=0.50000000*PTS,scale=-2:720,fps=30,format=yuv420p",
                    "-c:v",        "libx264",
                    "-preset",     "veryfast",
                    "-crf",        "23",
                    "-c:a",        "aac",
                    "-b:a",        "192k",
                    "-af",         "atempo=2.000000",
                    "-movflags",   "+faststart",
                    "-progress",   "pipe:1",
                    "/o/a_cut.mp4"}));

    // Joined, audio removed: "-an", no audio filter, the intermediate timescale.
    s.removeAudio = true;
    // For a piece the fixed video timescale replaces faststart. With one timescale in all pieces,
    // the join can copy packets without their timestamps being read in different units.
    spec.intermediate = true;
    // spec.speed is still 2 at this point, so the missing -af comes from removeAudio alone. The
    // single -an comes from the JoinAudioArgs result.
    spec.removeAudio = true;
    spec.audioArgs = JoinAudioArgs(s, false, "mp4");
    spec.filterChain = "format=yuv420p";
    spec.output = "/t/seg_000.mp4";
    EXPECT_EQ(Joined(ConvertVideoArgs(spec)),
              "-ss 0.000000 -i /v/a.mp4 -t 30.000000 -vf format=yuv420p -c:v libx264 -preset "
              "veryfast -crf 23 -an -video_track_timescale 90000 -progress pipe:1 "
              "/t/seg_000.mp4");

    // Joined at speed 1 with audio: normalised audio, no tempo filter.
    s.removeAudio = false;
    s.speed = 1.0;
    spec.removeAudio = false;
    spec.speed = 1.0;
    spec.start = 10;
    spec.outputDuration = 5;
    spec.audioArgs = JoinAudioArgs(s, false, "mp4");
    // The audio arguments are the joining set, with sample rate and channels, and speed 1 adds no
    // atempo. The video arguments are still those built for the first command.
    EXPECT_EQ(Joined(ConvertVideoArgs(spec)),
              "-ss 10.000000 -i /v/a.mp4 -t 5.000000 -vf format=yuv420p -c:v libx264 -preset "
              "veryfast -crf 23 -c:a aac -b:a 192k -ar 48000 -ac 2 -video_track_timescale 90000 "
              "-progress pipe:1 /t/seg_000.mp4");
}

TEST(ArgsTemplateTest, ConvertAudioCommands) {
    struct Case {
        const char* what;
        // Filled by position: source, start, output length, audio arguments, speed, piece for
        // joining, output.
        ConvertAudioSpec spec;
        const char* args;
    };
    const Args mp348{"-c:a", "libmp3lame", "-q:a", "2", "-ar", "48000", "-ac", "2"};
    // -vn leaves out any picture, such as cover art in the FLAC source. The 0.25x row asks for 40
    // s of output, which is 10 s of source. Faststart appears for the final m4a but not for the
    // m4a piece or the final flac.
    const Case cases[] = {
        {"joined mp3 piece",
         {"/m/s.flac", 1, 2, mp348, 1.0, true, "/t/seg_000.mp3"},
         "-ss 1.000000 -i /m/s.flac -t 2.000000 -vn -c:a libmp3lame -q:a 2 -ar 48000 -ac 2 "
         "-progress pipe:1 /t/seg_000.mp3"},
        {"final m4a at 0.25x",
         {"/m/s.flac", 0, 40, {"-c:a", "aac", "-b:a", "192k"}, 0.25, false, "/o/s_cut.m4a"},
         "-ss 0.000000 -i /m/s.flac -t 40.000000 -vn -c:a aac -b:a 192k -af "
         "atempo=0.5,atempo=0.500000 -movflags +faststart -progress pipe:1 /o/s_cut.m4a"},
        {"joined m4a piece: no faststart",
         {"/m/s.flac", 0, 4, {"-c:a", "aac"}, 1.0, true, "/t/seg_001.m4a"},
         "-ss 0.000000 -i /m/s.flac -t 4.000000 -vn -c:a aac -progress pipe:1 /t/seg_001.m4a"},
        {"final flac copy",
         {"/m/s.flac", 0, 4, {"-c:a", "copy"}, 1.0, false, "/o/s_cut.flac"},
         "-ss 0.000000 -i /m/s.flac -t 4.000000 -vn -c:a copy -progress pipe:1 /o/s_cut.flac"},
    };
    for (const Case& c : cases) EXPECT_EQ(Joined(ConvertAudioArgs(c.spec)), c.args) << c.what;
}

TEST(ArgsTemplateTest, Mp3Extraction) {
    // Absolute paths go in as they are, unlike the relative ones tested above, which get the file:
    // prefix.
    EXPECT_EQ(Mp3ExtractArgs("/o/x.mp4", "/o/x.mp3"),
              (Args{"-i", "/o/x.mp4", "-vn", "-c:a", "libmp3lame", "-q:a", "2", "-progress",
                    "pipe:1", "/o/x.mp3"}));
}

TEST(ArgsTemplateTest, OutputTagsReplaceThePiecesTagsBeforeTheOutput) {
    SourceTags tags;
    tags.container = {{"title", "a=b c"}, {"creation_time", "2024-05-06T07:08:09Z"}};
    tags.video = {{"language", "kor"}};
    tags.audio = {{"language", "jpn"}, {"title", "Stereo"}};
    // -map_metadata -1 drops what the pieces carry, and the tags listed after it are then set one
    // by one, for the container, the first video stream and the first audio stream. ffmpeg splits
    // a tag at its first equals sign, so the title keeps its own: "a=b c". It is one argument,
    // though the joined text does not show that.
    EXPECT_EQ(Joined(OutputTagArgs(tags, false)),
              "-map_metadata -1 -map_chapters -1 -metadata title=a=b c -metadata "
              "creation_time=2024-05-06T07:08:09Z -metadata:s:v:0 language=kor -metadata:s:a:0 "
              "language=jpn -metadata:s:a:0 title=Stereo");
    // Without tags the two clearing options remain. The flag adds the hvc1 tag, the name under
    // which Apple's players accept HEVC in MP4.
    EXPECT_EQ(Joined(OutputTagArgs({}, true)), "-map_metadata -1 -map_chapters -1 -tag:v hvc1");
    // Before the argument naming the output (the last one that does), else at the end.
    Args a{"-i", "out.mp4", "-c", "copy", "file:out.mp4"};
    // The input has the same name as the output here, so taking the first match would put the
    // options before the input and change their meaning. The match also has to see through the
    // file: prefix, since the name is passed without it.
    InsertBeforeOutput(a, "out.mp4", {"-x", "1"});
    EXPECT_EQ(Joined(a), "-i out.mp4 -c copy -x 1 file:out.mp4");
    Args b{"-i", "/in.mkv", "/o/a.mkv", "/o/b.wav"};
    // ffmpeg applies options to the next file named after them. With a second output behind the
    // first, appending at the end would miss both.
    InsertBeforeOutput(b, "/o/a.mkv", {"-y"});
    EXPECT_EQ(Joined(b), "-i /in.mkv -y /o/a.mkv /o/b.wav");
    Args c{"-i", "/in.mkv"};
    InsertBeforeOutput(c, "/o/a.mkv", {"-y"});
    EXPECT_EQ(Joined(c), "-i /in.mkv -y");
}

TEST(ArgsTemplateTest, TagsOfTheFilesMakeUpAreNotCarriedOver) {
    // These keys describe how the old file was packed or encoded, such as its brands, duration or
    // bit rate, and would be wrong for a new cut. The cases include Matroska statistics keys with
    // a language suffix, so comparing the bare key names is not enough.
    for (const char* key : {"major_brand", "compatible_brands", "ENCODER", "DURATION", "BPS-eng",
                            "NUMBER_OF_FRAMES-eng", "_STATISTICS_TAGS-eng", "vendor_id"})
        EXPECT_TRUE(MakeUpTag(key)) << key;
    // Keys that tell about the content stay, and so does handler_name.
    for (const char* key : {"title", "creation_time", "language", "handler_name", "comment",
                            "artist", "location", "date"})
        EXPECT_FALSE(MakeUpTag(key)) << key;
}

TEST(ConcatListTest, LinesQuotesAndRefusals) {
    std::string text;
    ASSERT_TRUE(ConcatListText({"/t/seg_000.ts", "/v/it's.mp4", "rel/a:b.ts"}, text));
    // Inside single quotes the concat format has no escapes, so an apostrophe closes the quotes,
    // is written as \' and opens them again. The relative path gets ./ in front, which keeps
    // "rel/a:b.ts" from being read as a protocol name.
    EXPECT_EQ(text, "file '/t/seg_000.ts'\nfile '/v/it'\\''s.mp4'\nfile './rel/a:b.ts'\n");
    // text still holds the three lines from above, so the empty result shows that the call
    // replaces the string and does not append to it. An empty list counts as success.
    ASSERT_TRUE(ConcatListText({}, text));
    EXPECT_EQ(text, "");
    // A line break in a path would end its entry and let the rest be read as a new line of the
    // list, here a second file entry. Such paths are refused, not escaped, and so is an empty one.
    for (const char* bad : {"/v/a\nfile '/etc/passwd'.ts", "/v/a\r.ts", ""}) {
        // The old content shows that a refusal clears the string. The good path before the bad one
        // must not leave a partial list behind either.
        text = "stale";
        EXPECT_FALSE(ConcatListText({"/t/ok.ts", bad}, text)) << bad;
        EXPECT_EQ(text, "");
    }
}

TEST(ConcatListTest, WriteRefusesLineBreaksAndLogsThem) {
    test::TempDir dir;
    ASSERT_TRUE(WriteConcatList(dir / "list.txt", {"/t/a.ts", "/t/b.ts"}));
    EXPECT_EQ(test::ReadFile(dir / "list.txt"), "file '/t/a.ts'\nfile '/t/b.ts'\n");
    // Capturing starts after the successful write, so the message checked below comes from the
    // refused one.
    test::LogCapture log;
    EXPECT_FALSE(WriteConcatList(dir / "bad.txt", {"/t/a.ts", "/t/x\ny.ts"}));
    // The refusal leaves no file, so a later join cannot pick up a half-written list.
    EXPECT_FALSE(test::FileExists(dir / "bad.txt"));
    // The line break is logged as a backslash and an n, which keeps the message on one line.
    EXPECT_TRUE(log.Contains("/t/x\\ny.ts"));
    // The folder is not created on demand: a list that cannot be opened for writing gives false.
    EXPECT_FALSE(WriteConcatList(dir / "missing/list.txt", {"/t/a.ts"}));
}

TEST(AudioOnlyArgsTest, LosslessAudioIsEncodedAgainLossyAudioCopied) {
    struct Case {
        const char* codec;
        const char* output;
        bool reachesEnd;
        const char* args;
    };
    // In the lossless rows -c copy covers all streams and the later -c:a overrides it for audio.
    // Encoding again lets the cut fall on a sample instead of a packet edge and costs no quality.
    // The wav row reaches the end of the source yet gets no -write_xing 0, which is an option of
    // the MP3 output.
    const Case cases[] = {
        {"flac", "/o/a.flac", false,
         "-ss 1.500000 -i /m/a.flac -t 2.000000 -c copy -c:a flac -progress pipe:1 /o/a.flac"},
        {"pcm_s24le", "/o/a.wav", true,
         "-ss 1.500000 -i /m/a.flac -t 2.000000 -c copy -c:a pcm_s24le -progress pipe:1 /o/a.wav"},
        {"aac", "/o/a.m4a", false,
         "-ss 1.500000 -i /m/a.flac -t 2.000000 -c copy -avoid_negative_ts make_zero -progress "
         "pipe:1 /o/a.m4a"},
        // Only a copy that reaches the source's end loses the Xing header.
        {"mp3", "/o/a.mp3", false,
         "-ss 1.500000 -i /m/a.flac -t 2.000000 -c copy -avoid_negative_ts make_zero -progress "
         "pipe:1 /o/a.mp3"},
        {"mp3", "/o/a.mp3", true,
         "-ss 1.500000 -i /m/a.flac -t 2.000000 -c copy -avoid_negative_ts make_zero -write_xing "
         "0 -progress pipe:1 /o/a.mp3"},
    };
    for (const Case& c : cases) {
        // The source path is the same FLAC name in all rows, so the choice follows spec.codec and
        // not the source's extension.
        AudioOnlySpec spec;
        spec.source = "/m/a.flac";
        spec.start = 1.5;
        spec.duration = 2.0;
        spec.codec = c.codec;
        spec.reachesEnd = c.reachesEnd;
        spec.output = c.output;
        EXPECT_EQ(Joined(AudioOnlyArgs(spec)), c.args) << c.codec;
    }
}

TEST(AudioOnlyArgsTest, CodecKinds) {
    // Plain PCM passes in different widths, byte orders and number formats, while pcm_alaw, which
    // compresses the range of its samples, does not. A test for the "pcm_" prefix alone would
    // therefore be wrong, and an unknown, empty codec name counts as not lossless.
    for (const char* lossless : {"flac", "alac", "pcm_s16le", "pcm_s24be", "pcm_f32le", "pcm_u8"})
        EXPECT_TRUE(IsLosslessAudio(lossless)) << lossless;
    for (const char* lossy : {"aac", "mp3", "opus", "pcm_bluray", "pcm_dvd", "pcm_alaw", ""})
        EXPECT_FALSE(IsLosslessAudio(lossy)) << lossy;
    // Tells whether a codec can go through an MPEG-TS piece and come back out as it was. The
    // refused names include lossless and lossy codecs, so this cannot be derived from
    // IsLosslessAudio.
    for (const char* carried : {"aac", "mp3", "ac3", "opus"})
        EXPECT_TRUE(MpegTsCarriesAudio(carried)) << carried;
    for (const char* refused : {"pcm_s16le", "flac", "vorbis", "alac"})
        EXPECT_FALSE(MpegTsCarriesAudio(refused)) << refused;
}

TEST(AudioJoinTest, PacketsArePickedSoTheJoinsStayInStep) {
    // 20 ms packets from 0 s; ffprobe's lines as the join reads them.
    std::string csv = "format,0.000000\n";
    // The packets start at 0, 0.02 and so on up to 3.98 s, so the list covers 4 s and the cases
    // below stay clear of its end.
    for (int i = 0; i < 200; ++i) csv += "packet," + FormatSeconds(i * 0.02) + ",0.020000\n";
    // Starts at a value the text does not contain, so the check for 0 proves that the format line
    // was read.
    double formatStart = -1.0;
    const std::vector<AudioPacket> packets = ParseAudioPackets(csv, formatStart);
    ASSERT_EQ(packets.size(), 200u);
    EXPECT_EQ(formatStart, 0.0);
    // carried is how much longer (positive) or shorter (negative) the joined audio is than the
    // marked spans so far. Handing it from piece to piece keeps the rounding to whole packets from
    // adding up. Third row: 2.011 - 1.503 = 0.508 s wanted, plus 0.008 s missing makes 0.516 s; 26
    // packets give 0.52 s, so 0.004 s is carried on. Last row: 0.300 - 0.012 = 0.288 s, and 14
    // packets give 0.28 s.
    struct Case {
        double start, end, carried;
        double first, last, carriedAfter;
    };
    const Case cases[] = {
        // On packet edges: nothing to carry.
        {1.00, 1.50, 0.0, 1.00, 1.48, 0.0},
        // 3 ms into a packet: the nearer edge starts it; 0.508 s is nearest 0.50 s.
        {0.403, 0.911, 0.0, 0.40, 0.88, -0.008},
        // After a piece that came out 8 ms short: it starts 3 ms early and ends 4 ms long.
        {1.503, 2.011, -0.008, 1.50, 2.00, 0.004},
        // 12 ms ahead: it starts a packet late and comes out 8 ms short.
        {2.000, 2.300, 0.012, 2.02, 2.28, -0.008},
    };
    for (const Case& c : cases) {
        const AudioPick pick = PickAudioPackets(packets, c.start, c.end, c.carried);
        ASSERT_TRUE(pick.valid);
        EXPECT_NEAR(pick.first, c.first, 1e-9) << c.start;
        EXPECT_NEAR(pick.last, c.last, 1e-9) << c.start;
        EXPECT_NEAR(pick.carried, c.carriedAfter, 1e-9) << c.start;
        // last is the start time of the last packet, so the length has to include that packet's
        // own 20 ms.
        EXPECT_NEAR(pick.length, pick.last + 0.02 - pick.first, 1e-9) << c.start;
    }
    // Without packets, or with a span of no length, there is nothing to pick. valid has to be
    // checked before the other fields are used.
    EXPECT_FALSE(PickAudioPackets({}, 1.0, 2.0, 0.0).valid);
    EXPECT_FALSE(PickAudioPackets(packets, 2.0, 2.0, 0.0).valid);
}

TEST(AudioJoinTest, CopyKeepsExactlyThePickedPackets) {
    AudioPick pick;
    pick.valid = true;
    pick.first = 1.50;
    pick.last = 2.00;
    pick.step = 0.02;
    // From 1.50 s to the end of the packet that starts at 2.00 s: 2.00 + 0.02 - 1.50 = 0.52 s, or
    // 26 packets.
    pick.length = 0.52;
    // The seek is 1.50 - 0.025 = 1.475 s plus a margin of 0.1 ms. The length is 0.52 s less half a
    // packet, 0.51 s. The last wanted packet starts 0.50 s into the piece, before that limit, and
    // the next would start at 0.52 s, after it. Ending halfway between the two keeps small
    // timestamp errors from adding or losing a packet.
    EXPECT_EQ(Joined(AudioPacketCopyArgs("/m/a.mp3", pick, 0.025, "/t/seg_001.mp3")),
              "-ss 1.475100 -i /m/a.mp3 -map 0:a:0 -c copy -t 0.510000 -avoid_negative_ts "
              "make_zero -write_xing 0 -progress pipe:1 /t/seg_001.mp3");
}

}  // namespace
}  // namespace zx::exporting
