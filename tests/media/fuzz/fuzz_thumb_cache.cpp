// The thumbnail cache reader, fed arbitrary files. The key is taken from the file itself, so
// that the checks past the key are reached.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "media/picture_size.h"
#include "media/thumb_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::uint64_t key = 0;
    if (size >= 16) std::memcpy(&key, data + 8, sizeof key);
    zx::media::ThumbCacheMeta meta;
    std::vector<zx::media::FrameImage> tiles;
    if (zx::media::DecodeThumbCacheFile(bytes, key, meta, tiles) ==
        zx::media::ThumbCacheStatus::kOk) {
        if (tiles.size() != meta.tileCount || tiles.empty()) __builtin_trap();
        for (const zx::media::FrameImage& t : tiles) {
            if (t.width < 1 || t.height < 1 || t.height > meta.tileHeight ||
                t.width > zx::media::kMaxWidthPerHeight * meta.tileHeight ||
                t.pixels.size() != static_cast<std::size_t>(t.width) * t.height * 4)
                __builtin_trap();
        }
    }
    return 0;
}
