#pragma once
// The thumbnail service's access to frame decoding and the filmstrip cache, in one place: the
// in-process reader's frame reads, the ffmpeg single-frame extraction, and loading, saving and
// pruning the cache. Any thread; each call blocks for its work.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "media/frame_image.h"

namespace zx::media {

class AvFrameReader;

namespace thumbs {

// A frame near `t` (exact = false: the nearest cheap one) scaled to at most `height` rows.
bool ReadWithReader(AvFrameReader& reader, double t, int height, const std::atomic<bool>* cancel,
                    bool exact, FrameImage& out);
// The frame at `t` made by one ffmpeg run.
bool ReadWithFfmpeg(const std::string& path, double t, int height, FrameImage& out);

struct CachedStrip {
    double duration = 0;
    int width = 0;
    int height = 0;
    float fps = 0;
    std::vector<FrameImage> tiles;
};
std::uint64_t CacheKeyFor(const std::string& path);
bool LoadStrip(std::uint64_t key, CachedStrip& out);
bool SaveStrip(std::uint64_t key, const CachedStrip& strip, int tileHeight);
void PruneStrips();

}  // namespace thumbs
}  // namespace zx::media
