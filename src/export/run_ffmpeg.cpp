/*
 * Runs one ffmpeg child from start to reaping while another thread may pause, resume or stop it.
 * RunFfmpeg reads both of the child's pipes in a single poll loop: standard output is cut into
 * lines whose times become progress reports, and standard error is kept as a short tail for the
 * failure message. RunnerControl links the threads: the runner registers its child there, and
 * Pause and Resume signal whatever is registered. Cancel is only a flag, which the runner polls
 * and answers by killing its own child.
 */
#include "export/run_ffmpeg.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/base/log.h"
#include "app/base/subprocess.h"
#include "media/tool_runner.h"

namespace zx::exporting {

void RunnerControl::Pause() {
    // The exchange makes a second Pause a no-op. The flag is set before the lock is taken, so a
    // child being added meanwhile is either already in the list or sees the flag in AddProcess.
    if (!running.load() || paused.exchange(true)) return;
    std::lock_guard<std::mutex> hold(lock_);
    for (const pid_t pid : children_) kill(pid, SIGSTOP);
}

void RunnerControl::Resume() {
    if (!paused.exchange(false)) return;
    std::lock_guard<std::mutex> hold(lock_);
    for (const pid_t pid : children_) kill(pid, SIGCONT);
}

void RunnerControl::Stop() {
    // Cancel is set before the pause is lifted. In the other order a job waiting in RunFfmpeg
    // could leave its wait, find no cancel and start another child.
    cancel.store(true);
    Resume();
}

pid_t RunnerControl::CurrentProcess() {
    std::lock_guard<std::mutex> hold(lock_);
    return children_.empty() ? 0 : children_.front();
}

void RunnerControl::AddProcess(pid_t pid) {
    if (pid <= 0) return;
    std::lock_guard<std::mutex> hold(lock_);
    children_.push_back(pid);
    // A pause that came between the runner's wait and the spawn must still hold the child.
    if (paused.load()) kill(pid, SIGSTOP);
}

void RunnerControl::RemoveProcess(pid_t pid) {
    std::lock_guard<std::mutex> hold(lock_);
    children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
}

// "out_time_us=2500000" gives 2.5. The number is copied into a string because strtod needs a
// terminating null, which a string_view does not promise.
std::optional<double> ParseOutTimeLine(std::string_view line) {
    constexpr std::string_view kKey = "out_time_us=";
    if (line.size() <= 11 || line.substr(0, kKey.size()) != kKey) return std::nullopt;
    std::string number(line.substr(kKey.size()));
    char* end = nullptr;
    const double us = std::strtod(number.c_str(), &end);
    if (end == number.c_str()) return std::nullopt;  // "N/A" before the first frame
    return us / 1000000.0;
}

namespace {

double Clamped(const RunProgress& p, double seconds) {
    // Written as a negation so that NaN, like a negative time, becomes 0. An expected length of 0
    // means there is no upper limit.
    if (!(seconds >= 0.0)) return 0.0;
    return p.expected > 0.0 ? std::min(seconds, p.expected) : seconds;
}

}  // namespace

// With doneBefore 10, expected 20 and total 40, 5 seconds give 15 / 40, so 375. A command that
// overruns to 30 seconds counts as 20 and stays at 750, so it cannot eat into the share of the
// next one.
int ProgressPerMille(const RunProgress& p, double seconds) {
    if (p.total <= 0.0) return 0;
    const double v = (p.doneBefore + Clamped(p, seconds)) / p.total * 1000.0;
    return static_cast<int>(std::clamp(v, 0.0, 1000.0));
}

ProgressReport ProgressReportAt(const RunProgress& p, double seconds) {
    ProgressReport r;
    r.timelinePos = p.timelineOffset >= 0.0 ? Clamped(p, seconds) + p.timelineOffset : -1.0;
    r.segmentIndex = p.segmentIndex;
    r.segmentCount = p.segmentCount;
    return r;
}

namespace {

// The last bytes ffmpeg wrote to standard error, for the failure log line.
void KeepTail(std::string& tail, const char* data, std::size_t n) {
    tail.append(data, n);
    constexpr std::size_t kKeep = 1500;
    if (tail.size() > kKeep) tail.erase(0, tail.size() - kKeep);
}

}  // namespace

namespace {

// Trailing line ends go first, or the result would be empty. A lone carriage return also separates
// lines, as ffmpeg uses it to redraw its status: "a\rb\n" gives "b".
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t nl = text.find_last_of("\r\n");
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

}  // namespace

bool RunFfmpeg(RunnerControl& control, app::MessageQueue* queue, const std::string& ffmpegPath,
               const std::vector<std::string>& args, const RunProgress& progress,
               RunOutcome* outcome) {
    RunOutcome local;
    RunOutcome& result = outcome ? *outcome : local;
    result = RunOutcome{};
    // Cancel is tested here as well, so a stop ends the wait even while the job is still paused.
    while (control.paused.load() && !control.cancel.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (control.cancel.load()) return false;

    std::vector<std::string> argv{ffmpegPath, "-y", "-hide_banner", "-nostats"};
    argv.insert(argv.end(), args.begin(), args.end());
    app::Log(app::kLogDebug, "ExportEngine: %s", media::ShellQuoteCommand(argv).c_str());

    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // Close-on-exec matters when commands run side by side: another child inheriting these write
    // ends would keep the pipes open after this one ended. The -1 start values let the cleanup
    // tell which descriptors were opened.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        const int code = errno;
        for (int fd : {out[0], out[1], err[0], err[1]}) {
            if (fd >= 0) close(fd);
        }
        app::Log(app::kLogError, "ExportEngine: 프로세스 시작 실패 (%d)", code);
        result.spawnError = code;
        return false;
    }
    app::SpawnOptions options;
    options.stdoutFd = out[1];
    options.stderrFd = err[1];
    int spawnError = 0;
    const pid_t pid = app::SpawnProcess(argv, options, &spawnError);
    // The parent must drop its copies of the write ends; while it held them, read would never
    // report end of file and the loop would not see the pipes close.
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        app::Log(app::kLogError, "ExportEngine: 프로세스 시작 실패 (%d)", spawnError);
        result.spawnError = spawnError;
        return false;
    }
    control.AddProcess(pid);
    app::ChildExitWatch watch(pid);

