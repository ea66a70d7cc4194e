#include "media/frame_times.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/frame_time.h"
#include "media/av_open.h"

namespace zx::media {
namespace {

// Frames are reordered by less than this: once a packet's decode time is this far past the
// last time wanted, every frame shown up to that time has been read.
constexpr double kReorderSpan = 1.0;
constexpr int kWidenings = 6;

// The start of the frame `frames` steps from the frame at `at`, among the sorted frame starts
// `times` of a stretch read whole: from the file's first frame when `fromTop`, to its last when
// `toEnd`. Empty when the stretch does not hold both frames for certain (the frame before the
// first one read, or after the last, may be missing from it).
std::optional<double> Pick(const std::vector<double>& times, double at, int frames, bool fromTop,
                           bool toEnd) {
    if (times.empty()) return std::nullopt;
    auto it = std::find_if(times.begin(), times.end(),
                           [&](double t) { return core::StartsAtOrAfter(t, at); });
    if (it == times.end() && !toEnd) return std::nullopt;
    if (it == times.begin() && !fromTop) return std::nullopt;
    long index = it == times.end() ? static_cast<long>(times.size()) - 1 : it - times.begin();
    const long target = index + frames;
    if (target < 0 && !fromTop) return std::nullopt;
    if (target >= static_cast<long>(times.size()) && !toEnd) return std::nullopt;
    index = std::clamp(target, 0L, static_cast<long>(times.size()) - 1);
    return times[static_cast<size_t>(index)];
}

}  // namespace

FrameTimes::~FrameTimes() {
    Close();
}

void FrameTimes::Close() {
    if (format_) avformat_close_input(&format_);
    format_ = nullptr;
    stream_ = -1;
    path_.clear();
    read_ = {};
}

bool FrameTimes::OpenFile(const std::string& path) {
    if (format_ && path == path_) return true;
    Close();
    if (detail::OpenInput(path, &format_, 1) < 0) {
        format_ = nullptr;
        return false;
    }
    stream_ = detail::FirstVideoStream(format_);
    if (stream_ < 0) {
        Close();
        return false;
    }
    path_ = path;
    return true;
}

std::optional<double> FrameTimes::Step(const std::string& path, double position, int frames) {
    if (!std::isfinite(position) || !OpenFile(path)) return std::nullopt;
    AVStream* stream = format_->streams[stream_];
    const double tb = av_q2d(stream->time_base);
    if (!(tb > 0)) return std::nullopt;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        format_->streams[i]->discard =
            static_cast<int>(i) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    const double containerStart = format_->start_time != AV_NOPTS_VALUE
                                      ? static_cast<double>(format_->start_time) / AV_TIME_BASE
                                      : 0.0;
    const double streamStart = stream->start_time != AV_NOPTS_VALUE
                                   ? static_cast<double>(stream->start_time) * tb
                                   : containerStart;
    const AVRational rate = stream->avg_frame_rate;
    const double frame = rate.num > 0 && rate.den > 0 ? 1.0 / av_q2d(rate) : 1.0 / 30;
    const double at = std::max(position, 0.0) + containerStart;  // on the stream's clock
    // Steps in a row (a held key) mostly stay within the stretch the last query read.
    if (const auto hit = Pick(read_.times, at, frames, read_.fromTop, read_.toEnd))
        return *hit - containerStart;
    // Twice the span the steps take at the average rate, and some more: widened until the
    // packets read cover the frame at the position and the one the steps reach.
    double before = (std::max(-frames, 0) + 2) * frame * 2 + 0.5;
    double after = (std::max(frames, 0) + 2) * frame * 2 + 0.5;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return std::nullopt;
    std::optional<double> result;
    for (int round = 0; round < kWidenings && !result; ++round, before *= 2, after *= 2) {
        const double lo = at - before;
        const double hi = at + after;
        const bool fromTheTop = lo <= streamStart;
        int rc = -1;
        if (fromTheTop && (format_->iformat->flags & AVFMT_TS_DISCONT)) {
            rc = avformat_seek_file(format_, -1, 0, 0, 0, AVSEEK_FLAG_BYTE);
        }
        if (rc < 0) {
            const auto ticks = static_cast<std::int64_t>(std::llround(std::max(lo, 0.0) / tb));
            rc = av_seek_frame(format_, stream_, ticks, AVSEEK_FLAG_BACKWARD);
        }
        if (rc < 0) break;
        // Frames shown before the first keyframe read may lack frames of the GOP before it:
        // only what follows that keyframe counts, unless the read began at the top.
        std::vector<double> times;
        double firstKey = NAN;
        bool end = false;
        while (true) {
            rc = av_read_frame(format_, packet);
            if (rc < 0) {
                end = true;
                break;
            }
            if (packet->stream_index == stream_ && packet->pts != AV_NOPTS_VALUE &&
                !(packet->flags & AV_PKT_FLAG_DISCARD)) {
                const double pts = static_cast<double>(packet->pts) * tb;
                if (std::isnan(firstKey) && (packet->flags & AV_PKT_FLAG_KEY)) firstKey = pts;
                times.push_back(pts);
                const double dts =
                    packet->dts != AV_NOPTS_VALUE ? static_cast<double>(packet->dts) * tb : pts;
                if (dts > hi + kReorderSpan) {
                    av_packet_unref(packet);
                    break;
                }
            }
            av_packet_unref(packet);
        }
        if (!fromTheTop) {
            if (std::isnan(firstKey)) continue;
            std::erase_if(times, [&](double t) { return t < firstKey; });
        }
        if (!end) std::erase_if(times, [&](double t) { return t > hi; });
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end(),
                                [](double a, double b) { return std::fabs(a - b) < 1e-7; }),
                    times.end());
        // The frame at the position, then the steps from it.
        if (const auto found = Pick(times, at, frames, fromTheTop, end)) {
            result = *found - containerStart;
            read_ = {std::move(times), fromTheTop, end};
        }
    }
    av_packet_free(&packet);
    return result;
}

}  // namespace zx::media
