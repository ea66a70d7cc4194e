// Convert mode: every segment re-encoded with the chosen codec, quality, size, rate and speed;
// segments that will be joined are normalised to one frame and one audio format first.
#include <cstdio>

#include "app/base/log.h"
#include "export/export_job.h"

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

// A joined segment must carry the same streams as the others: a video source without sound
// gets silence when the job keeps audio and some other source has it.
void AddSilence(Args& args) {
    // args begins with "-ss S -i source"; the silent input follows the source.
    Args silent{"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"};
    args.insert(args.begin() + 4, silent.begin(), silent.end());
    Args maps{"-map", "0:v:0", "-map", "1:a:0"};
    args.insert(args.begin() + 8, maps.begin(), maps.end());
}

}  // namespace

bool ExportJob::ConvertSegment(std::size_t i) {
    const ExportItem& item = items_[i];
    const bool joining = Joining();
    const double a = (item.end - item.start) / speedDivisor_;
    std::string target;
    auto pieceName = [&](const std::string& ext) {
        char name[64];
        std::snprintf(name, sizeof name, "seg_%03zu.%s", i, ext.c_str());
        return TempPath(name);
    };

    Args args;
    if (IsAudioOnly(item)) {
        const std::string ext = OutputExtension(settings_, items_);
        target = joining ? pieceName(ext) : FinalTarget(i);
        PostLog("[CONVERT] " + Label(i) + " 오디오 인코딩");
        // In a list that mixes video and audio-only sources, "remove audio" applies to the
        // videos; an audio-only segment keeps its sound rather than becoming an empty file.
        ExportSettings audioSettings = settings_;
        audioSettings.removeAudio = false;
        ConvertAudioSpec spec;
        spec.source = item.path;
        spec.start = item.start;
        spec.outputDuration = a;
        spec.audioArgs = joining ? JoinAudioArgs(audioSettings, true, PathExtensionLower(target))
                                 : AudioArgs(audioSettings);
        spec.speed = speedDivisor_;
        spec.intermediate = joining;
        spec.output = target;
        args = ConvertAudioArgs(spec);
    } else {
        target = joining ? pieceName("mp4") : FinalTarget(i);
        PostLog("[CONVERT] " + Label(i) + " 인코딩 — " + encoder_.name);
        ConvertVideoSpec spec;
        spec.source = item.path;
        spec.start = item.start;
        spec.outputDuration = a;
        spec.filterChain = VideoFilterChain(settings_, joining, frame_);
        spec.videoArgs = encoder_.args;
        spec.audioArgs = joining ? JoinAudioArgs(settings_, false, "mp4") : AudioArgs(settings_);
        spec.speed = speedDivisor_;
        spec.removeAudio = settings_.removeAudio;
        spec.intermediate = joining;
        spec.output = target;
        args = ConvertVideoArgs(spec);
        if (joining && !settings_.removeAudio && codecs_[item.path].audioCodecName.empty()) {
            bool anyAudio = false;
            for (const auto& other : items_) {
                anyAudio = anyAudio || !codecs_[other.path].audioCodecName.empty();
            }
            if (anyAudio) AddSilence(args);
        }
    }
    if (!Run(args, target, Progress(a, done_, offsets_[i], i))) return false;
    done_ += a;
    (joining ? intermediates_ : outputs_).push_back(target);
    return true;
}

}  // namespace zx::exporting
