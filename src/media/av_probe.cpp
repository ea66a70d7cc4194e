/*
 * Turns what libavformat reports about a file into ffprobe-style text. A query borrows or opens a
 * context through an InputHandle, picks a stream with FirstOfType and prints fields with CodecName
 * or TimeText. The packet window does more: IntervalTime turns its bounds into microseconds, the
 * discard flags are set, then comes the seek, then the read loop; that order matters, because the
 * seek depends on the flags. While packets are read, HoldsIdr looks inside H.264 keyframes to tell
 * IDR pictures from recovery points.
 */
#include "media/av_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "media/av_open.h"

namespace zx::media {
namespace {

// av_packet_free also drops the packet's data reference and nulls the pointer it is given, which
// here is only the local copy.
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

int FirstOfType(const AVFormatContext* format, AVMediaType type) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == type) return static_cast<int>(i);
    }
    return -1;
}

// ffprobe's time field: "%f" of the seconds, or N/A.
std::string TimeText(int64_t ts, AVRational tb) {
    // A missing timestamp must be caught before the arithmetic, where it would come out as a huge
    // negative number. Otherwise 3003 ticks of 1/90000 s print as "0.033367".
    if (ts == AV_NOPTS_VALUE) return "N/A";
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(ts) * av_q2d(tb));
    return text;
}

// The name comes from the codec descriptor, so it does not depend on a decoder for that codec
// being built in.
std::string CodecName(const AVCodecParameters* par) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id);
    return d ? d->name : "unknown";
}

// The "%.6f" text the ffprobe query is given, read back the way ffprobe reads it.
bool IntervalTime(double seconds, int64_t& us) {
    // Going through text rounds to whole microseconds: 1.0000004 becomes "1.000000" and then
    // 1000000. The final 1 makes av_parse_time read a duration, not a date.
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return av_parse_time(&us, text, 1) >= 0;
}

// Whether an H.264 packet holds an IDR slice (NAL type 5); `sliced` tells whether it holds
// a slice at all. Length-prefixed (avcC extradata) or Annex B data.
bool HoldsIdr(const AVCodecParameters* par, const AVPacket* pkt, bool& sliced) {
    sliced = false;
    const uint8_t* d = pkt->data;
    const int n = pkt->size;
    // The low five bits of the header byte are the NAL type: 0x65 gives 5 (IDR), 0x41 gives 1
    // (another slice), 0x67 gives 7 (a parameter set, no slice).
    auto nal = [&](uint8_t header) {
        const int type = header & 0x1f;
        if (type >= 1 && type <= 5) sliced = true;
        return type == 5;
    };
    // avcC extradata begins with version 1, while Annex B extradata begins with a zero byte. The
    // low two bits of byte 4 hold the length size minus one, so 0xff means 4-byte lengths.
    if (par->extradata_size >= 7 && par->extradata[0] == 1) {
        const int lengthSize = (par->extradata[4] & 3) + 1;
        for (int at = 0; at + lengthSize < n;) {
            int64_t length = 0;
            for (int k = 0; k < lengthSize; ++k) length = (length << 8) | d[at + k];
            at += lengthSize;
            // The sum is done in 64 bits, so a 4-byte length near 2^32 cannot wrap. A zero length
            // or one past the packet ends the walk; `sliced` keeps what was found before.
            if (length <= 0 || at + length > n) break;
            if (nal(d[at])) return true;
            at += static_cast<int>(length);
        }
        return false;
    }
    for (int i = 0; i + 3 < n; ++i) {
        // A four-byte start code (0 0 0 1) matches at its second byte. After a match, the skip of
        // 2 and the loop's own step land on the NAL header.
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            if (nal(d[i + 3])) return true;
            i += 2;
        }
    }
    return false;
}

}  // namespace

// A file without a video or audio stream still succeeds and leaves that string empty; false means
// only that the open failed.
bool CodecLines(const std::string& path, std::string& video, std::string& audio) {
    video.clear();
    audio.clear();
    detail::InputHandle format;
    if (format.Open(path, detail::InputUse::kHeaderOnly, 1) < 0) return false;
    if (const int v = FirstOfType(format.get(), AVMEDIA_TYPE_VIDEO); v >= 0) {
        const AVCodecParameters* par = format->streams[v]->codecpar;
        const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
        video = CodecName(par) + "," + (pix ? pix : "unknown");
        std::size_t size = 0;
        const uint8_t* matrix =
            av_stream_get_side_data(format->streams[v], AV_PKT_DATA_DISPLAYMATRIX, &size);
        // The matrix is nine 32-bit values, so shorter side data would be read past its end. A
        // matrix that cannot be inverted gives NaN, which has no whole-degree value and is left
        // out.
        if (matrix && size >= 9 * sizeof(int32_t)) {
            const double degrees =
                av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
            if (std::isfinite(degrees)) video += "," + std::to_string(std::lround(degrees));
        }
        video += "\n";
    }
    if (const int a = FirstOfType(format.get(), AVMEDIA_TYPE_AUDIO); a >= 0)
        audio = CodecName(format->streams[a]->codecpar) + "\n";
    return true;
}

