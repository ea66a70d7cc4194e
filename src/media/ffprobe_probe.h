#pragma once
// Probing through the external ffprobe: the fallback when the in-process reader can't read a
// file, and the query for the time of the last video frame near the end of a file.
//
// Threads: any thread. ProbeWithFfprobe holds ToolLocks::Lock(0) for its run and parse;
// ProbeLastVideoFrameTime takes no lock. Both block for up to their time limits (15 s, 3 s).
#include <string>
#include <vector>

#include "media/media_info.h"

namespace zx::media {

// The ffprobe argument vector of the stream probe (argv[0] = `ffprobePath`).
std::vector<std::string> FfprobeProbeArgs(const std::string& ffprobePath,
                                          const std::string& mediaPath);
// Parses the "-of default=noprint_wrappers=0" output of that probe into `info` (reset first).
// The first real picture stream wins; attached pictures are skipped. True when duration > 0
// (a duration that is no finite number stays 0) and there is a picture of positive size or,
// without one, sound.
bool ParseFfprobeProbe(const std::string& output, MediaInfo& info);
// Finds ffprobe, runs the probe (15 000 ms limit) and parses it. False when ffprobe is missing,
// the run fails or the output tells too little. Logs nothing; the caller reports.
bool ProbeWithFfprobe(const std::string& path, MediaInfo& info);

// The ffprobe argument vector of the last-frame query for a window starting at `windowStart`.
std::vector<std::string> LastVideoFrameArgs(const std::string& ffprobePath,
                                            const std::string& mediaPath, double windowStart);
// Parses its "-of compact" output: max(largest packet time - start time, 0), or -1.0 when no
// packet time was read. Values that are no finite number are skipped.
double ParseLastVideoFrameTime(const std::string& output);
// Seconds of the last video frame within the last 5 s of a `duration`-long file, relative to
// the container start; -1.0 when unknown (no ffprobe, duration <= 0, run failed, no video).
double ProbeLastVideoFrameTime(const std::string& path, double duration);

}  // namespace zx::media
