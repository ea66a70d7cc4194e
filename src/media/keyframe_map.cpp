/*
 * Lists the times of a file's video keyframes in seconds, trying the ways that read less first:
 * the container's own index, the Matroska header walk, a libavformat packet scan and at last the
 * external ffprobe. ReadKeyframeMap runs this chain and reports which way answered, while the
 * KeyframesFrom functions each run a part of it. They all clear the caller's list before they
 * start, and a failed call leaves it empty. Success with an empty list is possible and ends the
 * chain.
 */
#include "media/keyframe_map.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "media/av_open.h"
#include "media/byte_source.h"
#include "media/matroska_keyframes.h"
#include "media/mp4_keyframes.h"
#include "media/tool_runner.h"

namespace zx::media {
namespace {

constexpr std::uint32_t kScanLimitMs = 120000;

// avformat_close_input takes the address of the pointer and nulls it; here that is only the
// deleter's own copy.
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

// The demuxer drops packets of discarded streams. The setting stays on the context after the call.
void DiscardAllBut(AVFormatContext* format, int keep) {
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard =
            static_cast<int>(i) == keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

// The container's own index, or the Matroska header walk; `walk` chooses which of the two
// Matroska ways may be taken.
// `startUs` gets the container start when the headers tell it.
bool ReadContainer(const std::string& path, bool index, bool walk, std::vector<double>& times,
                   KeyframeSource& used, std::optional<std::int64_t>* startUs = nullptr) {
    FileByteSource file;
    if (!file.Open(path)) return false;
    if (index && ReadMp4Keyframes(file, times, startUs)) {
        used = KeyframeSource::kIndex;
        return true;
    }
    MatroskaWay way = MatroskaWay::kNone;
    // With `walk` false, a list that did not come from the cues is refused even though it was
    // read, so KeyframesFromIndex never answers from a header walk.
    if (ReadMatroskaKeyframes(file, times, index, &way, startUs) &&
        (walk || way == MatroskaWay::kCues)) {
        used = way == MatroskaWay::kCues ? KeyframeSource::kIndex : KeyframeSource::kHeaderWalk;
        return true;
    }
    // A refused or failed read may have left entries behind, and ScanPackets appends to the list
    // it is given.
    times.clear();
    if (startUs) startUs->reset();
    return false;
}

// Appends the keyframe times of stream `video` and sorts the list. It fails only when no packet
// can be allocated: a negative `video` or a read that ends early still counts as success.
bool ScanPackets(AVFormatContext* format, int video, std::vector<double>& times) {
    if (video < 0) return true;  // nothing listed, as ffprobe lists nothing
    AVStream* st = format->streams[video];
    DiscardAllBut(format, video);
    PacketPtr packet(av_packet_alloc());
    if (!packet) return false;
    // Reading stops at the end or at damage, where ffprobe's listing stops too.
    while (av_read_frame(format, packet.get()) >= 0) {
        // A keyframe without a presentation time can't be placed on the timeline and is left out.
        if (packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY) &&
            packet->pts != AV_NOPTS_VALUE)
            times.push_back(PrintedTicks(packet->pts, st->time_base.num, st->time_base.den));
        // Each successful read hands over a packet reference, which has to be released before the
        // next one.
        av_packet_unref(packet.get());
    }
    // Packets come in decode order, which need not be the order of presentation.
    std::sort(times.begin(), times.end());
    return true;
}

}  // namespace

const char* KeyframeSourceName(KeyframeSource source) {
    switch (source) {
        case KeyframeSource::kIndex:
            return "index";
        case KeyframeSource::kHeaderWalk:
            return "walk";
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
    KeyframeSource used = KeyframeSource::kNone;
    return ReadContainer(path, true, false, times, used);
}

bool KeyframesFromHeaderWalk(const std::string& path, std::vector<double>& times) {
    times.clear();
    KeyframeSource used = KeyframeSource::kNone;
    return ReadContainer(path, false, true, times, used);
}

bool KeyframesFromContainer(const std::string& path, std::vector<double>& times,
                            std::optional<double>* start) {
    times.clear();
    KeyframeSource used = KeyframeSource::kNone;
    std::optional<std::int64_t> startUs;
    // The container start is asked for only when the caller wants it. It arrives in microseconds
    // and leaves in seconds: 1500000 becomes 1.5. When the read fails, `start` ends up empty.
    const bool ok = ReadContainer(path, true, true, times, used, start ? &startUs : nullptr);
    if (start) {
        start->reset();
        if (startUs) *start = PrintedTicks(*startUs, 1, 1'000'000);
    }
    return ok;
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

// Keeps the lines whose flags, after the first comma, contain K. "2.002000,K__" gives 2.002,
// "2.035000,___" is skipped, and so is "N/A,K__", where strtod finds no number.
std::vector<double> ParseKeyframeCsv(const std::string& output) {
    std::vector<double> times;
    std::size_t begin = 0;
    while (begin < output.size()) {
        std::size_t end = output.find('\n', begin);
        // The last line may lack its newline; `begin` then moves past the end and the loop stops.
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

// False when ffprobe is not found, the path is empty or the run fails. A run that prints no
// keyframes is a success with an empty list.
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
    bool ok = ReadContainer(path, true, true, times, used);
    if (!ok) {
        // The context lives only inside this block, so the file is closed again before ffprobe is
        // started.
        if (FormatPtr format = Open(path)) {
            ok = ScanPackets(format.get(), detail::FirstVideoStream(format.get()), times);
            used = ok ? KeyframeSource::kPacketScan : KeyframeSource::kNone;
        }
    }
    // Reached with `ok` false only when the file could not be opened or no packet was allocated,
    // since a scan cut short by a read error has already succeeded.
    if (!ok) {
        times.clear();
        ok = KeyframesFromFfprobe(path, times);
        used = ok ? KeyframeSource::kFfprobe : KeyframeSource::kNone;
    }
    // Written on failure too, as kNone.
    if (source) *source = used;
    return ok;
}

}  // namespace zx::media
