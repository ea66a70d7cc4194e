// The parsers of ffprobe's three output forms, fed arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/ffprobe_probe.h"
#include "media/keyframe_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zx::media::MediaInfo info;
    zx::media::ParseFfprobeProbe(text, info);
    zx::media::ParseLastVideoFrameTime(text);
    std::vector<double> times = zx::media::ParseKeyframeCsv(text);
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i - 1] > times[i]) __builtin_trap();  // the list is always sorted
    }
    return 0;
}
