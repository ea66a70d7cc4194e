// Sections: EBML headers, the segment's head (info, tracks, seek head), cues, cluster walk.
#include "media/matroska_keyframes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace zx::media {
namespace {

// Element ids, marker bits included.
enum : std::uint32_t {
    kEbml = 0x1A45DFA3,
    kDocType = 0x4282,
    kSegment = 0x18538067,
    kSeekHead = 0x114D9B74,
    kSeek = 0x4DBB,
    kSeekId = 0x53AB,
    kSeekPosition = 0x53AC,
    kInfo = 0x1549A966,
    kTimestampScale = 0x2AD7B1,
    kMuxingApp = 0x4D80,
    kTracks = 0x1654AE6B,
    kTrackEntry = 0xAE,
    kTrackNumber = 0xD7,
    kTrackType = 0x83,
    kCodecId = 0x86,
    kContentEncodings = 0x6D80,
    kTrackTimestampScale = 0x23314F,
    kCodecDelay = 0x56AA,
    kCues = 0x1C53BB6B,
    kCuePoint = 0xBB,
    kCueTime = 0xB3,
    kCueTrackPositions = 0xB7,
    kCueTrack = 0xF7,
    kCueClusterPosition = 0xF1,
    kCueRelativePosition = 0xF0,
    kCluster = 0x1F43B675,
    kClusterTimestamp = 0xE7,
    kSimpleBlock = 0xA3,
    kBlockGroup = 0xA0,
    kBlock = 0xA1,
    kReferenceBlock = 0xFB,
    kTags = 0x1254C367,
    kCrc32 = 0xBF,
    kVoid = 0xEC,
    kChapters = 0x1043A770,
    kAttachments = 0x1941A469,
};

constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};
constexpr std::uint64_t kMaxHeadBytes = 64ull << 20;  // info, tracks, cues read whole
constexpr std::size_t kMaxElements = 200'000'000;     // bounds the walk of damaged files

struct Element {
    std::uint32_t id = 0;
    std::uint64_t start = 0;  // first byte of the header
    std::uint64_t data = 0;   // first byte of the payload
    std::uint64_t size = 0;   // kUnknownSize when not given
    std::uint64_t End() const { return data + size; }
};

// A variable-length integer at `p` (at most `avail` bytes): its length, or 0 when invalid.
// Ids keep their marker bits; sizes lose them and map "all ones" to kUnknownSize.
int ReadVint(const std::uint8_t* p, std::size_t avail, int maxLen, bool keepMarker,
             std::uint64_t& value) {
    if (avail == 0 || p[0] == 0) return 0;
    int len = 1;
    while (!(p[0] & (0x80 >> (len - 1)))) ++len;
    if (len > maxLen || static_cast<std::size_t>(len) > avail) return 0;
    std::uint64_t v = keepMarker ? p[0] : (p[0] & (0xFF >> len));
    bool allOnes = v == static_cast<std::uint64_t>(0xFF >> len);
    for (int i = 1; i < len; ++i) {
        v = (v << 8) | p[i];
        allOnes = allOnes && p[i] == 0xFF;
    }
    value = !keepMarker && allOnes ? kUnknownSize : v;
    return len;
}

// The header at `at`, whose payload must end by `limit` (unknown sizes are left to the caller).
bool ReadHeader(ByteSource& src, std::uint64_t at, std::uint64_t limit, Element& e) {
    if (at >= limit) return false;
    std::uint8_t h[12];
    const std::size_t avail = static_cast<std::size_t>(std::min<std::uint64_t>(12, limit - at));
    if (!src.ReadAt(at, h, avail)) return false;
    std::uint64_t id = 0;
    const int idLen = ReadVint(h, avail, 4, true, id);
    if (idLen == 0) return false;
    std::uint64_t size = 0;
    const int sizeLen = ReadVint(h + idLen, avail - idLen, 8, false, size);
    if (sizeLen == 0) return false;
    e.id = static_cast<std::uint32_t>(id);
    e.start = at;
    e.data = at + static_cast<std::uint64_t>(idLen + sizeLen);
    e.size = size;
    if (size != kUnknownSize && (e.data > limit || size > limit - e.data)) return false;
    return true;
}

