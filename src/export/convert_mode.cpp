// Convert mode: every segment re-encoded with the chosen codec, quality, size, rate and speed,
// cut to exactly its frames and the samples of the same span (convert_args.h). Segments that
// will be joined are normalised to one frame and rate; their audio goes to PCM pieces that
// the join encodes once.
#include <algorithm>
#include <cstdio>

#include "app/base/log.h"
#include "export/avi_timing.h"
#include "export/convert_args.h"
#include "export/export_job.h"
#include "export/smart_cut.h"
#include "export/source_timing.h"
#include "media/av_probe.h"
#include "media/tool_runner.h"

namespace zx::exporting {

void ExportJob::ConvertSetup() {
    if (IsAllAudio(items_)) {
        PostLog("[ENCODER] 오디오 전용 — 비디오 인코더 없음");
    } else {
        encoder_ = VideoEncoderArgs(settings_);
        PostLog("[ENCODER] " + encoder_.name);
    }
    frame_ = ComputeJoinedFrame(settings_, items_);
}

namespace {

// The container start of a source whose video packets are not read (audio only, or no
// packet list): in process, else from ffprobe; 0 when neither can tell.
double FormatStartOf(const std::string& ffprobe, const std::string& path) {
    std::string out;
    if (!media::FormatStartCsv(path, out)) {
        out.clear();
        if (ffprobe.empty() ||
            !media::RunCaptured({ffprobe, "-v", "error", "-show_entries", "format=start_time",
                                 "-of", "csv", media::MediaPathArg(path)},
                                out, 20000)) {
            return 0.0;
        }
    }
    return ParsePacketProbe(out).formatStart;
}

}  // namespace

ConvertTiming ExportJob::ConvertTimingOf(const ExportItem& item, double& frameStep) {
    frameStep = 0.0;
    const bool nearOnly = SeeksNearOnly(item.path);
    PacketProbe probe;
    if (auto known = formatStarts_.find(item.path); known != formatStarts_.end()) {
        probe.formatStart = known->second;
        probe.formatStartKnown = true;
    }
    if (!IsAudioOnly(item) && !ffprobe_.empty()) {
        // The keyframe the first frame needs can lie a whole group back where seeks land only
        // near their target; the end gets a window of its own when it lies further on.
        const double from = item.start - (nearOnly ? 12.0 : 1.0);
        const double to = item.start + std::min(item.end - item.start, 5.0) + 1.0;
        // AVI frames are placed by their decoder (avi_timing.h).
        const bool decoded = FramesTimedByDecoder(item.path);
        auto window = [&](double a, double b) {
            return decoded ? ProbeSourceFrames(ffprobe_, item.path, a, b, probe)
                           : ProbeSourcePackets(ffprobe_, item.path, a, b, probe);
        };
        bool ok = window(from, to);
        if (ok && item.end + 1.0 > to) ok = window(item.end - 2.0, item.end + 2.0);
        if (probe.formatStartKnown) formatStarts_[item.path] = probe.formatStart;
        if (ok) {
            frameStep = FrameDuration(probe.packets);
            const SegmentFrames frames = FramesOfSegment(probe, item.start, item.end);
            if (frames.valid) {
                ConvertTiming timing = FrameTiming(probe, frames);
                timing.fromFileStart = decoded && timing.seek < kAviShortestSeek;
                return timing;
            }
        }
    }
    if (!probe.formatStartKnown) {
        probe.formatStart = FormatStartOf(ffprobe_, item.path);
        formatStarts_[item.path] = probe.formatStart;
    }
    ConvertTiming marked = MarkedTiming(probe.formatStart, item.start, item.end, nearOnly);
    marked.fromFileStart = FramesTimedByDecoder(item.path) && marked.seek < kAviShortestSeek;
    return marked;
}

bool ExportJob::ConvertSegment(std::size_t i) {
    const ExportItem& item = items_[i];
    const bool joining = Joining();
    const double a = (item.end - item.start) / speedDivisor_;
    auto pieceName = [&](const std::string& ext) {
        char name[64];
        std::snprintf(name, sizeof name, "seg_%03zu.%s", i, ext.c_str());
        return TempPath(name);
    };
    const bool audioOnly = IsAudioOnly(item);
    const bool sourceAudio = !codecs_[item.path].audioCodecName.empty();

    ConvertPieceSpec spec;
    spec.source = item.path;
    spec.speed = speedDivisor_;
    spec.video = !audioOnly;
    spec.intermediate = joining;
    double frameStep = 0.0;
    spec.timing = ConvertTimingOf(item, frameStep);

    std::string target;  // the file the progress and the source check follow
    Args args;
    if (audioOnly) {
        PostLog("[CONVERT] " + Label(i) + " 오디오 인코딩");
        // In a list that mixes video and audio-only sources, "remove audio" applies to the
        // videos; an audio-only segment keeps its sound rather than becoming an empty file.
        ExportSettings audioSettings = settings_;
        audioSettings.removeAudio = false;
        spec.audio = ConvertAudio::Encoded;
        if (joining) {
            spec.audioPcm = pieceName("wav");
            target = spec.audioPcm;
            args = ConvertPieceArgs(spec);
        } else {
            target = FinalTarget(i);
            spec.output = target;
            spec.audioArgs = AudioArgs(audioSettings);
            if (core::CopiesSourceAudio(audioSettings)) {
                // A copy moves whole packets: the plain cut by time.
                ConvertAudioSpec copy;
                copy.source = item.path;
                copy.start = item.start;
                copy.outputDuration = a;
                copy.audioArgs = spec.audioArgs;
                copy.speed = speedDivisor_;
                copy.output = target;
                args = ConvertAudioArgs(copy);
            } else {
                args = ConvertPieceArgs(spec);
            }
        }
    } else {
        PostLog("[CONVERT] " + Label(i) + " 인코딩 — " + encoder_.name);
        const int forced = core::TargetFrameRate(settings_.frameRate);
        if (forced > 0) {
            spec.rate = {forced, 1};
        } else if (joining) {
            spec.rate = NominalFrameRate(frame_.fps);
        } else {
            spec.rate = NominalFrameRate(item.fps > 1.0f   ? static_cast<double>(item.fps)
                                         : frameStep > 0.0 ? 1.0 / frameStep
                                                           : 25.0);
        }
        spec.scale = ScaleFilters(settings_, joining, frame_);
        spec.videoArgs = encoder_.args;
        target = joining ? pieceName("mp4") : FinalTarget(i);
        spec.output = target;
        if (settings_.removeAudio) {
            spec.audio = ConvertAudio::Dropped;
        } else if (sourceAudio) {
            spec.audio = joining || !core::CopiesSourceAudio(settings_) ? ConvertAudio::Encoded
                                                                        : ConvertAudio::Copied;
        } else {
            // A joined segment must carry the same streams as the others: a video source
            // without sound gets silence when some other source has it.
            bool anyAudio = false;
            for (const auto& other : items_) {
                anyAudio = anyAudio || !codecs_[other.path].audioCodecName.empty();
            }
            spec.audio = joining && anyAudio ? ConvertAudio::Silence : ConvertAudio::Dropped;
        }
        if (joining && spec.audio != ConvertAudio::Dropped) spec.audioPcm = pieceName("wav");
        if (!joining) spec.audioArgs = AudioArgs(settings_);
        args = ConvertPieceArgs(spec);
    }
    if (!Run(args, target, Progress(a, done_, offsets_[i], i))) return false;
    done_ += a;
    if (!joining) {
        outputs_.push_back(target);
        return true;
    }
    const double length = ConvertOutputLength(spec);
    if (spec.video) {
        intermediates_.push_back(spec.output);
        pieceDurations_[spec.output] = length;
    }
    if (!spec.audioPcm.empty()) {
        audioPieces_.push_back(spec.audioPcm);
        // Sound under video is exactly as long as the frames; an audio-only piece lasts as
        // long as its source gave (the file's own length).
        if (spec.video) pieceDurations_[spec.audioPcm] = length;
    }
    return true;
}

Args ExportJob::ConvertJoinCommand(const std::string& videoList, const std::string& output) {
    std::string audioList;
    if (!audioPieces_.empty()) {
        audioList = TempPath("audio_list.txt");
        if (!WriteList(audioList, audioPieces_)) return {};
    }
    const bool audioOnly = intermediates_.empty();
    return ConvertJoinArgs(audioOnly ? std::string() : videoList, audioList,
                           JoinAudioArgs(settings_, audioOnly, PathExtensionLower(output)), output);
}

}  // namespace zx::exporting
