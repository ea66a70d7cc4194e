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

}  // namespace
}  // namespace zx::test
