// The recovery-point rewrite reads the bitstream of any file a user cuts: it must take any
// bytes as parameter sets and access units without crashing, and say why whenever it refuses.
// Input: a byte choosing the unit framing (0 Annex B, else NAL length fields of 1 to 4 bytes),
// a byte giving the extradata's length, the extradata, then access units of up to 4096 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "export/h264_splice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int lengthSize = data[0] % 5;
    const std::size_t extra = std::min<std::size_t>(data[1], size - 2);
    zx::exporting::H264Splice splice;
    std::vector<std::uint8_t> out;
    splice.RewriteExtradata(data + 2, extra, out);
    std::size_t at = 2 + extra;
    while (at < size) {
        const std::size_t n = std::min<std::size_t>(size - at, 4096);
        if (!splice.Rewrite(data + at, n, lengthSize, out)) {
            if (splice.Why().empty()) std::abort();
            break;
        }
        at += n;
    }
    return 0;
}
