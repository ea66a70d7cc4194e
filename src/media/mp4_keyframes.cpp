// Sections: the top-level walk, boxes inside moov, one track's tables, edit list and times.
#include "media/mp4_keyframes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace zx::media {
namespace {

constexpr std::uint64_t kMaxMoovBytes = 512ull << 20;
constexpr std::uint32_t kMaxSamples = 50'000'000;
constexpr int kMaxTopLevelBoxes = 100'000;

using Bytes = std::basic_string_view<std::uint8_t>;

constexpr std::uint32_t Tag(const char (&t)[5]) {
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// Sample entry formats whose keyframe flags libavformat takes from the tables as they stand.
bool KnownVideoFormat(std::uint32_t format) {
    switch (format) {
        case Tag("avc1"):
        case Tag("avc3"):
        case Tag("hvc1"):
        case Tag("hev1"):
            return true;
        default:
            return false;
    }
}

// A box inside an in-memory parent: its type and payload (after the header).
struct Box {
    std::uint32_t type = 0;
    Bytes payload;
};

// Calls fn(box) for each child box of `body`; false when a header is damaged.
template <class Fn>
bool ForEachBox(Bytes body, Fn&& fn) {
    std::size_t at = 0;
    while (at < body.size()) {
        if (body.size() - at < 8) return false;
        std::uint64_t size = Be32(body.data() + at);
        const std::uint32_t type = Be32(body.data() + at + 4);
        std::size_t header = 8;
        if (size == 1) {
            if (body.size() - at < 16) return false;
            size = Be64(body.data() + at + 8);
            header = 16;
        } else if (size == 0) {
            size = body.size() - at;
        }
        if (size < header || size > body.size() - at) return false;
        if (!fn(Box{type, body.substr(at + header, static_cast<std::size_t>(size) - header)}))
            return false;
        at += static_cast<std::size_t>(size);
    }
    return true;
}

std::optional<Box> Child(Bytes body, std::uint32_t type) {
    std::optional<Box> found;
    ForEachBox(body, [&](const Box& b) {
        if (b.type == type && !found) found = b;
        return true;
    });
    return found;
}

// A cursor over a full box's payload that fails once instead of reading out of bounds.
class Reader {
  public:
    explicit Reader(Bytes b) : b_(b) {}
    bool ok() const { return ok_; }
    std::size_t left() const { return ok_ ? b_.size() - at_ : 0; }
    std::uint8_t U8() { return Need(1) ? b_[at_++] : 0; }
    std::uint32_t U32() {
        if (!Need(4)) return 0;
        at_ += 4;
        return Be32(b_.data() + at_ - 4);
    }
    std::uint64_t U64() {
        if (!Need(8)) return 0;
        at_ += 8;
        return Be64(b_.data() + at_ - 8);
    }
    void Skip(std::size_t n) {
        if (Need(n)) at_ += n;
    }
    // The entry count of a table whose entries are `entryBytes` long, checked against the
    // bytes that are really there.
    std::uint32_t Count(std::size_t entryBytes) {
        const std::uint32_t n = U32();
        if (ok_ && n > left() / entryBytes) ok_ = false;
        return ok_ ? n : 0;
    }

  private:
    bool Need(std::size_t n) {
        if (ok_ && n > b_.size() - at_) ok_ = false;
        return ok_;
    }
    Bytes b_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// ---- the tables of one track ---------------------------------------------------------------

struct Edit {
    std::uint64_t duration = 0;  // movie timescale
    std::int64_t mediaTime = 0;  // media timescale; -1 for an empty edit
    bool rateOne = true;
};

// A run-length table (pairs of a sample count and a value) left where it lies in the moov: the
// composition offsets of a long file with B-frames run to one pair every frame or two.
struct RunTable {
    Bytes runs;  // 8 bytes per run
    bool seen = false;
    bool empty() const { return runs.empty(); }
    std::size_t size() const { return runs.size() / 8; }
    std::uint32_t Count(std::size_t i) const { return Be32(runs.data() + 8 * i); }
    std::uint32_t Value(std::size_t i) const { return Be32(runs.data() + 8 * i + 4); }
};

struct TrackTables {
    std::uint32_t timescale = 0;
    std::uint32_t format = 0;
    std::uint32_t sampleCount = 0;
    RunTable stts;                                   // count, delta
    RunTable ctts;                                   // count, offset (as stored)
    std::optional<std::vector<std::uint32_t>> stss;  // absent: every sample is sync
    std::vector<std::uint32_t> stps;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rap;  // count, group index
    std::vector<Edit> edits;
};

std::uint32_t Handler(Bytes mdia) {
    std::optional<Box> hdlr = Child(mdia, Tag("hdlr"));
    if (!hdlr) return 0;
    Reader r(hdlr->payload);
    r.Skip(8);  // version, flags, component type
    const std::uint32_t type = r.U32();
    return r.ok() ? type : 0;
}

// A second table of the same kind is damage.
bool ReadRuns(Bytes payload, RunTable& out) {
    if (out.seen || payload.size() < 8) return false;
    out.seen = true;
    const std::uint32_t n = Be32(payload.data() + 4);
    if (n > (payload.size() - 8) / 8) return false;
    out.runs = payload.substr(8, std::size_t{n} * 8);
    return true;
}

bool ReadNumbers(Bytes payload, std::vector<std::uint32_t>& out) {
    Reader r(payload);
    r.Skip(4);
    const std::uint32_t n = r.Count(4);
    out.reserve(n);
    for (std::uint32_t i = 0; i < n && r.ok(); ++i) out.push_back(r.U32());
    return r.ok();
}

bool ReadEdits(Bytes edts, std::vector<Edit>& edits) {
    std::optional<Box> elst = Child(edts, Tag("elst"));
    if (!elst) return true;
    Reader r(elst->payload);
    const std::uint8_t version = r.U8();
    r.Skip(3);
    const std::uint32_t n = r.Count(version == 1 ? 20 : 12);
    for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
        Edit e;
        if (version == 1) {
            e.duration = r.U64();
            e.mediaTime = static_cast<std::int64_t>(r.U64());
        } else {
            e.duration = r.U32();
            e.mediaTime = static_cast<std::int32_t>(r.U32());
        }
        e.rateOne = r.U32() == 0x00010000u;
        edits.push_back(e);
    }
    return r.ok();
}

bool ReadStbl(Bytes stbl, TrackTables& t) {
    bool ok = true;
    bool sawSize = false;
    ForEachBox(stbl, [&](const Box& b) {
        switch (b.type) {
            case Tag("stsd"): {
                Reader r(b.payload);
                r.Skip(4);
                const std::uint32_t entries = r.U32();
                r.Skip(4);  // size of the first entry
                t.format = r.U32();
                ok = ok && r.ok() && entries >= 1;
                break;
            }
            case Tag("stts"):
                ok = ok && ReadRuns(b.payload, t.stts);
                break;
            case Tag("ctts"):
                ok = ok && ReadRuns(b.payload, t.ctts);
                break;
            case Tag("stss"):
                t.stss.emplace();
                ok = ok && ReadNumbers(b.payload, *t.stss);
                break;
            case Tag("stps"):
                ok = ok && ReadNumbers(b.payload, t.stps);
                break;
            case Tag("stsz"):
            case Tag("stz2"): {
                Reader r(b.payload);
                r.Skip(8);  // version, flags, sample size (or field size)
                t.sampleCount = r.U32();
                ok = ok && r.ok() && !sawSize;
                sawSize = true;
                break;
            }
            case Tag("sbgp"): {
                Reader r(b.payload);
                const std::uint8_t version = r.U8();
                r.Skip(3);
                if (r.U32() != Tag("rap ")) break;  // libavformat reads no other grouping
                if (version == 1) r.Skip(4);
                const std::uint32_t n = r.Count(8);
                for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
                    const std::uint32_t count = r.U32();
                    t.rap.emplace_back(count, r.U32());
                }
                ok = ok && r.ok();
                break;
            }
            default:
                break;
        }
        return true;
    });
    return ok && sawSize;
}

bool ReadTrack(Bytes trak, TrackTables& t) {
    std::optional<Box> mdia = Child(trak, Tag("mdia"));
    if (!mdia) return false;
    std::optional<Box> mdhd = Child(mdia->payload, Tag("mdhd"));
    if (!mdhd) return false;
    Reader r(mdhd->payload);
    const std::uint8_t version = r.U8();
    r.Skip(version == 1 ? 3 + 16 : 3 + 8);
    t.timescale = r.U32();
    if (!r.ok() || t.timescale == 0) return false;
    if (std::optional<Box> edts = Child(trak, Tag("edts"));
        edts && !ReadEdits(edts->payload, t.edits))
        return false;
    std::optional<Box> minf = Child(mdia->payload, Tag("minf"));
    if (!minf) return false;
    std::optional<Box> stbl = Child(minf->payload, Tag("stbl"));
    return stbl && ReadStbl(stbl->payload, t);
}

// ---- times ---------------------------------------------------------------------------------

// The rescale libavformat applies to edit durations: a·b/c rounded to nearest.
std::optional<std::int64_t> Rescale(std::uint64_t a, std::uint32_t b, std::uint32_t c) {
    if (c == 0) return std::nullopt;
    if (b != 0 && a > (std::numeric_limits<std::uint64_t>::max() / 4) / b) return std::nullopt;
    const std::uint64_t v = (a * b + c / 2) / c;
    return static_cast<std::int64_t>(v);
}

bool Covers(const RunTable& table, std::uint32_t n) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < table.size(); ++i) total += table.Count(i);
    return total == n;
}

