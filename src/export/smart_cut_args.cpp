#include "export/smart_cut_args.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>

#include "export/audio_cut.h"
#include "export/source_timing.h"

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

}  // namespace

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
    const std::string s(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

std::string_view NextLine(std::string_view text, std::size_t& from) {
    std::size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(from, nl - from);
    from = nl + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    return line;
}

void MergePacketWindow(PacketProbe& probe, const PacketProbe& more) {
    std::set<double> seen;
    for (const auto& p : probe.packets) seen.insert(p.pts);
    for (const auto& p : more.packets) {
        if (!seen.count(p.pts)) probe.packets.push_back(p);
    }
    std::stable_sort(probe.packets.begin(), probe.packets.end(),
                     [](const VideoPacket& a, const VideoPacket& b) { return a.dts < b.dts; });
}

PacketProbe ParsePacketProbe(std::string_view csv) {
    PacketProbe probe;
    std::vector<bool> known;
    std::size_t from = 0;
    while (from < csv.size()) {
        const auto f = SplitCsv(NextLine(csv, from));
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
    const double step = FrameDuration(probe.packets);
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

Args StreamWindowProbeArgs(const std::string& path, const char* stream, double fromSource,
                           double toSource, bool fromFileStart, const char* entries,
                           const char* writer) {
    return {
        "-v",
        "error",
        "-select_streams",
        stream,
        "-read_intervals",
        (fromFileStart ? std::string() : FormatSeconds(fromSource)) + "%" + FormatSeconds(toSource),
        "-show_entries",
        entries,
        "-of",
        writer,
        media::MediaPathArg(path)};
}

Args PacketProbeArgs(const std::string& path, double fromSource, double toSource,
                     bool fromFileStart) {
    return StreamWindowProbeArgs(path, "v:0", fromSource, toSource, fromFileStart,
                                 "format=start_time:packet=pts_time,dts_time,flags", "csv");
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

// Where the copy from packet `key` begins, and the head's decode delay.
void PlanCopyStart(const std::vector<VideoPacket>& pk, std::size_t key, double step,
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
}

// The copy from packet `key` ends after the first packet (in decode order) from which on
// every picture is shown after every picture before it, once all pictures before the end are
// in: a cut there leaves no picture without its references and no hole in the shown sequence.
void PlanCopyEndAfterMark(const std::vector<VideoPacket>& pk, std::size_t key, double endAt,
                          double step, SmartCutPlan& plan) {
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
    plan.frameStep = FrameDuration(probe.packets);
    const double startAt = start + probe.formatStart - 0.005;
    const double endAt = end + probe.formatStart - 0.005;
    double first = std::numeric_limits<double>::infinity();
    for (const auto& p : probe.packets) {
        if (p.pts >= startAt) first = std::min(first, p.pts);
    }
    if (!std::isfinite(first) || first >= endAt) return false;
    plan.firstPts = first;
    plan.markPts = first;
    return true;
}

// The packet after the leading pictures of H.264 keyframe `key`: they follow it at once in
// decode order and nothing after them is shown before it. 0 when they do not lie so.
std::size_t LeadingPacketsEnd(const std::vector<VideoPacket>& pk, std::size_t key) {
    std::size_t j = key + 1;
    while (j < pk.size() && pk[j].pts < pk[key].pts - 1e-7) ++j;
    if (j == key + 1 || j >= pk.size()) return 0;
    for (std::size_t k = j; k < std::min(pk.size(), j + 64); ++k)
        if (pk[k].pts < pk[key].pts - 1e-7) return 0;
    return j;
}

// A copy from a keyframe with leading pictures drops them: for HEVC (CRA) its first group,
// up to the next keyframe packet, is copied without the pictures that need the group
// before; for H.264 the keyframe is copied alone and the rest from the packet after them.
void PlanLeading(const PacketProbe& probe, std::size_t key, SmartCutPlan& plan) {
    const auto& pk = probe.packets;
    plan.dropLeading = !OpensCleanly(pk, key);
    plan.leadingCutDts = 0.0;
    plan.leadingByPacket = false;
    if (!plan.dropLeading) return;
    if (probe.leadingByPacket) {
        const std::size_t rest = LeadingPacketsEnd(pk, key);
        plan.leadingByPacket = true;
        plan.leadingCutDts = (pk[key].dts + pk[key + 1].dts) / 2;
        plan.restFromDts = rest > 0 ? (pk[rest - 1].dts + pk[rest].dts) / 2 : 0.0;
        // Without the leading packets the keyframe's decode time would lie that many frames
        // before the next one, and MP4 would make it last that long.
        plan.keyDtsShift = 0.0;
        if (rest > 0) {
            plan.keyDtsShift = std::clamp(pk[rest].dts - plan.frameStep - pk[key].dts, 0.0,
                                          std::max(0.0, pk[key].pts - pk[key].dts));
        }
        return;
    }
    for (std::size_t i = key + 1; i < pk.size(); ++i) {
        if (pk[i].key) {
            plan.leadingCutDts = (pk[i - 1].dts + pk[i].dts) / 2;
            break;
        }
    }
}

void PlanSeeks(const PacketProbe& probe, SmartCutPlan& plan) {
    plan.headSeek = InputSeekBefore(probe, plan.firstPts);
    // The copy must find the keyframe's packet itself: seek before the frame ahead of it.
    plan.tailSeek = InputSeekBefore(probe, plan.keyPts - plan.frameStep);
    plan.endSeek = InputSeekBefore(probe, plan.hasEnd ? plan.endFrom : plan.firstPts);
}

}  // namespace

bool CopyCanStartAt(const PacketProbe& probe, std::size_t i, bool beginsStream) {
    const auto& pk = probe.packets;
    if (i >= pk.size() || !pk[i].key) return false;
    if (pk[i].recoveryPoint && !probe.recoverySplice && !(beginsStream && probe.recoveryStartsCopy))
        return false;
    return OpensCleanly(pk, i) || probe.leadingDroppable ||
           (pk[i].recoveryPoint && probe.leadingByPacket && LeadingPacketsEnd(pk, i) > 0);
}

bool StartsBeforeMark(const SmartCutPlan& plan) {
    return plan.valid && plan.firstPts < plan.markPts - 1e-7;
}

void SetCopyRules(PacketProbe& probe, std::string_view codecName, bool beginsOutput) {
    probe.leadingDroppable = codecName == "hevc";
    probe.recoveryStartsCopy = beginsOutput;
    probe.recoverySplice = codecName == "h264";
    probe.leadingByPacket = codecName == "h264";
}

SmartCutPlan PlanSmartCut(const PacketProbe& probe, double start, double end) {
    SmartCutPlan plan;
    if (!FindFirstFrame(probe, start, end, plan)) return plan;
    plan.valid = true;
    const auto& pk = probe.packets;
    const double endAt = end + probe.formatStart - 0.005;
    const double first = plan.firstPts;
    const double step = plan.frameStep;

    // The frame after the segment, and whether the source ends before it.
    std::size_t after = pk.size();
    for (std::size_t i = 0; i < pk.size(); ++i) {
        if (pk[i].pts >= endAt && (after == pk.size() || pk[i].pts < pk[after].pts)) after = i;
    }
    double lastShown = first;
    for (const auto& p : pk) {
        if (p.pts < endAt) lastShown = std::max(lastShown, p.pts);
    }
    const bool toFileEnd = after == pk.size();
    plan.segmentEnd = toFileEnd ? lastShown + step : pk[after].pts;

    // A copy may start on a keyframe that opens its group cleanly, or (HEVC) on one whose
    // leading pictures are removed from the copy: the head then covers their display times.
    // An H.264 recovery point starts it when the copy is rewritten to start on an IDR
    // picture; its leading pictures are left out by packet.
    std::size_t key = pk.size();
    for (std::size_t i = 0; i < pk.size(); ++i) {
        if (CopyCanStartAt(probe, i, false) && pk[i].pts >= first - 1e-7 && pk[i].pts < endAt) {
            key = i;
            break;
        }
    }
    auto wholeHead = [&] {
        plan.hasTail = false;
        plan.hasEnd = false;
        plan.startsOnKey = false;
        plan.dropLeading = false;
        plan.headEnd = plan.segmentEnd;
        PlanSeeks(probe, plan);
    };
    if (key == pk.size()) {
        // No copyable keyframe inside the segment: the head is the whole segment.
        wholeHead();
        return plan;
    }
    PlanCopyStart(pk, key, step, plan);
    PlanLeading(probe, key, plan);
    plan.spliceRecovery = pk[key].recoveryPoint;
    // Without its leading packets the keyframe decodes a frame before the rest: the head's
    // decode times end a frame before it.
    if (plan.leadingByPacket) plan.headDelay = std::max(0.0, plan.headDelay - plan.keyDtsShift);
    if (toFileEnd) {
        // The copy runs to the end of the file and holds every frame up to it.
        plan.tailToEnd = true;
        plan.tailCutDts = pk.back().dts + step / 2;
        PlanSeeks(probe, plan);
        return plan;
    }
    // The copy may stop in front of packet c when every picture before c (in decode order)
    // is shown before every picture from c on: it then shows [key, X) with X the earliest
    // picture from c on, and the end piece, a stream of its own, re-encodes [X, segment end).
    // The latest such cut with X inside the segment wins.
    std::vector<double> suffixMin(pk.size() + 1, std::numeric_limits<double>::infinity());
    for (std::size_t i = pk.size(); i-- > key;)
        suffixMin[i] = std::min(suffixMin[i + 1], pk[i].pts);
    double shownMax = -std::numeric_limits<double>::infinity();
    std::size_t cut = pk.size();
    for (std::size_t c = key + 1; c < pk.size(); ++c) {
        shownMax = std::max(shownMax, pk[c - 1].pts);
        if (shownMax >= suffixMin[c]) continue;
        if (suffixMin[c] > plan.segmentEnd + 1e-7) break;
        if (suffixMin[c] > plan.keyPts + 1e-7) cut = c;
    }
    if (cut == pk.size()) {
        // No clean cut after the keyframe inside the segment: everything is re-encoded.
        wholeHead();
        return plan;
    }
    plan.tailCutDts = (pk[cut - 1].dts + pk[cut].dts) / 2;
    if (suffixMin[cut] < plan.segmentEnd - 1e-7) {
        plan.hasEnd = true;
        plan.endFrom = suffixMin[cut];
        plan.endDelay = std::clamp(plan.endFrom - pk[cut - 1].dts - step, 0.0, plan.headDelay);
    }
    if (plan.dropLeading && plan.leadingCutDts >= plan.tailCutDts - 1e-9) plan.leadingCutDts = 0.0;
    PlanSeeks(probe, plan);
    return plan;
}

SmartCutPlan PlanCopyFromKeyframeBefore(const PacketProbe& probe, double start, double end) {
    SmartCutPlan plan;
    if (!FindFirstFrame(probe, start, end, plan)) return plan;
    const auto& pk = probe.packets;
    std::size_t key = pk.size();
    for (std::size_t i = 0; i < pk.size(); ++i) {
        if (pk[i].pts <= plan.firstPts + 1e-7 && CopyCanStartAt(probe, i, true) &&
            (key == pk.size() || pk[i].pts > pk[key].pts)) {
            key = i;
        }
    }
    if (key == pk.size()) return plan;  // not valid: the keyframe lies before the packets
    plan.valid = true;
    // Pictures before the container start are never shown (a trimmed MP4 keeps them only as
    // references): the copy shows what the source shows.
    plan.firstPts = std::max(pk[key].pts, std::min(plan.firstPts, probe.formatStart));
    PlanCopyStart(pk, key, plan.frameStep, plan);
    PlanLeading(probe, key, plan);
    plan.spliceRecovery = pk[key].recoveryPoint && probe.recoverySplice;
    PlanCopyEndAfterMark(pk, key, end + probe.formatStart - 0.005, plan.frameStep, plan);
    if (plan.dropLeading && (plan.tailToEnd ? plan.leadingCutDts > pk.back().dts
                                            : plan.leadingCutDts >= plan.tailCutDts - 1e-9))
        plan.leadingCutDts = 0.0;
    PlanSeeks(probe, plan);
    return plan;
}

namespace {

std::string Seek(double relative) {
    return FormatSeconds(relative);
}

void AddPieceTail(Args& a, const std::string& format, const std::string& output) {
    Append(a, {"-muxdelay", "0", "-muxpreload", "0", "-f", format, "-progress", "pipe:1",
               media::MediaPathArg(output)});
}

// Re-encodes the frames [from, to) of the source, decoded from `seek` on, into an MPEG-TS
// piece on the shifted timeline; decode times moved back by `delay`.
Args EncodePiece(const SmartCutPieces& p, double seek, double from, double to, double delay,
                 const std::string& output) {
    // The pictures are encoded as stored, like the copied ones: a display matrix is put back
    // on the joined stream, never applied to the pixels of some pieces only.
    Args a{"-copyts",
           "-noaccurate_seek",
           "-noautorotate",
           "-ss",
           Seek(seek),
           "-i",
           media::MediaPathArg(p.source),
           "-map",
           "0:v:0",
           "-vf",
           "trim=start=" + Signed6(from - kEdge) + ":end=" + Signed6(to - kEdge),
           "-fps_mode",
           "passthrough",
           "-enc_time_base:v",
           "1:90000",
           "-c:v",
           p.encoder};
    // No B-frames and no look-ahead: a piece of a second or two is encoded at once.
    if (p.encoder == "libx265") {
        Append(a, {"-x265-params", "bframes=0:rc-lookahead=0:log-level=error"});
    } else {
        Append(a, {"-bf", "0", "-x264-params", "rc-lookahead=0:sync-lookahead=0"});
    }
    Append(a, {"-preset", "fast", "-crf", "15", "-pix_fmt",
               p.pixelFormat.empty() ? std::string("yuv420p") : p.pixelFormat});
    const std::int64_t ticks = Ticks90k(delay);
    if (ticks > 0) Append(a, {"-bsf:v", "setts=dts=DTS-" + std::to_string(ticks)});
    Append(a, {"-output_ts_offset", Signed6(kPieceOffset)});
    AddPieceTail(a, "mpegts", output);
    return a;
}

}  // namespace

Args SmartHeadArgs(const SmartCutPlan& plan, const SmartCutPieces& p) {
    return EncodePiece(p, plan.headSeek, plan.firstPts, plan.headEnd,
                       plan.hasTail ? plan.headDelay : 0.0, p.head);
}

std::vector<HeadChunk> SplitHead(const PacketProbe& probe, const SmartCutPlan& plan,
                                 int maxChunks) {
    const double from = plan.firstPts;
    const double to = plan.headEnd;
    std::vector<HeadChunk> chunks;
    const double length = to - from;
    std::vector<double> keys;  // keyframes inside, far enough from both ends
    std::vector<double> shown;
    for (const auto& p : probe.packets) {
        if (p.pts < from - 1e-7 || p.pts >= to - 1e-7) continue;
        shown.push_back(p.pts);
        if (p.key && p.pts >= from + kMinHeadChunk - 1e-7 && p.pts <= to - kMinHeadChunk + 1e-7)
            keys.push_back(p.pts);
    }
    std::sort(keys.begin(), keys.end());
    std::sort(shown.begin(), shown.end());
    const int wanted = std::clamp(static_cast<int>(std::floor(length / kMinHeadChunk + 1e-9)), 1,
                                  std::max(1, maxChunks));
    std::vector<double> bounds;
    if (!keys.empty()) {
        // The keyframe nearest to each even share, in order and kMinHeadChunk apart.
        for (int k = 1; k < wanted; ++k) {
            const double aim = from + length * k / wanted;
            double best = -1.0;
            for (double key : keys) {
                const double last = bounds.empty() ? from : bounds.back();
                if (key < last + kMinHeadChunk - 1e-7) continue;
                if (best < 0.0 || std::fabs(key - aim) < std::fabs(best - aim)) best = key;
            }
            if (best >= 0.0 && (bounds.empty() || best > bounds.back())) bounds.push_back(best);
        }
    } else if (maxChunks >= 2 && length >= 2 * kMinSplitHead - 1e-7 && shown.size() >= 2) {
        bounds.push_back(shown[shown.size() / 2]);
    }
    double start = from;
    for (double b : bounds) {
        chunks.push_back({start == from ? plan.headSeek : InputSeekBefore(probe, start), start, b});
        start = b;
    }
    chunks.push_back({start == from ? plan.headSeek : InputSeekBefore(probe, start), start, to});
    return chunks;
}

Args SmartHeadChunkArgs(const SmartCutPlan& plan, const SmartCutPieces& p, const HeadChunk& c,
                        const std::string& output) {
    return EncodePiece(p, c.seek, c.from, c.to, plan.hasTail ? plan.headDelay : 0.0, output);
}

Args SmartEndArgs(const SmartCutPlan& plan, const SmartCutPieces& p) {
    // The same decode delay as the copy before it, so decode times advance evenly.
    return EncodePiece(p, plan.endSeek, plan.endFrom, plan.segmentEnd,
                       plan.endDelay >= 0.0 ? plan.endDelay : plan.headDelay, p.end);
}

namespace {

// Copies the video packets with decode times in [from, to) (to < 0: up to the end).
Args CopyPiece(const SmartCutPlan& plan, const SmartCutPieces& p, double from, double to,
               bool dropLeading, bool fromAnyPacket, double dtsShift, const std::string& output) {
    const bool fromStart = plan.copyFromFileStart && from == plan.copyFrom;
    Args a{"-copyts",
           "-ss",
           fromStart ? FormatSeconds(0.0) : Seek(plan.tailSeek),
           "-i",
           media::MediaPathArg(p.source),
           "-map",
           "0:v:0",
           "-c",
           "copy"};
    // RASL pictures (NAL types 8, 9) and the access unit delimiters (35) that would be left
    // of their packets alone.
    if (dropLeading) Append(a, {"-bsf:v", "filter_units=remove_types=8|9|35"});
    // A piece that begins behind the keyframe (past its leading pictures) keeps its first
    // packets, which are no keyframes.
    if (fromAnyPacket) a.push_back("-copyinkf");
    // An H.264 keyframe that is a recovery point (open GOP) and no IDR picture gets no
    // parameter sets from the Annex B conversion: without its own in front of it, it would be
    // decoded with the head's.
    if (p.encoder == "libx264") {
        std::string chain = "h264_mp4toannexb,dump_extra=freq=keyframe";
        // The filter sees the MPEG-TS piece's 1/90000 s ticks (its TB says otherwise).
        if (dtsShift > 0.0) chain += ",setts=pts=PTS:dts=DTS+" + std::to_string(Ticks90k(dtsShift));
        Append(a, {"-bsf:v", chain});
    }
    if (fromStart) from = 0.0;
    if (!fromStart) Append(a, {"-ss", Signed6(from)});
    if (to >= 0.0) Append(a, {"-to", Signed6(to)});
    Append(a, {"-output_ts_offset", Signed6(from + kPieceOffset)});
    AddPieceTail(a, p.matroska ? "matroska" : "mpegts", output);
    return a;
}

}  // namespace

Args SmartTailArgs(const SmartCutPlan& plan, const SmartCutPieces& p) {
    double to = plan.tailToEnd ? -1.0 : plan.tailCutDts;
    if (plan.dropLeading && plan.leadingCutDts > 0.0) to = plan.leadingCutDts;
    return CopyPiece(plan, p, plan.copyFrom, to, plan.dropLeading && !plan.leadingByPacket, false,
                     plan.dropLeading && plan.leadingByPacket ? plan.keyDtsShift : 0.0, p.tail);
}

Args SmartTailRestArgs(const SmartCutPlan& plan, const SmartCutPieces& p) {
    if (!plan.dropLeading || !(plan.leadingCutDts > 0.0)) return {};
    const double to = plan.tailToEnd ? -1.0 : plan.tailCutDts;
    if (!plan.leadingByPacket)
        return CopyPiece(plan, p, plan.leadingCutDts, to, false, false, 0.0, p.tailRest);
    // Nothing after the leading pictures belongs to the copy.
    if (!(plan.restFromDts > 0.0) || (to >= 0.0 && plan.restFromDts >= to)) return {};
    return CopyPiece(plan, p, plan.restFromDts, to, false, true, 0.0, p.tailRest);
}

Args SmartAudioArgs(const SmartCutPlan& plan, const SmartCutPieces& p) {
    const double from = plan.firstPts - kEdge;
    const double to = plan.segmentEnd - kEdge;
    Args a{"-copyts", "-ss",  Seek(plan.headSeek), "-i", media::MediaPathArg(p.source),
           "-map",    "0:a:0"};
    // Lossless audio is decoded and trimmed to the sample by the same times.
    if (IsLosslessAudio(p.audioCodec)) {
        Append(a, {"-c:a", p.audioCodec});
    } else {
        Append(a, {"-c", "copy"});
    }
    Append(a, {"-ss", Signed6(from), "-to", Signed6(std::max(to, from + kEdge)),
               "-output_ts_offset", Signed6(from + kPieceOffset)});
    AddPieceTail(a, PathExtensionLower(p.audio) == "nut" ? "nut" : "matroska", p.audio);
    return a;
}

Args SmartMuxArgs(const SmartCutPlan& plan, const std::string& video, const std::string& audio,
                  bool intermediate, const std::string& output, int rotation) {
    Args a{"-copyts", "-i", media::MediaPathArg(video)};
    if (!audio.empty()) Append(a, {"-i", media::MediaPathArg(audio)});
    Append(a, {"-map", "0:v:0"});
    if (!audio.empty()) Append(a, {"-map", "1:a:0"});
    // MPEG-TS carries no packet durations: the last frame gets one frame's time (a one-frame
    // MP4 would otherwise hold a sample of no length). The filter works in the output
    // stream's time base: milliseconds for Matroska and FLV, 1/90000 s for MPEG-TS and for
    // MP4 and MOV copied from it; other containers keep what they get.
    const std::string outExt = PathExtensionLower(output);
    long long ticks = 0;
    if (outExt == "mkv" || outExt == "webm" || outExt == "mka" || outExt == "flv") {
        ticks = std::llround(plan.frameStep * 1000.0);
    } else if (outExt == "ts" || outExt == "m2ts" || outExt == "mts" || outExt == "mp4" ||
               outExt == "mov" || outExt == "m4v") {
        ticks = Ticks90k(plan.frameStep);
    } else if (outExt == "nut") {
        // NUT keeps the time base of the video piece.
        ticks = PathExtensionLower(video) == "ts" ? Ticks90k(plan.frameStep)
                                                  : std::llround(plan.frameStep * 1000.0);
    }
    Append(a, {"-c", "copy"});
    if (ticks > 0) {
        Append(a, {"-bsf:v", "setts=pts=PTS:dts=DTS:duration=" + std::to_string(ticks)});
    }
    Append(a, {"-output_ts_offset", Signed6(-(plan.firstPts + kPieceOffset))});
    // AVI counts time in frames of the stream's rate: from a Matroska piece's milliseconds it
    // would guess twice the rate, every frame followed by an empty one. The audio, cut half a
    // millisecond before the first frame, must not move the frames: shifted by that much, a
    // millisecond time rounds to the next frame slot at 29.97.
    if (outExt == "avi" && plan.frameStep > 0.0) {
        Append(a, {"-r", NominalFrameRate(1.0 / plan.frameStep).Text(), "-avoid_negative_ts",
                   "disabled"});
    }
    AppendRotation(a, rotation, output);
    if (intermediate && PathExtensionLower(output) == "ts") {
        Append(a, {"-f", "mpegts"});
    } else if (PathExtensionLower(output) == "mp4") {
        Append(a, {"-movflags", "+faststart"});
    }
    Append(a, {"-progress", "pipe:1", media::MediaPathArg(output)});
    return a;
}

}  // namespace zx::exporting
