#pragma once
// The thumbnail disk cache: per media file one "<key>.zxt" file holding the probe values and
// the filmstrip tiles as JPEG (TurboJPEG, quality 80), in $XDG_CACHE_HOME/zolvex/thumbcache
// (default ~/.cache/zolvex/thumbcache). The folder is pruned by size, oldest files first.
//
// Threads: every function may run on any thread, also in several processes at once. Saves go
// through a temporary file of their own and a rename, so a load sees either a whole old file or
// a whole new one. Nothing here takes a lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/frame_image.h"

namespace zx::media {

// The header values of a cache file.
struct ThumbCacheMeta {
    std::uint64_t key = 0;
    double duration = 0.0;
    std::int32_t width = 0;  // source picture size
    std::int32_t height = 0;
    float fps = 0.0f;
    std::uint16_t tileHeight = 0;  // the height the tiles were made for (216)
    std::uint16_t tileCount = 0;
};

// The key of a media file: Hash64 over the absolute, lexically normalised path bytes exactly as
// given (no case folding: "A.mp4" and "a.mp4" are different files), then the modification time
// as 100-ns ticks since 1601-01-01 and the size, 8 bytes each, least significant first (both 0
// when the file can't be read).
std::uint64_t CacheKey(const std::string& path);

// The cache folder (ending with '/'), created with mode 0700 together with its parents on every
// call; "" when no home or cache folder is known or it can't be created.
std::string CacheFolder();

// The file name of a key: 16 lower-case hex digits and ".zxt".
std::string CacheFileName(std::uint64_t key);

// Loads the entry of `key`. True only when the file exists and is sound and every tile decodes;
// then `meta` and `tiles` (time 0) are filled and the file's modification time is set to now.
// A missing file, one over 64 MiB or not a regular file, or a read error: false silently, file
// kept. A damaged file (see DecodeThumbCacheFile): WARN "썸네일 캐시 손상 — 폐기: %s" or
// "썸네일 캐시 타일 디코드 실패 — 폐기: %s", the file is deleted, false. A file of an earlier
// version: INFO "썸네일 캐시 이전 버전 — 다시 만듦: %s", deleted, false.
bool LoadThumbCache(std::uint64_t key, ThumbCacheMeta& meta, std::vector<FrameImage>& tiles);

// Writes the entry of `key` (meta.key and meta.tileCount are taken from the arguments), 1 to 64
// tiles each with pixels. Encodes every tile first; writes a temporary file of its own in the
// cache folder, fsyncs it, renames it over the entry and fsyncs the folder. Logs INFO
// "썸네일 캐시 저장: %016llx (%u bytes)". False when a tile is empty or won't encode or a write
// fails; no temporary file is left behind and an older entry stays as it was.
bool SaveThumbCache(std::uint64_t key, const ThumbCacheMeta& meta,
                    const std::vector<FrameImage>& tiles);

// When the ".zxt" files total over 256 MiB, deletes them oldest first until at most 80 % of
// that remain and logs INFO "썸네일 캐시 프룬 완료 (%.1f MB)". Also removes temporary files of
// saves that are over an hour old. Nothing happens without a cache folder.
void PruneThumbCache();

// --- The file format, for the functions above, their tests and the fuzz target ---

enum class ThumbCacheStatus {
    kOk,
    kDamaged,          // header, table or values unsound
    kOutdated,         // sound header of an earlier version, whose tiles are not trusted
    kTileUndecodable,  // a JPEG that does not decode to the size its table entry promises
};

// Parses and checks a whole cache file and decodes its tiles. Sound means: magic "ZXTB",
// version 3 (1 and 2 are kOutdated), the key equal to `key`; finite duration 0 … 10^7 s, width and
// height 0 … 65 536, finite fps 0 … 10 000; tile height 1 … 1080; 1 … 64 tiles whose table entries
// lie inside the file after the table, with data, each width 1 … kMaxWidthPerHeight x tile height
// and height 1 … tile height, together at most 16 Mi pixels. Every JPEG must be baseline and its
// header must give the size of its table entry before it is decoded. `meta` and `tiles` are filled
// only on kOk.
ThumbCacheStatus DecodeThumbCacheFile(std::string_view bytes, std::uint64_t key,
                                      ThumbCacheMeta& meta, std::vector<FrameImage>& tiles);

// Builds the bytes of a cache file; "" when a tile is empty or fails to encode.
std::string EncodeThumbCacheFile(std::uint64_t key, const ThumbCacheMeta& meta,
                                 const std::vector<FrameImage>& tiles);

}  // namespace zx::media
