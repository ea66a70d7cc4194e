// The keyframe map delivers ffprobe's packet-flag list whichever way it takes. Every case is a
// small file made by ffmpeg; the reference is ffprobe's own listing of the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "media/keyframe_map.h"
#include "support/test_support.h"
#include "tool_folder.h"

namespace zx::media {
namespace {

using test::Ffmpeg;

// Reads the keyframe times of generated files by each way the media code offers and demands lists
// equal to the reference down to the last bit of each double. Rows from Cases() drive the
// parameterized test and also fix which way ReadKeyframeMap has to report, so a silent fall to a
// slower way fails too. The single tests after it cover what a row can't express: a stream copy,
// tracks shifted apart, files cut short, files without video, and ffprobe replaced or absent.
struct ContainerCase {
    const char* name;
    const char* file;
    std::vector<std::string> outputArgs;  // codec and container options
    KeyframeSource expected;              // the way ReadKeyframeMap must take
    // Rows that leave out the last value get true. It is read only when the expected way is kIndex
    // or kHeaderWalk; packet-scan rows go through the branch that expects KeyframesFromContainer
    // to refuse.
    bool startFromHeaders = true;         // the container start is known without libavformat
};

// ffprobe's format start_time of the file, as it prints it.
double FfprobeStart(const std::string& path) {
    const test::ProgramResult r = test::RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", path});
    // strtod gives 0 for empty or non-numeric output, which looks like a real start of 0, so the
    // exit code is what tells a failed run apart.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return std::strtod(r.out.c_str(), nullptr);
}

// The container start read from the headers is ffprobe's, when the headers tell it.
void ExpectStartLikeFfprobe(const std::string& path, bool fromHeaders) {
    std::vector<double> times;
    std::optional<double> start;
    // ASSERT leaves only this helper, so the calling test goes on with its remaining checks or
    // cases.
    ASSERT_TRUE(KeyframesFromContainer(path, times, &start)) << path;
    EXPECT_EQ(start.has_value(), fromHeaders) << path;
    // The comparison is exact: the start must be the same double as the one parsed from ffprobe's
    // printed decimals, with no tolerance for rounding.
    if (start) {
        EXPECT_EQ(*start, FfprobeStart(path)) << path;
    }
}

// B-frames make decode order differ from presentation order, so a reader that reports decode
// times, or forgets the composition offset, gives a list that differs from the reference.
const std::vector<std::string> kX264BFrames = {"-c:v", "libx264", "-preset",  "veryfast",
                                               "-bf",  "3",       "-pix_fmt", "yuv420p"};

// Takes its lists by value, so the shared constants stay as they are. Order is kept, base first,
// which matters because ffmpeg applies options to the file that follows them.
std::vector<std::string> With(std::vector<std::string> base, std::vector<std::string> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Equal keyint and min-keyint fix the GOP at 10 frames, so at 25 fps the keyframes are 0.4 s
// apart: 0, 0.4, 0.8 and so on.
const std::vector<std::string> kX265 = {
    "-c:v",      "libx265",      "-preset",
    "ultrafast", "-x265-params", "log-level=error:bframes=3:keyint=10:min-keyint=10"};

std::vector<ContainerCase> Cases() {
    using enum KeyframeSource;
    // Times follow from 25 fps, 0.04 s a frame: "-g 12" allows at most 0.48 s between keyframes,
    // and the forced times 0.28, 1.12, 1.6 and 2.44 are frames 7, 28, 40 and 61. A new row needs a
    // GOP short enough to give two keyframes within 3 s.
    return {
        {"mp4_gop12_bframes", "a.mp4", With(kX264BFrames, {"-g", "12"}), kIndex},
        {"mp4_forced_irregular_gops", "b.mp4",
         With(kX264BFrames, {"-g", "50", "-force_key_frames", "0,0.28,1.12,1.6,2.44"}), kIndex},
        {"mp4_open_gop", "c.mp4", With(kX264BFrames, {"-g", "10", "-x264-params", "open-gop=1"}),
         kIndex},
        {"mp4_all_intra", "k.mp4", With(kX264BFrames, {"-g", "1"}), kIndex},
        {"mp4_start_offset", "d.mp4", With(kX264BFrames, {"-g", "9", "-output_ts_offset", "2.5"}),
         kIndex},
        {"mp4_no_edit_list", "l.mp4", With(kX264BFrames, {"-g", "8", "-use_editlist", "0"}),
         kIndex},
        {"mp4_hevc_bframes", "m.mp4", With(kX265, {"-tag:v", "hvc1"}), kIndex},
        {"mp4_start_5s", "s.mp4", With(kX264BFrames, {"-g", "25", "-output_ts_offset", "5"}),
         kIndex},
        {"mp4_no_edit_list_start_offset", "t.mp4",
         With(kX264BFrames, {"-g", "8", "-use_editlist", "0", "-output_ts_offset", "1.5"}), kIndex},
        {"mp4_fragmented", "e.mp4",
         With(kX264BFrames, {"-g", "8", "-movflags", "frag_keyframe+empty_moov"}), kPacketScan,
         false},
        {"mov_gop25_bframes", "f.mov", With(kX264BFrames, {"-g", "25", "-keyint_min", "25"}),
         kIndex},
        {"mov_no_bframes",
         "n.mov",
         {"-c:v", "libx264", "-preset", "veryfast", "-bf", "0", "-g", "6", "-pix_fmt", "yuv420p"},
         kIndex},
        {"mov_start_offset", "u.mov", With(kX264BFrames, {"-g", "10", "-output_ts_offset", "1.5"}),
         kIndex},
        // A timecode track: its start follows rules of its own, so libavformat is asked.
        {"mov_timecode", "v.mov", With(kX264BFrames, {"-g", "10", "-timecode", "01:00:00:00"}),
         kIndex, false},
        {"mkv_gop7_bframes", "g.mkv", With(kX264BFrames, {"-g", "7"}), kIndex},
        {"mkv_start_offset", "h.mkv", With(kX264BFrames, {"-g", "11", "-output_ts_offset", "3"}),
         kIndex},
        {"mkv_without_cues_start_5s", "w.mkv",
         With(kX264BFrames, {"-g", "12", "-seekable", "0", "-output_ts_offset", "5"}), kHeaderWalk},
        {"mkv_open_gop", "o.mkv", With(kX264BFrames, {"-g", "10", "-x264-params", "open-gop=1"}),
         kIndex},
        {"mkv_hevc", "p.mkv", kX265, kIndex},
        // Written as to a pipe: no Cues, the clusters are walked.
        {"mkv_without_cues", "q.mkv", With(kX264BFrames, {"-g", "9", "-seekable", "0"}),
         kHeaderWalk},
        {"webm_vp8",
         "i.webm",
         {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "200k", "-g", "13",
          "-c:a", "libopus"},
         kIndex},
        {"webm_vp9_without_cues",
         "r.webm",
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "200k", "-g",
          "11", "-c:a", "libopus", "-seekable", "0"},
         kHeaderWalk},
        {"ts_gop15_bframes", "j.ts", With(kX264BFrames, {"-g", "15"}), kPacketScan, false},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ContainerCase; without it a failure would print the struct as raw bytes.
void PrintTo(const ContainerCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state: each row makes its file in its own temporary folder, so rows don't depend on
// each other or on their order.
class KeyframeMapTest : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(KeyframeMapTest, EveryWayGivesFfprobesList) {
    const ContainerCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir / c.file;
    // 3 s at 25 fps with sound, so audio packets interleave with the video ones.
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=3",
                                     "-f", "lavfi", "-i", "sine=frequency=440:duration=3"};
    args.insert(args.end(), c.outputArgs.begin(), c.outputArgs.end());
    const std::string file = c.file;
    // The container is told from the file name in the row. WebM rows bring their own libopus
    // option, since WebM doesn't take AAC; the others get AAC here.
    const bool webm = file.find(".webm") != std::string::npos;
    const bool matroska = webm || file.find(".mkv") != std::string::npos;
    if (!webm) args.insert(args.end(), {"-c:a", "aac"});
    // The output path goes last, because the options before it apply to it.
    args.push_back(path);
    ASSERT_TRUE(Ffmpeg(args));

    std::vector<double> reference;
    ASSERT_TRUE(KeyframesFromFfprobe(path, reference));
    // With a single keyframe at the start, a reader that stops after the first one would pass.
    ASSERT_GE(reference.size(), 2u) << "the case must have several GOPs";

    std::vector<double> scan;
    // The scan must work for every row, also where the map is expected to take a quicker way.
    ASSERT_TRUE(KeyframesFromPacketScan(path, scan));
    EXPECT_EQ(scan, reference);

    std::vector<double> index;
    const bool indexed = KeyframesFromIndex(path, index);
    // A container without a usable index must be refused, not answered with a partial list; the
    // lists are compared only after a success.
    EXPECT_EQ(indexed, c.expected == KeyframeSource::kIndex);
    if (indexed) {
        EXPECT_EQ(index, reference);
    }

    // Every Matroska file can be walked, Cues or not.
    std::vector<double> walk;
    EXPECT_EQ(KeyframesFromHeaderWalk(path, walk), matroska);
    if (matroska) {
        EXPECT_EQ(walk, reference);
    }

    std::vector<double> map;
    KeyframeSource source = KeyframeSource::kNone;
    ASSERT_TRUE(ReadKeyframeMap(path, map, &source));
    // Matroska rows with Cues pass both the index and the walk above, yet expect kIndex here,
    // which pins the index as the preferred way.
    EXPECT_EQ(source, c.expected) << KeyframeSourceName(source);
    EXPECT_EQ(map, reference);

    if (c.expected == KeyframeSource::kIndex || c.expected == KeyframeSource::kHeaderWalk) {
        ExpectStartLikeFfprobe(path, c.startFromHeaders);
    } else {
        // Starts with a value so that the check below proves a refusal clears it, rather than
        // leaving an old start behind.
        std::optional<double> start = 1.0;
        EXPECT_FALSE(KeyframesFromContainer(path, map, &start));
        EXPECT_FALSE(start.has_value());
    }
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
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
    // With "-g 10" keyframes lie at most 0.4 s apart, at 1.2 and 1.6 s around the cut. A copy
    // can't begin inside a GOP, so it takes samples from before 1.3 s. The audio map comes first
    // to put the sound in track 0.
    ASSERT_TRUE(
        Ffmpeg({"-ss", "1.3", "-i", source, "-map", "0:a", "-map", "0:v", "-c", "copy", cut}));
    std::vector<double> reference;
    ASSERT_TRUE(KeyframesFromFfprobe(cut, reference));
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(reference.empty());
    std::vector<double> map;
    KeyframeSource source_ = KeyframeSource::kNone;
    ASSERT_TRUE(ReadKeyframeMap(cut, map, &source_));
    EXPECT_EQ(source_, KeyframeSource::kIndex);
    EXPECT_EQ(map, reference);
}

TEST(KeyframeMap, ContainerStartWithTracksShiftedApart) {
    // Tracks that start at different times: the earliest audio or video start counts, and
    // subtitles count when they lead by less than a second. The codec delay of Opus moves its
    // track before zero.
    test::TempDir dir;
    const std::string subtitles = dir / "s.srt";
    test::WriteFile(subtitles,
                    "1\n00:00:00,300 --> 00:00:00,900\nhello\n\n"
                    "2\n00:00:01,200 --> 00:00:01,800\nbye\n");
    const std::vector<std::string> video = {"-f", "lavfi", "-i",
                                            "testsrc2=size=160x90:rate=25:duration=2"};
    const std::vector<std::string> audio = {"-f", "lavfi", "-i", "sine=duration=2"};
    const std::vector<std::string> late = {"-itsoffset", "1.5"};
    const std::vector<std::string> x264 = With(kX264BFrames, {"-g", "10"});
    const std::vector<std::string> vp8 = {"-c:v",      "libvpx", "-deadline", "realtime",
                                          "-cpu-used", "8",      "-g",        "10"};
    struct Case {
        const char* file;
        std::vector<std::string> args;
        bool fromHeaders;
    };
    // "-itsoffset" shifts only the input after it, so the place of "late" decides which track
    // moves: before the video in the first row, before the audio in the next two. In
    // subtitles_lead.mkv picture and sound move by 1.5 s and the subtitles by 1 s, so the first
    // cue leads by less than a second.
    const std::vector<Case> cases = {
        {"video_late.mp4", With(With(late, video), With(audio, With(x264, {"-c:a", "aac"}))), true},
        {"audio_late.mov", With(video, With(late, With(audio, With(x264, {"-c:a", "aac"})))), true},
        {"audio_late.mkv", With(video, With(late, With(audio, With(x264, {"-c:a", "aac"})))), true},
        {"subtitles_lead.mkv",
         With(With(late, video),
              With(late, With(audio, With({"-itsoffset", "1", "-i", subtitles, "-map", "0", "-map",
                                           "1", "-map", "2", "-c:s", "srt"},
                                          With(x264, {"-c:a", "aac"}))))),
         true},
        {"opus.webm", With(video, With(audio, With(vp8, {"-c:a", "libopus"}))), true},
        // mov_text subtitles: asked of libavformat.
        {"subtitles.mp4",
         With(video, With(audio, With({"-i", subtitles, "-map", "0", "-map", "1", "-map", "2",
                                       "-c:s", "mov_text"},
                                      With(x264, {"-c:a", "aac"})))),
         false},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.file;
        ASSERT_TRUE(Ffmpeg(With(c.args, {path}))) << c.file;
        ExpectStartLikeFfprobe(path, c.fromHeaders);
    }
}

TEST(KeyframeMap, TruncatedFilesEndWhereFfprobesListEnds) {
    // A copy cut off in the middle: the index readers refuse it, the list still matches.
    test::TempDir dir;
    for (const char* name : {"whole.mp4", "whole.mkv"}) {
        const std::string whole = dir / name;
        std::vector<std::string> args = {"-f", "lavfi", "-i",
                                         "testsrc2=size=160x90:rate=25:duration=3"};
        args.insert(args.end(), kX264BFrames.begin(), kX264BFrames.end());
        // "+faststart" moves the MP4 index to the front, so it survives the cut and the file still
        // opens, though the index lists samples past the new end.
        args.insert(args.end(), {"-g", "10", "-movflags", "+faststart", whole});
        ASSERT_TRUE(Ffmpeg(args));
        const std::string bytes = test::ReadFile(whole);
        const std::string cut = dir / (std::string("cut_") + name);
        // Keeps the first 60 percent: of 100000 bytes, 60000 remain.
        test::WriteFile(cut, bytes.substr(0, bytes.size() * 6 / 10));
        std::vector<double> reference;
        ASSERT_TRUE(KeyframesFromFfprobe(cut, reference));
        std::vector<double> times;
        EXPECT_FALSE(KeyframesFromIndex(cut, times)) << name;
        // The MP4 fails here for not being Matroska, the MKV for ending early.
        EXPECT_FALSE(KeyframesFromHeaderWalk(cut, times)) << name;
        KeyframeSource source = KeyframeSource::kNone;
        ASSERT_TRUE(ReadKeyframeMap(cut, times, &source)) << name;
        EXPECT_EQ(source, KeyframeSource::kPacketScan) << name;
        EXPECT_EQ(times, reference) << name;
    }
}

TEST(KeyframeMap, FilesWithoutVideoOrUnreadable) {
    test::TempDir dir;
    // Audio only: nothing to list, but the file was read.
    const std::string audio = dir / "tone.m4a";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", audio}));
    // The stale entry shows that a successful read without video empties the list.
    std::vector<double> times = {1.0};
    KeyframeSource source = KeyframeSource::kNone;
    EXPECT_TRUE(ReadKeyframeMap(audio, times, &source));
    EXPECT_TRUE(times.empty());
    EXPECT_EQ(source, KeyframeSource::kPacketScan);

    // Not media at all, and a missing file: no way works.
    const std::string junk = dir / "junk.mp4";
    test::WriteFile(junk, std::string(4096, 'x'));
    // On the first pass source still holds kPacketScan from the audio file, so the kNone check
    // proves that failure resets it. The list is refilled on each pass for the same reason.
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
    // Starts as kIndex so that kNone at the end can only come from the failed call.
    KeyframeSource source = KeyframeSource::kIndex;
    EXPECT_FALSE(ReadKeyframeMap(junk, times, &source));
    EXPECT_EQ(source, KeyframeSource::kNone);
}

}  // namespace
}  // namespace zx::media
