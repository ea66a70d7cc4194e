// The bytes of a ".zxt" cache file: layout, checks and the JPEG tiles (TurboJPEG).
//
//   offset 0   "ZXTB", version u32 = 4, key u64, duration f64, width u32, height i32, fps f32,
//              tile height u16, tile count N u16                                  (40 bytes)
//   offset 40  N entries: data offset u32, data size u32, width u16, height u16   (12 bytes)
//   then       the JPEG data of the tiles back to back, in table order
// All integers little-endian.
#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "media/picture_size.h"
#include "media/thumb_cache.h"

namespace zx::media {
namespace {

constexpr std::size_t kHeaderSize = 40;
constexpr std::size_t kEntrySize = 12;
// Version 3: for a video with a display matrix the tiles are upright and the source size is
// the size as shown. Such a video's version 1 file holds sideways tiles and the stored size,
// its version 2 file the stored size; the key (path, time, size) cannot tell, so files of
// every earlier version are made again.
// Version 4: tiles are taken at positions counted from the container's start; a file whose
// streams start later (MPEG-TS at about 1.4 s) had earlier tiles in version 3.
constexpr std::uint32_t kVersion = 4;
constexpr int kMaxTiles = 64;
constexpr int kMaxTileHeight = 1080;
constexpr double kMaxDuration = 1e7;
constexpr std::int64_t kMaxSourceSide = 65536;
constexpr float kMaxFps = 10000.0f;
constexpr std::uint64_t kMaxTotalPixels = 16u << 20;
constexpr int kJpegQuality = 80;

template <typename T>
T Get(std::string_view b, std::size_t at) {
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);  // the targets are little-endian
    return v;
}

template <typename T>
void Put(std::string& b, T v) {
    char raw[sizeof v];
    std::memcpy(raw, &v, sizeof v);
    b.append(raw, sizeof v);
}

struct TjDeleter {
    void operator()(void* h) const { tjDestroy(h); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

// One compressor and one decompressor per thread, made on first use.
tjhandle Compressor() {
    thread_local TjHandle handle(tjInitCompress());
    return handle.get();
}
tjhandle Decompressor() {
    thread_local TjHandle handle(tjInitDecompress());
    return handle.get();
}

// Whether the JPEG's first frame header is baseline or extended sequential. Progressive and
// lossless files are refused: a crafted one with many scans costs far more than its size.
bool IsSequentialJpeg(std::string_view j) {
    if (j.size() < 4 || static_cast<unsigned char>(j[0]) != 0xFF ||
        static_cast<unsigned char>(j[1]) != 0xD8)
        return false;
    std::size_t at = 2;
    while (at + 4 <= j.size()) {
        if (static_cast<unsigned char>(j[at]) != 0xFF) return false;
        const unsigned marker = static_cast<unsigned char>(j[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xC0 || marker == 0xC1) return true;
        if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
             marker != 0xCC) ||
            marker == 0xDA || marker == 0xD9)
            return false;  // another frame type, or scan data before any frame header
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        const std::size_t length =
            (static_cast<unsigned char>(j[at + 2]) << 8) | static_cast<unsigned char>(j[at + 3]);
        if (length < 2) return false;
        at += 2 + length;
    }
    return false;
}

bool EncodeTile(const FrameImage& tile, std::string& jpeg) {
    tjhandle tj = Compressor();
    if (!tj) return false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, tile.pixels.data(), tile.width, tile.width * 4, tile.height,
                               TJPF_BGRA, &buffer, &size, TJSAMP_420, kJpegQuality, 0);
    if (rc == 0 && size > 0) jpeg.assign(reinterpret_cast<const char*>(buffer), size);
    tjFree(buffer);
    return rc == 0 && size > 0;
}

bool DecodeTile(std::string_view jpeg, int width, int height, FrameImage& tile) {
    tjhandle tj = Decompressor();
    if (!tj || !IsSequentialJpeg(jpeg)) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, data, jpeg.size(), &w, &h, &subsampling, &colorspace) != 0 ||
        w != width || h != height)
        return false;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    // Any warning (a truncated or corrupt stream) counts as a failure.
    if (tjDecompress2(tj, data, jpeg.size(), pixels.data(), w, w * 4, h, TJPF_BGRA, 0) != 0)
        return false;
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    tile.pixels = std::move(pixels);
    tile.width = w;
    tile.height = h;
    tile.time = 0.0;
    return true;
}

bool TileSizeFits(int width, int height, int tileHeight) {
    return width >= 1 && height >= 1 && height <= tileHeight &&
           width <= kMaxWidthPerHeight * tileHeight;
}

bool MetaValuesSane(double duration, std::int64_t width, std::int64_t height, float fps,
                    int tileHeight) {
    return std::isfinite(duration) && duration >= 0.0 && duration <= kMaxDuration && width >= 0 &&
           width <= kMaxSourceSide && height >= 0 && height <= kMaxSourceSide &&
           std::isfinite(fps) && fps >= 0.0f && fps <= kMaxFps && tileHeight >= 1 &&
           tileHeight <= kMaxTileHeight;
}

}  // namespace

