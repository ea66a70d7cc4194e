#include "export/smart_cut.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "app/base/log.h"
#include "core/time_text.h"
#include "export/copy_path.h"
#include "export/export_job.h"
#include "export/h264_splice_piece.h"
#include "export/source_timing.h"
#include "media/av_probe.h"
#include "media/tool_runner.h"

namespace zx::exporting {

namespace {

bool ProbeFormatStart(const std::string& ffprobe, const std::string& path, double& start) {
    std::string out;
    if (!media::FormatStartCsv(path, out) &&
        !media::RunCaptured({ffprobe, "-v", "error", "-show_entries", "format=start_time", "-of",
                             "csv", media::MediaPathArg(path)},
                            out, 20000)) {
        return false;
    }
    start = ParsePacketProbe(out).formatStart;
    return true;
}

// The cores this process may run on (its affinity), at least 2.
int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    return std::max(2, n);
}

// Byte-wise concatenation of MPEG-TS pieces (their timestamps already continue each other).
bool ConcatenateFiles(const std::vector<std::string>& parts, const std::string& output) {
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::vector<char> buf(1 << 20);
    for (const auto& part : parts) {
        std::ifstream in(part, std::ios::binary);
        if (!in) return false;
        while (in) {
            in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
            out.write(buf.data(), in.gcount());
        }
    }
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

bool ProbeSourcePackets(const std::string& ffprobePath, const std::string& path, double from,
                        double to, PacketProbe& probe) {
    if (ffprobePath.empty()) return false;
    if (!probe.formatStartKnown) {
        double formatStart = 0.0;
        if (!ProbeFormatStart(ffprobePath, path, formatStart)) return false;
        probe.formatStart = formatStart;
        probe.formatStartKnown = true;
    }
    probe.seeksNearOnly = SeeksNearOnly(path);
    probe.windowEnd = std::max(probe.windowEnd, to);
    from = std::max(0.0, from);
    PacketProbe more;
    for (int attempt = 0;; ++attempt) {
        std::vector<std::string> argv{ffprobePath};
        // A window from the start reads from the first packet: a seek there skips the first
        // frame of MPEG-TS and the keyframe before the start of a trimmed MP4.
        const Args args =
            PacketProbeArgs(path, from + probe.formatStart, to + probe.formatStart, from <= 0.0);
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        std::vector<double> recoveryPoints;
        // In process when the file opens there (the same listing, without a tool start).
        if (!media::VideoPacketWindowCsv(path, from + probe.formatStart, to + probe.formatStart,
                                         out, from <= 0.0, &recoveryPoints) &&
            !media::RunCaptured(argv, out, 20000))
            return false;
        more = ParsePacketProbe(out);
        for (auto& p : more.packets) {
            for (double t : recoveryPoints)
                if (p.key && std::fabs(p.pts - t) < 1e-6) p.recoveryPoint = true;
        }
        // A seek may land on a keyframe after the time asked for (MPEG-TS): a window has to
        // begin at or before it, or it is read again from further back.
        double minPts = std::numeric_limits<double>::infinity();
        for (const auto& p : more.packets) minPts = std::min(minPts, p.pts);
        if (from <= 0.0 || attempt == 3 || minPts <= from + probe.formatStart + 0.5) break;
        from = std::max(0.0, from - 10.0);
    }
    MergePacketWindow(probe, more);
    return !probe.packets.empty();
}

bool StartsOnKeyframe(const PacketProbe& probe, double start, double end) {
    // What a plain copy of the segment would show: the marked frame first when it is a
    // keyframe the copy can begin with.
    const SmartCutPlan plan = PlanCopyFromKeyframeBefore(probe, start, end);
    return plan.valid && !StartsBeforeMark(plan);
}

bool ExportJob::SpliceTail(std::size_t i, const SmartCutPieces& pieces,
                           std::vector<std::string>& videoParts) {
    std::vector<std::string> parts;
    for (const std::string& p : videoParts)
        if (p == pieces.tail || p == pieces.tailRest) parts.push_back(p);
    const std::string spliced = TempPath("spliced_" + std::to_string(i) + ".ts");
    std::string why;
    const auto t0 = std::chrono::steady_clock::now();
    if (parts.empty() || !SpliceH264Pieces(parts, spliced, why)) {
        app::Log(app::kLogWarn, "ExportEngine: 복구 지점부터 복사할 수 없습니다 (%s)", why.c_str());
        return false;
    }
    app::Log(app::kLogDebug, "ExportEngine: 복구 지점부터 IDR로 다시 씀 (%.3f s)",
             std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    std::vector<std::string> out;
    for (const std::string& p : videoParts) {
        if (p == parts.front()) {
            out.push_back(spliced);
        } else if (p != pieces.tail && p != pieces.tailRest) {
            out.push_back(p);
        }
    }
    videoParts.swap(out);
    return true;
}

bool ExportJob::SmartCutSegment(std::size_t i, const std::string& encoder,
                                const std::string& target, PacketProbe probe,
                                bool fromKeyframeBefore, double& doneWork) {
    const ExportItem& item = items_[i];
    const CodecInfo& info = codecs_[item.path];
    // The start window covers the next keyframes; the end window the packets around the end.
    if (item.end + 3.0 > probe.windowEnd) {
        ProbeSourcePackets(ffprobe_, item.path, std::max(item.end - 3.0, probe.windowEnd - 1.0),
                           item.end + 3.0, probe);
    }
    SmartCutPlan plan = fromKeyframeBefore ? PlanCopyFromKeyframeBefore(probe, item.start, item.end)
                                           : PlanSmartCut(probe, item.start, item.end);
    if (!plan.valid) return false;
    const bool onKey = fromKeyframeBefore || plan.startsOnKey;

    const double h = onKey ? 0.0 : plan.headEnd - plan.firstPts;
    const double e = plan.hasEnd ? plan.segmentEnd - plan.endFrom : 0.0;
    // The progress shares follow the segment's nominal length, like every other command's.
    const double r = std::max(0.0, (item.end - item.start) - h - e);
    // A plain copy in a join may be done with the others in one pass at the join.
    if (onKey && DeferJoinLeg(i, plan, !settings_.removeAudio && !info.audioCodecName.empty(),
                              encoder, target, probe, fromKeyframeBefore)) {
        doneWork = 0.0;
        return true;
    }
    if (onKey) {
        PostLog("[FAST] " + Label(i) + " 무손실 복사 — " + core::FormatTime(item.start) + " ~ " +
                core::FormatTime(item.end));
    } else {
        char boundary[64];
        std::snprintf(boundary, sizeof boundary, "%.6f", std::max(0.0, h));
        PostLog("[SMART] " + Label(i) + " — 경계 " + boundary + "초 재인코딩 + 나머지 무손실 복사");
    }

    SmartCutPieces pieces;
    pieces.source = item.path;
    pieces.encoder = encoder;
    pieces.pixelFormat = info.pixelFormat;
    // Only H.264 and H.265 are re-encoded (encoder set); other codecs are copied into
    // Matroska, which carries any of them.
    pieces.matroska = encoder.empty();
    const std::string ext = pieces.matroska ? ".mkv" : ".ts";
    pieces.head = TempPath("head_" + std::to_string(i) + ext);
    pieces.tail = TempPath("tail_" + std::to_string(i) + ext);
    pieces.tailRest = TempPath("rest_" + std::to_string(i) + ext);
    pieces.end = TempPath("end_" + std::to_string(i) + ext);
    // NUT keeps the audio on its own time base (a Matroska piece would move Opus audio).
    pieces.audio = TempPath("audio_" + std::to_string(i) + ".nut");
    pieces.audioCodec = info.audioCodecName;
    pieces.withAudio = !settings_.removeAudio && !info.audioCodecName.empty();

    if (onKey && CopyPathApplies(plan, item.path, target, Joining())) {
        bool copied = false;
        if (!CopySegment(i, plan, pieces.withAudio, target, copied)) return false;
        if (copied) {
            doneWork = item.end - item.start;
            return true;
        }
    }

    // The pieces read the source and write files of their own: they run side by side.
    const double m = done_;
    const double offset = offsets_[i];
    std::vector<SideStep> steps;
    std::vector<std::string> videoParts;
    if (!onKey) {
        const std::vector<HeadChunk> chunks = SplitHead(probe, plan, UsableCores());
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            const HeadChunk& c = chunks[k];
            const std::string out =
                k == 0 ? pieces.head
                       : TempPath("head_" + std::to_string(i) + "_" + std::to_string(k) + ext);
            const double share =
                h > 0.0 ? h * (c.to - c.from) / (plan.headEnd - plan.firstPts) : 0.0;
            steps.push_back(
                {SmartHeadChunkArgs(plan, pieces, c, out), out, share, kPieceOffset + c.from});
            videoParts.push_back(out);
        }
    }
    if (plan.hasTail) {
        steps.push_back({SmartTailArgs(plan, pieces), pieces.tail, r, kPieceOffset + plan.keyPts});
        videoParts.push_back(pieces.tail);
        const Args rest = SmartTailRestArgs(plan, pieces);
        if (!rest.empty()) {
            steps.push_back({rest, pieces.tailRest, 0.0, 1e18});
            videoParts.push_back(pieces.tailRest);
        }
    }
    if (plan.hasEnd) {
        steps.push_back({SmartEndArgs(plan, pieces), pieces.end, e, kPieceOffset + plan.endFrom});
        videoParts.push_back(pieces.end);
    }
    // The audio reports nothing: the segment's share is the video's.
    if (pieces.withAudio) steps.push_back({SmartAudioArgs(plan, pieces), pieces.audio, 0.0, 1e18});
    if (!RunSideBySide(steps, m, offset, i)) return false;
    if (plan.spliceRecovery && plan.hasTail && !SpliceTail(i, pieces, videoParts)) {
        // The stream holds what the rewrite refuses: the head runs up to an IDR picture, and a
        // plain copy behind another piece of a join starts on the IDR picture before it.
        probe.recoverySplice = false;
        if (fromKeyframeBefore && !StartsBeforeMark(plan) &&
            StartsBeforeMark(PlanCopyFromKeyframeBefore(probe, item.start, item.end))) {
            PostLog("[FAST] " + Label(i) + " — 이전 키프레임부터 시작 (스마트 컷 해제)");
        }
        return SmartCutSegment(i, encoder, target, std::move(probe), fromKeyframeBefore, doneWork);
    }
    std::string video = videoParts.front();
    if (videoParts.size() > 1 && !pieces.matroska) {
        video = TempPath("video_" + std::to_string(i) + ".ts");
        if (!ConcatenateFiles(videoParts, video)) {
            app::Log(app::kLogError, "ExportEngine: 영상 조각을 잇지 못했습니다: %s",
                     video.c_str());
            return false;
        }
    }
    constexpr double kTiny = 1e-6;
    const double after = m + h + r + e;
    RunProgress p = Progress(kTiny, after - kTiny, -1.0, i);
    p.outTimeOrigin = 1e18;
    if (!Run(SmartMuxArgs(plan, video, pieces.withAudio ? pieces.audio : std::string(), Joining(),
                          target, info.rotation),
             target, p)) {
        return false;
    }
    if (Joining()) pieceDurations_[target] = plan.segmentEnd - plan.firstPts;
    doneWork = item.end - item.start;
    return true;
}

}  // namespace zx::exporting
