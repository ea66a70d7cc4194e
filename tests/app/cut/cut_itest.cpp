// End-to-end runs of the zolvex-cut program on small generated media.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cut_test_support.h"
#include "support/test_support.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using zx::cut::testing::Duration;
using zx::cut::testing::FolderEntries;
using zx::cut::testing::Lines;

// Puts the program path in front, so callers pass only the subcommand and its options. The locale
// is inherited from the environment; a test that needs English text whatever the machine starts
// the program through env instead.
ProgramResult Cut(std::vector<std::string> args) {
    args.insert(args.begin(), ZX_CUT_BINARY);
    return RunProgram(args);
}

// Shared media for the suite: made once.
class CutTool : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite. Tests read these files by name through Src
    // and write only to their own out_, so that one test cannot change what another sees.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        // With 25 frames per second and a keyframe interval of 25, a keyframe falls on each full
        // second. The keyframe test counts on this, and the 6 s length is what the cut ranges
        // below are chosen against.
        ASSERT_TRUE(MakeVideo(*dir_ / "clip.mp4", 6.0, 25, true, {"-g", "25"}));
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=300:duration=3", "-c:a", "aac",
                            *dir_ / "tone.m4a"}));
        // An existing file with no media in it, so that "not a media file" can be told apart from
        // "no such file".
        WriteFile(*dir_ / "notes.txt", "not a video\n");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Src(const std::string& name) { return *dir_ / name; }
    static inline TempDir* dir_ = nullptr;
    // Not static: gtest builds a new fixture object for each test, so every test starts with an
    // empty folder and can compare its entries exactly.
    TempDir out_;
};