// Calls fn(i, dts, pts, duration) for each of the `n` samples in decode order, straight from
// the run tables (a long file has tens of thousands of samples: nothing is expanded). The
// presentation time is the decode time plus the composition offset. False unless the tables
// cover exactly `n` samples with durations and offsets libavformat takes as they stand, or
// when fn answers false.
template <class Fn>
bool ForEachSample(const TrackTables& t, std::uint32_t n, Fn&& fn) {
    const bool offsets = !t.ctts.empty();
    if (!Covers(t.stts, n) || (offsets && !Covers(t.ctts, n))) return false;
    std::size_t si = 0;
    std::size_t ci = 0;
    std::uint32_t sLeft = 0;
    std::uint32_t cLeft = 0;
    std::uint32_t delta = 0;
    std::uint32_t offset = 0;
    std::int64_t dts = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        // The coverage checked above keeps both indexes inside their tables.
        while (sLeft == 0) {
            sLeft = t.stts.Count(si);
            delta = t.stts.Value(si++);
        }
        while (offsets && cLeft == 0) {
            cLeft = t.ctts.Count(ci);
            offset = t.ctts.Value(ci++);
        }
        if (delta > 0x7fffffffu || offset > 0x7fffffffu) return false;
        if (!fn(i, dts, dts + offset, delta)) return false;
        dts += delta;
        --sLeft;
        if (offsets) --cLeft;
    }
    return true;
}

