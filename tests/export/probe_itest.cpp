// Codec and keyframe probes and the encoder test against the real ffmpeg and ffprobe, on tiny
// media made here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "export/codec_probe.h"
#include "export/encoder_probe.h"
#include "export/ffmpeg_args.h"
#include "media/tool_runner.h"
#include "support/test_support.h"

namespace zx::exporting {
namespace {

using test::TempDir;

// Media shared by the tests of this file, made once.
class ProbeMedia : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        // Keyframes every 25 frames (each second) so the times are known.
        const std::vector<std::string> gop{"-g", "25", "-keyint_min", "25", "-sc_threshold", "0"};
        ASSERT_TRUE(test::MakeVideo(*dir / "av.mp4", 6.0, 25, true, gop));
        ASSERT_TRUE(test::MakeVideo(*dir / "silent.mkv", 2.0, 25, false, gop));
        ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a",
                                  "aac", *dir / "tone.m4a"}));
        ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1",
                                  "-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-x265-params",
                                  "log-level=error", *dir / "hevc10.mkv"}));
        test::WriteFile(*dir / "text.mp4", "this is not media\n");
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static TempDir* dir;
};
TempDir* ProbeMedia::dir = nullptr;

// Hides ffprobe while it lives: PATH holds only a link to ffmpeg, and the tools' folder
// variable is cleared.
class WithoutFfprobe {
  public:
    WithoutFfprobe() {
        const std::string ffmpeg = media::FindToolPath("ffmpeg");
        EXPECT_FALSE(ffmpeg.empty());
        EXPECT_EQ(::symlink(ffmpeg.c_str(), (bin_ / "ffmpeg").c_str()), 0);
        if (const char* p = std::getenv("PATH")) oldPath_ = p;
        if (const char* d = std::getenv("ZOLVEX_FFMPEG_DIR")) oldDir_ = d;
        ::setenv("PATH", bin_.path().c_str(), 1);
        ::unsetenv("ZOLVEX_FFMPEG_DIR");
    }
    ~WithoutFfprobe() {
        ::setenv("PATH", oldPath_.c_str(), 1);
        if (!oldDir_.empty()) ::setenv("ZOLVEX_FFMPEG_DIR", oldDir_.c_str(), 1);
    }

  private:
    TempDir bin_;
    std::string oldPath_;
    std::string oldDir_;
};

