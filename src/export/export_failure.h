#pragma once
// The reasons an export failed, told in words a user can act on: each is a Korean text table
// key (its English form is in the text table) with the details that go after it.
#include <string>
#include <vector>

#include "export/run_ffmpeg.h"

namespace zx::exporting {

// The key for a system error met while creating, writing or renaming an output: the disk is
// full, the folder is read-only or gone, the name is too long, or a general text.
std::string SystemErrorKey(int error);

// What is known when a command failed besides its outcome: the output folder and whether each
// source is still what it was when the job started.
struct FailureContext {
    std::string outputFolder;
    std::string changedSource;  // a source that vanished or changed during the job, or ""
};

struct FailureReason {
    std::string key;     // text table key
    std::string detail;  // after the key: a path, a signal, ffmpeg's own line
};

// Why a command failed, from ffmpeg's last line, its end and the state of the disk, folder and
// sources (read now).
FailureReason ExplainFfmpegFailure(const RunOutcome& outcome, const FailureContext& context);

}  // namespace zx::exporting