bool TrackKeyframes(const TrackTables& t, std::uint32_t movieTimescale, std::uint64_t fileSize,
                    std::vector<double>& times) {
    const std::uint32_t n = t.sampleCount;
    // Every sample takes at least a byte of the file: a larger count is damage.
    if (n == 0 || n > kMaxSamples || n > fileSize || !KnownVideoFormat(t.format)) return false;

    std::vector<char> key(n, 0);
    if (!t.stss) {
        std::fill(key.begin(), key.end(), 1);
    } else {
        // An empty table makes libavformat guess keyframes with a parser; one that counts
        // from 0 or is out of order is read differently by it.
        if (t.stss->empty()) return false;
        std::uint32_t last = 0;
        for (std::uint32_t s : *t.stss) {
            if (s <= last || s > n) return false;
            key[s - 1] = 1;
            last = s;
        }
    }
    std::uint32_t last = 0;
    for (std::uint32_t s : t.stps) {
        if (s <= last || s > n) return false;
        key[s - 1] = 1;
        last = s;
    }
    std::uint64_t sample = 0;
    for (const auto& [count, group] : t.rap) {
        if (count > n - sample) return false;
        if (group > 0) std::fill(key.begin() + sample, key.begin() + sample + count, 1);
        sample += count;
    }

    // Presentation times before the edit list are decode time plus composition offset.
    std::int64_t shift = 0;  // added to every presentation time
    if (!t.edits.empty()) {
        std::int64_t empty = 0;
        std::size_t e = 0;
        for (; e < t.edits.size() && t.edits[e].mediaTime == -1; ++e) {
            const std::optional<std::int64_t> d =
                Rescale(t.edits[e].duration, t.timescale, movieTimescale);
            if (!d) return false;
            empty += *d;
        }
        // Exactly one edit that plays media, at normal rate, after the empty ones.
        if (e + 1 != t.edits.size()) return false;
        const Edit& play = t.edits[e];
        if (!play.rateOne || play.mediaTime < 0 || play.duration == 0) return false;
        const std::optional<std::int64_t> length =
            Rescale(play.duration, t.timescale, movieTimescale);
        if (!length) return false;
        const std::int64_t begin = play.mediaTime;
        const std::int64_t end = begin + *length;
        // The first sample must be the only keyframe shown before the edit begins (it is then
        // the one the pictures before the edit are decoded from), no keyframe may lie past the
        // edit, and some picture must be shown inside it.
        if (!key[0]) return false;
        std::int64_t firstShown = std::numeric_limits<std::int64_t>::max();
        const bool fits = ForEachSample(
            t, n, [&](std::uint32_t i, std::int64_t, std::int64_t pts, std::uint32_t) {
                if (i == 0 && pts > begin) return false;
                if (key[i] && i > 0 && pts <= begin) return false;
                if (key[i] && pts >= end) return false;
                if (pts >= begin && pts < end) firstShown = std::min(firstShown, pts);
                return true;
            });
        if (!fits || firstShown == std::numeric_limits<std::int64_t>::max()) return false;
        // The edit's start becomes the time of the empty edits; when it falls between frames,
        // the first frame shown inside it moves there.
        shift = empty - begin - (firstShown - begin);
    }

    const bool listed =
        ForEachSample(t, n, [&](std::uint32_t i, std::int64_t, std::int64_t pts, std::uint32_t) {
            if (key[i]) times.push_back(PrintedTicks(pts + shift, 1, t.timescale));
            return true;
        });
    if (!listed) return false;
    std::sort(times.begin(), times.end());
    return true;
}

