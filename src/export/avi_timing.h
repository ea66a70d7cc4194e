#pragma once
// AVI keeps one time per packet, in decode order: H.264 packets, and the reference frames of
// MPEG-4 with B-frames, carry no presentation time, and a decoder shows each frame at the
// decode time of the packet it was held back to. The times a segment is cut by are then the
// ones the decoder gives (as the editor's frame reader shows them), read from a decoded
// window. Blocks for at most 20 s per query; safe on any thread.
#include <string>
#include <string_view>

#include "export/ffmpeg_args.h"
#include "export/smart_cut_args.h"

namespace zx::exporting {

// Whether a source's frame times are to be read from decoded frames (an AVI file).
bool FramesTimedByDecoder(const std::string& path);

// ffmpeg steps an input seek back by 3/23 s for streams that delay their frames and cannot
// seek an AVI to a time before its start: a seek shorter than this is left out (the input is
// read from its first packet, on the same timeline as a seek to 0).
inline constexpr double kAviShortestSeek = 0.25;

// The query for the decoded frames of the first video stream between two source-timeline
// times, with the container start.
Args FrameProbeArgs(const std::string& path, double fromSource, double toSource,
                    bool fromFileStart);

// ffprobe's compact "frame|key_frame=K|best_effort_timestamp_time=T" and
// "format|start_time=S" lines, as a packet probe in display order (decode times equal to the
// display times; the keyframe flags as decoded).
PacketProbe ParseFrameProbe(std::string_view compact);

// ProbeSourcePackets for sources timed by their decoder: the decoded frames between `from`
// and `to` (seconds relative to the container start) merged into `probe`.
bool ProbeSourceFrames(const std::string& ffprobePath, const std::string& path, double from,
                       double to, PacketProbe& probe);

}  // namespace zx::exporting
