// zolvex-cut under faults and contention: runs at once into one folder, sources that break the
// plan, and what every failed run leaves behind (nothing). Results are read back with ffprobe.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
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

// In English whatever the machine's locale, so that the reasons can be compared.
ProgramResult Cut(std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "LANGUAGE=en", ZX_CUT_BINARY});
    return RunProgram(args);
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
        // A tiny raw video whose headers claim 16000x15992 pictures.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=16x16:r=25:d=2", "-c:v", "rawvideo",
                            "-pix_fmt", "gray", *dir_ / "small.avi"}));
        std::string avi = ReadFile(*dir_ / "small.avi");
        auto put = [&avi](std::size_t at, std::uint32_t v) {
            for (int b = 0; b < 4; ++b) avi[at + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
        };
        const std::size_t main = avi.find("avih") + 8, format = avi.find("strf") + 8;
        put(main + 32, 16000);
        put(main + 36, 15992);
        put(format + 4, 16000);
        put(format + 8, 15992);
        WriteFile(*dir_ / "huge.avi", avi);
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
    EXPECT_EQ(FolderEntries(out_.path()).size(), static_cast<std::size_t>(kRuns));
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
        EXPECT_TRUE(FolderEntries(folder).empty()) << c.args[0];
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
    ASSERT_TRUE(Ffmpeg({"-i", Src("clip.mp4"), "-c", "copy", out_ / "clip.flv"}));
    WriteFile(out_ / "flv_media.zxp", Project(out_ / "clip.flv", 2.0, 160, 90, 0.2, 1.0));
    WriteFile(out_ / "huge.zxp", "{");
    ASSERT_EQ(::truncate((out_ / "huge.zxp").c_str(), 65 * 1024 * 1024), 0);  // sparse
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
        {{"export", out_ / "flv_media.zxp", "--out", folder}, "Unsupported file: clip.flv"},
        {{"check", out_ / "huge.zxp"}, "huge.zxp: The project file is too large"},
        {{"export", Src("huge.avi"), "--mode", "convert", "--out", folder},
         "the picture is 16000x15992, larger than convert mode takes"},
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
    EXPECT_TRUE(FolderEntries(folder).empty());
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

// Names near the 255-byte limit are shortened at a UTF-8 boundary when planned, so that every
// output (numbered, MP3) fits, instead of failing after the work.
TEST_F(CutFaults, LongNamesAreShortenedToFit) {
    std::string hangul;
    for (int i = 0; i < 83; ++i) hangul += "가";  // 249 bytes
    const std::string longSource = out_ / (hangul + ".mp4");
    ASSERT_TRUE(fs::copy_file(Src("clip.mp4"), longSource));
    std::string longName;
    for (int i = 0; i < 100; ++i) longName += "나";  // 300 bytes
    const struct {
        std::vector<std::string> args;
        std::string letter;  // what the shortened base is made of
        std::size_t outputs;
    } cases[] = {
        {{longSource, "--cut", "0-0.5", "--cut", "1-1.5", "--no-merge", "--mp3"}, "가", 4},
        {{Src("clip.mp4"), "--cut", "0-1", "--name", longName}, "나", 1},
    };
    for (const auto& c : cases) {
        const std::string folder = out_ / "o";
        std::vector<std::string> args{"export"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--out", folder});
        auto r = Cut(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), c.outputs) << r.out;
        for (const auto& path : lines) {
            const std::string name = fs::path(path).filename();
            EXPECT_LE(name.size(), 255u) << name;
            // Whole letters, then the suffix: the cut never splits a letter.
            std::size_t at = 0;
            while (name.compare(at, c.letter.size(), c.letter) == 0) at += c.letter.size();
            EXPECT_GT(at, 150u) << name;
            EXPECT_TRUE(name[at] == '_' || name[at] == '.') << name;
            EXPECT_GT(Duration(path), 0.3) << path;
        }
        fs::remove_all(folder);
    }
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

// A zolvex-cut export running in the background, with its own TMPDIR.
struct Running {
    pid_t pid = -1;
    int err = -1;
    std::string errText;

    // Reads its standard error until `text` appears (false at end of file).
    bool WaitFor(const std::string& text) {
        char buf[4096];
        while (errText.find(text) == std::string::npos) {
            const ssize_t n = ::read(err, buf, sizeof buf);
            if (n <= 0) return false;
            errText.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Waits for the end; the exit code, or -1 after a signal.
    int Finish() {
        WaitFor("\x01never");
        ::close(err);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// `fileSizeLimit` > 0: the run and its tools may write no file larger than that (the limit
// of a full disk that a test can set up without privileges).
Running StartCut(const std::vector<std::string>& args, const std::string& tmp,
                 rlim_t fileSizeLimit = 0) {
    int pipeFds[2];
    Running r;
    if (::pipe(pipeFds) != 0) return r;
    r.pid = ::fork();
    if (r.pid == 0) {
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::setenv("LANGUAGE", "en", 1);
        if (fileSizeLimit > 0) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(ZX_CUT_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ZX_CUT_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    r.err = pipeFds[0];
    return r;
}

// The ffmpeg children of `parent`, found through /proc.
std::vector<pid_t> FfmpegChildren(pid_t parent) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && text.substr(open + 1, close - open - 1) == "ffmpeg")
            out.push_back(std::stoi(name));
    }
    return out;
}

// Gone, or a zombie left for a reaper that is not us.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return text.empty() ||
           (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
}

bool EndsSoon(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        if (Ended(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class CutSignals : public CutFaults {
  protected:
    // An export slow enough to be caught in the middle: a 20 s source re-encoded with H.265.
    Running StartSlowExport(rlim_t fileSizeLimit = 0) {
        const std::string source = out_ / "long.mp4";
        if (!FileExists(source)) {
            EXPECT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=20",
                                "-c:v", "libx264", "-preset", "ultrafast", source}));
        }
        fs::create_directory(folder_);
        fs::create_directory(tmp_);
        Running r = StartCut(
            {"export", source, "--mode", "convert", "--video-codec", "h265", "--out", folder_},
            tmp_, fileSizeLimit);
        EXPECT_TRUE(r.WaitFor("progress: segment 1/1")) << r.errText;
        return r;
    }
    // The ffmpeg the run is waiting on.
    pid_t Tool(const Running& r) {
        std::vector<pid_t> tools;
        for (int i = 0; i < 500 && tools.empty(); ++i) {
            tools = FfmpegChildren(r.pid);
            if (tools.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(tools.size(), 1u);
        return tools.empty() ? -1 : tools[0];
    }
    std::string folder_ = out_ / "o";
    std::string tmp_ = out_ / "tmp";
};

// The terminal closing (SIGHUP) stops the export as Ctrl+C does: its ffmpeg ends, and neither
// an output nor the temporary folder is left.
TEST_F(CutSignals, HangupStopsTheJobAndItsFfmpeg) {
    Running r = StartSlowExport();
    std::vector<pid_t> tools;
    for (int i = 0; i < 500 && tools.empty(); ++i) {
        tools = FfmpegChildren(r.pid);
        if (tools.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(tools.size(), 1u);
    ::kill(r.pid, SIGHUP);
    EXPECT_EQ(r.Finish(), 1) << r.errText;
    EXPECT_NE(r.errText.find("stopped"), std::string::npos) << r.errText;
    EXPECT_TRUE(EndsSoon(tools[0]));
    EXPECT_TRUE(FolderEntries(folder_).empty());
    EXPECT_TRUE(FolderEntries(tmp_).empty());
}

// Not even SIGKILL leaves an ffmpeg running or a partial file under the output's name; the
// next run removes what the killed one left (its temporary folder, part file and empty
// reserved name).
TEST_F(CutSignals, AKilledRunLeavesNoToolNorPartialOutputAndTheNextRunCleansUp) {
    Running r = StartSlowExport();
    std::vector<pid_t> tools;
    for (int i = 0; i < 500 && tools.empty(); ++i) {
        tools = FfmpegChildren(r.pid);
        if (tools.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(tools.size(), 1u);
    ::kill(r.pid, SIGKILL);
    EXPECT_EQ(r.Finish(), -1);
    EXPECT_TRUE(EndsSoon(tools[0]));
    for (const auto& name : FolderEntries(folder_)) {
        if (name[0] == '.') continue;  // the hidden part file
        struct stat st {};
        ASSERT_EQ(::stat((folder_ + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0) << name << " holds a partial output";
    }
    EXPECT_FALSE(FolderEntries(tmp_).empty());

    Running next = StartCut({"export", Src("clip.mp4"), "--cut", "0-0.5", "--out", folder_}, tmp_);
    EXPECT_EQ(next.Finish(), 0) << next.errText;
    EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"clip_cut.mp4"});
    EXPECT_TRUE(FolderEntries(tmp_).empty());
}

// A failed run says why, in words a user can act on, and leaves nothing behind.
TEST_F(CutSignals, AFailedRunNamesItsCause) {
    const struct {
        const char* what;
        rlim_t fileSizeLimit;
        const char* reason;
    } cases[] = {
        {"ffmpeg killed", 0, "ffmpeg was killed: signal 9"},
        {"disk full", 16 * 1024, "The disk is full"},
        {"folder removed", 0, "The output folder does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Running r = StartSlowExport(c.fileSizeLimit);
        // Only the kill needs the running ffmpeg: under a size limit it may already have ended.
        if (std::string(c.what) == "ffmpeg killed") {
            const pid_t tool = Tool(r);
            ASSERT_GT(tool, 0);  // kill(-1) would reach every process
            ::kill(tool, SIGKILL);
        }
        if (std::string(c.what) == "folder removed") fs::remove_all(folder_);
        EXPECT_EQ(r.Finish(), 1) << r.errText;
        EXPECT_NE(r.errText.find("the export failed: " + std::string(c.reason)), std::string::npos)
            << r.errText;
        EXPECT_TRUE(FolderEntries(folder_).empty());
        EXPECT_TRUE(FolderEntries(tmp_).empty());
        fs::remove_all(folder_);
    }
}

}  // namespace
}  // namespace zx::test