// ---- start time ----------------------------------------------------------------------------

// a·b/c rounded to nearest, halves away from zero (libavutil's rescale of a start time).
std::optional<std::int64_t> RescaleNear(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (c <= 0 || b <= 0 || a < 0 ||
        (a != 0 && a > std::numeric_limits<std::int64_t>::max() / 4 / b))
        return std::nullopt;
    return (a * b + c / 2) / c;
}

// The time (microseconds) at which libavformat starts an audio or video track: the empty edits
// ahead of the edit that plays media, or without an edit list the presentation time of the
// first sample, which must then be the earliest one. Nothing for tables this does not model.
std::optional<std::int64_t> TrackStartUs(const TrackTables& t, std::uint32_t movieTimescale) {
    const std::uint32_t n = t.sampleCount;
    if (n == 0 || n > kMaxSamples) return std::nullopt;
    std::int64_t end = 0;  // of the last sample, in decode time
    std::int64_t first = 0;
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    if (!ForEachSample(t, n,
                       [&](std::uint32_t i, std::int64_t dts, std::int64_t pts, std::uint32_t d) {
                           if (i == 0) first = pts;
                           earliest = std::min(earliest, pts);
                           latest = std::max(latest, pts);
                           end = dts + d;
                           return true;
                       }))
        return std::nullopt;
    if (t.edits.empty()) {
        if (first != earliest) return std::nullopt;
        return RescaleNear(first, 1'000'000, t.timescale);
    }
    std::int64_t empty = 0;
    std::size_t e = 0;
    for (; e < t.edits.size() && t.edits[e].mediaTime == -1; ++e) {
        const std::optional<std::int64_t> d =
            Rescale(t.edits[e].duration, t.timescale, movieTimescale);
        if (!d) return std::nullopt;
        empty += *d;
    }
    if (e + 1 != t.edits.size()) return std::nullopt;
    const Edit& play = t.edits[e];
    // The edit must begin where there is media to show.
    if (!play.rateOne || play.mediaTime < 0 || play.duration == 0 || play.mediaTime > latest ||
        play.mediaTime >= end)
        return std::nullopt;
    return RescaleNear(empty, 1'000'000, t.timescale);
}

