// Tool output is outside input (stream listings carry file names and metadata): the parsers
// must take any bytes without crashing, and keep their promises on what they return.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "export/codec_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<double> times = zx::exporting::ParseKeyframeTimes(text);
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (!std::isfinite(times[i]) || (i > 0 && times[i] < times[i - 1])) std::abort();
    }
    zx::exporting::CodecInfo info = zx::exporting::ParseStreamListing(text);
    if (info.hasVideo != !info.videoCodecName.empty()) std::abort();
    for (char c : info.videoCodecName + info.audioCodecName) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) std::abort();
    }
    zx::exporting::CodecInfo probed;
    zx::exporting::ParseVideoProbeOutput(text, probed);
    zx::exporting::ParseAudioProbeOutput(text, probed);
    if (probed.pixelFormat.find_first_of("\r\n") != std::string::npos) std::abort();
    return 0;
}
