/*
 * Remuxes MPEG-TS pieces, one after another, into a single MPEG-TS file, passing the packets of
 * each piece's first H.264 stream through one shared H264Splice and dropping those of other
 * streams. The first piece sets up the output stream and has the header written; the trailer
 * follows the last piece. Smart pointers release contexts and packets on every return, but a
 * failure midway leaves on disk whatever was already written.
 */
#include "export/h264_splice_piece.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <memory>

#include "export/h264_splice.h"

namespace zx::exporting {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
// The file handle goes first, because avformat_free_context does not close pb and would lose the
// only pointer to it.
struct OutputCloser {
    void operator()(AVFormatContext* f) const {
        if (!f) return;
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

bool SpliceH264Pieces(const std::vector<std::string>& pieces, const std::string& output,
                      std::string& why) {
    std::unique_ptr<AVFormatContext, OutputCloser> out;
    {
        AVFormatContext* o = nullptr;
        if (avformat_alloc_output_context2(&o, nullptr, "mpegts", output.c_str()) < 0 || !o) {
            why = "the output piece could not be made";
            return false;
        }
        out.reset(o);
    }
    // As the piece commands write MPEG-TS: no mux delay, the times as they are.
    out->max_delay = 0;
    AVStream* outStream = nullptr;
    // One splice serves all the pieces, so its state carries over a piece boundary; a fresh one
    // per piece would treat each piece as a new start.
    H264Splice splice;
    std::unique_ptr<AVPacket, PacketFreer> pkt(av_packet_alloc());
    std::unique_ptr<AVPacket, PacketFreer> rewritten(av_packet_alloc());
    std::vector<std::uint8_t> data;
    for (const std::string& piece : pieces) {
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, piece.c_str(), nullptr, nullptr) < 0) {
            why = "a tail piece did not open";
            return false;
        }
        std::unique_ptr<AVFormatContext, InputCloser> in(raw);
        if (avformat_find_stream_info(in.get(), nullptr) < 0) {
            why = "a tail piece did not open";
            return false;
        }
        int video = -1;
        for (unsigned s = 0; s < in->nb_streams; ++s) {
            if (in->streams[s]->codecpar->codec_id == AV_CODEC_ID_H264) {
                video = static_cast<int>(s);
                break;
            }
        }
        if (video < 0) {
            why = "a tail piece without H.264 video";
            return false;
        }
        AVStream* inStream = in->streams[video];
        // The header has to be out before any packet is written, and it needs the stream's
        // parameters, so both wait for the first piece. Later pieces reuse this stream.
        if (!outStream) {
            outStream = avformat_new_stream(out.get(), nullptr);
            if (!outStream || avcodec_parameters_copy(outStream->codecpar, inStream->codecpar) < 0)
                return false;
            // A tag belongs to the container it was read from; 0 lets the muxer pick its own.
            outStream->codecpar->codec_tag = 0;
            outStream->time_base = inStream->time_base;
            if (avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE) < 0 ||
                avformat_write_header(out.get(), nullptr) < 0) {
                why = "the output piece could not be written";
                return false;
            }
        }
        while (av_read_frame(in.get(), pkt.get()) >= 0) {
            if (pkt->stream_index != video) {
                av_packet_unref(pkt.get());
                continue;
            }
            // The 0 stands where RecoveryCopy passes the size of its length prefixes: units in
            // MPEG-TS sit behind start codes instead.
            if (!splice.Rewrite(pkt->data, static_cast<std::size_t>(pkt->size), 0, data)) {
                why = splice.Why();
                av_packet_unref(pkt.get());
                return false;
            }
            // The packet is blank here, on the first pass and after each write, so growing it by
            // the data's size gives exactly that size.
            if (av_grow_packet(rewritten.get(), static_cast<int>(data.size())) < 0) return false;
            std::memcpy(rewritten->data, data.data(), data.size());
            rewritten->pts = pkt->pts;
            rewritten->dts = pkt->dts;
            rewritten->duration = pkt->duration;
            rewritten->flags = pkt->flags;
            rewritten->stream_index = 0;
            // The muxer may replace the stream's time base while writing the header, so the value
            // is read back from outStream rather than assumed equal to the input's.
            av_packet_rescale_ts(rewritten.get(), inStream->time_base, outStream->time_base);
            av_packet_unref(pkt.get());
            // This call takes over the packet's buffer and leaves the packet blank, even on
            // failure, so no unref follows.
            const int written = av_interleaved_write_frame(out.get(), rewritten.get());
            if (written < 0) {
                why = "the output piece could not be written";
                return false;
            }
        }
    }
    if (!outStream) {
        why = "no tail piece";
        return false;
    }
    if (av_write_trailer(out.get()) < 0) {
        why = "the output piece could not be written";
        return false;
    }
    return true;
}

}  // namespace zx::exporting