// ---- moov ----------------------------------------------------------------------------------

bool ContainsTag(Bytes b, std::string_view tag) {
    const std::string_view s(reinterpret_cast<const char*>(b.data()), b.size());
    return s.find(tag) != std::string_view::npos;
}

// Track handlers that never make a video stream ahead of the first video track.
bool NonVideoHandler(std::uint32_t h) {
    switch (h) {
        case Tag("soun"):
        case Tag("sbtl"):
        case Tag("subt"):
        case Tag("text"):
        case Tag("tmcd"):
        case Tag("hint"):
        case Tag("meta"):
        case Tag("clcp"):
            return true;
        default:
            return false;
    }
}

bool MoovKeyframes(Bytes moov, std::uint64_t fileSize, std::vector<double>& times,
                   std::optional<std::int64_t>& startUs) {
    std::uint32_t movieTimescale = 0;
    bool usable = true;
    bool done = false;
    // The earliest track start; cleared for good by a track whose start is not modelled.
    bool startKnown = true;
    std::optional<std::int64_t> start;
    const bool walked = ForEachBox(moov, [&](const Box& b) {
        switch (b.type) {
            case Tag("mvhd"): {
                Reader r(b.payload);
                const std::uint8_t version = r.U8();
                r.Skip(version == 1 ? 3 + 16 : 3 + 8);
                movieTimescale = r.U32();
                usable = usable && r.ok();
                break;
            }
            case Tag("mvex"):  // fragments follow
            case Tag("cmov"):  // compressed header
                usable = false;
                break;
            case Tag("udta"):
            case Tag("meta"):
                // Cover art becomes a video stream of its own.
                if (ContainsTag(b.payload, "covr")) usable = false;
                break;
            case Tag("trak"): {
                if (!usable) break;
                std::optional<Box> mdia = Child(b.payload, Tag("mdia"));
                const std::uint32_t handler = mdia ? Handler(mdia->payload) : 0;
                const bool video = handler == Tag("vide");
                TrackTables t;
                const bool read = (video || handler == Tag("soun")) && movieTimescale > 0 &&
                                  ReadTrack(b.payload, t);
                // Subtitle, timecode and other tracks start on rules of their own.
                const std::optional<std::int64_t> trackStart =
                    read ? TrackStartUs(t, movieTimescale) : std::nullopt;
                if (!trackStart) startKnown = false;
                if (trackStart && (!start || *trackStart < *start)) start = trackStart;
                if (done) break;
                if (!video) {
                    usable = NonVideoHandler(handler);
                    break;
                }
                usable = read && TrackKeyframes(t, movieTimescale, fileSize, times);
                done = true;
                break;
            }
            default:
                break;
        }
        return usable;
    });
    startUs = startKnown ? start : std::nullopt;
    return walked && usable && done;
}

// Boxes whose children are read; everything else is a leaf.
bool Container(std::uint32_t type) {
    return type == Tag("trak") || type == Tag("mdia") || type == Tag("minf") ||
           type == Tag("stbl") || type == Tag("edts");
}

void PutBe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 24);
    out[at + 1] = static_cast<std::uint8_t>(v >> 16);
    out[at + 2] = static_cast<std::uint8_t>(v >> 8);
    out[at + 3] = static_cast<std::uint8_t>(v);
}

