#include "app/base/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace zx::app {
namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Everything below runs in the child between vfork and exec. The child borrows this process's
// memory and the calling thread's stack until the exec, so it makes system calls only, writes
// nothing but its own locals, allocates nothing and takes no lock.

[[noreturn]] void ChildFails(int reportFd, int error) {
    ssize_t w = ::write(reportFd, &error, sizeof error);
    (void)w;
    ::_exit(127);
}

void ChildCloseFrom(int first, int keep) {
    // close_range where the kernel has it, else each descriptor up to the limit.
    auto closeRange = [](unsigned lo, unsigned hi) {
        return ::syscall(SYS_close_range, lo, hi, 0u) == 0;
    };
    const bool ranged = keep >= first ? (keep == first || closeRange(first, keep - 1)) &&
                                            closeRange(static_cast<unsigned>(keep) + 1, ~0u)
                                      : closeRange(static_cast<unsigned>(first), ~0u);
    if (ranged) return;
    rlimit limit{};
    int top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                  ? static_cast<int>(limit.rlim_cur)
                  : 65536;
    for (int fd = first; fd < top; ++fd) {
        if (fd != keep) ::close(fd);
    }
}

// Puts `fd` (or /dev/null when -1) at `target`.
bool ChildPlace(int fd, int target, int flags) {
    if (fd < 0) {
        const int null = ::open("/dev/null", flags | O_CLOEXEC);
        if (null < 0) return false;
        const bool ok = ::dup2(null, target) == target;
        ::close(null);
        return ok;
    }
    if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;  // keep it across exec
    return ::dup2(fd, target) == target;
}

[[noreturn]] void Child(const char* path, char* const* argv, const SpawnOptions& o, pid_t parent,
                        int reportFd) {
    if (reportFd <= 2) {
        // This process runs without some standard descriptor: keep the report out of the way.
        const int moved = ::fcntl(reportFd, F_DUPFD_CLOEXEC, 3);
        if (moved < 0) ::_exit(127);
        reportFd = moved;
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
    }
    if (o.detached) {
        if (::setsid() < 0) ChildFails(reportFd, errno);
    } else {
        if (::setpgid(0, 0) != 0) ChildFails(reportFd, errno);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ChildFails(reportFd, errno);
        // The parent may have gone before the request took hold: then nobody would kill us.
        if (::getppid() != parent) ::_exit(127);
    }
    // Descriptors 0-2 are placed in an order that cannot overwrite one still to be copied.
    int fds[3] = {o.stdinFd, o.stdoutFd, o.stderrFd};
    for (int& fd : fds) {
        if (fd >= 0 && fd <= 2) {
            const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (moved < 0) ChildFails(reportFd, errno);
            fd = moved;
        }
    }
    if (!ChildPlace(fds[0], 0, O_RDONLY) || !ChildPlace(fds[1], 1, O_WRONLY) ||
        !ChildPlace(fds[2], 2, O_WRONLY)) {
        ChildFails(reportFd, errno);
    }
    ChildCloseFrom(3, reportFd);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, environ);
    ChildFails(reportFd, errno);
}

}  // namespace

std::string ResolveProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
    const char* env = std::getenv("PATH");
    if (!env) return {};
    const std::string list(env);
    std::size_t begin = 0;
    while (begin <= list.size()) {
        std::size_t end = list.find(':', begin);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(begin, end - begin);
        // Only absolute entries: a relative one would make the result depend on the folder.
        if (!dir.empty() && dir[0] == '/') {
            const std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
            if (candidate.size() < PATH_MAX && IsExecutableFile(candidate)) return candidate;
        }
        begin = end + 1;
    }
    return {};
}

pid_t SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options, int* error) {
    auto fail = [&](int e) {
        if (error) *error = e;
        return static_cast<pid_t>(-1);
    };
    if (argv.empty()) return fail(EINVAL);
    const std::string path = ResolveProgram(argv[0]);
    if (path.empty()) return fail(ENOENT);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The child tells an exec failure through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return fail(errno);
    // No signal handler of ours may run in the child before its dispositions are reset: it
    // would run on the borrowed stack, in memory the child shares with us.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t parent = ::getpid();
    // vfork, not fork: this thread waits until the child has exec'd, and nothing of this
    // process is copied. A fork copies the page tables of the whole address space, which in
    // a process holding the media libraries cost milliseconds per tool started.
    const pid_t pid = ::vfork();
    if (pid == 0) Child(path.c_str(), args.data(), options, parent, report[1]);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return fail(forkError);
    }
    // The child has exec'd or ended by now: its report, if any, is waiting in the pipe.
    int childError = 0;
    ssize_t n;
    while ((n = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof childError)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return fail(childError != 0 ? childError : ECHILD);
    }
    return pid;
}

ChildExitWatch::ChildExitWatch(pid_t pid)
    : pid_(pid), fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

ChildExitWatch::~ChildExitWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool ChildExitWatch::Wait(int ms) {
    // A child that is no longer ours to wait for (reaped elsewhere) counts as ended too:
    // the caller's waitpid then tells it.
    auto ended = [this] {
        siginfo_t info{};
        const int rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        return rc == 0 ? info.si_pid == pid_ : errno == ECHILD;
    };
    if (ended()) return true;
    if (ms <= 0) return false;
    if (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, ms);
        return ended();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ended()) return true;
    }
    return false;
}

}  // namespace zx::app
