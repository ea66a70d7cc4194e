#pragma once
// The video packets of an in-process copy (copy_path.h) that starts on an H.264 recovery point,
// made as the piece commands and SpliceH264Pieces make them: the recovery point alone, its
// leading pictures (decoded after it, shown before it) left out by packet, the packets after
// them; every picture up to the source's next IDR picture rewritten so that the copy begins
// with an IDR picture (h264_splice.h), and the stream's parameter sets allowing frame_num gaps.
// One per copied stream; job thread.
#include <cstdint>
#include <string>
#include <vector>

#include "export/h264_splice.h"
#include "export/smart_cut_args.h"

struct AVCodecParameters;
struct AVPacket;

namespace zx::exporting {

class RecoveryCopy {
  public:
    enum class Step {
        kWrite,    // the packet (rewritten in place) belongs to the copy
        kSkip,     // a leading picture: left out
        kRefused,  // the stream holds what the rewrite does not handle; Why() tells what
    };

    // Takes the plan's thresholds and the parameter sets of the input stream `in`. False when
    // it is no length-prefixed H.264 stream whose parameter sets parse.
    bool Begin(const SmartCutPlan& plan, const AVCodecParameters* in);
    // Rewrites the output stream's configuration record (the input's, copied into `out`) so
    // that its parameter sets allow frame_num gaps; false when it does not parse.
    static bool RewriteRecord(AVCodecParameters* out);
    // One video packet from the planned keyframe on, in decode order; `dtsUs`: its decode
    // time in microseconds on the source's timeline; `tb`: its time base.
    Step Take(AVPacket* pkt, std::int64_t dtsUs, double tbSeconds);
    const std::string& Why() const { return splice_.Why(); }

  private:
    H264Splice splice_;
    int lengthSize_ = 0;
    bool first_ = true;
    bool byPacket_ = false;           // the leading pictures are left out
    std::int64_t leadingFromUs_ = 0;  // the first packet decoded at or after this is one
    std::int64_t restFromUs_ = 0;     // ... up to this (0: every packet after the keyframe)
    double keyDtsShift_ = 0.0;
    std::vector<std::uint8_t> data_;
};

}  // namespace zx::exporting
