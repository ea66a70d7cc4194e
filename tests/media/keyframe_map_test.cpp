// The keyframe map delivers ffprobe's packet-flag list whichever way it takes. Every case is a
// small file made by ffmpeg; the reference is ffprobe's own listing of the same file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "media/keyframe_map.h"
#include "support/test_support.h"
#include "tool_folder.h"

namespace zx::media {
namespace {

using test::Ffmpeg;

struct ContainerCase {
    const char* name;
    const char* file;
    std::vector<std::string> outputArgs;  // codec and container options
    KeyframeSource expected;              // the way ReadKeyframeMap must take
};

const std::vector<std::string> kX264BFrames = {"-c:v", "libx264", "-preset",  "veryfast",
                                               "-bf",  "3",       "-pix_fmt", "yuv420p"};

std::vector<std::string> With(std::vector<std::string> base, std::vector<std::string> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

std::vector<ContainerCase> Cases() {
    return {
        {"mp4_gop12_bframes", "a.mp4", With(kX264BFrames, {"-g", "12"}), KeyframeSource::kIndex},
        {"mp4_forced_irregular_gops", "b.mp4",
         With(kX264BFrames, {"-g", "50", "-force_key_frames", "0,0.28,1.12,1.6,2.44"}),
         KeyframeSource::kIndex},
        {"mp4_open_gop", "c.mp4", With(kX264BFrames, {"-g", "10", "-x264-params", "open-gop=1"}),
         KeyframeSource::kIndex},
        {"mp4_all_intra", "k.mp4", With(kX264BFrames, {"-g", "1"}), KeyframeSource::kIndex},
        {"mp4_start_offset", "d.mp4", With(kX264BFrames, {"-g", "9", "-output_ts_offset", "2.5"}),
         KeyframeSource::kIndex},
        {"mp4_fragmented", "e.mp4",
         With(kX264BFrames, {"-g", "8", "-movflags", "frag_keyframe+empty_moov"}),
         KeyframeSource::kPacketScan},
        {"mov_gop25_bframes", "f.mov", With(kX264BFrames, {"-g", "25", "-keyint_min", "25"}),
         KeyframeSource::kIndex},
        {"mkv_gop7_bframes", "g.mkv", With(kX264BFrames, {"-g", "7"}), KeyframeSource::kPacketScan},
        {"mkv_start_offset", "h.mkv", With(kX264BFrames, {"-g", "11", "-output_ts_offset", "3"}),
         KeyframeSource::kPacketScan},
        {"webm_vp8",
         "i.webm",
         {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "200k", "-g", "13",
          "-c:a", "libopus"},
         KeyframeSource::kPacketScan},
        {"ts_gop15_bframes", "j.ts", With(kX264BFrames, {"-g", "15"}), KeyframeSource::kPacketScan},
    };
}

void PrintTo(const ContainerCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyframeMapTest : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(KeyframeMapTest, EveryWayGivesFfprobesList) {
    const ContainerCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir / c.file;
    // 3 s at 25 fps with sound, so audio packets interleave with the video ones.
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=3",
                                     "-f", "lavfi", "-i", "sine=frequency=440:duration=3"};
    args.insert(args.end(), c.outputArgs.begin(), c.outputArgs.end());
    if (std::string(c.file).find(".webm") == std::string::npos)
        args.insert(args.end(), {"-c:a", "aac"});
    args.push_back(path);
    ASSERT_TRUE(Ffmpeg(args));

    std::vector<double> reference;
    ASSERT_TRUE(KeyframesFromFfprobe(path, reference));
    ASSERT_GE(reference.size(), 2u) << "the case must have several GOPs";

    std::vector<double> scan;
    ASSERT_TRUE(KeyframesFromPacketScan(path, scan));
    EXPECT_EQ(scan, reference);

    std::vector<double> index;
    const bool indexed = KeyframesFromIndex(path, index);
    EXPECT_EQ(indexed, c.expected == KeyframeSource::kIndex);
    if (indexed) {
        EXPECT_EQ(index, reference);
    }

    std::vector<double> map;
    KeyframeSource source = KeyframeSource::kNone;
    ASSERT_TRUE(ReadKeyframeMap(path, map, &source));
    EXPECT_EQ(source, c.expected) << KeyframeSourceName(source);
    EXPECT_EQ(map, reference);
}

INSTANTIATE_TEST_SUITE_P(Containers, KeyframeMapTest, ::testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(KeyframeMap, StreamCopyWithEditListAndAudioFirst) {
    // A stream copy cut from the middle carries an edit list whose leading samples are
    // discarded; audio as the first track moves the video stream to index 1.
    test::TempDir dir;
    const std::string source = dir / "src.mp4";
    ASSERT_TRUE(Ffmpeg(With({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=4", "-f",
                             "lavfi", "-i", "sine=duration=4"},
                            With(kX264BFrames, {"-g", "10", "-c:a", "aac", source}))));
    const std::string cut = dir / "cut.mp4";
    ASSERT_TRUE(
        Ffmpeg({"-ss", "1.3", "-i", source, "-map", "0:a", "-map", "0:v", "-c", "copy", cut}));
    std::vector<double> reference;
    ASSERT_TRUE(KeyframesFromFfprobe(cut, reference));
    ASSERT_FALSE(reference.empty());
    std::vector<double> map;
    KeyframeSource source_ = KeyframeSource::kNone;
    ASSERT_TRUE(ReadKeyframeMap(cut, map, &source_));
    EXPECT_EQ(source_, KeyframeSource::kIndex);
    EXPECT_EQ(map, reference);
}

TEST(KeyframeMap, FilesWithoutVideoOrUnreadable) {
    test::TempDir dir;
    // Audio only: nothing to list, but the file was read.
    const std::string audio = dir / "tone.m4a";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", audio}));
    std::vector<double> times = {1.0};
    KeyframeSource source = KeyframeSource::kNone;
    EXPECT_TRUE(ReadKeyframeMap(audio, times, &source));
    EXPECT_TRUE(times.empty());
    EXPECT_EQ(source, KeyframeSource::kPacketScan);

    // Not media at all, and a missing file: no way works.
    const std::string junk = dir / "junk.mp4";
    test::WriteFile(junk, std::string(4096, 'x'));
    for (const std::string& path : {junk, dir / "missing.mp4", std::string()}) {
        times = {1.0};
        EXPECT_FALSE(ReadKeyframeMap(path, times, &source)) << path;
        EXPECT_TRUE(times.empty());
        EXPECT_EQ(source, KeyframeSource::kNone);
    }
}

TEST(KeyframeMap, FfprobeTakesOverWhenTheFileCannotBeOpenedInProcess) {
    test::TempDir media;
    const std::string junk = media / "odd.bin";
    test::WriteFile(junk, std::string(2048, '\x07'));
    ToolFolder tools;
    // The fake tool checks that it got the scan's arguments, then lists packets.
    tools.AddScript("ffprobe",
                    "[ \"$6\" = packet=pts_time,flags ] && [ \"$9\" = '" + junk +
                        "' ] || exit 3\n"
                        "printf '2.000000,K_\\n0.500000,K_\\n1.000000,__\\nN/A,K_\\n'\n");
    std::vector<double> times;
    KeyframeSource source = KeyframeSource::kNone;
    ASSERT_TRUE(ReadKeyframeMap(junk, times, &source));
    EXPECT_EQ(source, KeyframeSource::kFfprobe);
    EXPECT_EQ(times, (std::vector<double>{0.5, 2.0}));
}

TEST(KeyframeMap, NoFfprobeAndUnreadableFails) {
    test::TempDir media;
    const std::string junk = media / "odd.bin";
    test::WriteFile(junk, std::string(2048, '\x07'));
    ToolFolder tools;  // empty: no ffprobe anywhere
    std::vector<double> times;
    KeyframeSource source = KeyframeSource::kIndex;
    EXPECT_FALSE(ReadKeyframeMap(junk, times, &source));
    EXPECT_EQ(source, KeyframeSource::kNone);
}

}  // namespace
}  // namespace zx::media