// A master element read into memory, and its children.
struct Buffer {
    std::vector<std::uint8_t> bytes;
    std::uint64_t offset = 0;  // file offset of bytes[0]
};

bool Load(ByteSource& src, const Element& e, Buffer& b) {
    if (e.size == kUnknownSize || e.size > kMaxHeadBytes) return false;
    b.offset = e.data;
    b.bytes.resize(static_cast<std::size_t>(e.size));
    return b.bytes.empty() || src.ReadAt(e.data, b.bytes.data(), b.bytes.size());
}

// Calls fn(id, payload pointer, payload size) for each child in [from, to) of the buffer.
template <class Fn>
bool ForEachChild(const std::uint8_t* p, std::size_t size, Fn&& fn) {
    std::size_t at = 0;
    while (at < size) {
        std::uint64_t id = 0;
        std::uint64_t len = 0;
        const int a = ReadVint(p + at, size - at, 4, true, id);
        if (a == 0) return false;
        const int b = ReadVint(p + at + a, size - at - a, 8, false, len);
        if (b == 0 || len == kUnknownSize) return false;
        const std::size_t head = static_cast<std::size_t>(a + b);
        if (len > size - at - head) return false;
        if (!fn(static_cast<std::uint32_t>(id), p + at + head, static_cast<std::size_t>(len)))
            return false;
        at += head + static_cast<std::size_t>(len);
    }
    return true;
}

bool Uint(const std::uint8_t* p, std::size_t n, std::uint64_t& v) {
    if (n > 8) return false;
    v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return true;
}

// ---- the segment's head ----------------------------------------------------------------

// A track libavformat makes a stream of, as far as its start time goes.
struct TrackHead {
    std::uint64_t number = 0;
    std::uint64_t type = 0;        // 1 video, 2 audio, 0x11 subtitles
    std::uint64_t codecDelay = 0;  // nanoseconds, taken off every timestamp of the track
    bool plain = true;             // no track timestamp scale, no content encodings
};

struct Head {
    std::uint64_t segmentData = 0;
    std::uint64_t segmentEnd = 0;
    std::uint64_t firstCluster = 0;  // 0: none found
    std::optional<std::uint64_t> cuesAt;
    std::uint64_t timestampScale = 1'000'000;
    bool lavfMuxer = false;
    bool haveTracks = false;
    std::uint64_t videoTrack = 0;   // 0: none usable
    std::vector<TrackHead> tracks;  // those with a codec, in the file's order
};

bool KnownVideoCodec(const std::string& id) {
    return id == "V_MPEG4/ISO/AVC" || id == "V_MPEGH/ISO/HEVC" || id == "V_VP8" || id == "V_VP9";
}

bool ReadInfo(const Buffer& b, Head& h) {
    return ForEachChild(b.bytes.data(), b.bytes.size(),
                        [&](std::uint32_t id, const std::uint8_t* p, std::size_t n) {
                            if (id == kTimestampScale) {
                                if (!Uint(p, n, h.timestampScale) || h.timestampScale == 0)
                                    return false;
                            } else if (id == kMuxingApp) {
                                h.lavfMuxer = n >= 4 && std::memcmp(p, "Lavf", 4) == 0;
                            }
                            return true;
                        });
}

// The first video track libavformat would list, if we can vouch for its packets.
bool ReadTracks(const Buffer& b, Head& h) {
    bool settled = false;
    const bool ok = ForEachChild(
        b.bytes.data(), b.bytes.size(),
        [&](std::uint32_t id, const std::uint8_t* p, std::size_t n) {
            if (id != kTrackEntry) return true;
            TrackHead track;
            std::string codec;
            if (!ForEachChild(p, n, [&](std::uint32_t cid, const std::uint8_t* q, std::size_t m) {
                    if (cid == kTrackNumber) return Uint(q, m, track.number);
                    if (cid == kTrackType) return Uint(q, m, track.type);
                    if (cid == kCodecDelay) return Uint(q, m, track.codecDelay);
                    if (cid == kCodecId) {
                        codec.assign(reinterpret_cast<const char*>(q), m);
                        codec.erase(codec.find_last_not_of('\0') + 1);  // strings may be padded
                    }
                    if (cid == kContentEncodings || cid == kTrackTimestampScale)
                        track.plain = false;
                    return true;
                }))
                return false;
            // Tracks without a codec are left out of the stream list.
            if (codec.empty()) return true;
            h.tracks.push_back(track);
            if (track.type != 1 || settled) return true;
            settled = true;
            // A codec delay would move every timestamp of the track.
            if (track.plain && track.codecDelay == 0 && track.number > 0 && KnownVideoCodec(codec))
                h.videoTrack = track.number;
            return true;
        });
    h.haveTracks = true;
    return ok;
}

