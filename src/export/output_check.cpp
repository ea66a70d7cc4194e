#include "export/output_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "export/timed_input.h"

namespace zx::exporting {
namespace {

double StreamSeconds(const AVStream* s) {
    if (s->duration == AV_NOPTS_VALUE || s->duration <= 0) return 0.0;
    return static_cast<double>(s->duration) * av_q2d(s->time_base);
}

// Whether the header leaves a stream's kind or every length unknown.
bool NeedsStreamInfo(const AVFormatContext* format) {
    if ((format->ctx_flags & AVFMTCTX_NOHEADER) || format->nb_streams == 0) return true;
    bool length = format->duration != AV_NOPTS_VALUE && format->duration > 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_UNKNOWN) return true;
        length = length || StreamSeconds(s) > 0.0;
    }
    return !length;
}

// Whether a player could start decoding the stream: a copy can lose what a decoder needs to
// open (a WMA stream through NUT loses its block size), and every packet is still there. A
// codec this FFmpeg has no decoder for is not held against the file.
bool DecoderOpens(const AVStream* s) {
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    if (!codec) return true;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return true;
    context->thread_count = 1;
    const bool ok = avcodec_parameters_to_context(context, s->codecpar) >= 0 &&
                    avcodec_open2(context, codec, nullptr) >= 0;
    avcodec_free_context(&context);
    return ok;
}

}  // namespace

OutputFacts ReadOutputFacts(const std::string& path) {
    OutputFacts facts;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_size == 0) return facts;
    const TimedInput input(path, std::chrono::seconds(10));
    if (!input) return facts;
    AVFormatContext* format = input.get();
    // A container with a header (MP4, Matroska, FLAC) names its streams and lengths there;
    // only one without (MPEG-TS) or without lengths needs the frames decoded to learn them.
    // The packets read below show that the streams hold something either way.
    if (NeedsStreamInfo(format) && avformat_find_stream_info(format, nullptr) < 0) {
        return facts;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVMediaType type = format->streams[i]->codecpar->codec_type;
        if ((type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) &&
            !DecoderOpens(format->streams[i])) {
            return facts;
        }
    }
    facts.readable = true;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        facts.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    bool hasVideoStream = false;
    bool hasAudioStream = false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        const AVMediaType type = s->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            hasVideoStream = true;
            facts.duration = std::max(facts.duration, StreamSeconds(s));
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            hasAudioStream = true;
            facts.duration = std::max(facts.duration, StreamSeconds(s));
        }
    }
    // A stream counts only with a packet in it: a muxer writes the header of a stream that
    // never received anything.
    AVPacket* packet = av_packet_alloc();
    for (int n = 0;
         packet && n < 4000 && (facts.video != hasVideoStream || facts.audio != hasAudioStream);
         ++n) {
        if (av_read_frame(format, packet) < 0) break;
        const AVStream* s = format->streams[packet->stream_index];
        const AVMediaType type = s->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            facts.video = true;
        if (type == AVMEDIA_TYPE_AUDIO) facts.audio = true;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return facts;
}

double LengthTolerance(double fps, std::size_t segments) {
    const double frame = fps > 1.0 && std::isfinite(fps) ? 1.0 / fps : 0.04;
    constexpr double kAudioFrame = 0.05;  // an AAC or MP3 frame, with room for priming
    return static_cast<double>(std::max<std::size_t>(segments, 1)) * (2.0 * frame + kAudioFrame);
}

std::string OutputProblem(const OutputPromise& promise, const OutputFacts& facts,
                          std::string& detail) {
    detail.clear();
    if (!promise.check) return "";
    if (!facts.readable) return "출력 파일을 미디어로 읽을 수 없습니다";
    if (promise.video && !facts.video)
        return "출력 파일에 영상이 없습니다 — 원본 구간에 영상 패킷이 없을 수 있습니다";
    if (promise.audio && !facts.audio) return "출력 파일에 오디오가 없습니다";
    if (!promise.video && !promise.audio) return "";
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%.3f s of %.3f s", facts.duration, promise.duration);
    if (facts.duration < promise.duration - promise.tolerance) {
        detail = numbers;
        return "출력 파일이 계획보다 짧습니다 — 원본이 잘렸거나 바뀌었을 수 있습니다";
    }
    if (promise.exactLength && facts.duration > promise.duration + promise.tolerance) {
        detail = numbers;
        return "출력 파일이 계획보다 깁니다";
    }
    return "";
}

}  // namespace zx::exporting
