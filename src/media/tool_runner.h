#pragma once
// Finding the external tools (ffmpeg, ffprobe) and running them as child processes whose
// output is collected into memory under a time limit. Nothing here parses tool output and
// nothing here logs: callers report failures in their own words.
//
// Threads: every function may be called from any thread at the same time; no state is kept
// between calls (each lookup asks the file system again, each run owns its pipe and child).
#include <cstdint>
#include <string>
#include <vector>

namespace zx::media {

// The file `fileName` in the program folder, else in its `subfolder` (skipped when empty).
// A folder of that name does not count. Returns the full path, or "" when neither exists.
std::string FindNextToProgram(const std::string& subfolder, const std::string& fileName);

// Locates an external tool such as "ffmpeg" or "ffprobe". First hit wins: the program folder,
// its "ffmpeg/" subfolder, the folder named by $ZOLVEX_FFMPEG_DIR (unset or empty is skipped),
// then an executable file on $PATH. Returns the full path, or "" when not found.
std::string FindToolPath(const std::string& fileName);

// Runs argv (argv[0] is the program: a path when it holds '/', else looked up on $PATH) with
// app::SpawnProcess (a tool that dies with its caller's thread), never through a shell. Standard
// input is /dev/null; standard output (and standard error when `captureStderr`) goes into a pipe
// that is drained continually, so any amount of output is fine; an uncaptured standard error goes
// to /dev/null. `output` is replaced by everything read, and keeps it also after a failure or a
// time-out. Returns true only when the child exited normally with code 0. Spawn failure, a non-zero
// exit, a signal and a time-out (the child is killed with SIGKILL once `timeLimitMs` has passed,
// or as soon as the calling thread's ScopedCancel asks to stop) all return false.
bool RunCaptured(const std::vector<std::string>& argv, std::string& output,
                 std::uint32_t timeLimitMs, bool captureStderr = false);

// The argument vector as one line a POSIX shell would read back into the same arguments
// (for log lines only; never executed).
std::string ShellQuoteCommand(const std::vector<std::string>& argv);

// A media path as a tool or libavformat argument: a path that does not start with '/' gets the
// "file:" prefix, so that a name such as "-i.mp4" or "concat:x" is never read as an option or
// a protocol. Empty stays empty.
std::string MediaPathArg(const std::string& path);

}  // namespace zx::media
