/*
 * Reads the video frame times of AVI sources from frames ffprobe has decoded, and merges them into
 * the caller's probe. Each request builds a query for one window, runs it, parses the compact
 * output, fills in missing times and merges the result. Windows are given relative to the
 * container start, which the first successful request stores in the probe and later ones add to
 * their limits.
 */
#include "export/avi_timing.h"

#include <algorithm>
#include <vector>

#include "export/source_timing.h"
#include "media/tool_runner.h"

namespace zx::exporting {

bool FramesTimedByDecoder(const std::string& path) {
    return PathExtensionLower(path) == "avi";
}

// ParseFrameProbe looks the entries up by these key names in the compact format, so both must
// change together.
Args FrameProbeArgs(const std::string& path, double fromSource, double toSource,
                    bool fromFileStart) {
    return StreamWindowProbeArgs(path, "v:0", fromSource, toSource, fromFileStart,
                                 "format=start_time:frame=key_frame,best_effort_timestamp_time",
                                 "compact");
}

PacketProbe ParseFrameProbe(std::string_view compact) {
    PacketProbe probe;
    // Runs parallel to probe.packets: one flag per frame, telling whether its time could be read.
    std::vector<bool> timed;
    std::size_t from = 0;
    while (from < compact.size()) {
        const std::string_view line = NextLine(compact, from);
        const std::size_t bar = line.find('|');
        const std::string_view kind = line.substr(0, bar);
        if (bar == std::string_view::npos || (kind != "frame" && kind != "format")) continue;
        bool hasTime = false;
        VideoPacket p;
        std::size_t at = bar + 1;
        // A trailing bar leaves an empty field at the end of the line, which the missing '=' then
        // skips.
        while (at <= line.size()) {
            std::size_t end = line.find('|', at);
            if (end == std::string_view::npos) end = line.size();
            const std::string_view field = line.substr(at, end - at);
            at = end + 1;
            const std::size_t eq = field.find('=');
            if (eq == std::string_view::npos) continue;
            const std::string_view key = field.substr(0, eq);
            const std::string_view value = field.substr(eq + 1);
            if (kind == "format" && key == "start_time") {
                double v = 0.0;
                if (ReadNumber(value, v)) {
                    probe.formatStart = v;
                    probe.formatStartKnown = true;
                }
            } else if (key == "key_frame") {
                p.key = value == "1";
            } else if (key == "best_effort_timestamp_time") {
                hasTime = ReadNumber(value, p.pts);
            }
        }
        if (kind == "frame") {
            timed.push_back(hasTime);
            probe.packets.push_back(p);
        }
    }
    // The frames a decoder gives out at the end of the stream have no packet left to take a
    // time from: ffmpeg shows each one frame step after the one before.
    std::vector<VideoPacket> kept;
    for (std::size_t i = 0; i < probe.packets.size(); ++i) {
        if (timed[i]) kept.push_back(probe.packets[i]);
    }
    // The step comes from timed frames alone, since the placeholder times of the others would
    // distort it.
    const double step = FrameDuration(kept);
    kept.clear();
    for (std::size_t i = 0; i < probe.packets.size(); ++i) {
        VideoPacket p = probe.packets[i];
        if (!timed[i]) {
            // An untimed frame ahead of the first timed one has nothing to count from and is
            // dropped.
            if (kept.empty()) continue;
            // Filled frames serve as the base for the next: with a step of 0.04 and a last known
            // time of 1.96, two untimed frames get 2.00 and 2.04.
            p.pts = kept.back().pts + step;
        }
        p.dts = p.pts;
        kept.push_back(p);
    }
    probe.packets = std::move(kept);
    return probe;
}

// Each failure up to the merge returns before the caller's probe is touched, so earlier windows
// survive it.
bool ProbeSourceFrames(const std::string& ffprobePath, const std::string& path, double from,
                       double to, PacketProbe& probe) {
    if (ffprobePath.empty()) return false;
    from = std::max(0.0, from);
    // Before the container start is known, windows count from 0 (an AVI starts there).
    const double base = probe.formatStartKnown ? probe.formatStart : 0.0;
    std::vector<std::string> argv{ffprobePath};
    const Args args = FrameProbeArgs(path, from + base, to + base, from <= 0.0);
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    if (!media::RunCaptured(argv, out, 20000)) return false;
    PacketProbe more = ParseFrameProbe(out);
    if (!probe.formatStartKnown) {
        // Without the container start, later windows could not be placed on the source timeline,
        // so the first answer must supply it.
        if (!more.formatStartKnown) return false;
        probe.formatStart = more.formatStart;
        probe.formatStartKnown = true;
    }
    // The end is kept without the container start, and a shorter later window does not pull it
    // back.
    probe.windowEnd = std::max(probe.windowEnd, to);
    // Decoded frames carry decode times equal to their display times.
    MergePacketWindow(probe, more);
    // Frames from earlier windows count too, so a window that adds none still succeeds once the
    // probe holds some.
    return !probe.packets.empty();
}

}  // namespace zx::exporting
