#include "media/av_frame_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/base/log.h"
#include "core/frame_time.h"
#include "media/av_open.h"
#include "media/picture_size.h"

namespace zx::media {
namespace {

// Opens a decoder for the stream; null when libavcodec can't decode it. Slice threading
// only: frame threading holds the first picture back by a whole batch of packets.
AVCodecContext* OpenDecoder(const AVStream* stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->thread_count = std::max(threads, 0);
    if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0 ||
        avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    ctx->pkt_timebase = stream->time_base;
    return ctx;
}

// Clockwise quarter turns the stream's display matrix asks for (as ffmpeg turns a picture
// upright); 0 without a matrix or for an angle that is not near a multiple of 90 degrees.
int QuarterTurns(const AVStream* stream) {
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    const double clockwise = -av_display_rotation_get(matrix);
    if (!std::isfinite(clockwise)) return 0;
    const double turns = clockwise / 90.0;
    const double nearest = std::round(turns);
    if (std::fabs(turns - nearest) > 0.02) return 0;
    return ((static_cast<int>(nearest) % 4) + 4) % 4;
}

// Copies a w x h BGRA picture (rows of w x 4 bytes) into `dst` turned clockwise by `turns`
// quarter turns; `dst` holds the turned picture's rows without padding.
void TurnPicture(const std::uint8_t* src, int w, int h, int turns, std::uint8_t* dst) {
    const int dw = turns % 2 ? h : w;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int tx = x, ty = y;
            if (turns == 1) {
                tx = h - 1 - y;
                ty = x;
            } else if (turns == 2) {
                tx = w - 1 - x;
                ty = h - 1 - y;
            } else if (turns == 3) {
                tx = y;
                ty = w - 1 - x;
            }
            std::memcpy(dst + (static_cast<std::size_t>(ty) * dw + tx) * 4,
                        src + (static_cast<std::size_t>(y) * w + x) * 4, 4);
        }
    }
}

}  // namespace

AvFrameReader::~AvFrameReader() {
    Close();
}

AvFrameReader::AvFrameReader(AvFrameReader&& other) noexcept {
    *this = std::move(other);
}

AvFrameReader& AvFrameReader::operator=(AvFrameReader&& other) noexcept {
    if (this == &other) return *this;
    Close();
    decoderThreads = other.decoderThreads;
    info = other.info;
    outWidth = other.outWidth;
    outHeight = other.outHeight;
    outStride = other.outStride;
    configuredHeight = other.configuredHeight;
    scaledBySource = other.scaledBySource;
    format = std::exchange(other.format, nullptr);
    decoder = std::exchange(other.decoder, nullptr);
    videoStream = std::exchange(other.videoStream, -1);
    quarterTurns = other.quarterTurns;
    frame_ = std::exchange(other.frame_, nullptr);
    candidate_ = std::exchange(other.candidate_, nullptr);
    packet_ = std::exchange(other.packet_, nullptr);
    scaler_ = std::exchange(other.scaler_, nullptr);
    sourceWidth_ = other.sourceWidth_;
    sourceHeight_ = other.sourceHeight_;
    other.Close();
    return *this;
}

