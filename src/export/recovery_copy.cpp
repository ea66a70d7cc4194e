/*
 * Turns the video packets of a stream copy into ones that can start at a recovery point, in place
 * and one at a time. Begin must come first: it loads the splice with the input's parameter sets
 * and turns the plan's seconds into microsecond limits that Take compares decode times with.
 * RewriteRecord is independent of that state and patches the output's configuration record through
 * a splice of its own.
 */
#include "export/recovery_copy.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zx::exporting {

namespace {

std::int64_t Us(double seconds) {
    return std::llround(seconds * 1e6);
}

}  // namespace

bool RecoveryCopy::Begin(const SmartCutPlan& plan, const AVCodecParameters* in) {
    const std::uint8_t* x = in->extradata;
    // A configuration record (avcC) starts with version 1, while start-code extradata starts with
    // 0 and is turned away here.
    if (in->codec_id != AV_CODEC_ID_H264 || !x || in->extradata_size < 7 || x[0] != 1) return false;
    // The low two bits hold the prefix size less one: 0xFF gives 3 + 1 = 4 bytes.
    lengthSize_ = (x[4] & 3) + 1;
    if (!splice_.TakeExtradata(x, static_cast<std::size_t>(in->extradata_size))) return false;
    // As SmartTailArgs and SmartTailRestArgs cut: the keyframe alone up to leadingCutDts, the
    // rest from restFromDts on.
    byPacket_ = plan.dropLeading && plan.leadingByPacket && plan.leadingCutDts > 0.0;
    leadingFromUs_ = Us(plan.leadingCutDts);
    restFromUs_ = plan.restFromDts > 0.0 ? Us(plan.restFromDts) : 0;
    keyDtsShift_ = plan.dropLeading && plan.leadingByPacket ? plan.keyDtsShift : 0.0;
    first_ = true;
    return true;
}

bool RecoveryCopy::RewriteRecord(AVCodecParameters* out) {
    const std::uint8_t* x = out->extradata;
    if (out->codec_id != AV_CODEC_ID_H264 || !x || out->extradata_size < 7 || x[0] != 1)
        return false;
    H264Splice splice;
    std::vector<std::uint8_t> record;
    if (!splice.RewriteExtradata(x, static_cast<std::size_t>(out->extradata_size), record))
        return false;
    auto* copy =
        static_cast<std::uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!copy) return false;
    std::memcpy(copy, record.data(), record.size());
    // The old record is freed only once the new one is complete, so a failure above leaves `out`
    // as it was.
    av_freep(&out->extradata);
    out->extradata = copy;
    out->extradata_size = static_cast<int>(record.size());
    return true;
}

RecoveryCopy::Step RecoveryCopy::Take(AVPacket* pkt, std::int64_t dtsUs, double tbSeconds) {
    // With limits of 2000000 and 2200000, a packet at 2100000 is skipped and one at 2200000 is
    // kept. The first packet is exempt whatever its time.
    if (!first_ && byPacket_ && dtsUs >= leadingFromUs_ &&
        (restFromUs_ == 0 || dtsUs < restFromUs_))
        return Step::kSkip;
    // A shift of 0.04 s at a time base of 1/90000 adds 3600 ticks. This precedes the Done check,
    // so it applies even if nothing is left to rewrite.
    if (first_ && keyDtsShift_ > 0.0 && pkt->dts != AV_NOPTS_VALUE && tbSeconds > 0.0) {
        // Without the leading packets the keyframe decodes just before the next packet.
        pkt->dts += std::llround(keyDtsShift_ / tbSeconds);
    }
    first_ = false;
    if (splice_.Done()) return Step::kWrite;
    if (!splice_.Rewrite(pkt->data, static_cast<std::size_t>(pkt->size), lengthSize_, data_))
        return Step::kRefused;
    // The packet gets a writable buffer of its own that holds the rewritten units.
    const int size = static_cast<int>(data_.size());
    // From 1000 to 1012 bytes the packet grows by 12; from 1000 to 990 it grows by 0 and the size
    // set below shortens it.
    if (av_grow_packet(pkt, std::max(0, size - pkt->size)) < 0) return Step::kRefused;
    std::memcpy(pkt->data, data_.data(), data_.size());
    std::memset(pkt->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    pkt->size = size;
    return Step::kWrite;
}

}  // namespace zx::exporting