// Copies the boxes in [begin, end) of the file into `out`, leaving out what no keyframe or
// start time needs: the sample sizes (but their count), chunk offsets and sample-to-chunk
// tables, most of the moov of a long file. Every box gets a plain 32-bit header with its new
// size. False on a damaged header, as the walk of an in-memory moov would fail.
bool ReadSparse(ByteSource& src, std::uint64_t begin, std::uint64_t end, std::uint32_t parent,
                int depth, std::vector<std::uint8_t>& out) {
    std::uint64_t at = begin;
    while (at < end) {
        if (end - at < 8) return false;
        std::uint8_t h[16];
        if (!src.ReadAt(at, h, 8)) return false;
        std::uint64_t size = Be32(h);
        const std::uint32_t type = Be32(h + 4);
        std::uint64_t header = 8;
        if (size == 1) {
            if (end - at < 16 || !src.ReadAt(at + 8, h + 8, 8)) return false;
            size = Be64(h + 8);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < header || size > end - at) return false;
        const std::size_t head = out.size();
        out.resize(head + 8);
        PutBe32(out, head + 4, type);
        if (Container(type) && depth < 8) {
            if (!ReadSparse(src, at + header, at + size, type, depth + 1, out)) return false;
        } else {
            std::uint64_t keep = size - header;
            if (parent == Tag("stbl")) {
                if (type == Tag("stsz") || type == Tag("stz2"))
                    keep = std::min<std::uint64_t>(keep, 12);  // version, size, count
                else if (type == Tag("stco") || type == Tag("co64") || type == Tag("stsc"))
                    keep = 0;
            }
            out.resize(head + 8 + static_cast<std::size_t>(keep));
            if (keep > 0 && !src.ReadAt(at + header, out.data() + head + 8, keep)) return false;
        }
        PutBe32(out, head, static_cast<std::uint32_t>(out.size() - head));
        at += size;
    }
    return true;
}

bool KnownFirstBox(std::uint32_t type) {
    switch (type) {
        case Tag("ftyp"):
        case Tag("moov"):
        case Tag("mdat"):
        case Tag("free"):
        case Tag("skip"):
        case Tag("wide"):
            return true;
        default:
            return false;
    }
}

}  // namespace

bool ReadMp4Keyframes(ByteSource& source, std::vector<double>& times,
                      std::optional<std::int64_t>* startUs) {
    times.clear();
    if (startUs) startUs->reset();
    const std::uint64_t size = source.Size();
    std::uint64_t at = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> moov;  // payload offset, length
    bool sawMdat = false;
    for (int count = 0; at < size; ++count) {
        if (count == kMaxTopLevelBoxes || size - at < 8) return false;
        std::uint8_t h[16];
        if (!source.ReadAt(at, h, 8)) return false;
        std::uint64_t boxSize = Be32(h);
        const std::uint32_t type = Be32(h + 4);
        std::uint64_t header = 8;
        if (boxSize == 1) {
            if (!source.ReadAt(at + 8, h + 8, 8)) return false;
            boxSize = Be64(h + 8);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = size - at;
        }
        if (count == 0 && !KnownFirstBox(type)) return false;
        // A box running past the end is a truncated file: its packets stop early.
        if (boxSize < header || boxSize > size - at) return false;
        if (type == Tag("moof")) return false;
        if (type == Tag("mdat")) sawMdat = true;
        if (type == Tag("moov") && !moov) moov.emplace(at + header, boxSize - header);
        at += boxSize;
    }
    if (!moov || !sawMdat || moov->second > kMaxMoovBytes) return false;
    std::vector<std::uint8_t> body;
    // Never more than the moov; pages not written are never touched.
    body.reserve(static_cast<std::size_t>(moov->second));
    if (!ReadSparse(source, moov->first, moov->first + moov->second, Tag("moov"), 0, body))
        return false;
    std::optional<std::int64_t> start;
    if (!MoovKeyframes(Bytes(body.data(), body.size()), size, times, start)) {
        times.clear();
        return false;
    }
    if (startUs) *startUs = start;
    return true;
}

}  // namespace zx::media
