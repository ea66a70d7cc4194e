// The spawn helper: what a child starts with whatever this process set up, how its life is
// tied to ours, and how a failed start is reported. The children are real programs that
// describe themselves from /proc.
#include "app/base/subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace zx::app {
namespace {

// Runs argv with its standard output in a pipe and returns what it wrote.
std::string Output(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "";
    SpawnOptions o;
    o.stdoutFd = fds[1];
    const pid_t pid = SpawnProcess(argv, o);
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return out;
}

std::string Field(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    }
    return "?";
}

TEST(Subprocess, AChildStartsCleanWhateverThisProcessSetUp) {
    // Set-ups a child must not inherit: an ignored signal, a blocked one, an open descriptor.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &previous), 0);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &oldMask), 0);
    const int stray = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
    ASSERT_GE(stray, 3);

    // The children describe themselves: cat its signals and group, ls its descriptors.
    const std::string status = Output({"cat", "/proc/self/status", "/proc/self/stat"});
    const std::string fds = Output({"ls", "/proc/self/fd"});

    ::close(stray);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGUSR2, &previous, nullptr);

    EXPECT_EQ(Field(status, "SigBlk:\t"), "0000000000000000") << status;
    EXPECT_EQ(Field(status, "SigIgn:\t"), "0000000000000000") << status;
    // The last line is /proc/self/stat: pid (comm) state ppid pgrp ...
    std::istringstream stat(status.substr(status.rfind('\n', status.size() - 2) + 1));
    std::string pid, comm, state, ppid, pgrp;
    stat >> pid >> comm >> state >> ppid >> pgrp;
    EXPECT_EQ(pgrp, pid) << status;
    // The three standard descriptors and the one ls opens to read the list, nothing else.
    EXPECT_EQ(fds, "0\n1\n2\n3\n");
}

// Children started from several threads at once each start clean: no thread's pipes reach
// another's child, and each child runs its own program.
TEST(Subprocess, ChildrenStartedFromManyThreadsAtOnceStartClean) {
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kEach; ++i) {
                seen[t].push_back(Output({"ls", "/proc/self/fd"}));
                seen[t].push_back(Output({"echo", std::to_string(t * 100 + i)}));
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), 2u * kEach);
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(seen[t][2 * i], "0\n1\n2\n3\n") << t << "/" << i;
            EXPECT_EQ(seen[t][2 * i + 1], std::to_string(t * 100 + i) + "\n") << t << "/" << i;
        }
    }
}

// The watch tells a running child from an ended one and leaves the ended one to the caller's
// waitpid; a child reaped elsewhere ends the wait instead of holding it.
TEST(Subprocess, AnExitWatchSeesTheEndAndLeavesTheChildUnreaped) {
    const pid_t child = SpawnProcess({"sleep", "30"}, {});
    ASSERT_GT(child, 0);
    {
        ChildExitWatch watch(child);
        EXPECT_FALSE(watch.Wait(0));
        EXPECT_FALSE(watch.Wait(20));
        ::kill(child, SIGKILL);
        EXPECT_TRUE(watch.Wait(10000));
        EXPECT_TRUE(watch.Wait(0));
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const pid_t gone = SpawnProcess({"true"}, {});
    ASSERT_GT(gone, 0);
    ChildExitWatch late(gone);
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);
    EXPECT_TRUE(late.Wait(10000));
}

// Whether `pid` has ended (gone, or a zombie waiting for a reaper that is not us).
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty()) return true;
    const std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// A tool dies with the process that started it, even by SIGKILL; a detached program stays.
TEST(Subprocess, AToolDiesWithItsParentADetachedProgramStays) {
    for (const bool detached : {false, true}) {
        SCOPED_TRACE(detached ? "detached" : "tool");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t parent = ::fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            SpawnOptions o;
            o.detached = detached;
            const pid_t child = SpawnProcess({"sleep", "60"}, o);
            ssize_t w = ::write(fds[1], &child, sizeof child);
            (void)w;
            ::pause();
            ::_exit(0);
        }
        ::close(fds[1]);
        pid_t child = -1;
        ASSERT_EQ(::read(fds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
        ::close(fds[0]);
        ASSERT_GT(child, 0);
        ::kill(parent, SIGKILL);
        int status = 0;
        ::waitpid(parent, &status, 0);
        // The kernel has sent a tool its signal by the time its parent is reaped.
        bool ended = false;
        for (int i = 0; i < (detached ? 10 : 500) && !ended; ++i) {
            ended = Ended(child);
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(ended, !detached);
        if (detached) {
            EXPECT_EQ(::getsid(child), child);
            ::kill(child, SIGKILL);
        }
    }
}

TEST(Subprocess, AFailedStartIsReportedWithItsError) {
    test::TempDir dir;
    const std::string notAProgram = dir / "script";
    test::WriteFile(notAProgram, "no interpreter line\n");
    ASSERT_EQ(::chmod(notAProgram.c_str(), 0755), 0);
    const std::string notExecutable = dir / "plain";
    test::WriteFile(notExecutable, "#!/bin/sh\n");
    const struct {
        std::string program;
        int error;
    } cases[] = {
        {dir / "missing", ENOENT},
        {"zolvex-no-such-program", ENOENT},
        {notExecutable, ENOENT},
        {notAProgram, ENOEXEC},  // found, but the exec in the child fails
    };
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_EQ(SpawnProcess({c.program}, {}, &error), -1) << c.program;
        EXPECT_EQ(error, c.error) << c.program;
    }
}

}  // namespace
}  // namespace zx::app
