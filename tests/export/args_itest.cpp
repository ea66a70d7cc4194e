// The argument builders against the real ffmpeg: every template runs, writes what it should,
// and the concat list reads back paths with quotes and spaces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "export/ffmpeg_args.h"
#include "support/test_support.h"

namespace zx::exporting {
namespace {

using test::TempDir;

// Runs ffmpeg the way the export runner does: program, the fixed options, then the arguments.
bool RunFfmpegArgs(const Args& args) {
    // With -y an existing output is overwritten instead of ffmpeg asking about it. The error log
    // level keeps r.err down to error messages, which the failure text below prints beside the
    // quoted command.
    std::vector<std::string> argv{"ffmpeg", "-y", "-hide_banner", "-nostats", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ProgramResult r = test::RunProgram(argv);
    // A non-fatal EXPECT, because gtest's ASSERT macros need a function returning void. The
    // callers wrap the returned bool in ASSERT_TRUE, so a test stops before probing an output that
    // was not made.
    EXPECT_EQ(r.exitCode, 0) << ShellQuoteCommand(argv) << "\n" << r.err;
    return r.exitCode == 0;
}

// ffprobe's answer to one -show_entries query, trimmed.
std::string Probe(const std::string& path, const std::string& stream, const std::string& entry) {
    std::vector<std::string> argv{"ffprobe", "-v", "error"};
    // An empty stream leaves the selector out, as container-level queries such as format=duration
    // need. A selector that matches no stream prints nothing, and the tests read that "" as "no
    // such stream".
    if (!stream.empty()) argv.insert(argv.end(), {"-select_streams", stream});
    argv.insert(argv.end(), {"-show_entries", entry, "-of", "csv=p=0", path});
    std::string out = test::RunProgram(argv).out;
    // Trims the end only: line breaks between the answers of several streams stay in the result.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ','))
        out.pop_back();
    return out;
}

// atof gives 0 for text that is not a number, so an output ffprobe cannot read shows up as 0 s and
// fails the duration checks.
double Duration(const std::string& path) {
    return std::atof(Probe(path, "", "format=duration").c_str());
}

// The source clip is made once for the whole suite and shared through a static pointer, since the
// suite hooks run without a fixture object. Tests read src.mp4 and add outputs under names of
// their own; changing the clip would affect the tests that run later.
class ArgsWithFfmpeg : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        // At 25 fps, -g 25 puts keyframes at most one second apart. A stream copy can start
        // cleanly only on a keyframe, so the cuts below use whole seconds and can expect close
        // durations.
        ASSERT_TRUE(test::MakeVideo(*dir / "src.mp4", 3.0, 25, true, {"-g", "25"}));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static TempDir* dir;
};
TempDir* ArgsWithFfmpeg::dir = nullptr;

TEST_F(ArgsWithFfmpeg, FastCopyFinalAndPieceForJoining) {
    ASSERT_TRUE(
        RunFfmpegArgs(FastCopyArgs({*dir / "src.mp4", 1.0, 1.0, false, false, *dir / "fc.mp4"})));
    EXPECT_NEAR(Duration(*dir / "fc.mp4"), 1.0, 0.1);
    ASSERT_TRUE(
        RunFfmpegArgs(FastCopyArgs({*dir / "src.mp4", 0.0, 2.0, true, true, *dir / "piece.ts"})));
    EXPECT_EQ(Probe(*dir / "piece.ts", "", "format=format_name"), "mpegts");
    EXPECT_EQ(Probe(*dir / "piece.ts", "a", "stream=codec_name"), "");  // audio removed
}

TEST_F(ArgsWithFfmpeg, ConvertVideoSeparateAndJoinedThenConcatJoin) {
    ExportSettings s;
    s.mode = core::ExportMode::Convert;
    s.quality = 3;
    s.speed = 2.0;
    s.frameRate = core::FrameRateChoice::Fps30;
    ConvertVideoSpec spec;
    spec.source = *dir / "src.mp4";
    spec.start = 0.0;
    // The spec takes the length after the speed change: 2 s of source at 2x give 1 s of output,
    // which the duration check expects.
    spec.outputDuration = 2.0 / s.speed;
    spec.filterChain = VideoFilterChain(s, false, {});
    spec.videoArgs = VideoEncoderArgsFor(s, false).args;
    spec.audioArgs = AudioArgs(s);
    spec.speed = s.speed;
    spec.output = *dir / "conv.mp4";
    ASSERT_TRUE(RunFfmpegArgs(ConvertVideoArgs(spec)));
    EXPECT_NEAR(Duration(*dir / "conv.mp4"), 1.0, 0.15);
    EXPECT_EQ(Probe(*dir / "conv.mp4", "v:0", "stream=r_frame_rate"), "30/1");

    // Two pieces normalised for joining into one frame, then joined by copy.
    s.speed = 1.0;
    JoinedFrame frame{320, 180, 30.0};
    spec.filterChain = VideoFilterChain(s, true, frame);
    spec.audioArgs = JoinAudioArgs(s, false, "mp4");
    spec.speed = 1.0;
    // Marks the output as a piece to be joined. The pieces must agree in their stream parameters,
    // as the join copies packets without encoding them again.
    spec.intermediate = true;
    std::vector<std::string> pieces;
    for (int i = 0; i < 2; ++i) {
        // The pieces take source seconds 0–1 and 1–2, so the joined file should last about 2 s.
        spec.start = i * 1.0;
        spec.outputDuration = 1.0;
        spec.output = *dir / ("seg_00" + std::to_string(i) + ".mp4");
        ASSERT_TRUE(RunFfmpegArgs(ConvertVideoArgs(spec)));
        pieces.push_back(spec.output);
    }
    EXPECT_EQ(Probe(pieces[0], "v:0", "stream=width,height"), "320,180");
    // The joining arguments fix the sample rate and channel count, whatever the source has.
    EXPECT_EQ(Probe(pieces[0], "a:0", "stream=sample_rate,channels"), "48000,2");
    ASSERT_TRUE(WriteConcatList(*dir / "list.txt", pieces));
    ASSERT_TRUE(RunFfmpegArgs(ConcatJoinArgs(*dir / "list.txt", *dir / "joined.mp4")));
    EXPECT_NEAR(Duration(*dir / "joined.mp4"), 2.0, 0.15);
}

TEST_F(ArgsWithFfmpeg, ConvertAudioAndMp3Extraction) {
    ExportSettings s;
    s.speed = 0.5;
    // One source second from 0.5 s at half speed: 1.0 / 0.5 = 2 s of output.
    ConvertAudioSpec spec{*dir / "src.mp4", 0.5,   1.0 / s.speed, AudioArgs(s),
                          s.speed,          false, *dir / "a.m4a"};
    ASSERT_TRUE(RunFfmpegArgs(ConvertAudioArgs(spec)));
    EXPECT_NEAR(Duration(*dir / "a.m4a"), 2.0, 0.15);
    EXPECT_EQ(Probe(*dir / "a.m4a", "v", "stream=codec_name"), "");
    ASSERT_TRUE(RunFfmpegArgs(Mp3ExtractArgs(*dir / "src.mp4", *dir / "x.mp3")));
    EXPECT_EQ(Probe(*dir / "x.mp3", "a:0", "stream=codec_name"), "mp3");
}

TEST_F(ArgsWithFfmpeg, ConcatListCarriesQuotesSpacesAndRelativeNames) {
    TempDir tricky;
    // The apostrophe would end a quoted path in the concat list unless escaped. The folder name
    // puts it, spaces and double quotes in the path of each piece, the list and the output.
    const std::string folder = tricky / "it's a \"dir\"";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::vector<std::string> pieces;
    for (const char* name : {"/piece 'one'.ts", "/piece $two.ts"}) {
        pieces.push_back(folder + name);
        ASSERT_TRUE(
            RunFfmpegArgs(FastCopyArgs({*dir / "src.mp4", 0.0, 1.0, false, true, pieces.back()})));
    }
    ASSERT_TRUE(WriteConcatList(folder + "/list.txt", pieces));
    ASSERT_TRUE(RunFfmpegArgs(ConcatJoinArgs(folder + "/list.txt", folder + "/out.mp4")));
    EXPECT_NEAR(Duration(folder + "/out.mp4"), 2.0, 0.2);
    // A relative entry is read against the list's own folder.
    ASSERT_TRUE(WriteConcatList(folder + "/rel.txt", {"piece 'one'.ts"}));
    // The entry holds just the file name, so this succeeds only if ffmpeg looks beside the list
    // and not in the test's working directory.
    ASSERT_TRUE(RunFfmpegArgs(ConcatJoinArgs(folder + "/rel.txt", folder + "/rel.mkv")));
    EXPECT_NEAR(Duration(folder + "/rel.mkv"), 1.0, 0.2);
}

}  // namespace
}  // namespace zx::exporting