TEST_F(ProbeMedia, CodecProbeTable) {
    struct Case {
        std::string file;
        const char* video;
        const char* audio;
        const char* pixelFormat;
        bool hasVideo;
    };
    const Case cases[] = {
        {"av.mp4", "h264", "aac", "yuv420p", true},
        {"silent.mkv", "h264", "", "yuv420p", true},
        {"hevc10.mkv", "hevc", "", "yuv420p10le", true},
        {"tone.m4a", "", "aac", "", false},
        {"text.mp4", "", "", "", false},
        {"missing.mp4", "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CodecInfo info = CodecProbe(*dir / c.file);
        EXPECT_EQ(info.videoCodecName, c.video);
        EXPECT_EQ(info.audioCodecName, c.audio);
        EXPECT_EQ(info.pixelFormat, c.pixelFormat);
        EXPECT_EQ(info.hasVideo, c.hasVideo);
    }
}

TEST_F(ProbeMedia, WithoutFfprobeCodecNamesComeFromTheStreamListing) {
    WithoutFfprobe hidden;
    ASSERT_TRUE(media::FindToolPath("ffprobe").empty());
    CodecInfo info = CodecProbeWithTools(*dir / "av.mp4");
    EXPECT_EQ(info.videoCodecName, "h264");
    EXPECT_EQ(info.audioCodecName, "aac");
    EXPECT_EQ(info.pixelFormat, "");
    EXPECT_TRUE(info.hasVideo);
    // The in-process answer needs no tool and knows the pixel format too.
    EXPECT_EQ(CodecProbe(*dir / "av.mp4").pixelFormat, "yuv420p");
    info = CodecProbeWithTools(*dir / "tone.m4a");
    EXPECT_EQ(info.videoCodecName, "");
    EXPECT_EQ(info.audioCodecName, "aac");
    EXPECT_FALSE(info.hasVideo);
    // No keyframes are known without ffprobe.
    EXPECT_TRUE(KeyframeProbe(*dir / "av.mp4", 2.5).empty());
}

TEST_F(ProbeMedia, KeyframesAroundATime) {
    std::vector<double> times = KeyframeProbe(*dir / "av.mp4", 2.5);
    ASSERT_FALSE(times.empty());
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    // Every keyframe from the start of the interval to the end of the file, each once.
    for (double expected : {2.0, 3.0, 4.0, 5.0}) {
        EXPECT_EQ(std::count_if(times.begin(), times.end(),
                                [&](double t) { return std::abs(t - expected) < 0.002; }),
                  1)
            << expected;
    }
    for (double t : times) {
        EXPECT_GT(t, 0.9);
        EXPECT_NEAR(t, std::round(t), 0.002);
    }
    // Near the start the interval begins at 0.
    times = KeyframeProbe(*dir / "av.mp4", 0.3);
    ASSERT_FALSE(times.empty());
    EXPECT_NEAR(times.front(), 0.0, 0.002);
    EXPECT_TRUE(KeyframeProbe(*dir / "text.mp4", 0).empty());
    EXPECT_TRUE(KeyframeProbe(*dir / "tone.m4a", 0).empty());
}

TEST(EncoderProbeTest, NvencIsUnavailableHereAndTestedOncePerEncoder) {
    // This machine has no NVIDIA encoder: the test answers false without hanging or failing.
    EXPECT_FALSE(EncoderAvailable("h264_nvenc"));
    EXPECT_FALSE(EncoderAvailable("hevc_nvenc"));

    // Earlier tests in this process may have asked for any real encoder already, so the run
    // counts are checked on names nothing else asks for (ffmpeg knows none of them either).
    const int before = EncoderTestRuns();
    EXPECT_FALSE(EncoderAvailable("zx_once_probe_serial"));
    const int afterFirst = EncoderTestRuns();
    EXPECT_EQ(afterFirst, before + 1);
    EXPECT_FALSE(EncoderAvailable("zx_once_probe_serial"));
    EXPECT_EQ(EncoderTestRuns(), afterFirst);

    // Callers racing on an encoder not yet tested share one run.
    std::vector<std::thread> threads;
    std::atomic<int> trueAnswers{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&] { trueAnswers += EncoderAvailable("zx_once_probe_racing") ? 1 : 0; });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(trueAnswers.load(), 0);
    EXPECT_EQ(EncoderTestRuns(), afterFirst + 1);

    // The same test passes for an encoder that works, so a false above is a real answer.
    EXPECT_TRUE(EncoderAvailable("libx264"));
    EXPECT_FALSE(EncoderAvailable("no_such_encoder"));

    // Both NVENC answers are known by now: choosing an encoder runs no further test.
    const int beforeChoice = EncoderTestRuns();
    ExportSettings s;
    VideoEncoderChoice choice = VideoEncoderArgs(s);
    EXPECT_EQ(choice.name, "H264 (x264)");
    s.videoCodec = core::VideoCodec::H265;
    EXPECT_EQ(VideoEncoderArgs(s).name, "H265 (x265)");
    EXPECT_EQ(EncoderTestRuns(), beforeChoice);
}

TEST(ShellQuoteTest, ACommandLineReadsBackAsTheSameArguments) {
    const std::vector<std::string> argv{
        "printf",       "%s\\n",   "plain", "two words", "it's",
        "\"dq\" $HOME", "a\nline", "",      "-vf",       "scale=-2:720,fps=30"};
    test::ProgramResult r = test::RunProgram({"sh", "-c", ShellQuoteCommand(argv)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string expected;
    for (std::size_t i = 2; i < argv.size(); ++i) expected += argv[i] + "\n";
    EXPECT_EQ(r.out, expected);
}

}  // namespace
}  // namespace zx::exporting
