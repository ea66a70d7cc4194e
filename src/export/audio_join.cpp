// The command of an audio-only segment in fast mode (export job thread): lossless audio cut to
// the sample, lossy audio copied by packet, and the packets of a joined piece picked so that
// the join stays in step with the marked lengths (audio_cut.h).
#include "app/base/log.h"
#include "export/audio_cut.h"
#include "export/export_job.h"
#include "media/tool_runner.h"

namespace zx::exporting {

Args ExportJob::AudioOnlyCommand(std::size_t i, const std::string& target) {
    const ExportItem& item = items_[i];
    const CodecInfo& info = codecs_[item.path];
    AudioOnlySpec spec;
    spec.source = item.path;
    spec.start = item.start;
    spec.duration = item.end - item.start;
    spec.codec = info.audioCodecName;
    spec.reachesEnd = item.duration > 0.0 && item.end >= item.duration - 0.001;
    spec.intermediate = Joining();
    spec.output = target;
    if (!Joining() || IsLosslessAudio(info.audioCodecName) || ffprobe_.empty())
        return AudioOnlyArgs(spec);

    std::vector<std::string> argv{ffprobe_};
    const Args query = AudioPacketProbeArgs(item.path, item.start - 1.0, item.end + 1.0);
    argv.insert(argv.end(), query.begin(), query.end());
    std::string out;
    double formatStart = 0.0;
    std::vector<AudioPacket> packets;
    if (media::RunCaptured(argv, out, 20000)) packets = ParseAudioPackets(out, formatStart);
    const AudioPick pick =
        PickAudioPackets(packets, item.start + formatStart, item.end + formatStart, audioCarried_);
    if (!pick.valid) {
        app::Log(app::kLogWarn, "ExportEngine: 오디오 패킷 목록 없음 — 시간으로 복사: %s",
                 item.path.c_str());
        return AudioOnlyArgs(spec);
    }
    audioCarried_ = pick.carried;
    pieceDurations_[target] = pick.length;
    return AudioPacketCopyArgs(item.path, pick, formatStart, target);
}

}  // namespace zx::exporting
