/*
 * Works out frame spacing, seek points and segment bounds from probed packets, keeping no state
 * between calls. FramesOfSegment ties this together: it shifts container-relative times by
 * formatStart onto the source timeline, picks frames by presentation time, then has
 * InputSeekBefore turn the first one back into a container-relative seek. Packets arrive in decode
 * order, so presentation times are sorted or scanned in full.
 */
#include "export/source_timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "export/ffmpeg_args.h"

namespace zx::exporting {

double FrameDuration(const std::vector<VideoPacket>& packets) {
    std::vector<double> pts;
    pts.reserve(packets.size());
    for (const auto& p : packets) pts.push_back(p.pts);
    std::sort(pts.begin(), pts.end());
    std::vector<double> gaps;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        if (pts[i] - pts[i - 1] > 1e-6) gaps.push_back(pts[i] - pts[i - 1]);
    }
    if (gaps.empty()) return 1.0 / 25.0;
    // The median gap ignores outliers from holes between probe windows: gaps 0.04, 0.04 and 0.12
    // give 0.04.
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

bool OpensCleanly(const std::vector<VideoPacket>& packets, std::size_t i) {
    // Looks at no more than the 63 packets after the keyframe.
    const std::size_t last = std::min(packets.size(), i + 64);
    for (std::size_t j = i + 1; j < last; ++j) {
        if (packets[j].pts < packets[i].pts - 1e-7) return false;
    }
    return true;
}

bool SeeksNearOnly(const std::string& path) {
    const std::string ext = PathExtensionLower(path);
    return ext == "ts" || ext == "m2ts" || ext == "mts" || ext == "m2t" || ext == "tsv" ||
           ext == "trp";
}

double KeyTolerance(const PacketProbe& probe) {
    // Half a frame at most, so neighbouring frames stay distinct: 0.02 at 25 fps, about 0.0083 at
    // 60.
    return std::min(0.02, FrameDuration(probe.packets) / 2);
}

double InputSeekBefore(const PacketProbe& probe, double pts) {
    if (!probe.seeksNearOnly) return pts - probe.formatStart - 1.0;
    double key = -std::numeric_limits<double>::infinity();
    for (const auto& p : probe.packets) {
        if (p.key && p.pts <= pts + 1e-7) key = std::max(key, p.pts);
    }
    // With no keyframe known at or before pts, a 10 s run-up stands in for its position.
    if (!std::isfinite(key)) return pts - probe.formatStart - 10.0;
    return key - probe.formatStart - 1.0;
}

std::int64_t Ticks90k(double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * 90000.0));
}

std::string FrameRate::Text() const {
    return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

FrameRate NominalFrameRate(double fps) {
    // The negated comparison also rejects NaN.
    if (!(fps > 0.0) || !std::isfinite(fps) || fps > 1e6) return {};
    // Closer than 0.02 % (a float's rounding is far below; 25 and 24.975 are 0.1 % apart).
    auto near = [&](double rate) { return std::fabs(rate - fps) < fps * 2e-4; };
    const long long whole = std::llround(fps);
    if (whole > 0 && near(static_cast<double>(whole))) return {whole, 1};
    // 29.97 fails the whole-number test against 30, then gives 30000/1001 here; 12.5 fails both
    // and becomes 12500/1000.
    const long long ntsc = std::llround(fps * 1.001);
    if (ntsc > 0 && near(static_cast<double>(ntsc) * 1000.0 / 1001.0)) return {ntsc * 1000, 1001};
    return {std::max(1LL, std::llround(fps * 1000.0)), 1000};
}

SegmentFrames FramesOfSegment(const PacketProbe& probe, double start, double end) {
    SegmentFrames out;
    const double startAt = start + probe.formatStart - kStartTolerance;
    // Both bounds shift by the same tolerance, so a frame at a shared boundary falls in only one
    // of two adjoining segments.
    const double endAt = end + probe.formatStart - kStartTolerance;
    double first = std::numeric_limits<double>::infinity();
    double after = std::numeric_limits<double>::infinity();
    double last = -std::numeric_limits<double>::infinity();
    for (const auto& p : probe.packets) {
        if (p.pts >= startAt) first = std::min(first, p.pts);
        if (p.pts >= endAt) after = std::min(after, p.pts);
        if (p.pts < endAt) last = std::max(last, p.pts);
    }
    if (!std::isfinite(first) || first >= endAt) return out;
    out.valid = true;
    out.firstPts = first;
    // Without a later packet, the end is estimated one frame duration past the last frame.
    out.endPts = std::isfinite(after) ? after : last + FrameDuration(probe.packets);
    out.seek = InputSeekBefore(probe, first);
    return out;
}

}  // namespace zx::exporting
