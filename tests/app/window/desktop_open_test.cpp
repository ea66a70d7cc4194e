// xdg-open is started with the target as its one argument, without a shell: a stand-in
// xdg-open first on PATH records what it was given.
#include "app/window/desktop_open.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;

TEST(DesktopOpen, ArgumentVector) {
    EXPECT_EQ(XdgOpenArgv("/home/u/a b.mp4"),
              (std::vector<std::string>{"xdg-open", "/home/u/a b.mp4"}));
    EXPECT_EQ(XdgOpenArgv("-rf.mp4"), (std::vector<std::string>{"xdg-open", "./-rf.mp4"}));
    EXPECT_EQ(XdgOpenArgv("https://example.org/?a=1&b=2"),
              (std::vector<std::string>{"xdg-open", "https://example.org/?a=1&b=2"}));
}

class DesktopOpenRun : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string script = dir_ / "xdg-open";
        test::WriteFile(script, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"" + out_ + "\"\n");
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", (dir_.path() + ":" + savedPath_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

    // The lines the stand-in wrote, once there are `n` of them.
    std::string WaitForLines(size_t n) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        std::string text;
        while (std::chrono::steady_clock::now() < end) {
            text = test::FileExists(out_) ? test::ReadFile(out_) : "";
            if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= n) break;
            std::this_thread::sleep_for(10ms);
        }
        return text;
    }

    test::TempDir dir_;
    std::string out_ = dir_ / "calls.txt";
    std::string savedPath_;
};

TEST_F(DesktopOpenRun, TargetsArriveAsOneArgumentEach) {
    ASSERT_TRUE(OpenWithDesktop("/tmp/a b;$(touch x)/c.mp4"));
    WaitForLines(1);
    ASSERT_TRUE(OpenWithDesktop("--help"));
    WaitForLines(2);
    ASSERT_TRUE(OpenWithDesktop("https://example.org/?a=1&b=`id`"));
    EXPECT_EQ(WaitForLines(3),
              "1|/tmp/a b;$(touch x)/c.mp4\n1|./--help\n1|https://example.org/?a=1&b=`id`\n");
    EXPECT_FALSE(OpenWithDesktop(""));
}

TEST_F(DesktopOpenRun, MissingProgramIsAFailure) {
    setenv("PATH", (dir_ / "nothing-here").c_str(), 1);
    test::LogCapture log;
    EXPECT_FALSE(OpenWithDesktop("/tmp/file.mp4"));
    EXPECT_TRUE(log.Contains("xdg-open 실행 실패"));
}

std::size_t ThreadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The count once no thread has started or ended for a while: a thread an earlier test in this
// process ended may still be on its way out.
std::size_t SettledThreadCount() {
    std::size_t last = ThreadCount();
    auto quietSince = std::chrono::steady_clock::now();
    const auto end = quietSince + 5s;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
        const std::size_t now = ThreadCount();
        if (now != last) {
            last = now;
            quietSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - quietSince >= 300ms) {
            break;
        }
    }
    return last;
}

// The thread that reaps a started program has an owner that joins it: after a stop none is
// left, even while the program is still open (it keeps running in its own session).
TEST_F(DesktopOpenRun, StopJoinsTheReaperWhileTheProgramStaysOpen) {
    const std::string script = dir_ / "xdg-open";
    test::WriteFile(script, "#!/bin/sh\necho $$ >> \"" + out_ + "\"\nexec sleep 30\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    // ThreadSanitizer's runtime starts a helper thread of its own with the first thread the
    // process makes; make one first, so the counts below see only the reaper. Reapers of
    // programs that earlier tests in this process started may still be waiting: stop them too.
    std::thread([] {}).join();
    StopDesktopTasks();
    const std::size_t before = SettledThreadCount();
    ASSERT_TRUE(OpenWithDesktop("/tmp/file.mp4"));
    const pid_t program = std::stoi(WaitForLines(1));
    EXPECT_GT(ThreadCount(), before);
    StopDesktopTasks();
    // A joined thread can stay listed for a moment while the kernel finishes its exit; a reaper
    // left waiting on the program would stay for the program's 30 s.
    EXPECT_EQ(SettledThreadCount(), before);
    EXPECT_EQ(::kill(program, 0), 0);
    ::kill(program, SIGKILL);
    int status = 0;
    ::waitpid(program, &status, 0);
}

TEST(DesktopOpen, RevealFallbackFolder) {
    EXPECT_EQ(RevealFallbackFolder("/home/u/Videos/out.mp4"), "/home/u/Videos");
    EXPECT_EQ(RevealFallbackFolder("/out.mp4"), "/");
    EXPECT_EQ(RevealFallbackFolder("out.mp4"), "out.mp4");
}

// Collects the outcome of a background reveal.
struct RevealOutcome {
    std::atomic<int> rc{-1};
    static void Done(int rc, void* self) { static_cast<RevealOutcome*>(self)->rc = rc; }
    int Wait() {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (rc < 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        return rc;
    }
};

TEST_F(DesktopOpenRun, RevealWithoutAFileManagerOpensTheFolder) {
    // No session bus to reach: the folder is opened instead.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedBus = bus ? bus : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus")).c_str(), 1);
    test::LogCapture log;
    RevealOutcome outcome;
    RevealInFileManager(dir_ / "sub dir/out.mp4", &RevealOutcome::Done, &outcome);
    EXPECT_EQ(outcome.Wait(), 1);
    EXPECT_EQ(WaitForLines(1), "1|" + (dir_ / "sub dir") + "\n");
    EXPECT_TRUE(log.Contains("탐색기에서 파일 선택: " + (dir_ / "sub dir/out.mp4") + " (rc=1)"));

    // Neither the bus nor xdg-open: rc 2.
    setenv("PATH", (dir_ / "nothing-here").c_str(), 1);
    RevealOutcome none;
    RevealInFileManager(dir_ / "x.mp4", &RevealOutcome::Done, &none);
    EXPECT_EQ(none.Wait(), 2);
    if (bus) {
        setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

}  // namespace
}  // namespace zx::platform
