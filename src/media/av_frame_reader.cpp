#include "media/av_frame_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <utility>

#include "app/base/log.h"
#include "media/av_open.h"

namespace zx::media {
namespace {

// Opens a decoder for the stream; null when libavcodec can't decode it. Slice threading
// only: frame threading holds the first picture back by a whole batch of packets.
AVCodecContext* OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->thread_count = 0;
    if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0 ||
        avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    ctx->pkt_timebase = stream->time_base;
    return ctx;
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
    info = other.info;
    outWidth = other.outWidth;
    outHeight = other.outHeight;
    outStride = other.outStride;
    configuredHeight = other.configuredHeight;
    scaledBySource = other.scaledBySource;
    format = std::exchange(other.format, nullptr);
    decoder = std::exchange(other.decoder, nullptr);
    videoStream = std::exchange(other.videoStream, -1);
    other.Close();
    return *this;
}

bool AvFrameReader::Open(const std::string& path) {
    Close();
    int rc = detail::OpenInput(path, &format);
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
        decoder = OpenDecoder(st);
        if (!decoder) continue;
        videoStream = static_cast<int>(i);
        info.width = st->codecpar->width;
        info.height = st->codecpar->height;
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
    if (decoder) avcodec_free_context(&decoder);
    if (format) avformat_close_input(&format);
    decoder = nullptr;
    format = nullptr;
    videoStream = -1;
    info = MediaInfo{};
    outWidth = outHeight = outStride = configuredHeight = 0;
    scaledBySource = false;
}

}  // namespace zx::media
