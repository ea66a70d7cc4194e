#pragma once
// Whether a hardware encoder works on this machine: it must encode a short synthetic clip.
// Each encoder is tested at most once per process (the first caller waits for the answer,
// later callers on any thread reuse it); a machine without the hardware or its driver answers
// false. A failed test is not retried until the process restarts.
#include <string>

namespace zx::exporting {

bool EncoderAvailable(const std::string& encoderName);

// How many encoder tests this process has actually run (for diagnostics and tests).
int EncoderTestRuns();

}  // namespace zx::exporting