    std::string lineBuffer;
    std::string errTail;
    bool outOpen = true;
    bool errOpen = true;
    bool killed = false;
    int status = 0;
    bool exited = false;
    char buf[1024];
    while (true) {
        // The loop goes on after the kill until the pipes close and the exit is seen; `killed`
        // keeps the signal from being sent again on each pass.
        if (control.cancel.load() && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
        pollfd fds[2];
        int nfds = 0;
        if (outOpen) fds[nfds++] = {out[0], POLLIN, 0};
        if (errOpen) fds[nfds++] = {err[0], POLLIN, 0};
        if (nfds == 0) {
            // Both pipes closed: the child is exiting. The wait is short so that a stop still
            // gets through should a child linger after closing its output.
            if (watch.Wait(30)) {
                exited = true;
                break;
            }
            continue;
        }
        // The 30 ms timeout bounds how long a silent child can delay the next look at cancel.
        const int ready = poll(fds, static_cast<nfds_t>(nfds), 30);
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < nfds && ready > 0; ++i) {
            // A hang-up is read like data: bytes still in the pipe come out first, and only a read
            // of 0 marks it closed.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            const bool isOut = fds[i].fd == out[0];
            if (n <= 0) {
                if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    (isOut ? outOpen : errOpen) = false;
                }
                continue;
            }
            if (!isOut) {
                KeepTail(errTail, buf, static_cast<std::size_t>(n));
                continue;
            }
            // A read may end in the middle of a line. The loop below takes complete lines, and the
            // rest waits here for the next read.
            lineBuffer.append(buf, static_cast<std::size_t>(n));
            std::size_t nl;
            while ((nl = lineBuffer.find('\n')) != std::string::npos) {
                std::string line = lineBuffer.substr(0, nl);
                lineBuffer.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                // A report callback takes precedence over the queue and gets unclamped seconds,
                // which may be negative before outTimeOrigin is reached.
                if (auto t = ParseOutTimeLine(line); t && progress.report) {
                    progress.report(*t - progress.outTimeOrigin);
                } else if (t && queue) {
                    *t -= progress.outTimeOrigin;
                    queue->Post(app::kMsgExportProgress,
                                static_cast<std::uint64_t>(ProgressPerMille(progress, *t)),
                                ProgressReportAt(progress, *t));
                }
            }
        }
    }
    if (!exited) {
        // The reading stopped on an error; give the child up to 5 s to exit, then kill it.
        for (int i = 0; i < 100 && !exited; ++i) exited = watch.Wait(50);
        if (!exited) kill(pid, SIGKILL);
    }
    // The id is given up before the child is reaped: until then it cannot be reused, so a
    // pause or resume from the UI thread never signals some other process.
    control.RemoveProcess(pid);
    pid_t reaped;
    while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // The made-up status decodes as exit code 1, so an unknown end counts as a failure.
    if (reaped != pid) status = W_EXITCODE(1, 0);  // reaped elsewhere: its end is unknown
    close(out[0]);
    close(err[0]);

    // A stop wins even over a child that finished with code 0, and leaves the outcome at its
    // defaults, so it does not look like an ffmpeg error.
    if (control.cancel.load()) return false;
    // A child ended by a signal has no exit code; it is given 1 here, and the signal field tells
    // the two cases apart.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    result.exitCode = code;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.lastError = LastLine(errTail);
    if (result.signal != 0) {
        app::Log(app::kLogWarn, "ExportEngine: ffmpeg 신호로 종료 %d", result.signal);
        return false;
    }
    if (code != 0) {
        while (!errTail.empty() && (errTail.back() == '\n' || errTail.back() == '\r')) {
            errTail.pop_back();
        }
        app::Log(app::kLogWarn, "ExportEngine: ffmpeg 종료 코드 %d", code);
        if (!errTail.empty()) app::Log(app::kLogWarn, "ExportEngine: %s", errTail.c_str());
        return false;
    }
    return true;
}

}  // namespace zx::exporting
