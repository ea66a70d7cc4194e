// Tool lookup order and the child-process runner, with small shell scripts as the children.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/base/paths.h"
#include "media/tool_runner.h"
#include "support/test_support.h"

namespace zx::media {
namespace {

void MakeExecutable(const std::string& path, const std::string& body = "#!/bin/sh\nexit 0\n") {
    test::WriteFile(path, body);
    ::chmod(path.c_str(), 0755);
}

// Sets an environment variable for the scope of a test and restores it afterwards.
class EnvVar {
  public:
    EnvVar(const char* name, const std::string* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(FindToolPath, LookupOrder) {
    // A tool name no real program has, placed in each of the four places in turn.
    const std::string tool = "zx-fake-tool-" + std::to_string(::getpid());
    test::TempDir envDir;
    test::TempDir pathDir;
    const std::string exeDir = app::ExeDir();
    const std::string sub = exeDir + "ffmpeg/";
    const bool subExisted = test::FileExists(sub);
    if (!subExisted) {
        ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    }

    const std::string pathValue = "relative-dir::" + pathDir.path();
    EnvVar path("PATH", &pathValue);
    const std::string envValue = envDir.path();
    EnvVar env("ZOLVEX_FFMPEG_DIR", &envValue);

    EXPECT_EQ(FindToolPath(tool), "");
    MakeExecutable(pathDir / tool);
    EXPECT_EQ(FindToolPath(tool), pathDir / tool);
    MakeExecutable(envDir / tool);
    EXPECT_EQ(FindToolPath(tool), envDir / tool);
    MakeExecutable(sub + tool);
    EXPECT_EQ(FindToolPath(tool), sub + tool);
    EXPECT_EQ(FindNextToProgram("", tool), "");  // no subfolder: only the program folder
    MakeExecutable(exeDir + tool);
    EXPECT_EQ(FindToolPath(tool), exeDir + tool);
    EXPECT_EQ(FindNextToProgram("", tool), exeDir + tool);

    ::unlink((exeDir + tool).c_str());
    ::unlink((sub + tool).c_str());
    if (!subExisted) ::rmdir(sub.c_str());
    // The environment folder without the tool falls through to PATH; empty counts as unset.
    ::unlink((envDir / tool).c_str());
    EXPECT_EQ(FindToolPath(tool), pathDir / tool);
    const std::string empty;
    EnvVar emptyEnv("ZOLVEX_FFMPEG_DIR", &empty);
    EXPECT_EQ(FindToolPath(tool), pathDir / tool);
    // A PATH file that is not executable is no hit.
    ::chmod((pathDir / tool).c_str(), 0644);
    EXPECT_EQ(FindToolPath(tool), "");
}

TEST(FindToolPath, FolderOfTheToolsNameIsNoHit) {
    // The tool "ffmpeg" and its subfolder "ffmpeg/" share a name: the folder is no hit, the
    // tool inside it is. Same for a folder of the tool's name in $ZOLVEX_FFMPEG_DIR.
    const std::string tool = "zx-dir-tool-" + std::to_string(::getpid());
    const std::string exeDir = app::ExeDir();
    const std::string sub = exeDir + tool + "/";
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    test::TempDir envDir;
    test::TempDir pathDir;
    ASSERT_EQ(::mkdir((envDir / tool).c_str(), 0755), 0);
    const std::string pathValue = pathDir.path();
    EnvVar path("PATH", &pathValue);
    const std::string envValue = envDir.path();
    EnvVar env("ZOLVEX_FFMPEG_DIR", &envValue);

    EXPECT_EQ(FindNextToProgram("", tool), "");
    EXPECT_EQ(FindToolPath(tool), "");
    MakeExecutable(pathDir / tool);
    EXPECT_EQ(FindToolPath(tool), pathDir / tool);
    MakeExecutable(sub + tool);
    EXPECT_EQ(FindNextToProgram(tool, tool), sub + tool);

    ::unlink((sub + tool).c_str());
    ::rmdir(sub.c_str());
}

TEST(FindToolPath, FindsTheRealTools) {
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
        const std::string found = FindToolPath(tool);
        ASSERT_FALSE(found.empty()) << tool;
        EXPECT_EQ(found[0], '/');
        EXPECT_EQ(::access(found.c_str(), X_OK), 0);
    }
}

TEST(RunCaptured, OutcomesAndCapturedText) {
    struct Case {
        const char* name;
        std::string script;
        bool captureStderr;
        bool ok;
        std::string output;
    };
    const Case cases[] = {
        {"exit0", "printf 'hello\\nworld'", false, true, "hello\nworld"},
        {"exit1_keeps_text", "echo useful; exit 1", false, false, "useful\n"},
        {"stderr_not_captured", "echo out; echo err >&2", false, true, "out\n"},
        {"stderr_captured", "echo out; echo err >&2", true, true, "out\nerr\n"},
        {"killed_by_signal", "echo x; kill -9 $$", false, false, "x\n"},
        {"exits_while_output_waits", "head -c 70000 /dev/zero | tr '\\0' a; exit 0", false, true,
         std::string(70000, 'a')},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(RunCaptured({"/bin/sh", "-c", c.script}, out, 10000, c.captureStderr), c.ok)
            << c.name;
        EXPECT_EQ(out, c.output) << c.name;
    }
}

TEST(RunCaptured, SeveralMegabytesDoNotBlock) {
    // 8 MiB is far beyond any pipe buffer: the child would stall without continual draining.
    std::string out;
    ASSERT_TRUE(RunCaptured({"/bin/sh", "-c",
                             "head -c 8388608 /dev/urandom | od -An -v -tx1 | "
                             "head -c 8388608"},
                            out, 60000));
    EXPECT_EQ(out.size(), 8388608u);
}

TEST(RunCaptured, HangingChildIsKilledAtTheLimit) {
    test::TempDir dir;
    const std::string marker = dir / "pid";
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    // The limits here leave a loaded machine time to start the shell and run its first lines.
    EXPECT_FALSE(RunCaptured(
        {"/bin/sh", "-c", "echo $$ > '" + marker + "'; echo started; exec sleep 60"}, out, 1000));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(out, "started\n");
    // The child is gone (killed and reaped), not left running.
    const int pid = std::atoi(test::ReadFile(marker).c_str());
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_LT(elapsed, std::chrono::seconds(30)) << "ended by the limit, not by the child";
}

TEST(RunCaptured, ChildThatNeverStopsWritingIsStillLimited) {
    std::string out;
    EXPECT_FALSE(RunCaptured({"/bin/sh", "-c", "while :; do echo line; done"}, out, 1000));
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out.substr(0, 5), "line\n");
}

TEST(RunCaptured, ChildThatClosesOutputButKeepsRunningIsStillLimited) {
    std::string out;
    EXPECT_FALSE(RunCaptured({"/bin/sh", "-c", "echo bye; exec sleep 60 >&-"}, out, 1000));
    EXPECT_EQ(out, "bye\n");
}

TEST(RunCaptured, ProgramThatCannotStart) {
    std::string out = "stale";
    EXPECT_FALSE(RunCaptured({"/nonexistent/zx-no-such-program"}, out, 1000));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(RunCaptured({}, out, 1000));
    EXPECT_FALSE(RunCaptured({"zx-no-such-program-on-path"}, out, 1000));
}

TEST(RunCaptured, ArgumentsReachTheChildUnchanged) {
    // No shell in between: quotes, spaces, dollars and semicolons arrive as they are.
    const std::vector<std::string> tricky = {"a b", "'q'", "$HOME", "x;echo no", "", "-v"};
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "for a in \"$@\"; do printf '[%s]' \"$a\"; done", "sh"};
    argv.insert(argv.end(), tricky.begin(), tricky.end());
    std::string out;
    ASSERT_TRUE(RunCaptured(argv, out, 10000));
    EXPECT_EQ(out, "[a b]['q'][$HOME][x;echo no][][-v]");
}

}  // namespace
}  // namespace zx::media
