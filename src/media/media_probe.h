#pragma once
// The probe of one media file without the thumbnail cache: the in-process reader first, then
// ffprobe when the reader can't open the file or learns too little. The probe job of the
// thumbnail service and the command-line tool both use it.
#include <cstdint>
#include <string>
#include <vector>

#include "media/frame_image.h"
#include "media/media_info.h"

namespace zx::media {

// Payload of the probe-result message (kMsgProbeResult, wParam = media id).
struct ProbeResult {
    bool ok = false;
    double duration = 0.0;
    int width = 0;
    int height = 0;
    float fps = 0.0f;
    bool fromCache = false;
    bool usesFfmpeg = false;        // decoded through ffmpeg instead of in process
    std::vector<FrameImage> tiles;  // the 16 cached filmstrip tiles when fromCache
    // The thumbnail service's registration the probe ran for (0 outside the service).
    std::uint64_t registration = 0;
};

struct ProbeOutcome {
    bool ok = false;
    MediaInfo info;
    bool usesFfmpeg = false;  // only ffprobe could read it
    bool audioOnly = false;   // ok and no picture
};

// Whether ffprobe can be found; decided on first call and kept for the life of the process.
// Thread-safe.
bool FfprobeAvailable();

// Probes `path`. Any thread; blocks for up to the ffprobe limit. Logs the reader's WARN lines
// and INFO "프로브: MF 실패 → ffmpeg 경로 — %s" when the fallback succeeds; a total failure is
// left to the caller to log ("프로브 실패: %s").
ProbeOutcome ProbeMedia(const std::string& path);

}  // namespace zx::media
