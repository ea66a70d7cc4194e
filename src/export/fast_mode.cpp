// Fast mode: stream copy of every segment, with the exact smart cut for H.264 and H.265
// sources (smart_cut.cpp) and the plain copy of the copy template for everything else.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/base/log.h"
#include "core/time_text.h"
#include "export/audio_cut.h"
#include "export/export_job.h"
#include "export/smart_cut.h"
#include "export/smart_cut_codecs.h"
#include "export/source_timing.h"

namespace zx::exporting {

bool ExportJob::FastJoinable() const {
    const ExportItem& first = items_.front();
    const CodecInfo& a = codecs_.at(first.path);
    for (std::size_t i = 1; i < items_.size(); ++i) {
        const ExportItem& it = items_[i];
        const CodecInfo& b = codecs_.at(it.path);
        if (IsAudioOnly(it) && IsAudioOnly(first)) {
            if (a.audioCodecName != b.audioCodecName) return false;
            continue;
        }
        if (a.videoCodecName != b.videoCodecName) return false;
        if (a.audioCodecName.empty() != b.audioCodecName.empty()) return false;
        if (it.width != first.width || it.height != first.height) return false;
        if (std::fabs(it.fps - first.fps) > 0.01f) return false;
    }
    return true;
}

namespace {

std::string SmartEncoder(const CodecInfo& info) {
    return std::string(SmartCutEncoder(info.videoCodecName));
}

}  // namespace

bool ExportJob::FastSegment(std::size_t i) {
    const ExportItem& item = items_[i];
    const CodecInfo& info = codecs_[item.path];
    const bool joining = Joining();
    const bool audioOnly = IsAudioOnly(item);
    const std::string encoder = audioOnly ? "" : SmartEncoder(info);
    std::string pieceExt = encoder.empty() ? PathExtensionLower(item.path) : "ts";
    if (pieceExt.empty()) pieceExt = "mp4";
    // Pieces of a join where MPEG-TS cannot carry the audio (PCM), and copies of other video,
    // go into NUT: it carries every codec on its own time base, while each rewrite of
    // Matroska moves Opus audio back by its codec delay.
    const bool keepsAudio = !settings_.removeAudio && !info.audioCodecName.empty();
    if (joining && !audioOnly &&
        (encoder.empty() || (keepsAudio && !MpegTsCarriesAudio(info.audioCodecName)))) {
        pieceExt = "nut";
    }
    std::string target;
    if (joining) {
        char name[64];
        std::snprintf(name, sizeof name, "seg_%03zu.%s", i, pieceExt.c_str());
        target = TempPath(name);
    } else {
        target = FinalTarget(i);
    }

    // H.264 and H.265 segments are cut by packet from the source's own keyframe list: a smart
    // cut starts on the chosen frame, a plain copy exactly on the keyframe before it (an input
    // seek can land a group earlier, or for MPEG-TS a group later). Other video is copied
    // from the keyframe the packet list names.
    PacketProbe probe;
    bool probed = false;
    if (!audioOnly && !ffprobe_.empty()) {
        if (auto known = formatStarts_.find(item.path); known != formatStarts_.end()) {
            probe.formatStart = known->second;
            probe.formatStartKnown = true;
        }
        // A plain copy needs the packets from the keyframe at or before the start to the first
        // frame, and those around the end (added by SmartCutSegment). A window's seek lands on
        // that keyframe where the container has an index; elsewhere two seconds back find it
        // in most files, and a longer group is looked for further back. A smart cut reads on
        // to the keyframes after the start; where seeks land only near their target, every
        // decode starts from the keyframe before it, which can lie a whole group back.
        const bool copyOnly = !settings_.smartCut || encoder.empty();
        const bool nearOnly = SeeksNearOnly(item.path);
        const double from = item.start - (copyOnly   ? (nearOnly ? 2.0 : 1.0)
                                          : nearOnly ? 12.0
                                                     : 1.0);
        SetCopyRules(probe, info.videoCodecName, !joining || i == 0);
        const double to = item.start + (copyOnly ? 2.0 : 30.0);
        probed = ProbeSourcePackets(ffprobe_, item.path, from, to, probe);
        if (probed && copyOnly) {
            // The window is read again from further back (whole: the first packets after a
            // seek can lack decode times) when it held no keyframe at or before the start, or
            // when that keyframe opened it without a decode time of its own (Matroska): the
            // packet before it tells where the copy begins.
            const SmartCutPlan plan = PlanCopyFromKeyframeBefore(probe, item.start, item.end);
            if (!plan.valid || (plan.copyFromFileStart && from > 0.0)) {
                const double again =
                    plan.valid ? plan.keyPts - probe.formatStart - 0.5 : item.start - 12.0;
                probe.packets.clear();
                probed = ProbeSourcePackets(ffprobe_, item.path, again, to, probe);
            }
        }
        if (probed) formatStarts_[item.path] = probe.formatStart;
    }
    if (probed && !encoder.empty()) {
        const bool before = !settings_.smartCut;
        const SmartCutPlan plan = before ? PlanCopyFromKeyframeBefore(probe, item.start, item.end)
                                         : PlanSmartCut(probe, item.start, item.end);
        if (plan.valid) {
            // A copy that starts on the marked frame begins at no earlier keyframe.
            if (before && StartsBeforeMark(plan)) {
                PostLog("[FAST] " + Label(i) + " — 이전 키프레임부터 시작 (스마트 컷 해제)");
            }
            double work = 0.0;
            if (!SmartCutSegment(i, encoder, target, std::move(probe), before, work)) {
                return false;
            }
            done_ += work;
            (joining ? intermediates_ : outputs_).push_back(target);
            return true;
        }
    }
    // Other video is copied by packet from the keyframe at or before the first frame.
    if (probed && !audioOnly) {
        const SmartCutPlan plan = PlanCopyFromKeyframeBefore(probe, item.start, item.end);
        if (plan.valid && StartsBeforeMark(plan)) {
            if (!settings_.smartCut) {
                PostLog("[FAST] " + Label(i) + " — 이전 키프레임부터 시작 (스마트 컷 해제)");
            } else if (encoder.empty()) {
                PostLog("[FAST] " + Label(i) + " — " + info.videoCodecName +
                        " 코덱은 스마트 컷 미지원, 이전 키프레임부터 시작");
            }
        }
        if (plan.valid) {
            double work = 0.0;
            if (!SmartCutSegment(i, "", target, std::move(probe), true, work)) return false;
            done_ += work;
            (joining ? intermediates_ : outputs_).push_back(target);
            return true;
        }
    }

    // AVI packets of H.264, and the reference frames of MPEG-4 with B-frames, carry only decode
    // times: no keyframe list is found, and the copy below would start a group early (ffmpeg
    // seeks such files a little before the time asked for) and end on a reference frame whose
    // B-frames it left out. No wrong copy is made.
    if (!audioOnly && PathExtensionLower(item.path) == "avi") {
        Fail("AVI 원본의 영상 패킷에 표시 시각이 없어 빠른 모드로는 정확히 자를 수 없습니다",
             item.path);
        return false;
    }
    if (!audioOnly) {
        if (!settings_.smartCut) {
            PostLog("[FAST] " + Label(i) + " — 이전 키프레임부터 시작 (스마트 컷 해제)");
        } else if (encoder.empty()) {
            PostLog("[FAST] " + Label(i) + " — " + info.videoCodecName +
                    " 코덱은 스마트 컷 미지원, 이전 키프레임부터 시작");
        }
    }
    PostLog("[FAST] " + Label(i) + " 무손실 복사 — " + core::FormatTime(item.start) + " ~ " +
            core::FormatTime(item.end));
    const double length = item.end - item.start;
    Args args;
    if (audioOnly) {
        args = AudioOnlyCommand(i, target);
    } else {
        FastCopySpec spec;
        spec.source = item.path;
        spec.start = item.start;
        spec.duration = length;
        spec.removeAudio = settings_.removeAudio;
        spec.intermediate = joining;
        spec.output = target;
        args = FastCopyArgs(spec);
    }
    if (!Run(args, target, Progress(length, done_, offsets_[i], i))) return false;
    done_ += length;
    (joining ? intermediates_ : outputs_).push_back(target);
    return true;
}

}  // namespace zx::exporting