bool FormatStartCsv(const std::string& path, std::string& out) {
    out.clear();
    detail::InputHandle format;
    if (format.Open(path, detail::InputUse::kHeaderOnly, 1) < 0) return false;
    // The container's start time is in microseconds: 1400000 prints as "format,1.400000".
    out = "format," + TimeText(format->start_time, AV_TIME_BASE_Q) + "\n";
    return true;
}

bool VideoPacketWindowCsv(const std::string& path, double from, double to, std::string& out,
                          bool fromFileStart, std::vector<double>* recoveryPoints) {
    out.clear();
    int64_t start = 0;
    int64_t end = 0;
    if (!IntervalTime(from, start) || !IntervalTime(to, end)) return false;
    detail::InputHandle format;
    // Without a seek nothing rewinds the context, so a kept one that has already been read from
    // will not do; kFromFirstPacket makes the handle open a new one then.
    const auto use =
        fromFileStart ? detail::InputUse::kFromFirstPacket : detail::InputUse::kSeekThenRead;
    if (format.Open(path, use, 1) < 0) return false;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!packet) return false;
    const int video = FirstOfType(format.get(), AVMEDIA_TYPE_VIDEO);
    // ffprobe drops the streams it does not list before it seeks; the seek then follows the
    // listed stream (and fails where ffprobe's fails, as on cover art).
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        // Both values are written because a borrowed context may still carry the flags of an
        // earlier query, perhaps for another stream.
        format->streams[i]->discard =
            static_cast<int>(i) == video ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    // Stream -1 makes the times microseconds. The limits are wide open, so the seek may land on
    // either side of `start`.
    if (!fromFileStart && avformat_seek_file(format.get(), -1, -INT64_MAX, start, INT64_MAX, 0) < 0)
        return false;
    // Like ffprobe: the window ends at the first video packet shown at or after its end; a
    // packet without a time keeps the last one seen (the container start at first).
    int64_t current = format->start_time;
    // Without a video stream no packet is read and the output is just the format line.
    while (video >= 0 && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == video) {
            const AVRational tb = format->streams[video]->time_base;
            if (packet->pts != AV_NOPTS_VALUE)
                current = av_rescale_q(packet->pts, tb, AV_TIME_BASE_Q);
            // The packet that ends the window is not listed: with `end` at 2000000, pts 180000 in
            // 1/90000 s rescales to exactly 2000000 and stops the loop.
            if (current != AV_NOPTS_VALUE && current >= end) {
                av_packet_unref(packet.get());
                break;
            }
            const std::string pts = TimeText(packet->pts, tb);
            out += "packet," + pts + "," + TimeText(packet->dts, tb) + "," +
                   ((packet->flags & AV_PKT_FLAG_KEY) ? "K" : "_") +
                   ((packet->flags & AV_PKT_FLAG_DISCARD) ? "D" : "_") + "\n";
            const AVCodecParameters* par = format->streams[video]->codecpar;
            bool sliced = false;
            // HoldsIdr has to run before `sliced` is tested, since it sets it. A keyframe packet
            // in which no slice was found is not reported.
            if (recoveryPoints && par->codec_id == AV_CODEC_ID_H264 &&
                (packet->flags & AV_PKT_FLAG_KEY) && packet->pts != AV_NOPTS_VALUE &&
                !HoldsIdr(par, packet.get(), sliced) && sliced) {
                // Reading the printed text back gives the same double a parser gets from the
                // packet line. The pts test above keeps "N/A" out, which atof would turn into 0.
                recoveryPoints->push_back(std::atof(pts.c_str()));
            }
        }
        av_packet_unref(packet.get());
    }
    out += "format," + TimeText(format->start_time, AV_TIME_BASE_Q) + "\n";
    return true;
}

}  // namespace zx::media
