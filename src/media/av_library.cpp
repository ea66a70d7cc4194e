/*
 * Defines the FFmpeg functions listed below under their real C names, as forwarders that fetch the
 * actual function from a shared library at run time. A caller reaches a forwarder as if it were
 * FFmpeg itself; on its first call the forwarder asks for its target, which loads the four
 * libraries if nothing has done so yet, and then keeps the pointer. When the libraries or the
 * symbol can't be found, the forwarder returns its fallback, or does nothing if it returns void,
 * so callers meet a null pointer or error code they already handle. The load is tried once per
 * process and its result is shared by every forwarder.
 */
#include "media/av_library.h"

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <string>

#include "app/base/log.h"

namespace zx::media {
namespace {

// The values index both the handle table and the list of file names, and their order is the load
// order, so a new library goes after those it depends on and before kLibCount, which sizes the
// arrays. The enum has to stay unscoped: the macros below write the enumerators as
// zx::media::kUtil and so on.
enum Lib { kUtil, kCodec, kFormat, kScale, kLibCount };

// Outcome of the one load attempt. The handles are not closed again, because the forwarders hold
// function pointers into these libraries until the process ends.
struct Libraries {
    // Indexed by Lib. After a failed load the entries from the failing library onwards are null.
    void* handle[kLibCount] = {};
    // True only when all four libraries loaded. One missing library turns off the others too, so
    // callers don't get a partly working set.
    bool ok = false;
};

// Loads the libraries on the first call and returns the same result afterwards. The file names
// carry the major version of the headers this code was compiled with: a major version of 58 for
// libavutil asks for "libavutil.so.58". Another major version may lay out its structs differently,
// and callers read struct fields directly.
const Libraries& Open() {
    // Initialising a local static is thread-safe: threads that arrive during the load wait for it.
    // A failure is kept as well, so it is logged once and libraries installed later are not
    // noticed until the program restarts.
    static const Libraries libs = [] {
        Libraries l;
        // Dependencies first, so that each library finds the ones it was linked against.
        const std::string names[kLibCount] = {
            "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
            "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR),
            "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR)};
        // Starts out true because the loop condition tests it; the first failure clears it and
        // ends the loop. If libavcodec fails at i = 1, libavformat and libswscale are not tried.
        l.ok = true;
        for (int i = 0; i < kLibCount && l.ok; ++i) {
            // RTLD_NOW resolves the library's undefined functions here, so an incomplete
            // installation fails at this point and not in the middle of a later call. RTLD_LOCAL
            // keeps its symbols out of the global scope, where the same names are defined by the
            // forwarders.
            l.handle[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!l.handle[i]) {
                // dlerror clears the message it returns, so it is called once and the result kept;
                // it may be null, which %s must not be given.
                const char* why = dlerror();
                app::Log(app::kLogError, "FFmpeg 라이브러리 %s 로드 실패 (%s)", names[i].c_str(),
                         why ? why : "?");
                l.ok = false;
            }
        }
        return l;
    }();
    return libs;
}

// Finds `name` in one library and returns it as the function pointer type F; null when the load
// failed or the library has no such symbol.
template <class F>
F Target(Lib lib, const char* name) {
    const Libraries& l = Open();
    // `ok` is tested before the handle is used because glibc takes a null handle as RTLD_DEFAULT,
    // a search of the global scope that could return the forwarder of the same name, which would
    // then call itself without end.
    return l.ok ? reinterpret_cast<F>(dlsym(l.handle[lib], name)) : nullptr;
}

}  // namespace

// Triggers the load if no forwarder has yet, so the first call can be slow. True means that the
// four libraries are loaded, not that each function below was found in them; a missing one still
// gives its fallback.
bool AvLibrariesAvailable() {
    return Open().ok;
}

}  // namespace zx::media

// The functions themselves; each looks its target up once.
#define ZX_AV(lib, ret, name, fallback, params, args)                                           \
    ret name params {                                                                           \
        static const auto target = zx::media::Target<decltype(&::name)>(zx::media::lib, #name); \
        return target ? target args : fallback;                                                 \
    }
// The form for functions without a result: with no target the call does nothing and leaves its
// arguments as they were. That suits the free functions, since the matching allocators then return
// null. In both macros `params` and `args` keep their own parentheses, so that their commas don't
// split the macro's arguments, and decltype takes the pointer type from the FFmpeg header.
// Fallbacks have to read as failure to the callers: NAN from av_display_rotation_get, for example,
// makes QuarterTurns return 0.
#define ZX_AV_VOID(lib, name, params, args)                                                     \
    void name params {                                                                          \
        static const auto target = zx::media::Target<decltype(&::name)>(zx::media::lib, #name); \
        if (target) target args;                                                                \
    }

extern "C" {

// libavutil
ZX_AV_VOID(kUtil, av_log_set_level, (int level), (level))
ZX_AV(kUtil, int, av_dict_set, AVERROR(ENOSYS),
      (AVDictionary * *pm, const char* key, const char* value, int flags), (pm, key, value, flags))
ZX_AV(kUtil, int, av_dict_copy, AVERROR(ENOSYS),
      (AVDictionary * *dst, const AVDictionary* src, int flags), (dst, src, flags))
ZX_AV_VOID(kUtil, av_dict_free, (AVDictionary * *m), (m))
ZX_AV(kUtil, AVDictionaryEntry*, av_dict_get, nullptr,
      (const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags),
      (m, key, prev, flags))
ZX_AV(kUtil, AVFrame*, av_frame_alloc, nullptr, (void), ())
ZX_AV_VOID(kUtil, av_frame_free, (AVFrame * *frame), (frame))
ZX_AV_VOID(kUtil, av_frame_move_ref, (AVFrame * dst, AVFrame* src), (dst, src))
ZX_AV_VOID(kUtil, av_frame_unref, (AVFrame * frame), (frame))
ZX_AV(kUtil, const char*, av_get_pix_fmt_name, nullptr, (enum AVPixelFormat pix_fmt), (pix_fmt))
ZX_AV(kUtil, int, av_parse_time, AVERROR(ENOSYS),
      (int64_t * timeval, const char* timestr, int duration), (timeval, timestr, duration))
ZX_AV(kUtil, int64_t, av_rescale_q, 0, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
ZX_AV(kUtil, double, av_display_rotation_get, NAN, (const int32_t matrix[9]), (matrix))
ZX_AV(kUtil, void*, av_mallocz, nullptr, (size_t size), (size))
ZX_AV_VOID(kUtil, av_freep, (void* ptr), (ptr))

// libavcodec
ZX_AV(kCodec, AVPacket*, av_packet_alloc, nullptr, (void), ())
ZX_AV(kCodec, AVPacket*, av_packet_clone, nullptr, (const AVPacket* src), (src))
ZX_AV(kCodec, int, av_grow_packet, AVERROR(ENOSYS), (AVPacket * pkt, int grow_by), (pkt, grow_by))
ZX_AV_VOID(kCodec, av_packet_free, (AVPacket * *pkt), (pkt))
ZX_AV_VOID(kCodec, av_packet_unref, (AVPacket * pkt), (pkt))
ZX_AV_VOID(kCodec, av_packet_rescale_ts, (AVPacket * pkt, AVRational tb_src, AVRational tb_dst),
           (pkt, tb_src, tb_dst))
ZX_AV(kCodec, AVCodecContext*, avcodec_alloc_context3, nullptr, (const AVCodec* codec), (codec))
ZX_AV_VOID(kCodec, avcodec_free_context, (AVCodecContext * *avctx), (avctx))
ZX_AV(kCodec, const AVCodec*, avcodec_find_decoder, nullptr, (enum AVCodecID id), (id))
ZX_AV(kCodec, const AVCodecDescriptor*, avcodec_descriptor_get, nullptr, (enum AVCodecID id), (id))
ZX_AV(kCodec, int, avcodec_open2, AVERROR(ENOSYS),
      (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),
      (avctx, codec, options))
ZX_AV_VOID(kCodec, avcodec_flush_buffers, (AVCodecContext * avctx), (avctx))
ZX_AV(kCodec, int, avcodec_parameters_to_context, AVERROR(ENOSYS),
      (AVCodecContext * codec, const AVCodecParameters* par), (codec, par))
ZX_AV(kCodec, int, avcodec_parameters_copy, AVERROR(ENOSYS),
      (AVCodecParameters * dst, const AVCodecParameters* src), (dst, src))
ZX_AV(kCodec, int, avcodec_send_packet, AVERROR(ENOSYS),
      (AVCodecContext * avctx, const AVPacket* avpkt), (avctx, avpkt))
ZX_AV(kCodec, int, avcodec_receive_frame, AVERROR(ENOSYS), (AVCodecContext * avctx, AVFrame* frame),
      (avctx, frame))

// libavformat
ZX_AV(kFormat, AVFormatContext*, avformat_alloc_context, nullptr, (void), ())
ZX_AV(kFormat, int, avformat_open_input, AVERROR(ENOSYS),
      (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt, AVDictionary** options),
      (ps, url, fmt, options))
ZX_AV(kFormat, int, avformat_find_stream_info, AVERROR(ENOSYS),
      (AVFormatContext * ic, AVDictionary** options), (ic, options))
ZX_AV_VOID(kFormat, avformat_close_input, (AVFormatContext * *s), (s))
ZX_AV(kFormat, int, avformat_seek_file, AVERROR(ENOSYS),
      (AVFormatContext * s, int stream_index, int64_t min_ts, int64_t ts, int64_t max_ts,
       int flags),
      (s, stream_index, min_ts, ts, max_ts, flags))
ZX_AV(kFormat, int, av_seek_frame, AVERROR(ENOSYS),
      (AVFormatContext * s, int stream_index, int64_t timestamp, int flags),
      (s, stream_index, timestamp, flags))
ZX_AV(kFormat, int, av_read_frame, AVERROR(ENOSYS), (AVFormatContext * s, AVPacket* pkt), (s, pkt))
ZX_AV(kFormat, int, avformat_alloc_output_context2, AVERROR(ENOSYS),
      (AVFormatContext * *ctx, const AVOutputFormat* oformat, const char* format_name,
       const char* filename),
      (ctx, oformat, format_name, filename))
ZX_AV_VOID(kFormat, avformat_free_context, (AVFormatContext * s), (s))
ZX_AV(kFormat, AVStream*, avformat_new_stream, nullptr, (AVFormatContext * s, const AVCodec* c),
      (s, c))
ZX_AV(kFormat, uint8_t*, av_stream_new_side_data, nullptr,
      (AVStream * stream, enum AVPacketSideDataType type, size_t size), (stream, type, size))
ZX_AV(kFormat, uint8_t*, av_stream_get_side_data, nullptr,
      (const AVStream* stream, enum AVPacketSideDataType type, size_t* size), (stream, type, size))
ZX_AV(kFormat, int, avformat_write_header, AVERROR(ENOSYS),
      (AVFormatContext * s, AVDictionary** options), (s, options))
ZX_AV(kFormat, int, av_interleaved_write_frame, AVERROR(ENOSYS),
      (AVFormatContext * s, AVPacket* pkt), (s, pkt))
ZX_AV(kFormat, int, av_write_trailer, AVERROR(ENOSYS), (AVFormatContext * s), (s))
ZX_AV(kFormat, int, avio_open, AVERROR(ENOSYS), (AVIOContext * *s, const char* url, int flags),
      (s, url, flags))
ZX_AV(kFormat, int, avio_open2, AVERROR(ENOSYS),
      (AVIOContext * *s, const char* url, int flags, const AVIOInterruptCB* cb,
       AVDictionary** options),
      (s, url, flags, cb, options))
ZX_AV(kFormat, int, avio_closep, AVERROR(ENOSYS), (AVIOContext * *s), (s))
ZX_AV(kFormat, enum AVCodecID, av_codec_get_id, AV_CODEC_ID_NONE,
      (const struct AVCodecTag* const* tags, unsigned int tag), (tags, tag))
ZX_AV(kFormat, int, av_codec_get_tag2, 0,
      (const struct AVCodecTag* const* tags, enum AVCodecID id, unsigned int* tag), (tags, id, tag))

// libswscale
ZX_AV(kScale, struct SwsContext*, sws_getContext, nullptr,
      (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
       enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,
       const double* param),
      (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
ZX_AV(kScale, struct SwsContext*, sws_getCachedContext, nullptr,
      (struct SwsContext * context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW,
       int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter,
       SwsFilter* dstFilter, const double* param),
      (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
ZX_AV_VOID(kScale, sws_freeContext, (struct SwsContext * swsContext), (swsContext))
ZX_AV(kScale, int, sws_isSupportedInput, 0, (enum AVPixelFormat pix_fmt), (pix_fmt))
ZX_AV(kScale, int, sws_isSupportedOutput, 0, (enum AVPixelFormat pix_fmt), (pix_fmt))
ZX_AV(kScale, int, sws_scale, AVERROR(ENOSYS),
      (struct SwsContext * c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
       int srcSliceH, uint8_t* const dst[], const int dstStride[]),
      (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))

}  // extern "C"
