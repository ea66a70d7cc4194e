#include "media/media_probe.h"

#include "app/base/log.h"
#include "media/av_frame_reader.h"
#include "media/ffprobe_probe.h"
#include "media/tool_runner.h"

namespace zx::media {

bool FfprobeAvailable() {
    static const bool available = !FindToolPath("ffprobe").empty();
    return available;
}

ProbeOutcome ProbeMedia(const std::string& path) {
    ProbeOutcome out;
    AvFrameReader reader;
    // The decoder is opened only to learn that the picture can be decoded: no thread pool.
    reader.decoderThreads = 1;
    if (reader.Open(path)) {
        out.ok = true;
        out.info = reader.info;
    } else if (FfprobeAvailable() && ProbeWithFfprobe(path, out.info)) {
        out.ok = true;
        out.usesFfmpeg = true;
        app::Log(app::kLogInfo, "프로브: MF 실패 → ffmpeg 경로 — %s", path.c_str());
    } else {
        out.info = MediaInfo{};
    }
    out.audioOnly = out.ok && !out.info.hasVideo;
    return out;
}

}  // namespace zx::media
