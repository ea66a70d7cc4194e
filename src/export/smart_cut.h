#pragma once
// ffprobe's view of a source's video packets, for the exact smart cut and the analysis of
// which segments start on a keyframe. Blocks for at most 20 s per query; a failure gives an
// empty list and is not logged. Safe on any thread.
#include <string>

#include "export/smart_cut_args.h"

namespace zx::exporting {

// The container start and the video packets between `from` and `to` (seconds relative to the
// container start, as segment times are); the container start is asked for unless
// `probe.formatStartKnown`. Appends to `probe.packets` in decode order, leaving
// out packets it already holds, so a second window can be added to a first.
bool ProbeSourcePackets(const std::string& ffprobePath, const std::string& path, double from,
                        double to, PacketProbe& probe);

// Whether a segment counts as starting on a keyframe: its first frame (the first shown at or
// after `start` − 5 ms) is a keyframe a copy can begin with, by the probe's copy rules
// (SetCopyRules), so that a plain copy starts exactly on it.
bool StartsOnKeyframe(const PacketProbe& probe, double start, double end);

}  // namespace zx::exporting