bool ReadSeekHead(const Buffer& b, Head& h) {
    return ForEachChild(
        b.bytes.data(), b.bytes.size(),
        [&](std::uint32_t id, const std::uint8_t* p, std::size_t n) {
            if (id != kSeek) return true;
            std::uint64_t target = 0;
            std::uint64_t pos = 0;
            bool havePos = false;
            if (!ForEachChild(p, n, [&](std::uint32_t cid, const std::uint8_t* q, std::size_t m) {
                    if (cid == kSeekId) return Uint(q, m, target);
                    if (cid == kSeekPosition) {
                        havePos = true;
                        return Uint(q, m, pos);
                    }
                    return true;
                }))
                return false;
            if (target == kCues && havePos && pos < h.segmentEnd - h.segmentData)
                h.cuesAt = h.segmentData + pos;
            return true;
        });
}

bool ReadHead(ByteSource& src, Head& h) {
    const std::uint64_t size = src.Size();
    Element ebml;
    if (!ReadHeader(src, 0, size, ebml) || ebml.id != kEbml) return false;
    Buffer b;
    if (!Load(src, ebml, b)) return false;
    std::string docType;
    if (!ForEachChild(b.bytes.data(), b.bytes.size(),
                      [&](std::uint32_t id, const std::uint8_t* p, std::size_t n) {
                          if (id == kDocType) docType.assign(reinterpret_cast<const char*>(p), n);
                          return true;
                      }))
        return false;
    if (docType != "matroska" && docType != "webm") return false;
    Element seg;
    if (!ReadHeader(src, ebml.End(), size, seg) || seg.id != kSegment) return false;
    h.segmentData = seg.data;
    // A segment of unknown size (written to a pipe) runs to the end of the file; one that
    // claims more than the file holds is a truncated file.
    h.segmentEnd = seg.size == kUnknownSize ? size : seg.End();
    std::uint64_t at = seg.data;
    for (std::size_t n = 0; at < h.segmentEnd; ++n) {
        if (n == kMaxElements) return false;
        Element e;
        if (!ReadHeader(src, at, h.segmentEnd, e)) return false;
        if (e.id == kCluster) {
            h.firstCluster = e.start;
            break;
        }
        if (e.size == kUnknownSize) return false;
        if (e.id == kInfo || e.id == kTracks || e.id == kSeekHead) {
            if (!Load(src, e, b)) return false;
            const bool ok = e.id == kInfo     ? ReadInfo(b, h)
                            : e.id == kTracks ? ReadTracks(b, h)
                                              : ReadSeekHead(b, h);
            if (!ok) return false;
        } else if (e.id == kCues) {
            h.cuesAt = e.start;
        }
        at = e.End();
    }
    return h.haveTracks && h.videoTrack != 0 && h.firstCluster != 0;
}

// ---- blocks --------------------------------------------------------------------------------

struct BlockHead {
    std::uint64_t track = 0;
    std::int16_t offset = 0;
    std::uint8_t flags = 0;
};

bool ReadBlockHead(ByteSource& src, const Element& e, BlockHead& b) {
    std::uint8_t h[11];
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof h, e.size));
    if (!src.ReadAt(e.data, h, n)) return false;
    const int len = ReadVint(h, n, 8, false, b.track);
    if (len == 0 || b.track == kUnknownSize || n < static_cast<std::size_t>(len) + 3) return false;
    b.offset = static_cast<std::int16_t>((h[len] << 8) | h[len + 1]);
    b.flags = h[len + 2];
    return true;
}

