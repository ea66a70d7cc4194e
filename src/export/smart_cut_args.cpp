#include "export/smart_cut_args.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace zx::exporting {

namespace {

// Seconds printed with six decimals, negative values kept (timestamp offsets can be negative).
std::string Signed6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// Half a millisecond below a frame time: a threshold that keeps the frame whatever the
// rounding of the timestamps ffmpeg compares it with.
constexpr double kEdge = 0.0005;

std::vector<std::string_view> SplitCsv(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = line.find(',', from);
        out.push_back(line.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return out;
}

bool ReadNumber(std::string_view text, double& value) {
    std::string s(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// The typical distance between two frames: the median gap of the sorted presentation times.
double FrameStep(const std::vector<VideoPacket>& packets) {
    std::vector<double> pts;
    for (const auto& p : packets) pts.push_back(p.pts);
    std::sort(pts.begin(), pts.end());
    std::vector<double> gaps;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        if (pts[i] - pts[i - 1] > 1e-6) gaps.push_back(pts[i] - pts[i - 1]);
    }
    if (gaps.empty()) return 1.0 / 25.0;
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

// No packet after `i` in decode order (within the reorder reach) is shown before it.
bool OpensCleanly(const std::vector<VideoPacket>& packets, std::size_t i) {
    const std::size_t last = std::min(packets.size(), i + 64);
    for (std::size_t j = i + 1; j < last; ++j) {
        if (packets[j].pts < packets[i].pts - 1e-7) return false;
    }
    return true;
}

}  // namespace

PacketProbe ParsePacketProbe(std::string_view csv) {
    PacketProbe probe;
    std::vector<bool> known;
    std::size_t from = 0;
    while (from < csv.size()) {
        std::size_t nl = csv.find('\n', from);
        if (nl == std::string_view::npos) nl = csv.size();
        std::string_view line = csv.substr(from, nl - from);
        from = nl + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        const auto f = SplitCsv(line);
        if (f.size() >= 2 && f[0] == "format") {
            double v = 0.0;
            if (ReadNumber(f[1], v)) {
                probe.formatStart = v;
                probe.formatStartKnown = true;
            }
        } else if (f.size() >= 4 && f[0] == "packet") {
            VideoPacket p;
            if (!ReadNumber(f[1], p.pts)) continue;  // a packet without a time cannot be placed
            p.dtsKnown = ReadNumber(f[2], p.dts);
            p.key = !f[3].empty() && f[3][0] == 'K';
            probe.packets.push_back(p);
            known.push_back(p.dtsKnown);
        }
    }
    // Matroska leaves the first decode times out: they are one frame step apart, counted back
    // from the next known one (or on from the last known one).
    const double step = FrameStep(probe.packets);
    auto& pk = probe.packets;
    for (std::size_t i = 0; i < pk.size(); ++i) {
        if (known[i]) continue;
        std::size_t next = i + 1;
        while (next < pk.size() && !known[next]) ++next;
        if (i > 0 && known[i - 1]) {
            pk[i].dts = pk[i - 1].dts + step;
        } else if (next < pk.size()) {
            pk[i].dts = pk[next].dts - static_cast<double>(next - i) * step;
        } else {
            pk[i].dts = i > 0 ? pk[i - 1].dts + step : pk[i].pts;
        }
        known[i] = true;
    }
    return probe;
}

Args PacketProbeArgs(const std::string& path, double fromSource, double toSource) {
    return {"-v",
            "error",
            "-select_streams",
            "v:0",
            "-read_intervals",
            FormatSeconds(fromSource) + "%" + FormatSeconds(toSource),
            "-show_entries",
            "format=start_time:packet=pts_time,dts_time,flags",
            "-of",
            "csv",
            media::MediaPathArg(path)};
}

std::vector<double> RelativeKeyframes(const PacketProbe& probe) {
    std::vector<double> out;
    for (const auto& p : probe.packets) {
        if (p.key) out.push_back(p.pts - probe.formatStart);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

namespace {

// The tail from packet `key`: where its copy begins and where it must end so that every
// picture shown before the end is in.
void PlanTail(const std::vector<VideoPacket>& pk, std::size_t key, double endAt, double step,
              SmartCutPlan& plan) {
    plan.hasTail = true;
    plan.keyPts = pk[key].pts;
    plan.keyDts = pk[key].dts;
    plan.headEnd = plan.keyPts;
    plan.headDelay = std::max(0.0, plan.keyPts - plan.keyDts);
    if (!pk[key].dtsKnown) {
        plan.copyFromFileStart = true;
    } else if (key > 0) {
        plan.copyFrom = (pk[key - 1].dts + plan.keyDts) / 2;
    } else {
        plan.copyFrom = plan.keyDts - std::min(step / 2, kEdge * 20);
    }
    plan.startsOnKey = plan.keyPts <= plan.firstPts + 1e-7;

    // The tail ends after the first packet (in decode order) from which on every picture is
    // shown after every picture before it, once all pictures before the end are in: a cut
    // there leaves no picture without its references and no hole in the shown sequence.
    std::size_t last = key;
    for (std::size_t i = key; i < pk.size(); ++i) {
        if (pk[i].pts < endAt) last = i;
    }
    std::vector<double> suffixMin(pk.size() + 1, std::numeric_limits<double>::infinity());
    for (std::size_t i = pk.size(); i-- > key;) {
        suffixMin[i] = std::min(suffixMin[i + 1], pk[i].pts);
    }
    double shownMax = -std::numeric_limits<double>::infinity();
    for (std::size_t i = key; i <= last; ++i) shownMax = std::max(shownMax, pk[i].pts);
    std::size_t j = last;
    while (j + 1 < pk.size() && shownMax >= suffixMin[j + 1]) {
        ++j;
        shownMax = std::max(shownMax, pk[j].pts);
    }
    if (j + 1 < pk.size()) {
        plan.tailCutDts = (pk[j].dts + pk[j + 1].dts) / 2;
        plan.segmentEnd = suffixMin[j + 1];
    } else {
        plan.tailToEnd = true;
        plan.tailCutDts = pk[j].dts + step / 2;
        plan.segmentEnd = shownMax + step;
    }
}

// The first frame at or after `start`; false when there is none before the end.
bool FindFirstFrame(const PacketProbe& probe, double start, double end, SmartCutPlan& plan) {
    plan.formatStart = probe.formatStart;
    const double startAt = start + probe.formatStart - 0.005;
    const double endAt = end + probe.formatStart - 0.005;
    double first = std::numeric_limits<double>::infinity();
    for (const auto& p : probe.packets) {
        if (p.pts >= startAt) first = std::min(first, p.pts);
    }
    if (!std::isfinite(first) || first >= endAt) return false;
    plan.firstPts = first;
    return true;
}

}  // namespace

SmartCutPlan PlanSmartCut(const PacketProbe& probe, double start, double end) {
    SmartCutPlan plan;
    if (!FindFirstFrame(probe, start, end, plan)) return plan;
    plan.valid = true;
    const auto& pk = probe.packets;
    const double endAt = end + probe.formatStart - 0.005;
    const double first = plan.firstPts;
    std::size_t key = pk.size();
    for (std::size_t i = 0; i < pk.size(); ++i) {
        if (pk[i].key && pk[i].pts >= first - 1e-7 && pk[i].pts < endAt && OpensCleanly(pk, i)) {
            key = i;
            break;
        }
    }
    if (key == pk.size()) {
        // No copyable keyframe inside the segment: the head is the whole segment.
        double after = std::numeric_limits<double>::infinity();
        for (const auto& p : pk) {
            if (p.pts >= endAt) after = std::min(after, p.pts);
        }
        plan.headEnd = std::isfinite(after) ? after : end + probe.formatStart;
        plan.segmentEnd = plan.headEnd;
        return plan;
    }
    PlanTail(pk, key, endAt, FrameStep(pk), plan);
    return plan;
}

SmartCutPlan PlanCopyFromKeyframeBefore(const PacketProbe& probe, double start, double end) {
    SmartCutPlan plan;
    if (!FindFirstFrame(probe, start, end, plan)) return plan;
    const auto& pk = probe.packets;
    std::size_t key = pk.size();
    for (std::size_t i = 0; i < pk.size(); ++i) {
        if (pk[i].key && pk[i].pts <= plan.firstPts + 1e-7 && OpensCleanly(pk, i) &&
            (key == pk.size() || pk[i].pts > pk[key].pts)) {
            key = i;
        }
    }
    if (key == pk.size()) return plan;  // not valid: the keyframe lies before the packets
    plan.valid = true;
    plan.firstPts = pk[key].pts;
    PlanTail(pk, key, end + probe.formatStart - 0.005, FrameStep(pk), plan);
    return plan;
}

namespace {

std::string SeekBefore(const SmartCutPlan& plan, double sourceTime) {
    return FormatSeconds(sourceTime - plan.formatStart - 1.0);
}

void AddPieceTail(Args& a, const std::string& format, const std::string& output) {
    Append(a, {"-muxdelay", "0", "-muxpreload", "0", "-f", format, "-progress", "pipe:1",
               media::MediaPathArg(output)});
}

}  // namespace

Args SmartHeadArgs(const SmartCutPlan& plan, const SmartCutPieces& p) {
    Args a{"-copyts",
           "-noaccurate_seek",
           "-ss",
           SeekBefore(plan, plan.firstPts),
           "-i",
           media::MediaPathArg(p.source),
           "-map",
           "0:v:0",
           "-vf",
           "trim=start=" + Signed6(plan.firstPts - kEdge) + ":end=" + Signed6(plan.headEnd - kEdge),
           "-fps_mode",
           "passthrough",
           "-enc_time_base:v",
           "-1",
           "-c:v",
           p.encoder};
    if (p.encoder == "libx265") {
        Append(a, {"-x265-params", "bframes=0:log-level=error"});
    } else {
        Append(a, {"-bf", "0"});
    }
    Append(a, {"-preset", "fast", "-crf", "15", "-pix_fmt",
               p.pixelFormat.empty() ? std::string("yuv420p") : p.pixelFormat});
    if (plan.hasTail && plan.headDelay > 1e-6) {
        Append(a, {"-bsf:v", "setts=dts=DTS-" + Signed6(plan.headDelay) + "/TB"});
    }
    Append(a, {"-output_ts_offset", Signed6(kPieceOffset)});
    AddPieceTail(a, "mpegts", p.head);
    return a;
}

Args SmartTailArgs(const SmartCutPlan& plan, const SmartCutPieces& p) {
    const bool fromStart = plan.copyFromFileStart;
    Args a{"-copyts",
           "-ss",
           fromStart ? FormatSeconds(0.0) : SeekBefore(plan, plan.keyPts),
           "-i",
           media::MediaPathArg(p.source),
           "-map",
           "0:v:0",
           "-c",
           "copy"};
    const double from = fromStart ? 0.0 : plan.copyFrom;
    if (!fromStart) Append(a, {"-ss", Signed6(from)});
    if (!plan.tailToEnd) Append(a, {"-to", Signed6(plan.tailCutDts)});
    Append(a, {"-output_ts_offset", Signed6(from + kPieceOffset)});
    AddPieceTail(a, "mpegts", p.tail);
    return a;
}

Args SmartAudioArgs(const SmartCutPlan& plan, const SmartCutPieces& p) {
    const double from = plan.firstPts - kEdge;
    Args a{"-copyts",
           "-ss",
           SeekBefore(plan, plan.firstPts),
           "-i",
           media::MediaPathArg(p.source),
           "-map",
           "0:a:0",
           "-c",
           "copy",
           "-ss",
           Signed6(from),
           "-to",
           Signed6(plan.segmentEnd - kEdge),
           "-output_ts_offset",
           Signed6(from + kPieceOffset)};
    AddPieceTail(a, "matroska", p.audio);
    return a;
}

Args SmartMuxArgs(const SmartCutPlan& plan, const std::string& video, const std::string& audio,
                  bool intermediate, const std::string& output) {
    Args a{"-copyts", "-i", media::MediaPathArg(video)};
    if (!audio.empty()) Append(a, {"-i", media::MediaPathArg(audio)});
    Append(a, {"-map", "0:v:0"});
    if (!audio.empty()) Append(a, {"-map", "1:a:0"});
    Append(a, {"-c", "copy", "-output_ts_offset", Signed6(-(plan.firstPts + kPieceOffset))});
    if (intermediate) {
        Append(a, {"-f", "mpegts"});
    } else if (PathExtensionLower(output) == "mp4") {
        Append(a, {"-movflags", "+faststart"});
    }
    Append(a, {"-progress", "pipe:1", media::MediaPathArg(output)});
    return a;
}

}  // namespace zx::exporting
