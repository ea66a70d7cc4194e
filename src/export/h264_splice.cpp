// The recovery-point rewrite (h264_splice.h). Sections: bits and emulation prevention, the
// parameter sets, the slice header, the units.
#include "export/h264_splice.h"

#include <algorithm>
#include <cstring>

namespace zx::exporting {

namespace {

// --- Bits and emulation prevention ---

// The payload of a NAL unit without its emulation prevention bytes.
void Unescape(const std::uint8_t* p, std::size_t n, std::vector<std::uint8_t>& out) {
    out.clear();
    out.reserve(n);
    int zeros = 0;
    // `zeros` counts the zero bytes just passed. A 3 after two of them is dropped and restarts the
    // count: 00 00 03 01 becomes 00 00 01.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = p[i];
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
}

// Appends `rbsp` with emulation prevention bytes wherever two zero bytes would be followed by
// a byte of at most 3, and after a final zero byte (a trailing cabac_zero_word).
void Escape(const std::vector<std::uint8_t>& rbsp, std::vector<std::uint8_t>& out) {
    // The count starts at 0 whatever `out` already ends with. That fits because callers put a
    // non-zero unit header byte just before the payload.
    int zeros = 0;
    for (std::uint8_t b : rbsp) {
        // The count restarts after the inserted 3, then takes the current byte in: 00 00 00 00
        // becomes 00 00 03 00 00, and the check after the loop adds the final 3.
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    if (!rbsp.empty() && rbsp.back() == 0) out.push_back(3);
}

// Reads bits from the highest of a byte to the lowest. Reading past the end yields 0 and clears
// `ok_`, which is not set again, so a parser can read a run of fields and test `Ok()` once before
// it uses them. The vector is held by reference and its size is taken at construction, so it must
// outlive the reader and must not be resized while reading goes on.
class BitReader {
  public:
    explicit BitReader(const std::vector<std::uint8_t>& d) : d_(d), size_(d.size() * 8) {}
    std::size_t Pos() const { return pos_; }
    bool Ok() const { return ok_; }
    unsigned Bit() {
        if (pos_ >= size_) {
            ok_ = false;
            return 0;
        }
        const unsigned b = (d_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u;
        ++pos_;
        return b;
    }
    std::uint32_t U(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
        return v;
    }
    // Exp-Golomb code: the count of leading zeros is also the count of bits after the first 1. For
    // 00101 it is 2, so the value is 3 + 1 = 4. More than 31 zeros is a failure, which keeps the
    // shift and the sum within 32 bits.
    std::uint32_t Ue() {
        int zeros = 0;
        while (ok_ && Bit() == 0) {
            if (++zeros > 31) {
                ok_ = false;
                return 0;
            }
        }
        if (!ok_) return 0;
        return ((1u << zeros) - 1) + U(zeros);
    }
    // Signed values alternate around zero: codes 0, 1, 2, 3, 4 stand for 0, 1, -1, 2, -2.
    std::int32_t Se() {
        const std::uint32_t k = Ue();
        return (k & 1) ? static_cast<std::int32_t>((k + 1) / 2) : -static_cast<std::int32_t>(k / 2);
    }

  private:
    const std::vector<std::uint8_t>& d_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The counterpart of `BitReader`. `bits` is the exact length written. `bytes` grows by a zero byte
// whenever `bits` reaches a multiple of 8, so unwritten low bits of the last byte are 0.
class BitWriter {
  public:
    std::vector<std::uint8_t> bytes;
    std::size_t bits = 0;
    void Bit(unsigned b) {
        if ((bits & 7) == 0) bytes.push_back(0);
        if (b) bytes.back() |= static_cast<std::uint8_t>(0x80u >> (bits & 7));
        ++bits;
    }
    void U(std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) Bit((v >> i) & 1u);
    }
    void Ue(std::uint32_t v) {
        // Widened to 64 bits so that adding 1 cannot overflow. For 4, `x` is 5 (101 in binary) and
        // `len` is 2, which gives 00 and then 101.
        const std::uint64_t x = static_cast<std::uint64_t>(v) + 1;
        int len = 0;
        while ((x >> len) > 1) ++len;
        U(0, len);
        for (int i = len; i >= 0; --i) Bit(static_cast<unsigned>((x >> i) & 1u));
    }
    // Bits [from, to) of `d`.
    void Copy(const std::vector<std::uint8_t>& d, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) Bit((d[i >> 3] >> (7 - (i & 7))) & 1u);
    }
};

// --- The parameter sets ---

void SkipScalingList(BitReader& r, int size) {
    // The list's values are not kept; the walk just finds where it ends. Once `next` is 0 the
    // remaining entries repeat `last` and have no code in the stream, so reading on would lose the
    // position. A first delta of -8 gives (8 - 8 + 256) % 256 = 0: one code for the whole list.
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && r.Ok(); ++j) {
        if (next != 0) next = (last + r.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// Parses an SPS (its RBSP after the unit header); `gapsBit` gets the bit position of
// gaps_in_frame_num_value_allowed_flag.
bool ParseSps(const std::vector<std::uint8_t>& rbsp, int& id, H264Splice::Sps& s,
              std::size_t& gapsBit) {
    BitReader r(rbsp);
    const unsigned profile = r.U(8);
    r.U(16);  // constraint flags, level
    id = static_cast<int>(r.Ue());
    if (!r.Ok() || id > 31) return false;
    s = {};
    // Two kinds of refusal: returning false rejects the unit that holds the set, while `ok` =
    // false stores a set that parsed and makes `Slice` refuse the slices that use it.
    bool supported = true;
    int chroma = 1;
    // Just these profiles carry the chroma format, bit depths and scaling lists. For the others
    // the fields are absent and the chroma format stays 1.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
        profile == 83 || profile == 86 || profile == 118 || profile == 128 || profile == 138 ||
        profile == 139 || profile == 134 || profile == 135) {
        chroma = static_cast<int>(r.Ue());
        if (chroma == 3 && r.Bit()) supported = false;  // separate colour planes
        r.Ue();                                         // bit depths
        r.Ue();
        r.Bit();  // qpprime_y_zero_transform_bypass_flag
        if (r.Bit()) {
            // The first six lists have 16 entries and the later ones 64; chroma format 3 has four
            // more lists than the others.
            for (int i = 0; i < (chroma != 3 ? 8 : 12) && r.Ok(); ++i)
                if (r.Bit()) SkipScalingList(r, i < 6 ? 16 : 64);
        }
    }
    s.chromaArrayType = chroma;
    // Stored as the width minus 4: a code of 0 means a 4-bit frame_num that wraps at 16.
    s.log2MaxFrameNum = static_cast<int>(r.Ue()) + 4;
    s.pocType = static_cast<int>(r.Ue());
    if (s.pocType == 0) {
        s.log2MaxPocLsb = static_cast<int>(r.Ue()) + 4;
    } else if (s.pocType == 1) {
        // The fields of this type are not parsed, so the position of the gaps flag after them
        // would be unknown.
        return false;
    }
    r.Ue();  // max_num_ref_frames
    // Taken before the flag is read, and counted from the start of `rbsp`, which does not include
    // the unit header.
    gapsBit = r.Pos();
    r.Bit();
    r.Ue();  // width, height
    r.Ue();
    s.frameMbsOnly = r.Bit() != 0;
    if (!r.Ok() || s.log2MaxFrameNum > 16 || s.log2MaxPocLsb > 16 || s.pocType > 2) return false;
    s.ok = supported && s.frameMbsOnly;
    return true;
}

bool ParsePps(const std::vector<std::uint8_t>& rbsp, int& id, H264Splice::Pps& p) {
    BitReader r(rbsp);
    id = static_cast<int>(r.Ue());
    p = {};
    p.spsId = static_cast<int>(r.Ue());
    p.cabac = r.Bit() != 0;
    p.bottomFieldPicOrder = r.Bit() != 0;
    // With slice groups, further fields follow here that are not parsed, so what is read below has
    // no meaning. `ok` then stays false and keeps `Slice` from using it.
    const std::uint32_t groups = r.Ue();
    p.refL0 = static_cast<int>(r.Ue());
    p.refL1 = static_cast<int>(r.Ue());
    p.weightedPred = r.Bit() != 0;
    p.weightedBipred = static_cast<int>(r.U(2));
    r.Se();  // pic_init_qp, pic_init_qs, chroma_qp_index_offset
    r.Se();
    r.Se();
    p.deblockingControl = r.Bit() != 0;
    r.Bit();  // constrained_intra_pred_flag
    p.redundantPicCnt = r.Bit() != 0;
    // The rest of the set is left unread, since nothing in the slice header parsing depends on it.
    if (!r.Ok() || id > 255 || p.spsId > 31) return false;
    p.ok = groups == 0 && p.refL0 < 32 && p.refL1 < 32;
    return true;
}

// The units of an access unit: Annex B (lengthSize 0) or length-prefixed.
template <typename F>
bool ForEachNal(const std::uint8_t* d, std::size_t n, int lengthSize, F&& f) {
    // In both forms `f` gets units of at least one byte, so it may read the header byte unchecked.
    // A false from `f` ends the walk and is passed on.
    if (lengthSize > 0) {
        std::size_t i = 0;
        while (i < n) {
            if (n - i < static_cast<std::size_t>(lengthSize)) return false;
            std::size_t len = 0;
            for (int k = 0; k < lengthSize; ++k) len = (len << 8) | d[i + k];
            i += lengthSize;
            // Compared with the bytes left rather than by adding to `i`, so a huge length cannot
            // overflow.
            if (len > n - i) return false;
            if (len > 0 && !f(d + i, len)) return false;
            i += len;
        }
        return true;
    }
    // Annex B: units between start codes, without the zero bytes in front of the next one.
    std::size_t i = 0;
    // Gives `n` when no start code is left, which the callers take as the end of the data.
    auto nextStart = [&](std::size_t from) {
        for (std::size_t k = from; k + 2 < n; ++k)
            if (d[k] == 0 && d[k + 1] == 0 && d[k + 2] == 1) return k;
        return n;
    };
    std::size_t s = nextStart(0);
    // Annex B data without a start code is an error, empty data included. Empty length-prefixed
    // data passes as holding no units.
    if (s == n) return false;
    i = s + 3;
    while (i < n) {
        std::size_t e = nextStart(i);
        // A 4-byte start code is found at its second zero, so its first one still hangs on the
        // unit before. In 65 88 00 00 00 01, `e` is 3 and `end` moves back to 2.
        std::size_t end = e;
        while (end > i && d[end - 1] == 0) --end;
        if (end > i && !f(d + i, end - i)) return false;
        if (e == n) break;
        i = e + 3;
    }
    return true;
}

void PutNal(const std::uint8_t header, const std::vector<std::uint8_t>& rbsp, int lengthSize,
            std::vector<std::uint8_t>& out) {
    // The length field is written as zeros and filled in at the end, because the size is known
    // only after `Escape` has added its bytes. It counts the header and those bytes, but not the
    // field itself.
    const std::size_t at = out.size();
    if (lengthSize > 0) {
        out.insert(out.end(), static_cast<std::size_t>(lengthSize), 0);
    } else {
        out.insert(out.end(), {0, 0, 0, 1});
    }
    out.push_back(header);
    Escape(rbsp, out);
    if (lengthSize > 0) {
        std::size_t len = out.size() - at - lengthSize;
        for (int k = lengthSize - 1; k >= 0; --k) {
            out[at + k] = static_cast<std::uint8_t>(len & 0xff);
            len >>= 8;
        }
    }
}

// For units that are already escaped, header byte included; `PutNal` is for payloads that still
// need escaping.
void PutRaw(const std::uint8_t* nal, std::size_t size, int lengthSize,
            std::vector<std::uint8_t>& out) {
    if (lengthSize > 0) {
        for (int k = lengthSize - 1; k >= 0; --k)
            out.push_back(static_cast<std::uint8_t>((size >> (8 * k)) & 0xff));
    } else {
        out.insert(out.end(), {0, 0, 0, 1});
    }
    out.insert(out.end(), nal, nal + size);
}

// Whether the SEI holds a recovery point message with a recovery frame count of 0 (the
// pictures that follow in output order are right from the recovery point on).
bool ExactRecoveryPoint(const std::vector<std::uint8_t>& rbsp) {
    std::size_t i = 0;
    while (i < rbsp.size() && rbsp[i] != 0x80) {
        // Type and size are each coded as a run of ff bytes plus a last smaller byte, all added
        // up: ff 05 is 260.
        std::size_t type = 0;
        while (i < rbsp.size() && rbsp[i] == 0xff) type += rbsp[i++];
        if (i >= rbsp.size()) return false;
        type += rbsp[i++];
        std::size_t size = 0;
        while (i < rbsp.size() && rbsp[i] == 0xff) size += rbsp[i++];
        if (i >= rbsp.size()) return false;
        size += rbsp[i++];
        if (size > rbsp.size() - i) return false;
        if (type == 6) {
            // The copy bounds the reader to this message, so a code that runs over its end fails
            // rather than reading into the next one. The first recovery point message decides;
            // later ones are not looked at.
            const std::vector<std::uint8_t> payload(
                rbsp.begin() + static_cast<std::ptrdiff_t>(i),
                rbsp.begin() + static_cast<std::ptrdiff_t>(i + size));
            BitReader r(payload);
            return r.Ue() == 0 && r.Ok();
        }
        i += size;
    }
    return false;
}

// The SPS with gaps in frame_num allowed; false when it does not parse.
bool SpsWithGaps(std::vector<std::uint8_t>& rbsp, int& id, H264Splice::Sps& s) {
    std::size_t gapsBit = 0;
    if (!ParseSps(rbsp, id, s, gapsBit)) return false;
    // One bit is set in place, so no other field moves. The escaped size can still change, as a
    // changed byte can need an emulation prevention byte or stop needing one.
    rbsp[gapsBit >> 3] |= static_cast<std::uint8_t>(0x80u >> (gapsBit & 7));
    return true;
}

}  // namespace

// --- The units ---

bool H264Splice::Fail(const char* why) {
    // Returns false so that a caller can give the reason and leave in one statement.
    why_ = why;
    return false;
}

bool H264Splice::TakeExtradata(const std::uint8_t* data, std::size_t size) {
    // Run for its side effect of filling `sps_` and `pps_`; the rewritten bytes are dropped. The
    // maps are not cleared first, so sets stored by earlier calls count too.
    std::vector<std::uint8_t> ignored;
    return RewriteExtradata(data, size, ignored) && !sps_.empty() && !pps_.empty();
}

bool H264Splice::RewriteExtradata(const std::uint8_t* data, std::size_t size,
                                  std::vector<std::uint8_t>& out) {
    out.clear();
    std::vector<std::uint8_t> rbsp;
    // One parameter set: remembered, and its escaped form with gaps allowed in `unit`.
    std::vector<std::uint8_t> unit;
    auto take = [&](const std::uint8_t* nal, std::size_t n) {
        // The default is an unchanged copy, which picture parameter sets and other units keep.
        // Just an SPS replaces it below.
        unit.assign(nal, nal + n);
        if (n < 2) return true;
        const int type = nal[0] & 0x1f;
        if (type != 7 && type != 8) return true;
        Unescape(nal + 1, n - 1, rbsp);
        int id = 0;
        if (type == 7) {
            Sps s;
            if (!SpsWithGaps(rbsp, id, s)) return false;
            sps_[id] = s;
            // The header byte goes in first, as `rbsp` starts behind it.
            unit.assign(1, nal[0]);
            Escape(rbsp, unit);
        } else {
            Pps p;
            if (!ParsePps(rbsp, id, p)) return false;
            pps_[id] = p;
        }
        return true;
    };
    // Annex B data starts with a zero byte, so a first byte of 1 marks avcC. The size test comes
    // first and keeps the reads of the fixed header within the data.
    if (size >= 7 && data[0] == 1) {
        // avcC: a header, the SPS list, the PPS list, then fields copied as they are.
        out.assign(data, data + 5);
        std::size_t i = 5;
        for (int list = 0; list < 2; ++list) {
            if (i >= size) return false;
            // The SPS count fills the low five bits of its byte and the PPS count a whole one. The
            // byte itself is copied in full, with its upper bits.
            const int count = list == 0 ? data[i] & 0x1f : data[i];
            out.push_back(data[i++]);
            for (int k = 0; k < count; ++k) {
                if (i + 2 > size) return false;
                const std::size_t n = (static_cast<std::size_t>(data[i]) << 8) | data[i + 1];
                i += 2;
                if (n > size - i || !take(data + i, n)) return false;
                // Written from `unit`, not from `n`: escaping the SPS again can change its size.
                out.push_back(static_cast<std::uint8_t>(unit.size() >> 8));
                out.push_back(static_cast<std::uint8_t>(unit.size() & 0xff));
                out.insert(out.end(), unit.begin(), unit.end());
                i += n;
            }
        }
        out.insert(out.end(), data + i, data + size);
        return true;
    }
    return ForEachNal(data, size, 0, [&](const std::uint8_t* nal, std::size_t n) {
        if (!take(nal, n)) return false;
        PutRaw(unit.data(), unit.size(), 0, out);
        return true;
    });
}

bool H264Splice::Rewrite(const std::uint8_t* data, std::size_t size, int lengthSize,
                         std::vector<std::uint8_t>& out) {
    // `data` must not point into `out`, which is emptied before the input is read. After a failure
    // `out` can still hold the units that came before the refused one.
    out.clear();
    out.reserve(size + 64);
    std::vector<std::uint8_t> rbsp;
    const bool ok = ForEachNal(data, size, lengthSize, [&](const std::uint8_t* nal, std::size_t n) {
        // The header byte holds the type in its low five bits and the reference indication in the
        // two bits above: 0x41 is type 1 with `refIdc` 2.
        const int type = nal[0] & 0x1f;
        const int refIdc = (nal[0] >> 5) & 3;
        // Tested before pass-through, so an SPS inside the stream gets its gaps flag also after
        // the source's IDR picture, and the maps stay up to date.
        if (type == 7 || type == 8) {
            Unescape(nal + 1, n - 1, rbsp);
            int id = 0;
            if (type == 7) {
                Sps s;
                if (!SpsWithGaps(rbsp, id, s))
                    return Fail("a sequence parameter set that does not parse");
                sps_[id] = s;
                PutNal(nal[0], rbsp, lengthSize, out);
                return true;
            }
            Pps p;
            if (!ParsePps(rbsp, id, p)) return Fail("a picture parameter set that does not parse");
            pps_[id] = p;
            PutRaw(nal, n, lengthSize, out);
            return true;
        }
        if (type == 6 && firstPicture_ && !passThrough_) {
            // The unit is just inspected here and is copied unchanged further down. The flag is
            // tested after the whole access unit, so the place of the message within it does not
            // matter.
            Unescape(nal + 1, n - 1, rbsp);
            if (ExactRecoveryPoint(rbsp)) exactRecovery_ = true;
        }
        // Set before the test below, so the IDR slice itself is already copied as it is. Nothing
        // resets the flag.
        if (type == 5 && !firstPicture_) passThrough_ = true;
        if (type == 5 && firstPicture_ && !started_) passThrough_ = true;  // an IDR already
        if (passThrough_ || (type != 1 && type != 2 && type != 3 && type != 4)) {
            PutRaw(nal, n, lengthSize, out);
            return true;
        }
        // Types 2 to 4 carry a slice in separate partitions, which the header rewrite does not
        // parse.
        if (type != 1) return Fail("data partitioning");
        // A shortcut for long slices. The recovery point does not try it, since its header gains
        // an idr_pic_id. On false nothing was written to `out`, and the full path starts over with
        // a fresh `rbsp`.
        if (!firstPicture_ && SliceByPrefix(nal, n, refIdc, lengthSize, rbsp, out)) return true;
        Unescape(nal + 1, n - 1, rbsp);
        if (!Slice(refIdc, rbsp, false)) return false;
        // Keeps the upper three bits and sets the type to 5: 0x61 becomes 0x65.
        const std::uint8_t header =
            firstPicture_ ? static_cast<std::uint8_t>((nal[0] & 0xe0) | 5) : nal[0];
        PutNal(header, rbsp, lengthSize, out);
        return true;
    });
    if (!ok) {
        // Keeps a reason given by `Fail`; this one is for units whose framing is broken.
        if (why_.empty()) why_ = "an access unit that does not parse";
        return false;
    }
    // Only a keyframe that says all pictures after it come out right when decoding starts
    // there is taken for one: otherwise pictures after it could still use references from
    // before it by their default lists.
    if (firstPicture_ && !passThrough_ && !exactRecovery_)
        return Fail("a keyframe without a recovery point message");
    // Changed after the whole access unit has passed, so that all slices of the recovery point
    // take the first-picture path.
    started_ = true;
    firstPicture_ = false;
    return true;
}

// --- The slice header ---

bool H264Splice::SliceByPrefix(const std::uint8_t* nal, std::size_t n, int refIdc, int lengthSize,
                               std::vector<std::uint8_t>& rbsp, std::vector<std::uint8_t>& out) {
    // The unit's first bytes, up to one that is neither zero nor 3: the emulation prevention
    // of what follows does not depend on anything before it.
    constexpr std::size_t kPrefix = 128;
    // `k` counts raw bytes with the header. Since the last one is not zero and `Slice` leaves it
    // untouched in this mode, `Escape` adds no closing 3 in the middle of the unit. Units of up to
    // 128 bytes end up with `k` equal to `n` and take the full path.
    std::size_t k = std::min(n, kPrefix);
    while (k < n && (nal[k - 1] == 0 || nal[k - 1] == 3)) ++k;
    if (k >= n) return false;
    Unescape(nal + 1, k - 1, rbsp);
    // `Slice` advances the counts before it can fail. Putting them back lets the second run over
    // the same slice start from the same state.
    const Counts before = counts_;
    if (!Slice(refIdc, rbsp, true)) {
        // Anything but a header of the same length inside the prefix: the whole unit.
        counts_ = before;
        why_.clear();
        return false;
    }
    const std::size_t at = out.size();
    if (lengthSize > 0) {
        out.insert(out.end(), static_cast<std::size_t>(lengthSize), 0);
    } else {
        out.insert(out.end(), {0, 0, 0, 1});
    }
    out.push_back(nal[0]);
    Escape(rbsp, out);
    // The tail is still in its escaped form and is copied raw. The length is worked out after
    // this, because the prefix can have grown or shrunk in escaping even though its header kept
    // its bit count.
    out.insert(out.end(), nal + k, nal + n);
    if (lengthSize > 0) {
        std::size_t len = out.size() - at - lengthSize;
        for (int b = lengthSize - 1; b >= 0; --b) {
            out[at + b] = static_cast<std::uint8_t>(len & 0xff);
            len >>= 8;
        }
    }
    return true;
}

bool H264Splice::Slice(int refIdc, std::vector<std::uint8_t>& rbsp, bool prefixOnly) {
    // The whole header is read and checked before `rbsp` is changed, so a refused slice leaves it
    // as it was. The positions noted on the way mark the stretches that are copied and those that
    // are written anew.
    BitReader r(rbsp);
    const std::uint32_t firstMb = r.Ue();
    const std::uint32_t sliceType = r.Ue() % 5;
    const int ppsId = static_cast<int>(r.Ue());
    if (!r.Ok()) return Fail("a slice header that does not parse");
    const auto pi = pps_.find(ppsId);
    if (pi == pps_.end()) return Fail("a slice of an unknown picture parameter set");
    const Pps& pps = pi->second;
    const auto si = sps_.find(pps.spsId);
    if (si == sps_.end()) return Fail("a slice of an unknown sequence parameter set");
    const Sps& sps = si->second;
    if (!pps.ok) return Fail("slice groups");
    // With these streams refused, no colour plane id stands before frame_num and no field flags
    // after it, so the order count's low bits follow directly.
    if (!sps.ok) return Fail("field coding or separate colour planes");
    const bool P = sliceType == 0 || sliceType == 3;
    const bool B = sliceType == 1;
    const bool I = sliceType == 2 || sliceType == 4;
    const long long maxFrameNum = 1LL << sps.log2MaxFrameNum;
    const std::size_t posFrameNum = r.Pos();
    const int frameNum = static_cast<int>(r.U(sps.log2MaxFrameNum));
    std::uint32_t pocLsb = 0;
    if (sps.pocType == 0) pocLsb = r.U(sps.log2MaxPocLsb);
    const std::size_t posAfterPoc = r.Pos();

    if (firstPicture_) {
        if (!I) return Fail("a recovery point with other than I slices");
        if (refIdc == 0) return Fail("a recovery point that is no reference");
        // Slices after the first keep the base values. Later pictures subtract them, so they must
        // come from this picture.
        if (firstMb == 0) {
            baseFrameNum_ = frameNum;
            basePocLsb_ = static_cast<int>(pocLsb);
        }
        counts_.currAbs = 0;
        counts_.currRef = true;
    } else if (firstMb == 0) {
        // A new picture: its frame number counted from the recovery point, without wrapping.
        if (counts_.currRef) {
            // The picture just finished becomes the reference point for counting if it was a
            // reference. After a non-reference picture the earlier reference stays in place.
            counts_.prevRefAbs = counts_.currAbs;
            counts_.prevRefFrameNum = static_cast<int>(counts_.currAbs % maxFrameNum);
        }
        // The remainder of a negative number is negative in C++, hence the added maximum and
        // second modulo. With a maximum of 16 and a base of 14, frame_num 1 gives 3. If the last
        // reference had count 15, frame_num 14 gives `fn` 0 and a step of (0 - 15 + 16) = 1, so
        // the count goes on to 16.
        const long long fn = ((frameNum - baseFrameNum_) % maxFrameNum + maxFrameNum) % maxFrameNum;
        counts_.currAbs =
            counts_.prevRefAbs +
            ((fn - counts_.prevRefFrameNum) % maxFrameNum + maxFrameNum) % maxFrameNum;
        counts_.currRef = refIdc != 0;
    }

    // From here on many fields are read just to move past them; their bits are copied later.
    // Skipping one wrongly would shift all that follows.
    if (sps.pocType == 0 && pps.bottomFieldPicOrder) r.Se();
    if (pps.redundantPicCnt) r.Ue();
    if (B) r.Bit();
    // The defaults of the parameter set hold unless the slice overrides them. Both are counts
    // minus 1 and set the length of the weight tables below.
    int refL0 = pps.refL0;
    int refL1 = pps.refL1;
    if (P || B) {
        if (r.Bit()) {
            refL0 = static_cast<int>(r.Ue());
            if (B) refL1 = static_cast<int>(r.Ue());
        }
    }
    if (refL0 > 31 || refL1 > 31) return Fail("a slice header that does not parse");
    // The list modifications: every picture they name must have been decoded after the
    // recovery point.
    const long long currPicNum = counts_.currAbs % maxFrameNum;
    for (int list = 0; list < (B ? 2 : 1) && !I; ++list) {
        if (!r.Bit()) continue;
        long long pred = currPicNum;
        for (int k = 0; k < 100; ++k) {
            const std::uint32_t idc = r.Ue();
            if (idc == 3) break;
            if (idc == 2) return Fail("long-term references");
            if (idc > 3 || !r.Ok()) return Fail("a slice header that does not parse");
            const long long d = static_cast<long long>(r.Ue()) + 1;
            // The predicted number wraps as the decoder wraps it; a number above the current
            // one names a picture of the previous frame_num cycle.
            pred = idc == 0 ? pred - d : pred + d;
            if (pred < 0) pred += maxFrameNum;
            if (pred >= maxFrameNum) pred -= maxFrameNum;
            if (pred < 0 || pred >= maxFrameNum) return Fail("a slice header that does not parse");
            const long long picNum = pred > currPicNum ? pred - maxFrameNum : pred;
            // With a maximum of 16, a count of 18 gives `currPicNum` 2. Going back 4 gives -2,
            // wrapped to 14, which is above 2 and so means -2 again: 18 - 4 = 14 is in the copy.
            // With a count of 2 the same command leads to -2 and is refused.
            if (counts_.currAbs + (picNum - currPicNum) < 0)
                return Fail("a reference to a picture before the recovery point");
        }
    }
    // A `weightedBipred` of 2 derives its weights without a table, so just the value 1 has one in
    // the header.
    if ((pps.weightedPred && P) || (pps.weightedBipred == 1 && B)) {
        r.Ue();
        if (sps.chromaArrayType != 0) r.Ue();
        for (int list = 0; list < (B ? 2 : 1); ++list) {
            const int count = (list == 0 ? refL0 : refL1) + 1;
            for (int i = 0; i < count && r.Ok(); ++i) {
                if (r.Bit()) {
                    r.Se();
                    r.Se();
                }
                if (sps.chromaArrayType != 0 && r.Bit()) {
                    // A weight and an offset for both chroma components.
                    for (int c = 0; c < 4; ++c) r.Se();
                }
            }
        }
    }
    const std::size_t posMarking = r.Pos();
    // The marking's memory management commands, with those kept.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> mmcos;
    bool adaptive = false;
    if (refIdc != 0) {
        adaptive = r.Bit() != 0;
        for (int k = 0; adaptive && k < 100; ++k) {
            const std::uint32_t op = r.Ue();
            if (op == 0 || !r.Ok()) break;
            if (op == 1) {
                // The command names the picture `diff` + 1 before the current one. At count 3 a
                // `diff` of 2 names the recovery point itself and is kept; a `diff` of 4 gives -2
                // and is dropped.
                const std::uint32_t diff = r.Ue();
                // A picture decoded before the recovery point is not in the copy.
                if (counts_.currAbs - static_cast<long long>(diff) - 1 >= 0)
                    mmcos.push_back({op, diff});
            } else if (op == 4) {
                // This command limits long-term indices and names no picture, so it holds as it
                // is.
                mmcos.push_back({op, r.Ue()});
            } else {
                return Fail(op == 5 ? "memory management command 5" : "long-term references");
            }
        }
    }
    const std::size_t posAfterMarking = r.Pos();
    // The remaining fields are read to find the exact end of the header, which decides where the
    // slice data starts. In prefix mode, running out of bytes here fails and leads to the full
    // path.
    if (pps.cabac && !I) r.Ue();
    r.Se();  // slice_qp_delta
    if (sliceType == 3 || sliceType == 4) {
        if (sliceType == 3) r.Bit();
        r.Se();
    }
    if (pps.deblockingControl) {
        // The value 1 switches the filter off, and then no offsets follow.
        if (r.Ue() != 1) {
            r.Se();
            r.Se();
        }
    }
    const std::size_t headerEnd = r.Pos();
    if (!r.Ok() || headerEnd > rbsp.size() * 8) return Fail("a slice header that does not parse");

    // The new header is put together from old and new stretches: up to frame_num, the numbers, up
    // to the marking, the marking, and the rest.
    BitWriter w;
    w.Copy(rbsp, 0, posFrameNum);
    if (firstPicture_) {
        w.U(0, sps.log2MaxFrameNum);
        // IDR pictures that follow each other differ in idr_pic_id; the head's encoder counts
        // its own from 0 and never gets near this one.
        w.Ue(65535);
        if (sps.pocType == 0) w.U(0, sps.log2MaxPocLsb);
    } else {
        // Worked out for every slice, since those with `firstMb` above 0 must carry the same
        // frame_num as the first one of their picture.
        const long long fn = ((frameNum - baseFrameNum_) % maxFrameNum + maxFrameNum) % maxFrameNum;
        w.U(static_cast<std::uint32_t>(fn), sps.log2MaxFrameNum);
        if (sps.pocType == 0) {
            const long long maxLsb = 1LL << sps.log2MaxPocLsb;
            // With a maximum of 16 and a base of 12, an order count of 2 becomes 6 and one of 10
            // becomes 14, which stands for -2: shown before the recovery point.
            const long long lsb =
                ((static_cast<long long>(pocLsb) - basePocLsb_) % maxLsb + maxLsb) % maxLsb;
            w.U(static_cast<std::uint32_t>(lsb), sps.log2MaxPocLsb);
        }
    }
    w.Copy(rbsp, posAfterPoc, posMarking);
    if (refIdc != 0) {
        if (firstPicture_) {
            w.U(0, 2);  // no_output_of_prior_pics_flag, long_term_reference_flag
        } else {
            w.Bit(adaptive ? 1 : 0);
            if (adaptive) {
                for (const auto& [op, value] : mmcos) {
                    w.Ue(op);
                    w.Ue(value);
                }
                // The closing 0 is written also when no command was kept; the decoder reads
                // commands until it meets one.
                w.Ue(0);
            }
        }
    }
    w.Copy(rbsp, posAfterMarking, headerEnd);

    // A prefix is rewritten only when the header keeps its length and ends before its last
    // byte.
    if (prefixOnly && (w.bits != headerEnd || (headerEnd + 7) / 8 >= rbsp.size())) return false;
    // With an equal length the slice data keeps its bit position and need not move. A prefix call
    // that succeeds returns here; the code below needs the unit up to its end.
    if (w.bits == headerEnd) {
        // The header kept its length: its bits are laid over the old ones.
        for (std::size_t i = 0; i < headerEnd; ++i) {
            const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (i & 7));
            if (w.bytes[i >> 3] & mask) {
                rbsp[i >> 3] |= mask;
            } else {
                rbsp[i >> 3] &= static_cast<std::uint8_t>(~mask);
            }
        }
        return true;
    }
    if (pps.cabac) {
        // CABAC slice data begins at the next byte after the header's alignment bits.
        while (w.bits & 7) w.Bit(1);
        // Steps over the old alignment bits: a header that ends at bit 37 has its data from byte
        // 5. The new header was padded on its own, so whole bytes can be appended.
        const std::size_t dataByte = (headerEnd + 7) / 8;
        w.bytes.insert(w.bytes.end(), rbsp.begin() + static_cast<std::ptrdiff_t>(dataByte),
                       rbsp.end());
    } else {
        // CAVLC slice data follows bit by bit, up to and with the stop bit.
        std::size_t stop = rbsp.size() * 8;
        // Searches back from the end for the last set bit, which is the stop bit; zeros behind it
        // are padding. In a last byte of 0x50 it is the fourth bit from the top. The new position
        // needs its own padding, so the old one is not copied.
        while (stop > headerEnd) {
            --stop;
            if ((rbsp[stop >> 3] >> (7 - (stop & 7))) & 1u) break;
        }
        if (stop <= headerEnd) return Fail("a slice without its stop bit");
        w.Copy(rbsp, headerEnd, stop + 1);
        while (w.bits & 7) w.Bit(0);
    }
    rbsp.swap(w.bytes);
    return true;
}

}  // namespace zx::exporting
