#pragma once
// An H.264 stream copied from a recovery point (the keyframe of an open group of pictures, an
// I picture that is no IDR picture) rewritten so that it begins with an IDR picture: a decoder
// then starts on it with an empty reference list and fresh order counts, also when other
// pictures (a re-encoded head) come before it in one stream.
//
// What the rewrite does, access unit by access unit:
// - The recovery point's slices become IDR slices: unit type 5, frame_num 0, an idr_pic_id,
//   the IDR form of the reference marking and picture order count 0.
// - Every later slice, up to the source's next IDR picture, gets its frame_num and its order
//   count (pic_order_cnt_lsb) counted from the recovery point's, modulo their maximum. Order
//   counts keep their differences, so pictures come out in the same order.
// - Memory management commands that release a picture decoded before the recovery point (which
//   the copy no longer holds) are left out; a command list left empty stays an explicit one,
//   so that the sliding window is not applied where the source did not apply it.
// - Every sequence parameter set allows gaps in frame_num: the leading pictures the copy
//   leaves out (decoded after the recovery point, shown before it) can include references,
//   whose numbers the decoder then fills with non-existing frames, so that the reference list
//   indices and commands of the pictures after them keep their meaning.
// Slice headers are rewritten bit-exactly: CABAC slice data starts byte-aligned after its
// alignment bits, CAVLC slice data is shifted by the bits the header gained or lost.
//
// Refused (Rewrite returns false, and the caller keeps a copy that starts on an IDR
// picture): a keyframe without a recovery point message whose recovery frame count is 0, field and
// frame/field adaptive coding, slice groups, picture order count type 1, long-term references and
// memory management command 5, separate colour planes, a slice whose parameter sets were not seen,
// a list modification that refers to a picture before the recovery point, and any header that does
// not parse. Not thread-safe; one per stream.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zx::exporting {

class H264Splice {
  public:
    // The parameter sets of the stream's extradata: avcC or Annex B. False when it holds none
    // that parse.
    bool TakeExtradata(const std::uint8_t* data, std::size_t size);
    // Rewrites one access unit (the first one given must be the recovery point). `lengthSize`:
    // 0 for Annex B (the output has 4-byte start codes), else the size of the NAL length
    // fields (avcC). False: the unit holds something the rewrite does not handle; `Why()`
    // tells what.
    bool Rewrite(const std::uint8_t* data, std::size_t size, int lengthSize,
                 std::vector<std::uint8_t>& out);
    // The extradata with every SPS allowing frame_num gaps (avcC or Annex B, as given).
    bool RewriteExtradata(const std::uint8_t* data, std::size_t size,
                          std::vector<std::uint8_t>& out);
    // True once the source's own IDR picture was passed: nothing after it is changed.
    bool Done() const { return passThrough_; }
    const std::string& Why() const { return why_; }

    struct Sps {
        int chromaArrayType = 1;
        int log2MaxFrameNum = 4;
        int pocType = 0;
        int log2MaxPocLsb = 4;
        bool frameMbsOnly = true;
        bool ok = false;
    };
    struct Pps {
        int spsId = 0;
        bool cabac = false;
        bool bottomFieldPicOrder = false;
        bool redundantPicCnt = false;
        bool weightedPred = false;
        int weightedBipred = 0;
        bool deblockingControl = false;
        int refL0 = 0;  // num_ref_idx_default_active_minus1
        int refL1 = 0;
        bool ok = false;
    };

  private:
    // Rewrites the slice header in `rbsp`; `prefixOnly`: `rbsp` holds only the unit's first
    // bytes, and false also means the header did not keep its length within them.
    bool Slice(int refIdc, std::vector<std::uint8_t>& rbsp, bool prefixOnly);
    // Rewrites a slice whose header keeps its length from its first bytes alone (the rest of
    // the unit is copied as it is); false when that does not do, with nothing changed.
    bool SliceByPrefix(const std::uint8_t* nal, std::size_t n, int refIdc, int lengthSize,
                       std::vector<std::uint8_t>& rbsp, std::vector<std::uint8_t>& out);
    bool Fail(const char* why);

    std::map<int, Sps> sps_;
    std::map<int, Pps> pps_;
    bool started_ = false;        // the recovery point was seen
    bool passThrough_ = false;    // the source's next IDR picture was seen
    bool firstPicture_ = true;    // still in the recovery point's access unit
    bool exactRecovery_ = false;  // its recovery point message has a frame count of 0
    int baseFrameNum_ = 0;
    int basePocLsb_ = 0;
    // Frame numbers counted from the recovery point without wrapping: the last reference
    // picture's, and the current picture's.
    struct Counts {
        long long prevRefAbs = 0;
        int prevRefFrameNum = 0;
        long long currAbs = 0;
        bool currRef = false;
    };
    Counts counts_;
    std::string why_;
};

}  // namespace zx::exporting
