// The planning probes answered in process give what the ffprobe queries give, once parsed the
// same way, on a table of small files and packet windows (the ffprobe answers are the
// reference).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "export/codec_probe.h"
#include "export/smart_cut_args.h"
#include "media/av_probe.h"
#include "media/tool_runner.h"
#include "support/test_support.h"

namespace zx::exporting {

// The comparison is exact, with no tolerance, because both sides come from text put through the
// same parser: a difference in one printed digit is a real difference. EXPECT_EQ on the packet
// vectors relies on this operator.
bool operator==(const VideoPacket& a, const VideoPacket& b) {
    return a.pts == b.pts && a.dts == b.dts && a.key == b.key && a.dtsKnown == b.dtsKnown;
}
// gtest calls this for the packets in a failed comparison. K marks a keyframe, and a trailing
// question mark a packet whose decode time is not known, so that the dts printed before it is not
// taken for a real one.
void PrintTo(const VideoPacket& p, std::ostream* os) {
    *os << "{pts " << p.pts << " dts " << p.dts << (p.key ? " K" : "") << (p.dtsKnown ? "" : " ?")
        << "}";
}

namespace {

// Takes the arguments without the program name. A failed run is recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value; the caller then goes on with whatever output
// was captured.
std::string Ffprobe(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {media::FindToolPath("ffprobe")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    EXPECT_TRUE(media::RunCaptured(argv, out, 20000));
    return out;
}

// One row of the media table. The output path is left out of args because the temporary folder it
// lies in exists only once the suite is set up.
struct File {
    const char* name;
    std::vector<std::string> args;  // inputs and output options before the output path
};

// Joins the lists in order, and the order matters: ffmpeg takes the last of a repeated output
// option. In yuv422.mov the yuv422p given after kH264 therefore replaces its yuv420p.
std::vector<std::string> Cat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<std::string> kAv = {
    "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=3",
    "-f", "lavfi", "-i", "sine=duration=3"};
// At 25 frames per second a group of at most 12 frames puts a keyframe at least every 0.48 s,
// which the narrow window 0.47 to 0.49 is meant to straddle. The B-frames make decode order differ
// from display order, so swapped pts and dts would show.
const std::vector<std::string> kH264 = {"-c:v", "libx264", "-preset", "veryfast", "-bf",
                                        "3",    "-g",      "12",      "-pix_fmt", "yuv420p"};

// The media is encoded once for the suite and shared through static members, so tests must leave
// the listed files as they are. A test may add files of its own to the folder, as the one with
// junk.mp4 does.
class InProcessProbeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<test::TempDir>();
        files_ = {
            {"bframes.mp4", Cat({kAv, kH264, {"-c:a", "aac"}})},
            {"offset.mp4", Cat({kAv, kH264, {"-c:a", "aac", "-output_ts_offset", "5"}})},
            {"yuv422.mov", Cat({kAv, kH264, {"-pix_fmt", "yuv422p", "-c:a", "pcm_s16le"}})},
            {"bframes.mkv", Cat({kAv, kH264, {"-c:a", "libopus"}})},
            {"hevc10.mkv",
             Cat({kAv,
                  {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le",
                   "-x265-params", "log-level=error:keyint=10", "-c:a", "ac3"}})},
            {"vp9.webm", Cat({kAv,
                              {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                               "-g", "10", "-c:a", "libopus"}})},
            {"bframes.ts", Cat({kAv, kH264, {"-c:a", "mp2"}})},
            {"video_only.mp4",
             Cat({{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2"}, kH264})},
            {"tone.m4a", {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac"}},
            // Cover art: the only video stream is one attached picture.
            {"cover.mp3",
             {"-f",
              "lavfi",
              "-i",
              "sine=duration=2",
              "-f",
              "lavfi",
              "-i",
              "color=red:size=32x32:duration=0.04",
              "-map",
              "0",
              "-map",
              "1",
              "-frames:v",
              "1",
              "-c:v",
              "png",
              "-disposition:v",
              "attached_pic",
              "-c:a",
              "libmp3lame"}},
        };
        for (const File& f : files_) {
            // Works on a copy, so the table keeps its arguments without the path.
            std::vector<std::string> args = f.args;
            args.push_back(*dir_ / f.name);
            ASSERT_TRUE(test::Ffmpeg(args)) << f.name;
        }
    }
    // Deletes the folder while the test program is still running normally, instead of leaving it
    // to the destruction of statics at exit.
    static void TearDownTestSuite() { dir_.reset(); }

    static std::unique_ptr<test::TempDir> dir_;
    static std::vector<File> files_;
};

std::unique_ptr<test::TempDir> InProcessProbeTest::dir_;
std::vector<File> InProcessProbeTest::files_;

TEST_F(InProcessProbeTest, CodecsAreFfprobes) {
    for (const File& f : files_) {
        SCOPED_TRACE(f.name);
        const std::string path = *dir_ / f.name;
        CodecInfo mine;
        ASSERT_TRUE(CodecProbeInProcess(path, mine));
        const CodecInfo tools = CodecProbeWithTools(path);
        EXPECT_EQ(mine.videoCodecName, tools.videoCodecName);
        EXPECT_EQ(mine.pixelFormat, tools.pixelFormat);
        EXPECT_EQ(mine.audioCodecName, tools.audioCodecName);
        EXPECT_EQ(mine.hasVideo, tools.hasVideo);
        // Two empty answers would also be equal, so each file must yield at least one codec name.
        // Only one is asked for, as tone.m4a has no video and video_only.mp4 no audio.
        EXPECT_FALSE(mine.videoCodecName.empty() && mine.audioCodecName.empty());
    }
}

TEST_F(InProcessProbeTest, PacketWindowsAndStartAreFfprobes) {
    // From the container start (where a TS seek skips the first frame), mid-GOP, a narrow one
    // around a keyframe, wider than the file, past its end, and one in the 5 s start offset.
    const std::vector<std::pair<double, double>> windows = {{0.0, 1.0},  {0.9, 2.2}, {0.47, 0.49},
                                                            {0.0, 40.0}, {7.0, 9.0}, {4.6, 5.7}};
    int windowsCompared = 0;  // windows with packets in them
    for (const File& f : files_) {
        const std::string path = *dir_ / f.name;
        std::string csv;
        ASSERT_TRUE(media::FormatStartCsv(path, csv)) << f.name;
        const PacketProbe start = ParsePacketProbe(csv);
        const PacketProbe toolStart = ParsePacketProbe(
            Ffprobe({"-v", "error", "-show_entries", "format=start_time", "-of", "csv", path}));
        EXPECT_EQ(start.formatStartKnown, toolStart.formatStartKnown) << f.name;
        EXPECT_EQ(start.formatStart, toolStart.formatStart) << f.name;
        for (const auto& [from, to] : windows) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(from) + "%" +
                         std::to_string(to));
            // Where ffprobe fails (it cannot seek in cover art), so does the in-process way.
            std::string toolCsv;
            // PacketProbeArgs gives the arguments only, so the program goes in front. The command
            // is run directly and not through Ffprobe(), which would count a failing run as a test
            // failure; here failure is a valid answer to compare.
            std::vector<std::string> argv = PacketProbeArgs(path, from, to);
            argv.insert(argv.begin(), media::FindToolPath("ffprobe"));
            const bool toolOk = media::RunCaptured(argv, toolCsv, 20000);
            ASSERT_EQ(media::VideoPacketWindowCsv(path, from, to, csv), toolOk);
            if (!toolOk) continue;
            const PacketProbe mine = ParsePacketProbe(csv);
            const PacketProbe tools = ParsePacketProbe(toolCsv);
            EXPECT_EQ(mine.formatStart, tools.formatStart);
            EXPECT_EQ(mine.packets, tools.packets);
            // Counting one side is enough, as the line above compares the two packet lists.
            windowsCompared += mine.packets.empty() ? 0 : 1;
        }
    }
    // Keeps the test from passing on empty lists alone: ten files with six windows make 60
    // comparisons, and at least half must hold packets.
    EXPECT_GE(windowsCompared, 30);
}

// One context per file kept open across the queries (as the export job keeps them) answers
// each query as a fresh open does, whatever was read and where it was left before: later
// windows before earlier ones, reads from the first packet after seeks, codec queries between.
TEST_F(InProcessProbeTest, KeptOpenFilesAnswerAsFreshOpensDo) {
    struct Query {
        double from;
        double to;
        bool fromFileStart;
    };
    // The order forces moves in both directions: the window from 2.2 to 40 reads to the end of
    // these short files, and the next one has to go back to 0.9.
    const std::vector<Query> queries = {{1.5, 2.5, false}, {0.0, 1.2, true},   {0.3, 0.9, false},
                                        {0.0, 0.5, true},  {2.2, 40.0, false}, {0.9, 2.2, false}};
    for (const File& f : files_) {
        SCOPED_TRACE(f.name);
        const std::string path = *dir_ / f.name;
        std::vector<std::string> fresh;
        for (const Query& q : queries) {
            std::string csv;
            // The return value is ignored because some files cannot answer every window; what gets
            // compared is the text left in csv.
            media::VideoPacketWindowCsv(path, q.from, q.to, csv, q.fromFileStart);
            fresh.push_back(csv);
        }
        // Must come after the loop above, whose answers serve as the reference for fresh opens.
        // Its scope is one file, so nothing is kept open for the next.
        media::ScopedInputReuse reuse;
        // The second round starts from where the last query of the first left the file, a state
        // that the first round's opening query never meets.
        for (int round = 0; round < 2; ++round) {
            for (std::size_t i = 0; i < queries.size(); ++i) {
                std::string csv;
                media::VideoPacketWindowCsv(path, queries[i].from, queries[i].to, csv,
                                            queries[i].fromFileStart);
                EXPECT_EQ(csv, fresh[i]) << "query " << i << " round " << round;
                CodecInfo info;
                EXPECT_TRUE(CodecProbeInProcess(path, info));
            }
        }
    }
}

TEST_F(InProcessProbeTest, UnreadableFilesAreLeftToTheTools) {
    const std::string junk = *dir_ / "junk.mp4";
    test::WriteFile(junk, std::string(4096, 'x'));
    for (const std::string& path : {junk, *dir_ / "missing.mkv", std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        CodecInfo info;
        // Filled beforehand to show that a failed probe clears an old name instead of leaving it
        // to be read as a result.
        info.videoCodecName = "stale";
        EXPECT_FALSE(CodecProbeInProcess(path, info));
        EXPECT_TRUE(info.videoCodecName.empty());
        std::string csv = "stale";
        EXPECT_FALSE(media::FormatStartCsv(path, csv));
        EXPECT_FALSE(media::VideoPacketWindowCsv(path, 0, 1, csv));
        // Checked after both calls have failed: the old text must be gone by then.
        EXPECT_TRUE(csv.empty());
    }
}

}  // namespace
}  // namespace zx::exporting
