// The exact smart cut on real media: every exported segment starts on the chosen frame, shows
// each later frame once and in order, keeps its audio in step and decodes without errors,
// for the containers and codecs a user brings.
#include <gtest/gtest.h>

#include <cmath>

#include "export/export_itest_media.h"

namespace zx::exporting::itest {
namespace {

struct CutCase {
    const char* name;
    const char* ext;
    SourceSpec source;
    double start;
    double end;
    const char* tag;  // the log line that tells how the segment was made
    bool smartCut = true;
    int firstFrame = -1;  // -1: the frame at `start`
};

// 25 fps sources with keyframes every 2 s (0, 2, 4); frame n is shown at n / 25 s.
const CutCase kCases[] = {
    {"mp4_h264_across_two_keyframes", "mp4", {}, 1.0, 5.0, "[SMART]"},
    {"mkv_h264_across_two_keyframes", "mkv", {}, 1.0, 5.0, "[SMART]"},
    {"mov_h264", "mov", {}, 1.0, 5.0, "[SMART]"},
    {"ts_h264", "ts", {}, 1.0, 5.0, "[SMART]"},
    {"mp4_h264_without_audio", "mp4", {.audio = false}, 1.4, 4.6, "[SMART]"},
    {"mkv_h264_ends_before_the_keyframe", "mkv", {}, 0.6, 1.8, "[SMART]"},
    {"mkv_h264_starts_on_a_keyframe", "mkv", {}, 2.0, 4.5, "[FAST]"},
    {"ts_h264_starts_on_a_keyframe", "ts", {}, 2.0, 4.5, "[FAST]"},
    {"mkv_h264_long_segment", "mkv", {.seconds = 40.0}, 1.0, 38.0, "[SMART]"},
    {"mkv_h264_from_the_first_frame", "mkv", {}, 0.0, 2.5, "[FAST]"},
    {"mp4_h264_from_the_first_frame", "mp4", {}, 0.0, 2.5, "[FAST]"},
    {"mkv_h264_open_gop", "mkv", {.openGop = true}, 1.0, 5.0, "[SMART]"},
    {"mkv_h265_closed_gop", "mkv", {.codec = "h265"}, 1.0, 5.0, "[SMART]"},
    {"mp4_h265_closed_gop", "mp4", {.codec = "h265"}, 1.0, 5.0, "[SMART]"},
    {"mp4_h265_open_gop", "mp4", {.codec = "h265", .openGop = true}, 1.0, 5.0, "[SMART]"},
    // The keyframe at 2 s opens its group with leading pictures: the copy starts there all
    // the same, without them, and the head covers their times.
    {"mp4_h265_open_gop_with_a_later_closed_keyframe",
     "mp4",
     {.codec = "h265", .openGop = true, .idrAt4 = true},
     1.0,
     5.5,
     "[SMART] 구간 1/1 — 경계 1.000000초"},
    // Without smart cut the copy starts exactly on the keyframe before the start: an input
    // seek would begin Matroska a group early and MPEG-TS a group late.
    {"mkv_h264_plain_copy_from_the_keyframe_before",
     "mkv",
     {},
     3.0,
     5.0,
     "(스마트 컷 해제)",
     false,
     50},
    {"ts_h264_plain_copy_from_the_keyframe_before",
     "ts",
     {},
     3.0,
     5.0,
     "(스마트 컷 해제)",
     false,
     50},
    {"ts_h265_open_gop", "ts", {.codec = "h265", .openGop = true}, 1.0, 5.0, "[SMART]"},
};

// Test names and failure messages show the case by its name.
void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class SmartCutExact : public ::testing::TestWithParam<CutCase> {};

TEST_P(SmartCutExact, SegmentStartsOnTheChosenFrameAndEveryFrameFollowsOnce) {
    const CutCase& c = GetParam();
    zx::test::TempDir dir;
    const std::string src = dir / (std::string("src.") + c.ext);
    ASSERT_TRUE(MakeSource(src, c.source));
    const auto before = FileHash(src);

    core::ExportSettings settings = FastSeparate();
    settings.smartCut = c.smartCut;
    JobRun run = Export(settings, {Item(src, c.start, c.end)}, dir.path());
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.result.ok) << run.result.message;
    ASSERT_EQ(run.result.outputs.size(), 1u);
    EXPECT_TRUE(run.Logged(c.tag));
    const std::string out = run.result.outputs[0];

