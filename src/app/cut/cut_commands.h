#pragma once
// The commands of zolvex-cut. Each writes its results to standard output, one message line per
// problem to standard error, and returns the exit code: 0 success, 1 the export failed, was
// stopped or could not start, 2 bad usage or unreadable input.
#include "app/cut/cut_options.h"

namespace zx::cut {

enum ExitCode : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

int RunInvocation(const Invocation& invocation);

// Set from a signal handler: stop the running export the way the stop button does.
void RequestStop();

}  // namespace zx::cut