// A block group's block and whether it references another (then it is no keyframe).
bool ReadBlockGroup(ByteSource& src, const Element& group, BlockHead& b, bool& referenced) {
    bool haveBlock = false;
    referenced = false;
    std::uint64_t at = group.data;
    while (at < group.End()) {
        Element c;
        if (!ReadHeader(src, at, group.End(), c) || c.size == kUnknownSize) return false;
        if (c.id == kBlock) {
            if (haveBlock || !ReadBlockHead(src, c, b)) return false;
            haveBlock = true;
        } else if (c.id == kReferenceBlock) {
            referenced = true;
        }
        at = c.End();
    }
    return haveBlock;
}

// Laced video would give several packets per block, with times libavformat computes.
bool Laced(const BlockHead& b) {
    return (b.flags & 0x06) != 0;
}

// Ids that end a cluster of unknown size.
bool TopLevel(std::uint32_t id) {
    return id == kCluster || id == kCues || id == kTags || id == kChapters || id == kAttachments ||
           id == kSeekHead || id == kInfo || id == kTracks;
}

// Walks one cluster's children, calling fn(element, clusterTime) for each block or block
// group. Sets `end` to where the next top-level element starts.
template <class Fn>
bool WalkCluster(ByteSource& src, const Element& cluster, std::uint64_t segmentEnd,
                 std::uint64_t& end, Fn&& fn) {
    const std::uint64_t limit = cluster.size == kUnknownSize ? segmentEnd : cluster.End();
    std::optional<std::uint64_t> time;
    std::uint64_t at = cluster.data;
    std::size_t count = 0;
    while (at < limit) {
        if (++count == kMaxElements) return false;
        Element c;
        if (!ReadHeader(src, at, limit, c)) return false;
        if (cluster.size == kUnknownSize && TopLevel(c.id)) break;
        if (c.size == kUnknownSize) return false;
        if (c.id == kClusterTimestamp) {
            std::uint8_t v[8];
            if (c.size > 8 || !src.ReadAt(c.data, v, static_cast<std::size_t>(c.size)))
                return false;
            std::uint64_t t = 0;
            Uint(v, static_cast<std::size_t>(c.size), t);
            time = t;
        } else if (c.id == kSimpleBlock || c.id == kBlockGroup) {
            if (!time || !fn(c, *time)) return false;
        }
        at = c.End();
    }
    end = at;
    return true;
}

// ---- cues and walk -------------------------------------------------------------------------

struct CueEntry {
    std::uint64_t time = 0;
    std::uint64_t cluster = 0;   // file offset of the cluster's header
    std::uint64_t relative = 0;  // offset of the block from the cluster's payload
};

bool ReadCues(ByteSource& src, const Head& h, std::vector<CueEntry>& cues) {
    Element e;
    if (!ReadHeader(src, *h.cuesAt, h.segmentEnd, e) || e.id != kCues) return false;
    Buffer b;
    if (!Load(src, e, b)) return false;
    bool complete = true;
    const bool ok = ForEachChild(
        b.bytes.data(), b.bytes.size(),
        [&](std::uint32_t id, const std::uint8_t* p, std::size_t n) {
            if (id != kCuePoint) return true;
            std::uint64_t time = 0;
            bool haveTime = false;
            return ForEachChild(p, n, [&](std::uint32_t cid, const std::uint8_t* q, std::size_t m) {
                if (cid == kCueTime) {
                    haveTime = true;
                    return Uint(q, m, time);
                }
                if (cid != kCueTrackPositions) return true;
                std::uint64_t track = 0;
                CueEntry c;
                bool haveCluster = false;
                bool haveRelative = false;
                if (!ForEachChild(q, m,
                                  [&](std::uint32_t gid, const std::uint8_t* r, std::size_t k) {
                                      if (gid == kCueTrack) return Uint(r, k, track);
                                      if (gid == kCueClusterPosition) {
                                          haveCluster = true;
                                          return Uint(r, k, c.cluster);
                                      }
                                      if (gid == kCueRelativePosition) {
                                          haveRelative = true;
                                          return Uint(r, k, c.relative);
                                      }
                                      return true;
                                  }))
                    return false;
                if (track != h.videoTrack) return true;
                if (!haveTime || !haveCluster || !haveRelative ||
                    c.cluster >= h.segmentEnd - h.segmentData) {
                    complete = false;
                    return true;
                }
                c.time = time;
                c.cluster += h.segmentData;
                cues.push_back(c);
                return true;
            });
        });
    return ok && complete && !cues.empty();
}

