#pragma once
// The one runner of every export command: starts ffmpeg with an argument vector, turns its
// machine-readable progress ("-progress pipe:1") into a per-mille of the whole job, and obeys
// pause (SIGSTOP), resume (SIGCONT) and stop (SIGKILL) requests from the UI thread.
//
// Threads: RunFfmpeg runs on the export job thread, or on threads the job starts for commands
// that run side by side (side_by_side.cpp). RunnerControl is shared: its flags are atomics
// written by the UI thread (Pause/Resume/Stop) and read by the job; `lock` guards the ids of
// the running children so that a signal never reaches a process the job has already reaped.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/message_queue.h"

namespace zx::exporting {

// Posted with kMsgExportProgress; wParam carries the per-mille of the whole job.
struct ProgressReport {
    double timelinePos = -1.0;  // seconds on the output's timeline, −1 when it has none
    std::int32_t segmentIndex = 0;
    std::int32_t segmentCount = 0;
};

class RunnerControl {
  public:
    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> cancel{false};

    // UI thread. Pause holds the running children and keeps the next command from starting;
    // Resume undoes it; Stop sets cancel and resumes, so a held child can be killed and a
    // paused job can leave its wait.
    void Pause();
    void Resume();
    void Stop();

    // The running child (the first started of those running side by side), 0 when none
    // (diagnostics and tests).
    pid_t CurrentProcess();

    // Runner threads: a child the runner waits on, and its end (before it is reaped). A child
    // added while paused is held at once.
    void AddProcess(pid_t pid);
    void RemoveProcess(pid_t pid);

  private:
    std::mutex lock_;  // guards children_
    std::vector<pid_t> children_;
};

// How one command's progress maps onto the whole job (see the progress accounting).
struct RunProgress {
    double expected = 0.0;         // a: expected output duration of this command
    double doneBefore = 0.0;       // b: work finished before it
    double total = 0.0;            // T: the whole job's work
    double timelineOffset = -1.0;  // c: output timeline position of this command's start, or −1
    std::int32_t segmentIndex = 0;
    std::int32_t segmentCount = 0;
    // Output time at which this command's own work begins (pieces that keep the source's
    // timeline report their position on it).
    double outTimeOrigin = 0.0;
    // When set, the command's progress (seconds of its own work, outTimeOrigin taken off) goes
    // here instead of to the queue: commands run side by side report into one sum.
    std::function<void(double)> report;
};

// The seconds of an "out_time_us=" line, or nothing for any other line.
std::optional<double> ParseOutTimeLine(std::string_view line);
// Per-mille of the job after `seconds` of this command, and the report that goes with it.
int ProgressPerMille(const RunProgress& progress, double seconds);
ProgressReport ProgressReportAt(const RunProgress& progress, double seconds);

// How a command ended, for telling the user why it failed.
struct RunOutcome {
    int spawnError = 0;     // errno of a failed start, else 0
    int exitCode = 0;       // when it exited
    int signal = 0;         // the signal that ended it, else 0
    std::string lastError;  // the last line ffmpeg wrote to its standard error
};

// Runs `ffmpeg -y -hide_banner -nostats <args>` and posts one kMsgExportProgress per progress
// line. Waits first while paused; returns false without starting anything when cancel is set.
// True only for exit code 0 without a stop request. Failures are logged (Error for a spawn
// failure, Warn with the exit code and ffmpeg's last error lines otherwise).
bool RunFfmpeg(RunnerControl& control, app::MessageQueue* queue, const std::string& ffmpegPath,
               const std::vector<std::string>& args, const RunProgress& progress,
               RunOutcome* outcome = nullptr);

}  // namespace zx::exporting