bool AvFrameReader::Open(const std::string& path) {
    Close();
    // libavformat blocks for ever on a FIFO or a device: only regular files are media here.
    struct stat file {};
    int rc = ::stat(path.c_str(), &file) != 0 ? AVERROR(errno)
             : !S_ISREG(file.st_mode)         ? AVERROR(EINVAL)
                                              : detail::OpenInput(path, &format);
    if (rc < 0) {
        app::Log(app::kLogWarn, "MF 리더 열기 실패 (hr=0x%08X): %s", static_cast<unsigned>(rc),
                 path.c_str());
        Close();
        return false;
    }
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        info.duration = static_cast<double>(format->duration) / AV_TIME_BASE;

    // The picture stream is the first video stream that is not cover art and that we can decode.
    bool hasPictureTrack = false;  // a video stream that is not cover art, decodable or not
    for (unsigned i = 0; i < format->nb_streams && videoStream < 0; ++i) {
        const AVStream* st = format->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        hasPictureTrack = true;
        decoder = OpenDecoder(st, decoderThreads);
        if (!decoder) continue;
        videoStream = static_cast<int>(i);
        quarterTurns = QuarterTurns(st);
        // The size as shown: the editor lays out, compares and joins pictures upright.
        const bool sideways = quarterTurns % 2 == 1;
        info.width = sideways ? st->codecpar->height : st->codecpar->width;
        info.height = sideways ? st->codecpar->width : st->codecpar->height;
        AVRational rate = st->avg_frame_rate.den != 0 && st->avg_frame_rate.num > 0
                              ? st->avg_frame_rate
                              : st->r_frame_rate;
        if (rate.den != 0) info.fps = static_cast<float>(av_q2d(rate));
        info.hasVideo = info.width >= 1 && info.height >= 1;
    }
    // A picture track we can't decode leaves the file to ffprobe and ffmpeg: taking it as
    // sound only would lose its picture for good.
    if (!hasPictureTrack) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                info.hasAudio = true;
                break;
            }
        }
    }
    if (info.duration <= 0 || (!info.hasVideo && !info.hasAudio)) {
        app::Log(app::kLogWarn, "MF 메타 불충분 (dur=%.2f %dx%d): %s", info.duration, info.width,
                 info.height, path.c_str());
        Close();
        return false;
    }
    return true;
}

