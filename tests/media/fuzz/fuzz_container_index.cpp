// The MP4 sample-table reader and the Matroska header reader (cues and walk), fed arbitrary
// bytes as a whole file, with the container start asked for too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "media/byte_source.h"
#include "media/matroska_keyframes.h"
#include "media/mp4_keyframes.h"

namespace {

void CheckSorted(const std::vector<double>& times) {
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (!std::isfinite(times[i])) __builtin_trap();
        if (i > 0 && times[i - 1] > times[i]) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zx::media::MemoryByteSource source(data, size);
    std::vector<double> times;
    std::optional<std::int64_t> start;
    if (zx::media::ReadMp4Keyframes(source, times, &start))
        CheckSorted(times);
    else if (!times.empty() || start)
        __builtin_trap();
    for (bool cues : {true, false}) {
        zx::media::MatroskaWay way = zx::media::MatroskaWay::kNone;
        if (zx::media::ReadMatroskaKeyframes(source, times, cues, &way, &start))
            CheckSorted(times);
        else if (!times.empty() || way != zx::media::MatroskaWay::kNone || start)
            __builtin_trap();
    }
    return 0;
}