ThumbCacheStatus DecodeThumbCacheFile(std::string_view bytes, std::uint64_t key,
                                      ThumbCacheMeta& meta, std::vector<FrameImage>& tiles) {
    using enum ThumbCacheStatus;
    if (bytes.size() < kHeaderSize || bytes.substr(0, 4) != "ZXTB") return kDamaged;
    const std::uint32_t version = Get<std::uint32_t>(bytes, 4);
    if (version >= 1 && version < kVersion) return kOutdated;
    if (version != kVersion) return kDamaged;
    ThumbCacheMeta m;
    m.key = Get<std::uint64_t>(bytes, 8);
    m.duration = Get<double>(bytes, 16);
    const std::uint32_t width = Get<std::uint32_t>(bytes, 24);
    m.height = Get<std::int32_t>(bytes, 28);
    m.fps = Get<float>(bytes, 32);
    m.tileHeight = Get<std::uint16_t>(bytes, 36);
    m.tileCount = Get<std::uint16_t>(bytes, 38);
    const std::size_t n = m.tileCount;
    if (!MetaValuesSane(m.duration, width, m.height, m.fps, m.tileHeight) || n < 1 ||
        n > kMaxTiles || bytes.size() < kHeaderSize + kEntrySize * n)
        return kDamaged;
    m.width = static_cast<std::int32_t>(width);

    struct Entry {
        std::uint32_t offset, size;
        int width, height;
    };
    std::vector<Entry> entries(n);
    const std::uint64_t dataStart = kHeaderSize + kEntrySize * n;
    std::uint64_t pixels = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = kHeaderSize + kEntrySize * i;
        Entry& e = entries[i];
        e.offset = Get<std::uint32_t>(bytes, at);
        e.size = Get<std::uint32_t>(bytes, at + 4);
        e.width = Get<std::uint16_t>(bytes, at + 8);
        e.height = Get<std::uint16_t>(bytes, at + 10);
        if (e.offset < dataStart || static_cast<std::uint64_t>(e.offset) + e.size > bytes.size() ||
            e.size == 0 || !TileSizeFits(e.width, e.height, m.tileHeight))
            return kDamaged;
        pixels += static_cast<std::uint64_t>(e.width) * static_cast<std::uint64_t>(e.height);
    }
    if (pixels > kMaxTotalPixels || m.key != key) return kDamaged;

    std::vector<FrameImage> decoded(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = entries[i];
        if (!DecodeTile(bytes.substr(e.offset, e.size), e.width, e.height, decoded[i]))
            return kTileUndecodable;
    }
    meta = m;
    tiles = std::move(decoded);
    return kOk;
}

std::string EncodeThumbCacheFile(std::uint64_t key, const ThumbCacheMeta& meta,
                                 const std::vector<FrameImage>& tiles) {
    const std::size_t n = tiles.size();
    if (n < 1 || n > kMaxTiles ||
        !MetaValuesSane(meta.duration, meta.width, meta.height, meta.fps, meta.tileHeight))
        return {};
    std::vector<std::string> jpegs(n);
    std::uint64_t pixels = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const FrameImage& t = tiles[i];
        if (!TileSizeFits(t.width, t.height, meta.tileHeight) ||
            t.pixels.size() != static_cast<std::size_t>(t.width) * t.height * 4 ||
            !EncodeTile(t, jpegs[i]))
            return {};
        pixels += static_cast<std::uint64_t>(t.width) * static_cast<std::uint64_t>(t.height);
    }
    if (pixels > kMaxTotalPixels) return {};
    std::string out;
    out.append("ZXTB");
    Put<std::uint32_t>(out, kVersion);
    Put<std::uint64_t>(out, key);
    Put<double>(out, meta.duration);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(meta.width));
    Put<std::int32_t>(out, meta.height);
    Put<float>(out, meta.fps);
    Put<std::uint16_t>(out, meta.tileHeight);
    Put<std::uint16_t>(out, static_cast<std::uint16_t>(n));
    std::uint64_t offset = kHeaderSize + kEntrySize * n;
    for (std::size_t i = 0; i < n; ++i) {
        if (offset + jpegs[i].size() > 0xFFFFFFFFull) return {};
        Put<std::uint32_t>(out, static_cast<std::uint32_t>(offset));
        Put<std::uint32_t>(out, static_cast<std::uint32_t>(jpegs[i].size()));
        Put<std::uint16_t>(out, static_cast<std::uint16_t>(tiles[i].width));
        Put<std::uint16_t>(out, static_cast<std::uint16_t>(tiles[i].height));
        offset += jpegs[i].size();
    }
    for (const std::string& j : jpegs) out += j;
    return out;
}

}  // namespace zx::media