    const std::vector<int> frames = ReadBarcodes(out);
    const int first =
        c.firstFrame >= 0 ? c.firstFrame : static_cast<int>(std::lround(c.start * 25));
    const int wanted = static_cast<int>(std::floor(c.end * 25 + 1e-9)) - first;
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), first);
    EXPECT_TRUE(Consecutive(frames)) << ::testing::PrintToString(frames);
    // The copied end closes its reorder group, so a few frames past the end may follow.
    EXPECT_GE(static_cast<int>(frames.size()), wanted);
    EXPECT_LE(static_cast<int>(frames.size()), wanted + 4);
    EXPECT_EQ(DecodeErrors(out), "");
    // H.265 in MP4 and MOV is tagged hvc1, the sample entry most players accept; the head's
    // and the copy's parameter sets stay in band.
    if (c.source.codec == "h265" && (std::string(c.ext) == "mp4" || std::string(c.ext) == "mov")) {
        EXPECT_EQ(Probe(out, "v:0", "stream=codec_tag_string"), "hvc1");
    }
    if (c.source.audio) {
        ASSERT_TRUE(HasStream(out, "a:0"));
        const Span audio = StreamSpan(out, "a:0");
        const Span video = StreamSpan(out, "v:0");
        EXPECT_LT(std::fabs(audio.begin - video.begin), 1.0 / 25);
        // Audio as long as the video: one continuous cut that cannot run ahead after the join.
        EXPECT_NEAR(audio.end - audio.begin, frames.size() / 25.0, 1.0 / 25);
    } else {
        EXPECT_FALSE(HasStream(out, "a:0"));
    }
    EXPECT_EQ(FileHash(src), before);
}

INSTANTIATE_TEST_SUITE_P(Sources, SmartCutExact, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Two smart-cut segments of one source joined into one file: each piece keeps its frames,
// and the join does not repeat or lose any.
TEST(SmartCutJoin, JoinedSegmentsKeepEveryFrameOfEachPiece) {
    zx::test::TempDir dir;
    const std::string src = dir / "src.mkv";
    ASSERT_TRUE(MakeSource(src));
    const auto before = FileHash(src);
    core::ExportSettings s;  // merge on, smart cut on
    JobRun run = Export(s, {Item(src, 0.6, 2.6), Item(src, 3.2, 4.4)}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    ASSERT_EQ(run.result.outputs.size(), 1u);
    const std::vector<int> frames = ReadBarcodes(run.result.outputs[0]);
    ASSERT_FALSE(frames.empty());
    std::size_t split = 1;
    while (split < frames.size() && frames[split] == frames[split - 1] + 1) ++split;
    ASSERT_LT(split, frames.size());
    const std::vector<int> a(frames.begin(), frames.begin() + static_cast<long>(split));
    const std::vector<int> b(frames.begin() + static_cast<long>(split), frames.end());
    EXPECT_EQ(a.front(), 15);
    EXPECT_GE(a.back(), 64);
    EXPECT_EQ(b.front(), 80);
    EXPECT_TRUE(Consecutive(b)) << ::testing::PrintToString(b);
    EXPECT_GE(b.back(), 109);
    EXPECT_EQ(DecodeErrors(run.result.outputs[0]), "");
    EXPECT_EQ(FileHash(src), before);
}

}  // namespace
}  // namespace zx::exporting::itest
