#pragma once
// The process-wide diagnostic log: one timestamped, level-tagged line per call, written to
// standard error with a single write(2) so that lines from different threads never interleave.
// Safe from any thread; never fails visibly.
#include <cstddef>

namespace zx::app {

enum LogLevel : int { kLogInfo = 0, kLogWarn = 1, kLogError = 2, kLogDebug = 3 };

// printf-style; text arguments are UTF-8. The formatted message is cut at 2047 bytes (at a
// character boundary); the prefix "[HH:MM:SS.mmm] [TAG  ] " and the line end are always added.
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The five-character tag of a level: "INFO ", "WARN ", "ERROR", "DEBUG", else "-----".
const char* LogTag(int level);

// Tests and command-line tools may watch the lines as they are written. The observer runs on
// the logging thread, after the line went to standard error; pass nullptr to remove it.
using LogObserver = void (*)(int level, const char* line, std::size_t length, void* user);
void SetLogObserver(LogObserver observer, void* user);

// Whether lines also go to standard error (default true). Command-line tools that show their
// own progress turn this off and print lines through an observer when asked to.
void SetLogToStderr(bool enabled);

}  // namespace zx::app