TEST_F(CutTool, ProbePrintsOneJsonObjectPerMedia) {
    // One source with picture and sound, then one with sound only; the output lines follow the
    // order of the arguments.
    auto r = Cut({"probe", Src("clip.mp4"), Src("tone.m4a")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    auto v = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(v["path"], Src("clip.mp4"));
    EXPECT_NEAR(v["duration"].get<double>(), 6.0, 0.1);
    EXPECT_EQ(v["width"], 160);
    EXPECT_EQ(v["height"], 90);
    EXPECT_NEAR(v["fps"].get<double>(), 25.0, 0.01);
    EXPECT_EQ(v["video"], true);
    EXPECT_EQ(v["audio"], true);
    auto a = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(a["video"], false);
    EXPECT_EQ(a["audio"], true);
    // Without a video stream the width is still present, as 0.
    EXPECT_EQ(a["width"], 0);
}

TEST_F(CutTool, KeyframesAreListedAscending) {
    auto r = Cut({"keyframes", Src("clip.mp4")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;  // -g 25 at 25 fps over 6 s
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_NEAR(std::stod(lines[i]), i * 1.0, 1e-3);
}

// Keyframes count from the container start, as --cut does: an MPEG-TS file starts at 1.4 s
// and files moved to 5 s all list their first keyframe at 0.
TEST_F(CutTool, KeyframesAreListedOnTheScaleCutCountsOn) {
    for (const char* name : {"k.ts", "late.mp4", "late.mov", "late.mkv"}) {
        const std::string path = out_ / name;
        // Setting -keyint_min equal to -g fixes the spacing at 25 frames. The 3 s give 75 frames,
        // with keyframes at frames 0, 25 and 50, hence three lines: 0, 1 and 2.
        std::vector<std::string> args{"-f",          "lavfi",   "-i", "testsrc2=s=160x90:r=25:d=3",
                                      "-c:v",        "libx264", "-g", "25",
                                      "-keyint_min", "25"};
        // rfind with position 0 is a prefix test. Only the "late" files are shifted by 5 s; k.ts
        // keeps the start time that the MPEG-TS muxer gives it.
        if (std::string(name).rfind("late", 0) == 0)
            args.insert(args.end(), {"-output_ts_offset", "5"});
        // The path goes last because ffmpeg applies output options to the file named after them.
        args.push_back(path);
        ASSERT_TRUE(Ffmpeg(args));
        auto r = Cut({"keyframes", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 3u) << name << ": " << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_NEAR(std::stod(lines[i]), i * 1.0, 1e-3) << name;
    }
}

TEST_F(CutTool, BadInputsGetAMessageAndExitCodeTwo) {
    const std::string project = out_ / "broken.zxp";
    // The JSON stops inside the media array, so parsing must fail for both check and export.
    WriteFile(project, "{\"app\": \"Zolvex\", \"version\": 1, \"media\": [");
    // Each message is a fragment searched for in the error text. The range 6.5-9 begins after the
    // 6 s clip has ended, so nothing of it can be kept; a range that only ends too late, such as
    // 5-9, is accepted in a later test.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"probe", Src("missing.mp4")}, "missing.mp4: no such file"},
        {{"probe", Src("notes.txt")}, "notes.txt: not a media file"},
        {{"keyframes", Src("notes.txt")}, "notes.txt: not a media file"},
        {{"check", project}, "broken.zxp: "},
        {{"export", Src("clip.mp4"), "--cut", "6.5-9", "--out", out_.path()}, "lies outside"},
        {{"export", Src("missing.mp4"), "--out", out_.path()}, "no such file"},
        {{"export", Src("notes.txt"), "--out", out_.path()}, "not a media file"},
        {{"export", project, "--out", out_.path()}, "broken.zxp: "},
        {{"export", Src("clip.mp4"), "--cut", "1:xx-2"}, "is not START-END"},
        {{"export", Src("clip.mp4"), "--frobnicate"}, "unknown option '--frobnicate'"},
    };
    // A refusal has a fixed shape: exit code 2, exactly one line on standard error, and nothing on
    // standard output, where a caller would look for output paths.
    for (const auto& c : cases) {
        auto r = Cut(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // The broken project was written into this same folder, so it is the one entry expected.
    EXPECT_EQ(FolderEntries(out_.path()), std::vector<std::string>{"broken.zxp"});
}

TEST_F(CutTool, ExportsCutsJoinedAndSeparately) {
    // An open end means the end of the media: 1-2.5 gives 1.5 s and 4- gives 2 s, together 3.5 s
    // in one joined file.
    auto r =
        Cut({"export", Src("clip.mp4"), "--cut", "1-2.5", "--cut", "4-", "--out", out_.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto outputs = Lines(r.out);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0], out_ / "clip_cut.mp4");
    EXPECT_NEAR(Duration(outputs[0]), 3.5, 0.15);

    // A --cut belongs to the source named before it, so tone.m4a is taken whole and the second
    // output lasts its full 3 s. With --no-merge the outputs are numbered from 01.
    r = Cut({"export", Src("clip.mp4"), "--cut", "0-1", Src("tone.m4a"), "--no-merge", "--name",
             "part", "--mode", "convert", "--out", out_.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    outputs = Lines(r.out);
    ASSERT_EQ(outputs.size(), 2u) << r.out;
    for (const auto& o : outputs) EXPECT_TRUE(FileExists(o)) << o;
    EXPECT_EQ(outputs[0], out_ / "part_01.mp4");
    EXPECT_NEAR(Duration(outputs[1]), 3.0, 0.15);
}

// A segment that runs past the end of the media is the part inside it, with a warning.
TEST_F(CutTool, ASegmentPastTheEndIsCutToTheEnd) {
    // Only 5-6 lies inside the 6 s clip, so 1 s is left and the run still succeeds.
    auto r = Cut({"export", Src("clip.mp4"), "--cut", "5-9", "--out", out_.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto outputs = Lines(r.out);
    ASSERT_EQ(outputs.size(), 1u) << r.out;
    EXPECT_NEAR(Duration(outputs[0]), 1.0, 0.1);
    EXPECT_NE(r.err.find("segment 5-9 runs past the end of the media"), std::string::npos) << r.err;
}

// What the window's importer refuses (by extension) the cutter refuses with the same message,
// before anything is made: real FLV, WMV and MPEG program-stream files.
TEST_F(CutTool, MediaTheImporterRefusesAreRefused) {
    // Each entry is a full ffmpeg argument list with the output path last; the loop relies on that
    // when it takes m.back() as the source to export.
    const std::vector<std::vector<std::string>> makes = {
        {"-i", Src("clip.mp4"), "-t", "1", "-c", "copy", out_ / "a.flv"},
        {"-i", Src("clip.mp4"), "-t", "1", "-c:v", "wmv2", "-c:a", "wmav2", out_ / "a.wmv"},
        {"-i", Src("clip.mp4"), "-t", "1", "-c:v", "mpeg2video", "-c:a", "mp2", out_ / "a.mpg"},
    };
    for (const auto& m : makes) {
        ASSERT_TRUE(Ffmpeg(m));
        const std::string name = fs::path(m.back()).filename();
        // Started through env with LANGUAGE=en, so that the message can be compared whatever the
        // machine's language is.
        auto r = RunProgram({"env", "LANGUAGE=en", ZX_CUT_BINARY, "export", m.back(), "--cut",
                             "0.2-0.8", "--out", out_ / "o"});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("Unsupported file: " + name), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // The output folder did not exist before, and a refused run must not even create it.
    EXPECT_FALSE(fs::exists(out_ / "o"));
}

// Sources fast mode cannot join (here two frame rates) give a file each, and the run says so
// instead of quietly ignoring the join it was asked for.
TEST_F(CutTool, AJoinFastModeCannotMakeIsExplained) {
    ASSERT_TRUE(MakeVideo(out_ / "thirty.mp4", 1.0, 30, true));
    // The clip has 25 frames per second and the other source 30. The join is asked for explicitly,
    // yet the run succeeds with two files of about 1 s each, and the explanation goes to standard
    // error.
    auto r = Cut({"export", Src("clip.mp4"), "--cut", "1-2", out_ / "thirty.mp4", "--merge",
                  "--out", out_.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto outputs = Lines(r.out);
    ASSERT_EQ(outputs.size(), 2u) << r.out;
    for (const auto& o : outputs) EXPECT_NEAR(Duration(o), 1.0, 0.15) << o;
    EXPECT_NE(r.err.find("fast mode cannot join these segments"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--mode convert"), std::string::npos) << r.err;
}

TEST_F(CutTool, ProjectTimelineExportAndCheck) {
    const std::string project = out_ / "trip.zxp";
    // The timeline plays 3-4 before 0-1, both from media 10, which the clips refer to by videoId.
    // Two clips of 1 s make the 2 s expected of the export.
    std::string text = std::string("{\n  \"app\": \"Zolvex\",\n  \"version\": 1,\n") +
                       "  \"media\": [\n    {\"id\": 10, \"path\": \"" + Src("clip.mp4") +
                       "\", \"name\": \"clip.mp4\", \"ext\": \"MP4\", \"dur\": 6, \"sizeMB\": 0.1, "
                       "\"w\": 160, \"h\": 90, \"fps\": 25, \"hue\": 10, \"hue2\": 48}\n  ],\n"
                       "  \"clips\": [\n    {\"id\": 100, \"videoId\": 10, \"s\": 3, \"e\": 4},\n"
                       "    {\"id\": 101, \"videoId\": 10, \"s\": 0, \"e\": 1}\n  ]\n}\n";
    WriteFile(project, text);
    auto check = Cut({"check", project});
    ASSERT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("\"videoId\": 10"), std::string::npos) << check.out;

    auto r = Cut({"export", project, "--out", out_ / "o", "--chapters"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto outputs = Lines(r.out);
    // Only the first path is measured; more lines are allowed.
    ASSERT_GE(outputs.size(), 1u);
    EXPECT_NEAR(Duration(outputs[0]), 2.0, 0.15);
}

TEST_F(CutTool, UnwritableFolderAndMissingFfmpegExitOne) {
    // /proc takes no new folders, even from root, so this fails whatever rights the tests run
    // with. Exit code 1 marks a run that failed, as opposed to 2 for refused input.
    auto r = Cut({"export", Src("clip.mp4"), "--out", "/proc/zolvex-no-such-folder"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("not writable"), std::string::npos) << r.err;

    // Both the folder variable and PATH have to be overridden, or an ffmpeg installed on the
    // machine could still be found.
    r = RunProgram({"env", "-u", "ZOLVEX_FFMPEG_DIR", "PATH=/nonexistent", ZX_CUT_BINARY, "export",
                    Src("clip.mp4"), "--out", out_.path()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("ffmpeg not found"), std::string::npos) << r.err;
    EXPECT_TRUE(FolderEntries(out_.path()).empty());
}

TEST_F(CutTool, InterruptStopsTheJobAndRemovesItsFiles) {
    const std::string longSource = out_ / "long.mp4";
    // 40 s at 30 frames per second is 1200 pictures to re-encode as H.265, enough work for the
    // signal to arrive in the middle.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=40", "-c:v",
                        "libx264", "-preset", "ultrafast", longSource}));
    const std::string outDir = out_ / "o";
    ASSERT_EQ(::mkdir(outDir.c_str(), 0755), 0);
    // Standard error has to be read while the program runs, to know when to interrupt it, so this
    // test forks by itself and does not use Cut.
    int errPipe[2];
    ASSERT_EQ(::pipe(errPipe), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The new group's id equals the child's pid. That lets kill(-pid) below reach the program and
    // the tools in its group without hitting the test process.
    if (pid == 0) {
        ::setpgid(0, 0);  // a foreground job of its own, as a shell would start it
        ::dup2(errPipe[1], 2);
        ::close(errPipe[0]);
        ::execl(ZX_CUT_BINARY, ZX_CUT_BINARY, "export", longSource.c_str(), "--mode", "convert",
                "--video-codec", "h265", "--out", outDir.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(errPipe[1]);
    // Wait until the job reports progress, then interrupt it as Ctrl+C in a terminal would:
    // the signal goes to the whole foreground process group.
    std::string err;
    char buf[4096];
    // Text is collected across reads because "progress:" may arrive split in two. If the program
    // ends early, read returns 0, since the parent has closed its own write end, and the check
    // after the loop fails with the text so far.
    while (err.find("progress:") == std::string::npos) {
        ssize_t n = ::read(errPipe[0], buf, sizeof buf);
        if (n <= 0) break;
        err.append(buf, static_cast<std::size_t>(n));
    }
    ASSERT_NE(err.find("progress:"), std::string::npos) << err;
    ::kill(-pid, SIGINT);
    // Reading on to the end of file keeps the program from blocking on a full pipe while it shuts
    // down, and collects the "stopped" message. The end comes once every process holding the write
    // end has closed it.
    while (true) {
        ssize_t n = ::read(errPipe[0], buf, sizeof buf);
        if (n <= 0) break;
        err.append(buf, static_cast<std::size_t>(n));
    }
    ::close(errPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The program must handle SIGINT and exit with code 1 by itself; being killed by the signal
    // would fail here.
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("stopped"), std::string::npos) << err;
    EXPECT_TRUE(FolderEntries(outDir).empty());
}

}  // namespace
}  // namespace zx::test