// Each cue must point at a keyframe block of the video track with the cue's time.
bool CuesToTimes(ByteSource& src, const Head& h, const std::vector<CueEntry>& cues,
                 std::vector<double>& times) {
    std::uint64_t lastCluster = 0;
    std::uint64_t clusterTime = 0;
    Element cluster;
    for (const CueEntry& c : cues) {
        if (c.cluster != lastCluster || lastCluster == 0) {
            if (!ReadHeader(src, c.cluster, h.segmentEnd, cluster) || cluster.id != kCluster)
                return false;
            // The cluster's time comes first, after a checksum or padding at most.
            Element t;
            std::uint8_t v[8];
            std::uint64_t at = cluster.data;
            for (int skip = 0;; ++skip) {
                if (skip == 3 || !ReadHeader(src, at, h.segmentEnd, t) || t.size == kUnknownSize)
                    return false;
                if (t.id != kCrc32 && t.id != kVoid) break;
                at = t.End();
            }
            if (t.id != kClusterTimestamp || t.size > 8 ||
                !src.ReadAt(t.data, v, static_cast<std::size_t>(t.size)))
                return false;
            Uint(v, static_cast<std::size_t>(t.size), clusterTime);
            lastCluster = c.cluster;
        }
        const std::uint64_t limit = cluster.size == kUnknownSize ? h.segmentEnd : cluster.End();
        if (c.relative >= limit - cluster.data) return false;
        Element block;
        if (!ReadHeader(src, cluster.data + c.relative, limit, block) || block.size == kUnknownSize)
            return false;
        BlockHead b;
        bool referenced = false;
        if (block.id == kSimpleBlock) {
            if (!ReadBlockHead(src, block, b) || !(b.flags & 0x80)) return false;
        } else if (block.id == kBlockGroup) {
            if (!ReadBlockGroup(src, block, b, referenced) || referenced) return false;
        } else {
            return false;
        }
        const std::int64_t ticks = static_cast<std::int64_t>(clusterTime) + b.offset;
        if (b.track != h.videoTrack || Laced(b) || ticks < 0 ||
            static_cast<std::uint64_t>(ticks) != c.time)
            return false;
        times.push_back(
            PrintedTicks(ticks, static_cast<std::int64_t>(h.timestampScale), 1'000'000'000));
    }
    return true;
}

bool WalkClusters(ByteSource& src, const Head& h, std::vector<double>& times) {
    std::uint64_t at = h.firstCluster;
    std::size_t count = 0;
    while (at < h.segmentEnd) {
        if (++count == kMaxElements) return false;
        Element e;
        if (!ReadHeader(src, at, h.segmentEnd, e)) return false;
        if (e.id != kCluster) {
            if (e.size == kUnknownSize) return false;
            at = e.End();
            continue;
        }
        std::uint64_t end = 0;
        const bool ok = WalkCluster(
            src, e, h.segmentEnd, end, [&](const Element& blockEl, std::uint64_t clusterTime) {
                BlockHead b;
                bool key = false;
                if (blockEl.id == kSimpleBlock) {
                    if (!ReadBlockHead(src, blockEl, b)) return false;
                    key = (b.flags & 0x80) != 0;
                } else {
                    bool referenced = false;
                    if (!ReadBlockGroup(src, blockEl, b, referenced)) return false;
                    key = !referenced;
                }
                if (b.track != h.videoTrack) return true;
                if (Laced(b)) return false;
                if (key) {
                    const std::int64_t ticks = static_cast<std::int64_t>(clusterTime) + b.offset;
                    times.push_back(PrintedTicks(ticks, static_cast<std::int64_t>(h.timestampScale),
                                                 1'000'000'000));
                }
                return true;
            });
        if (!ok) return false;
        at = end;
    }
    return true;
}

// ---- start time ----------------------------------------------------------------------------

// a·b/c rounded to nearest, halves away from zero (libavutil's rescale).
std::optional<std::int64_t> RescaleNear(std::int64_t a, std::uint64_t b, std::uint64_t c) {
    const std::uint64_t magnitude = a < 0 ? 0 - static_cast<std::uint64_t>(a) : a;
    if (c == 0 || b == 0 || (magnitude != 0 && magnitude > (~std::uint64_t{0} >> 2) / b))
        return std::nullopt;
    const auto v = static_cast<std::int64_t>((magnitude * b + c / 2) / c);
    return a < 0 ? -v : v;
}

// Headers read past the first cluster at most while looking for each track's first block;
// libavformat's stream probe reads a few megabytes, and a track first seen later starts
// where this code does not look.
constexpr std::uint64_t kStartSearchBytes = 2ull << 20;

// The container start as ffprobe reports it (microseconds): each track starts at its first
// block (cluster time plus the block's offset, less the track's codec delay); the start is the
// earliest audio or video start, or the subtitles' when they start less than a second earlier
// or are all there is.
std::optional<std::int64_t> StartUs(ByteSource& src, const Head& h) {
    std::vector<std::optional<std::int64_t>> first(h.tracks.size());
    for (const TrackHead& t : h.tracks)
        if (!t.plain || t.number == 0 || (t.type != 1 && t.type != 2 && t.type != 0x11))
            return std::nullopt;
    std::size_t found = 0;
    std::uint64_t at = h.firstCluster;
    const std::uint64_t limit = std::min(h.segmentEnd, h.firstCluster + kStartSearchBytes);
    while (found < first.size() && at < limit) {
        Element e;
        if (!ReadHeader(src, at, h.segmentEnd, e)) return std::nullopt;
        if (e.id != kCluster) {
            if (e.size == kUnknownSize) return std::nullopt;
            at = e.End();
            continue;
        }
        std::uint64_t end = 0;
        bool ok = true;
        // The walk is cut short (answering false) once every track has been seen.
        const bool walked = WalkCluster(
            src, e, h.segmentEnd, end, [&](const Element& blockEl, std::uint64_t clusterTime) {
                BlockHead b;
                bool referenced = false;
                if (blockEl.id == kSimpleBlock ? !ReadBlockHead(src, blockEl, b)
                                               : !ReadBlockGroup(src, blockEl, b, referenced))
                    return ok = false;
                for (std::size_t i = 0; i < h.tracks.size(); ++i) {
                    if (h.tracks[i].number != b.track || first[i]) continue;
                    const std::int64_t ticks = static_cast<std::int64_t>(clusterTime) + b.offset;
                    if (ticks < 0) return ok = false;  // no time at all for libavformat
                    const std::optional<std::int64_t> delay = RescaleNear(
                        static_cast<std::int64_t>(h.tracks[i].codecDelay), 1, h.timestampScale);
                    const std::optional<std::int64_t> us =
                        delay ? RescaleNear(ticks - *delay, h.timestampScale, 1000) : std::nullopt;
                    if (!us) return ok = false;
                    first[i] = us;
                    ++found;
                }
                return found < first.size();
            });
        if (!ok || (!walked && found < first.size())) return std::nullopt;
        at = end;
    }
    if (found < first.size()) return std::nullopt;
    std::optional<std::int64_t> media, text;
    for (std::size_t i = 0; i < first.size(); ++i) {
        std::optional<std::int64_t>& slot = h.tracks[i].type == 0x11 ? text : media;
        if (!slot || *first[i] < *slot) slot = first[i];
    }
    if (!media || (text && *media > *text && *media - *text < 1'000'000)) return text;
    return media;
}

}  // namespace

bool ReadMatroskaKeyframes(ByteSource& source, std::vector<double>& times, bool allowCues,
                           MatroskaWay* way, std::optional<std::int64_t>* startUs) {
    times.clear();
    if (way) *way = MatroskaWay::kNone;
    if (startUs) startUs->reset();
    Head h;
    if (!ReadHead(source, h)) return false;
    if (startUs) *startUs = StartUs(source, h);
    if (allowCues && h.lavfMuxer && h.cuesAt) {
        std::vector<CueEntry> cues;
        if (ReadCues(source, h, cues) && CuesToTimes(source, h, cues, times)) {
            std::sort(times.begin(), times.end());
            if (way) *way = MatroskaWay::kCues;
            return true;
        }
        times.clear();
    }
    if (!WalkClusters(source, h, times)) {
        times.clear();
        if (startUs) startUs->reset();
        return false;
    }
    std::sort(times.begin(), times.end());
    if (way) *way = MatroskaWay::kWalk;
    return true;
}

}  // namespace zx::media
