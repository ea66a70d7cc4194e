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

bool RecoveryCopy::Begin(const SmartCutPlan& plan, AVCodecParameters* out) {
    const std::uint8_t* x = out->extradata;
    if (out->codec_id != AV_CODEC_ID_H264 || !x || out->extradata_size < 7 || x[0] != 1)
        return false;
    lengthSize_ = (x[4] & 3) + 1;
    const auto size = static_cast<std::size_t>(out->extradata_size);
    if (!splice_.TakeExtradata(x, size) || !splice_.RewriteExtradata(x, size, data_)) return false;
    auto* record =
        static_cast<std::uint8_t*>(av_mallocz(data_.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!record) return false;
    std::memcpy(record, data_.data(), data_.size());
    av_freep(&out->extradata);
    out->extradata = record;
    out->extradata_size = static_cast<int>(data_.size());
    // As SmartTailArgs and SmartTailRestArgs cut: the keyframe alone up to leadingCutDts, the
    // rest from restFromDts on.
    byPacket_ = plan.dropLeading && plan.leadingByPacket && plan.leadingCutDts > 0.0;
    leadingFromUs_ = Us(plan.leadingCutDts);
    restFromUs_ = plan.restFromDts > 0.0 ? Us(plan.restFromDts) : 0;
    keyDtsShift_ = plan.dropLeading && plan.leadingByPacket ? plan.keyDtsShift : 0.0;
    first_ = true;
    return true;
}

RecoveryCopy::Step RecoveryCopy::Take(AVPacket* pkt, std::int64_t dtsUs, double tbSeconds) {
    if (!first_ && byPacket_ && dtsUs >= leadingFromUs_ &&
        (restFromUs_ == 0 || dtsUs < restFromUs_))
        return Step::kSkip;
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
    if (av_grow_packet(pkt, std::max(0, size - pkt->size)) < 0) return Step::kRefused;
    std::memcpy(pkt->data, data_.data(), data_.size());
    std::memset(pkt->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    pkt->size = size;
    return Step::kWrite;
}

}  // namespace zx::exporting
