#include "media/keyframe_map.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "media/av_open.h"
#include "media/tool_runner.h"

namespace zx::media {
namespace {

constexpr std::uint32_t kScanLimitMs = 120000;
constexpr int kReadThrough = 4;

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

FormatPtr Open(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (detail::OpenInput(path, &format) < 0) return nullptr;
    return FormatPtr(format);
}

// The time as ffprobe prints it ("%f"), read back: the lists then compare exactly.
double PrintedTime(int64_t pts, AVRational timeBase) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(pts) * av_q2d(timeBase));
    return std::strtod(text, nullptr);
}

void DiscardAllBut(AVFormatContext* format, int keep) {
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard =
            static_cast<int>(i) == keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

// Only MP4/MOV sample tables list every sync sample up front, and only when they describe the
// whole stream (a fragmented file adds samples as its fragments are read).
bool HasCompleteIndex(AVFormatContext* format, int video) {
    if (!std::strstr(format->iformat->name, "mov")) return false;
    AVStream* st = format->streams[video];
    const int entries = avformat_index_get_entries_count(st);
    return entries > 0 && st->nb_frames == entries;
}

// The index holds decode times; the presentation time of each sync sample comes from its own
// packet, read after a seek. The demuxer seeks by presentation time, forward to the first sync
// sample shown at or after the given time, so a seek to a sample's decode time lands on that
// sample or, with deep reordering, on an earlier one; the packets in between are read through.
bool ReadIndex(AVFormatContext* format, int video, std::vector<double>& times) {
    AVStream* st = format->streams[video];
    DiscardAllBut(format, video);
    PacketPtr packet(av_packet_alloc());
    if (!packet) return false;
    const int entries = avformat_index_get_entries_count(st);
    int next = 0;  // index entry the demuxer reads next when no seek comes in between
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(st, i);
        if (!entry || !(entry->flags & AVINDEX_KEYFRAME)) continue;
        const int64_t dts = entry->timestamp;
        // Close sync samples (all-intra streams) are cheaper to read through than to seek to.
        if (i - next > kReadThrough && av_seek_frame(format, video, dts, 0) < 0) return false;
        next = i + 1;
        bool got = false;
        while (!got && av_read_frame(format, packet.get()) >= 0) {
            const bool mine = packet->stream_index == video;
            const int64_t packetDts = packet->dts;
            const int64_t pts = packet->pts;
            const bool key = packet->flags & AV_PKT_FLAG_KEY;
            av_packet_unref(packet.get());
            if (!mine || packetDts == AV_NOPTS_VALUE || packetDts < dts) continue;
            // Past the sample, or not flagged as the index says: the list could differ.
            if (packetDts != dts || !key) return false;
            if (pts != AV_NOPTS_VALUE) times.push_back(PrintedTime(pts, st->time_base));
            got = true;
        }
        if (!got) return false;
    }
    std::sort(times.begin(), times.end());
    return true;
}

bool ScanPackets(AVFormatContext* format, int video, std::vector<double>& times) {
    if (video < 0) return true;  // nothing listed, as ffprobe lists nothing
    AVStream* st = format->streams[video];
    DiscardAllBut(format, video);
    PacketPtr packet(av_packet_alloc());
    if (!packet) return false;
    // Reading stops at the end or at damage, where ffprobe's listing stops too.
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY) &&
            packet->pts != AV_NOPTS_VALUE)
            times.push_back(PrintedTime(packet->pts, st->time_base));
        av_packet_unref(packet.get());
    }
    std::sort(times.begin(), times.end());
    return true;
}

}  // namespace

const char* KeyframeSourceName(KeyframeSource source) {
    switch (source) {
        case KeyframeSource::kIndex:
            return "index";
        case KeyframeSource::kPacketScan:
            return "scan";
        case KeyframeSource::kFfprobe:
            return "ffprobe";
        case KeyframeSource::kNone:
            break;
    }
    return "none";
}

bool KeyframesFromIndex(const std::string& path, std::vector<double>& times) {
    times.clear();
    FormatPtr format = Open(path);
    if (!format) return false;
    const int video = detail::FirstVideoStream(format.get());
    if (video < 0 || !HasCompleteIndex(format.get(), video)) return false;
    if (!ReadIndex(format.get(), video, times)) {
        times.clear();
        return false;
    }
    return true;
}

bool KeyframesFromPacketScan(const std::string& path, std::vector<double>& times) {
    times.clear();
    FormatPtr format = Open(path);
    if (!format) return false;
    if (!ScanPackets(format.get(), detail::FirstVideoStream(format.get()), times)) {
        times.clear();
        return false;
    }
    return true;
}

std::vector<std::string> KeyframeScanArgs(const std::string& ffprobePath,
                                          const std::string& mediaPath) {
    return {ffprobePath,
            "-v",
            "error",
            "-select_streams",
            "v:0",
            "-show_entries",
            "packet=pts_time,flags",
            "-of",
            "csv=p=0",
            MediaPathArg(mediaPath)};
}

std::vector<double> ParseKeyframeCsv(const std::string& output) {
    std::vector<double> times;
    std::size_t begin = 0;
    while (begin < output.size()) {
        std::size_t end = output.find('\n', begin);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(begin, end - begin);
        begin = end + 1;
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos || line.find('K', comma + 1) == std::string::npos) continue;
        char* stop = nullptr;
        const double t = std::strtod(line.c_str(), &stop);
        // "nan" or "inf" is no time, and a NaN would leave the list unsorted.
        if (stop != line.c_str() && std::isfinite(t)) times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    return times;
}

bool KeyframesFromFfprobe(const std::string& path, std::vector<double>& times) {
    times.clear();
    const std::string ffprobe = FindToolPath("ffprobe");
    if (ffprobe.empty() || path.empty()) return false;
    std::string output;
    if (!RunCaptured(KeyframeScanArgs(ffprobe, path), output, kScanLimitMs, false)) return false;
    times = ParseKeyframeCsv(output);
    return true;
}

bool ReadKeyframeMap(const std::string& path, std::vector<double>& times, KeyframeSource* source) {
    times.clear();
    KeyframeSource used = KeyframeSource::kNone;
    bool ok = false;
    if (FormatPtr format = Open(path)) {
        const int video = detail::FirstVideoStream(format.get());
        if (video >= 0 && HasCompleteIndex(format.get(), video)) {
            ok = ReadIndex(format.get(), video, times);
            if (ok) {
                used = KeyframeSource::kIndex;
            } else {
                times.clear();
                format = Open(path);  // start the scan from a freshly opened file
            }
        }
        if (!ok && format) {
            ok = ScanPackets(format.get(), video, times);
            used = ok ? KeyframeSource::kPacketScan : KeyframeSource::kNone;
        }
    }
    if (!ok) {
        times.clear();
        ok = KeyframesFromFfprobe(path, times);
        used = ok ? KeyframeSource::kFfprobe : KeyframeSource::kNone;
    }
    if (source) *source = used;
    return ok;
}

}  // namespace zx::media
