// What the output check reads from a file the export wrote, against ffprobe's view of the same
// file: its streams and its length, for containers with a header (read from it alone) and
// without one (MPEG-TS, read by decoding), and no facts at all from files that are no media.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "export/output_check.h"
#include "support/test_support.h"

namespace zx::exporting {
namespace {

struct OutputCase {
    const char* name;
    const char* file;
    bool video;
    bool audio;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

const OutputCase kOutputs[] = {
    {"mp4", "a.mp4", true, true},    {"mkv", "a.mkv", true, true},
    {"mpegts", "a.ts", true, true},  {"mp4_video_only", "v.mp4", true, false},
    {"m4a", "a.m4a", false, true},   {"mp3", "a.mp3", false, true},
    {"flac", "a.flac", false, true},
};

class OutputFactsVsFfprobe : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputFactsVsFfprobe, StreamsAndLengthAsFfprobeReadsThem) {
    const OutputCase& c = GetParam();
    zx::test::TempDir dir;
    const std::string path = dir / c.file;
    std::vector<std::string> args;
    if (c.video) args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=1.2"});
    if (c.audio) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=d=1.2"});
    if (c.video) args.insert(args.end(), {"-c:v", "libx264"});
    args.push_back(path);
    ASSERT_TRUE(zx::test::Ffmpeg(args));

    const OutputFacts facts = ReadOutputFacts(path);
    EXPECT_TRUE(facts.readable);
    EXPECT_EQ(facts.video, c.video);
    EXPECT_EQ(facts.audio, c.audio);
    const auto probed = zx::test::RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    ASSERT_EQ(probed.exitCode, 0);
    EXPECT_NEAR(facts.duration, std::atof(probed.out.c_str()), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Containers, OutputFactsVsFfprobe, ::testing::ValuesIn(kOutputs),
                         [](const auto& p) { return std::string(p.param.name); });

// A file cut short before its index, one that is no media, and one whose sound no decoder
// can open give no facts.
TEST(OutputFacts, AFileWithoutItsIndexOrNoMediaIsNotReadable) {
    zx::test::TempDir dir;
    const std::string whole = dir / "whole.mp4";
    ASSERT_TRUE(zx::test::MakeVideo(whole, 1.0));  // the index is written at the end
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 2000u);
    const std::string cut = dir / "cut.mp4";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const std::string text = dir / "notes.mp4";
    std::ofstream(text) << "no video here\n";
    // Every packet there, but the sound cannot be decoded: a WMA stream copied through NUT
    // has lost its block size.
    const std::string wma = dir / "a.wma";
    ASSERT_TRUE(zx::test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=0.5", "-c:a", "wmav2", wma}));
    ASSERT_TRUE(zx::test::Ffmpeg({"-i", wma, "-c", "copy", dir / "a.nut"}));
    const std::string lost = dir / "lost.wma";
    ASSERT_TRUE(zx::test::Ffmpeg({"-i", dir / "a.nut", "-c", "copy", lost}));
    for (const std::string& path : {cut, text, dir / "missing.mp4", lost}) {
        const OutputFacts facts = ReadOutputFacts(path);
        EXPECT_FALSE(facts.readable) << path;
        EXPECT_FALSE(facts.video) << path;
        EXPECT_FALSE(facts.audio) << path;
    }
}

}  // namespace
}  // namespace zx::exporting
