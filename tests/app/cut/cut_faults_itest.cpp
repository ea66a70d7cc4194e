// zolvex-cut under faults and contention: runs at once into one folder, sources that break the
// plan, and what every failed run leaves behind (nothing). Results are read back with ffprobe.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "support/test_support.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// In English whatever the machine's locale, so that the reasons can be compared.
ProgramResult Cut(std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "LANGUAGE=en", ZX_CUT_BINARY});
    return RunProgram(args);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Every entry, hidden ones included.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

double Duration(const std::string& path) {
    auto r = RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    return r.exitCode == 0 && !r.out.empty() ? std::stod(r.out) : -1;
}

std::string DecodeErrors(const std::string& path) {
    auto r = RunProgram({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
    return r.exitCode == 0 ? r.err : "exit " + std::to_string(r.exitCode) + ": " + r.err;
}

class CutFaults : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ASSERT_TRUE(MakeVideo(*dir_ / "clip.mp4", 2.0, 25, true, {"-g", "25"}));
        ASSERT_TRUE(MakeVideo(*dir_ / "silent.mp4", 2.0, 25, false));
        WriteFile(*dir_ / "notes.txt", "not a video\n");
        ASSERT_EQ(::mkfifo((*dir_ / "pipe.mp4").c_str(), 0600), 0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Src(const std::string& name) { return *dir_ / name; }
    static inline TempDir* dir_ = nullptr;
    TempDir out_;
};

TEST_F(CutFaults, EightRunsIntoOneFolderWithOneNameGiveEightCompleteFiles) {
    constexpr int kRuns = 8;
    std::vector<ProgramResult> results(kRuns);
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i) {
        runs.emplace_back([&, i] {
            results[i] = Cut({"export", Src("clip.mp4"), "--cut", "0.4-1.6", "--mode", "convert",
                              "--name", "same", "--out", out_.path()});
        });
    }
    for (auto& t : runs) t.join();
    std::set<std::string> paths;
    for (const auto& r : results) {
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        paths.insert(lines[0]);
    }
    ASSERT_EQ(paths.size(), static_cast<std::size_t>(kRuns));
    for (const auto& p : paths) {
        EXPECT_NEAR(Duration(p), 1.2, 0.1) << p;
        EXPECT_EQ(DecodeErrors(p), "") << p;
    }
    // Nothing but the outputs: no part file or reservation is left over.
    EXPECT_EQ(Entries(out_.path()).size(), static_cast<std::size_t>(kRuns));
}

// A source that cannot give what the plan promises fails the run with the reason, and the
// folder is left as it was.
TEST_F(CutFaults, OutputsThatBreakThePlanFailTheRunAndLeaveNothing) {
    // Cut short after its index: the header still says 4 s, the data ends near 2 s.
    ASSERT_TRUE(MakeVideo(out_ / "full.mp4", 4.0, 25, true, {"-movflags", "+faststart"}));
    const std::string whole = ReadFile(out_ / "full.mp4");
    WriteFile(out_ / "truncated.mp4", whole.substr(0, whole.size() * 55 / 100));
    // A video stream that holds no packets at all, beside a sound of 2 s.
    ASSERT_TRUE(Ffmpeg({"-i", Src("clip.mp4"), "-map", "0", "-c", "copy", "-bsf:v", "noise=drop=1",
                        out_ / "nopackets.mkv"}));
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{out_ / "truncated.mp4", "--mode", "convert"}, "shorter than planned"},
        {{out_ / "nopackets.mkv"}, "The output"},
    };
    for (const auto& c : cases) {
        const std::string folder = out_ / "o";
        fs::create_directory(folder);
        std::vector<std::string> args{"export"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--out", folder});
        auto r = Cut(args);
        EXPECT_EQ(r.exitCode, 1) << c.args[0] << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_TRUE(Entries(folder).empty()) << c.args[0];
        fs::remove_all(folder);
    }
}

// A project with one media entry (stored as given) and one clip on its timeline.
std::string Project(const std::string& media, double storedDuration, int w, int h, double s,
                    double e) {
    return std::string("{\"app\": \"Zolvex\", \"version\": 1, \"media\": [{\"id\": 1, ") +
           "\"path\": \"" + media +
           "\", \"name\": \"m\", \"ext\": \"MP4\", \"dur\": " + std::to_string(storedDuration) +
           ", \"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h) +
           ", \"fps\": 25}], \"clips\": [{\"id\": 2, " +
           "\"videoId\": 1, \"s\": " + std::to_string(s) + ", \"e\": " + std::to_string(e) + "}]}";
}

// Inputs that cannot give what was asked are refused before any tool runs, with exit code 2
// and a line naming the problem; a FIFO never blocks the run.
TEST_F(CutFaults, BadInputsAreRefusedUpFront) {
    WriteFile(out_ / "past_end.zxp", Project(Src("clip.mp4"), 60.0, 160, 90, 1.0, 30.0));
    WriteFile(out_ / "text_media.zxp", Project(Src("notes.txt"), 5.0, 160, 90, 0.0, 1.0));
    WriteFile(out_ / "fifo_media.zxp", Project(Src("pipe.mp4"), 5.0, 160, 90, 0.0, 1.0));
    const std::string folder = out_ / "o";
    fs::create_directory(folder);
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"probe", Src("pipe.mp4")}, "pipe.mp4: is not a regular file"},
        {{"keyframes", Src("pipe.mp4")}, "pipe.mp4: is not a regular file"},
        {{"export", Src("pipe.mp4"), "--out", folder}, "pipe.mp4: is not a regular file"},
        {{"export", out_ / "fifo_media.zxp", "--out", folder}, "pipe.mp4: is not a regular file"},
        {{"export", out_ / "past_end.zxp", "--out", folder}, "lies outside"},
        {{"export", out_ / "text_media.zxp", "--out", folder}, "not a media file"},
        {{"export", Src("silent.mp4"), "--mp3", "--out", folder}, "has no audio to extract"},
        {{"export", Src("clip.mp4"), "--mp3", "--remove-audio", "--out", folder},
         "--mp3 needs the sound"},
    };
    for (const auto& c : cases) {
        auto r = Cut(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_TRUE(Entries(folder).empty());
}

// A project's stored size and length are not trusted: a video stored as 0x0 with a wrong
// duration still exports its clip as a video of the clip's length.
TEST_F(CutFaults, ProjectMediaAreProbedBeforePlanning) {
    WriteFile(out_ / "zero.zxp", Project(Src("clip.mp4"), 0.5, 0, 0, 0.4, 1.6));
    auto r = Cut({"export", out_ / "zero.zxp", "--mode", "convert", "--out", out_ / "o"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(Duration(lines[0]), 1.2, 0.1);
    auto v = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                         "stream=width,height", "-of", "csv=p=0", lines[0]});
    EXPECT_EQ(v.out, "160,90\n");
}

// A source given by its bare name lies in the current folder, and that is where
// --next-to-source writes.
TEST_F(CutFaults, NextToSourceWithABareNameUsesTheCurrentFolder) {
    auto r = RunProgram({"env", "-C", dir_->path(), "LANGUAGE=en", ZX_CUT_BINARY, "export",
                         "clip.mp4", "--cut", "0-1", "--next-to-source", "--name", "bare"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, fs::path(dir_->path()).lexically_normal().string() + "bare.mp4\n");
    EXPECT_NEAR(Duration(*dir_ / "bare.mp4"), 1.0, 0.1);
    fs::remove(*dir_ / "bare.mp4");
}

}  // namespace
}  // namespace zx::test
