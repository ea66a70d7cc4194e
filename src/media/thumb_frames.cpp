/*
 * Thin forwarding layer over the in-process reader, the ffmpeg extraction and the strip cache;
 * LoadStrip and SaveStrip convert between CachedStrip and the cache's separate metadata and tile
 * list.
 */
#include "media/thumb_frames.h"

#include "media/av_frame_reader.h"
#include "media/frame_extract.h"
#include "media/thumb_cache.h"

namespace zx::media::thumbs {

bool ReadWithReader(AvFrameReader& reader, double t, int height, const std::atomic<bool>* cancel,
                    bool exact, FrameImage& out) {
    // ReadFrame takes its cancel flag by reference, so a null pointer is replaced by this flag,
    // which stays false and lives as long as the program.
    static const std::atomic<bool> never{false};
    return reader.ReadFrame(t, height, out, cancel ? *cancel : never, exact);
}

bool ReadWithFfmpeg(const std::string& path, double t, int height, FrameImage& out) {
    return ExtractFrameWithFfmpeg(path, t, height, out);
}

std::uint64_t CacheKeyFor(const std::string& path) {
    return CacheKey(path);
}

bool LoadStrip(std::uint64_t key, CachedStrip& out) {
    ThumbCacheMeta meta;
    std::vector<FrameImage> tiles;
    // On a miss `out` keeps its old contents; no field is written before the load succeeded.
    if (!LoadThumbCache(key, meta, tiles)) return false;
    out.duration = meta.duration;
    out.width = meta.width;
    out.height = meta.height;
    out.fps = meta.fps;
    out.tiles = std::move(tiles);
    return true;
}

bool SaveStrip(std::uint64_t key, const CachedStrip& strip, int tileHeight) {
    ThumbCacheMeta meta;
    meta.key = key;
    meta.duration = strip.duration;
    meta.width = strip.width;
    meta.height = strip.height;
    meta.fps = strip.fps;
    meta.tileHeight = static_cast<std::uint16_t>(tileHeight);
    meta.tileCount = static_cast<std::uint16_t>(strip.tiles.size());
    return SaveThumbCache(key, meta, strip.tiles);
}

void PruneStrips() {
    PruneThumbCache();
}

}  // namespace zx::media::thumbs
