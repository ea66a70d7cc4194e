#include "media/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

#include "app/base/paths.h"
#include "app/base/subprocess.h"
#include "media/cancel_scope.h"

namespace zx::media {
namespace {

// Any file but a folder: the tool "ffmpeg" and the subfolder "ffmpeg/" share a name, so a
// folder found where the tool is looked for must not count as the tool.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Only absolute PATH entries count: an empty or relative entry would make the result depend
// on the current folder.
std::string SearchPath(const std::string& fileName) {
    const char* env = std::getenv("PATH");
    if (!env) return {};
    std::string list(env);
    std::size_t begin = 0;
    while (begin <= list.size()) {
        std::size_t end = list.find(':', begin);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(begin, end - begin);
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = JoinPath(dir, fileName);
            if (candidate.size() < PATH_MAX && IsExecutableFile(candidate)) return candidate;
        }
        begin = end + 1;
    }
    return {};
}

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Reads what is waiting, at most 1 MiB per call so that a child that keeps the pipe full
// still lets the caller look at the clock. Returns false at end of file or on a read error.
bool Drain(int fd, std::string& output) {
    char buffer[65536];
    for (int reads = 0; reads < 16; ++reads) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

// Waits for the child to end, up to `limitMs` (negative: no limit). True when it was reaped.
bool WaitChild(pid_t pid, int& status, long long limitMs) {
    Clock::time_point start = Clock::now();
    app::ChildExitWatch watch(pid);
    for (;;) {
        const long long left = limitMs < 0 ? 1000 : limitMs - MsSince(start);
        if (watch.Wait(static_cast<int>(left < 1000 ? left : 1000))) break;
        if (limitMs >= 0 && MsSince(start) >= limitMs) return false;
    }
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

std::string FindNextToProgram(const std::string& subfolder, const std::string& fileName) {
    const std::string dir = app::ExeDir();
    std::string candidate = dir + fileName;
    if (Exists(candidate)) return candidate;
    if (!subfolder.empty()) {
        candidate = dir + subfolder + "/" + fileName;
        if (Exists(candidate)) return candidate;
    }
    return {};
}

std::string FindToolPath(const std::string& fileName) {
    if (fileName.empty()) return {};
    std::string found = FindNextToProgram("ffmpeg", fileName);
    if (!found.empty()) return found;
    if (const char* env = std::getenv("ZOLVEX_FFMPEG_DIR"); env && *env) {
        std::string candidate = JoinPath(env, fileName);
        if (candidate.size() < PATH_MAX && Exists(candidate)) return candidate;
    }
    return SearchPath(fileName);
}

bool RunCaptured(const std::vector<std::string>& argv, std::string& output,
                 std::uint32_t timeLimitMs, bool captureStderr) {
    output.clear();
    if (argv.empty() || argv[0].empty()) return false;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const int readEnd = fds[0];
    const int writeEnd = fds[1];
    ::fcntl(writeEnd, F_SETPIPE_SZ, 1 << 20);  // a hint; the drain loop copes with any size
    ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);

    // Tools run hidden: their diagnostics are either captured or dropped, never mixed into
    // this process's own standard error.
    app::SpawnOptions options;
    options.stdoutFd = writeEnd;
    options.stderrFd = captureStderr ? writeEnd : -1;
    const pid_t pid = app::SpawnProcess(argv, options);
    ::close(writeEnd);  // only the child may hold the write end, so end of file means it closed
    if (pid < 0) {
        ::close(readEnd);
        return false;
    }

    const Clock::time_point start = Clock::now();
    int status = 0;
    bool reaped = false;
    bool timedOut = false;
    bool open = true;
    while (open) {
        const long long left = static_cast<long long>(timeLimitMs) - MsSince(start);
        // A cancelled caller (its medium removed, the application quitting) does not wait.
        if (left <= 0 || ScopedCancel::Requested()) {
            timedOut = true;
            break;
        }
        struct pollfd p = {readEnd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left < 50 ? left : 50));
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            open = Drain(readEnd, output);
            continue;
        }
        // Nothing arrived: a child whose output is held open by a grandchild still ends here.
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            reaped = true;
            Drain(readEnd, output);
            break;
        }
    }
    if (!reaped && !timedOut) {
        // The pipe closed; give the child what is left of its time to exit.
        const long long left = static_cast<long long>(timeLimitMs) - MsSince(start);
        reaped = WaitChild(pid, status, left > 0 ? left : 0);
        if (!reaped) timedOut = true;
    }
    if (!reaped) {
        ::kill(pid, SIGKILL);
        WaitChild(pid, status, -1);
    }
    ::close(readEnd);
    if (timedOut) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ShellQuoteCommand(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) {
        if (!line.empty()) line += ' ';
        bool plain = !a.empty();
        for (char c : a) {
            const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                              c == '/' || c == ':' || c == '=' || c == ',' || c == '+' ||
                              c == '%' || c == '@';
            if (!safe) {
                plain = false;
                break;
            }
        }
        if (plain) {
            line += a;
            continue;
        }
        line += '\'';
        for (char c : a) {
            if (c == '\'')
                line += "'\\''";
            else
                line += c;
        }
        line += '\'';
    }
    return line;
}

std::string MediaPathArg(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return "file:" + path;
}

}  // namespace zx::media