void AvFrameReader::Close() {
    av_frame_free(&frame_);
    av_frame_free(&candidate_);
    av_packet_free(&packet_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    sourceWidth_ = sourceHeight_ = 0;
    if (decoder) avcodec_free_context(&decoder);
    if (format) avformat_close_input(&format);
    decoder = nullptr;
    format = nullptr;
    videoStream = -1;
    quarterTurns = 0;
    info = MediaInfo{};
    outWidth = outHeight = outStride = configuredHeight = 0;
    scaledBySource = false;
}

bool AvFrameReader::ConfigureOutput(int targetHeight) {
    if (targetHeight == configuredHeight && outWidth > 0) return true;
    if (!decoder || targetHeight <= 0) return false;
    // Before the first frame the size is the stream's (stored: `info` has it as shown); a frame
    // of another size sets it again.
    const bool sideways = quarterTurns % 2 == 1;
    const int w = sourceWidth_ > 0 ? sourceWidth_ : (sideways ? info.height : info.width);
    const int h = sourceHeight_ > 0 ? sourceHeight_ : (sideways ? info.width : info.height);
    const PictureSize size = FitPictureSize(sideways ? h : w, sideways ? w : h, targetHeight);
    const auto pix = static_cast<AVPixelFormat>(decoder->pix_fmt);
    if (size.width <= 0 || sws_isSupportedOutput(AV_PIX_FMT_BGRA) <= 0 ||
        (pix != AV_PIX_FMT_NONE && sws_isSupportedInput(pix) <= 0)) {
        app::Log(app::kLogWarn, "MF RGB32 출력 설정 실패");
        return false;
    }
    configuredHeight = targetHeight;
    outWidth = size.width;
    outHeight = size.height;
    outStride = outWidth * 4;
    scaledBySource = true;
    return true;
}

bool AvFrameReader::ConvertFrame(const AVFrame* src, FrameImage& out) {
    if (src->width <= 0 || src->height <= 0) return false;
    if (src->width != sourceWidth_ || src->height != sourceHeight_) {
        // The stream's picture size changed (or this is the first frame): size the output again.
        sourceWidth_ = src->width;
        sourceHeight_ = src->height;
        const int target = configuredHeight;
        configuredHeight = 0;
        if (!ConfigureOutput(target)) return false;
    }
    const auto pix = static_cast<AVPixelFormat>(src->format);
    // Scaled as stored, then turned upright: the stored picture is outWidth x outHeight with
    // the sides swapped when it lies on its side.
    const bool sideways = quarterTurns % 2 == 1;
    const int storedWidth = sideways ? outHeight : outWidth;
    const int storedHeight = sideways ? outWidth : outHeight;
    scaler_ = sws_getCachedContext(scaler_, src->width, src->height, pix, storedWidth, storedHeight,
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(outStride) * outHeight);
    if (scaler_) {
        scaledBySource = true;
        std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
        int strides[4] = {storedWidth * 4, 0, 0, 0};
        if (sws_scale(scaler_, src->data, src->linesize, 0, src->height, planes, strides) !=
            storedHeight)
            return false;
    } else {
        // Converting and scaling in one step refused: convert at the decoded size, then scale.
        scaledBySource = false;
        SwsContext* convert = sws_getContext(src->width, src->height, pix, src->width, src->height,
                                             AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        if (!convert) return false;
        std::vector<std::uint8_t> full(static_cast<std::size_t>(src->width) * 4 * src->height);
        std::uint8_t* planes[4] = {full.data(), nullptr, nullptr, nullptr};
        int strides[4] = {src->width * 4, 0, 0, 0};
        const int rows =
            sws_scale(convert, src->data, src->linesize, 0, src->height, planes, strides);
        sws_freeContext(convert);
        if (rows != src->height) return false;
        ScaleBilinear(full.data(), src->width, src->height, src->width * 4, pixels.data(),
                      storedWidth, storedHeight);
    }
    if (quarterTurns != 0) {
        std::vector<std::uint8_t> upright(pixels.size());
        TurnPicture(pixels.data(), storedWidth, storedHeight, quarterTurns, upright.data());
        pixels.swap(upright);
    }
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    out.pixels = std::move(pixels);
    out.width = outWidth;
    out.height = outHeight;
    return true;
}

bool AvFrameReader::ReadFrame(double time, int targetHeight, FrameImage& out,
                              const std::atomic<bool>& cancel, bool exact) {
    if (!IsOpen() || !decoder || cancel.load() || info.width <= 0 || !ConfigureOutput(targetHeight))
        return false;
    if (!frame_) frame_ = av_frame_alloc();
    if (!candidate_) candidate_ = av_frame_alloc();
    if (!packet_) packet_ = av_packet_alloc();
    if (!frame_ || !candidate_ || !packet_) return false;

    const AVStream* stream = format->streams[videoStream];
    const double timeBase = av_q2d(stream->time_base);
    if (timeBase <= 0) return false;
    // Positions count from the container's start; the stream's times from its own clock.
    const double containerStart = format->start_time != AV_NOPTS_VALUE
                                      ? static_cast<double>(format->start_time) / AV_TIME_BASE
                                      : 0.0;
    const double wanted = std::isfinite(time) ? std::max(time, 0.0) : 0.0;
    const double at = wanted + containerStart;  // on the stream's clock
    const double seekPos = std::min(wanted, info.duration - 0.05) + containerStart;
    const double frame = info.fps > 1.0f ? 1.0 / info.fps : 1.0 / 30.0;
    const int limit = exact ? 600 : 8;
    // Packets of other streams and packets that make no picture are bounded too, so a file
    // without decodable pictures after the seek point ends the read.
    const int packetLimit = 16 * limit + 256;
    const double streamStart = stream->start_time != AV_NOPTS_VALUE
                                   ? static_cast<double>(stream->start_time) * timeBase
                                   : containerStart;
    bool haveCandidate = false;
    // Containers without an index (MPEG-TS) can land the seek after the wanted time, and a
    // decode-time index can land on a keyframe shown after it: when the first picture could be
    // later than the frame at the position, the seek is tried again further back (1, 2, 4,
    // 8 s).
    double back = 0.0;
    for (int round = 0; round < 5; ++round, back = back == 0.0 ? 1.0 : back * 2.0) {
        const double from = seekPos - back;
        // At or before the stream's start this is the last round. A stream without an index
        // whose times may jump (MPEG-TS, MPEG-PS) is then read from the file's first byte: a
        // search by time can land after the start.
        const bool fromTheTop = from <= streamStart;
        const bool fromFirstByte = fromTheTop && (format->iformat->flags & AVFMT_TS_DISCONT);
        const auto target = static_cast<std::int64_t>(std::llround(std::max(from, 0.0) / timeBase));
        const int sought =
            fromFirstByte ? avformat_seek_file(format, -1, 0, 0, 0, AVSEEK_FLAG_BYTE)
                          : avformat_seek_file(format, videoStream, INT64_MIN, target, target, 0);
        if (sought < 0 && av_seek_frame(format, videoStream, target, AVSEEK_FLAG_BACKWARD) < 0) {
            // No packet found near the time (an index-less search can miss): further back.
            if (fromTheTop) return false;
            continue;
        }
        avcodec_flush_buffers(decoder);
        int attempts = 0;
        int packets = 0;
        bool draining = false;
        bool keyDrained = false;  // drained right after a keyframe (tiles only)
        int videoPackets = 0;
        haveCandidate = false;
        av_frame_unref(candidate_);
        while (true) {
            if (cancel.load()) {
                av_frame_unref(candidate_);
                return false;
            }
            int rc = avcodec_receive_frame(decoder, frame_);
            if (rc == AVERROR_EOF && keyDrained) {
                // The keyframe gave no picture (damaged): go on with the packets after it.
                keyDrained = false;
                avcodec_flush_buffers(decoder);
                rc = AVERROR(EAGAIN);
            }
            if (rc == AVERROR(EAGAIN)) {
                if (draining || ++packets > packetLimit) break;
                rc = av_read_frame(format, packet_);
                if (rc < 0) {
                    // End of the file (or a read error): take what the decoder still holds.
                    draining = true;
                    avcodec_send_packet(decoder, nullptr);
                    continue;
                }
                if (packet_->stream_index == videoStream) {
                    const bool first = videoPackets++ == 0;
                    if (avcodec_send_packet(decoder, packet_) >= 0 && !exact && first &&
                        (packet_->flags & AV_PKT_FLAG_KEY)) {
                        // The seek landed on a keyframe, which is the tile: draining hands it
                        // over at once instead of after the frames the decoder holds back for
                        // reordering, which it would decode for nothing.
                        keyDrained = true;
                        avcodec_send_packet(decoder, nullptr);
                    }
                }
                av_packet_unref(packet_);
                continue;
            }
            if (rc < 0) break;  // end of stream, or a decoder failure: use the best so far
            av_frame_unref(candidate_);
            av_frame_move_ref(candidate_, frame_);
            haveCandidate = true;
            if (!exact) break;
            // The first frame shown at or after the position is the player's and the cut's.
            const std::int64_t pts = candidate_->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE ||
                core::StartsAtOrAfter(static_cast<double>(pts) * timeBase, at))
                break;
            if (++attempts >= limit) break;
        }
        // No picture after the seek (an index-less search can land on frames that need
        // references from before it, up to the end): further back.
        if (!haveCandidate) {
            if (fromTheTop) break;
            continue;
        }
        // Taken from the first picture decoded, a frame is only surely the first at or after
        // the position when the one before it (about a frame earlier) starts before it.
        const std::int64_t pts = candidate_->best_effort_timestamp;
        const double reference =
            exact ? at - core::kFrameTolerance + 0.5 * frame : seekPos + 0.5 * frame;
        const bool late = pts != AV_NOPTS_VALUE &&
                          static_cast<double>(pts) * timeBase > reference && attempts == 0;
        if (!late || fromTheTop) break;
    }
    if (!haveCandidate) return false;
    FrameImage picture;
    const bool ok = ConvertFrame(candidate_, picture);
    const std::int64_t pts = candidate_->best_effort_timestamp;
    av_frame_unref(candidate_);
    if (!ok) return false;
    picture.time =
        (pts == AV_NOPTS_VALUE ? std::min(at, seekPos) : static_cast<double>(pts) * timeBase) -
        containerStart;
    out = std::move(picture);
    return true;
}

}  // namespace zx::media
