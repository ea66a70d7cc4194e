/*
 * Runs the ffprobe tool and reads its text output for two questions: what a file contains, and
 * when its last video frame is shown. Each question has a function that builds the arguments, one
 * that parses the output without running anything, and one that joins the two through RunCaptured.
 * The arguments and the parser belong together, since the parser matches the exact line forms that
 * the chosen output format prints. Both parsers go through ForEachLine and ReadNumber.
 */
#include "media/ffprobe_probe.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "media/tool_locks.h"
#include "media/tool_runner.h"

namespace zx::media {
namespace {

constexpr std::uint32_t kProbeLimitMs = 15000;
constexpr std::uint32_t kLastFrameLimitMs = 3000;

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Calls `fn` for each line of `text` (split at '\n', one trailing '\r' dropped).
template <class Fn>
void ForEachLine(const std::string& text, Fn fn) {
    // A final newline adds no empty line, but empty lines in between are passed on: "a\n\nb" gives
    // "a", "" and "b".
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fn(line);
        begin = end + 1;
    }
}

// Fields gathered for the stream being read; the defaults stand for whatever ffprobe leaves out.
struct StreamRecord {
    std::string codecType;
    int width = 0;
    int height = 0;
    float fps = 0.0f;
    bool attachedPic = false;
};

// A value as a C string for the strto* functions (line views are not terminated).
std::string Rest(std::string_view line, std::size_t prefixLength) {
    return std::string(line.substr(prefixLength));
}

// A number at the start of `text`. "nan" and "inf" are no times or durations: taking them
// would put a non-number into the media's duration or the frame position.
bool ReadNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // "N/A" leaves `end` at the start and is refused, as is "1e999", which overflows to infinity.
    // Text after the number is ignored.
    return end != text.c_str() && std::isfinite(value);
}

}  // namespace

std::vector<std::string> FfprobeProbeArgs(const std::string& ffprobePath,
                                          const std::string& mediaPath) {
    // noprint_wrappers=0 keeps the [STREAM] and [/STREAM] lines, by which the parser tells one
    // stream's fields from the next.
    return {ffprobePath,
            "-v",
            "error",
            "-show_entries",
            "format=duration:stream=codec_type,width,height,avg_frame_rate:stream_disposition="
            "attached_pic",
            "-of",
            "default=noprint_wrappers=0",
            MediaPathArg(mediaPath)};
}

bool ParseFfprobeProbe(const std::string& output, MediaInfo& info) {
    info = MediaInfo{};
    StreamRecord stream;
    bool pictureTaken = false;
    // Stores the gathered stream and clears the record. The first video stream with a real size
    // wins; an attached picture is passed over, so a song with cover art counts as audio only.
    auto finish = [&] {
        if (stream.codecType == "video" && !stream.attachedPic && !pictureTaken &&
            stream.width > 0 && stream.height > 0) {
            info.width = stream.width;
            info.height = stream.height;
            info.fps = stream.fps;
            info.hasVideo = true;
            pictureTaken = true;
        } else if (stream.codecType == "audio") {
            info.hasAudio = true;
        }
        stream = StreamRecord{};
    };
    ForEachLine(output, [&](std::string_view line) {
        // Both markers end a record. At the opening one the record is normally empty, which stores
        // nothing.
        if (line == "[STREAM]" || line == "[/STREAM]") {
            finish();
        } else if (StartsWith(line, "codec_type=")) {
            stream.codecType = std::string(line.substr(11));
        } else if (StartsWith(line, "width=")) {
            stream.width = std::atoi(Rest(line, 6).c_str());
        } else if (StartsWith(line, "height=")) {
            stream.height = std::atoi(Rest(line, 7).c_str());
        } else if (StartsWith(line, "avg_frame_rate=")) {
            int num = 0;
            int den = 1;
            int read = std::sscanf(Rest(line, 15).c_str(), "%d/%d", &num, &den);
            // "30000/1001" gives about 29.97. A plain "25" fills only `num` and leaves `den` at 1,
            // and "0/0" leaves the rate at 0.
            if (read >= 1 && den > 0) stream.fps = static_cast<float>(num) / den;
        } else if (StartsWith(line, "DISPOSITION:attached_pic=")) {
            stream.attachedPic = line.back() == '1';
        } else if (StartsWith(line, "duration=")) {
            double duration = 0.0;
            info.duration = ReadNumber(Rest(line, 9), duration) ? duration : 0.0;
        }
    });
    // Takes in a last stream whose closing marker did not arrive; after a complete output it
    // changes nothing.
    finish();
    // An unknown duration was stored as 0 and fails here. Video is accepted with or without sound,
    // and sound alone is enough.
    return info.duration > 0 && ((info.hasVideo && info.width > 0 && info.height > 0) ||
                                 (!info.hasVideo && info.hasAudio));
}

bool ProbeWithFfprobe(const std::string& path, MediaInfo& info) {
    info = MediaInfo{};
    const std::string ffprobe = FindToolPath("ffprobe");
    if (ffprobe.empty() || path.empty()) return false;
    // Held until the function returns, so it covers the whole tool run; the cheap checks come
    // before it and do not wait.
    std::lock_guard<std::mutex> hold(ToolLocks::Lock(0));
    std::string output;
    if (!RunCaptured(FfprobeProbeArgs(ffprobe, path), output, kProbeLimitMs, false)) return false;
    return ParseFfprobeProbe(output, info);
}

std::vector<std::string> LastVideoFrameArgs(const std::string& ffprobePath,
                                            const std::string& mediaPath, double windowStart) {
    char window[64];
    // "%%" prints one percent sign: a start of 7.5 gives "+7.500%+60". The plus signs mark
    // offsets, the second counted from the interval's start, so the read covers up to 60 seconds.
    std::snprintf(window, sizeof window, "+%.3f%%+60", windowStart);
    return {ffprobePath,
            "-v",
            "error",
            "-select_streams",
            "v:0",
            "-read_intervals",
            window,
            "-show_entries",
            "packet=pts_time:format=start_time",
            "-of",
            "compact",
            MediaPathArg(mediaPath)};
}

// Takes the largest time, not the last one listed, because packets come in decoding order and
// B-frames are shown before packets listed ahead of them.
double ParseLastVideoFrameTime(const std::string& output) {
    double largest = -1.0;
    double startTime = 0.0;
    ForEachLine(output, [&](std::string_view line) {
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return;
        double v = 0.0;
        if (!ReadNumber(Rest(line, eq + 1), v)) return;
        if (StartsWith(line, "packet|pts_time=")) {
            if (v > largest) largest = v;
        } else if (StartsWith(line, "format|start_time=")) {
            // Only remembered here and subtracted after the loop, so the result does not depend on
            // where the format line stands.
            startTime = v;
        }
    });
    if (largest < 0) return -1.0;
    // Makes the time relative to the start of the file: 11.36 with a start of 1.4 gives 9.96. A
    // frame before the start gives 0, since a negative result means no answer.
    return largest - startTime > 0 ? largest - startTime : 0.0;
}

double ProbeLastVideoFrameTime(const std::string& path, double duration) {
    const std::string ffprobe = FindToolPath("ffprobe");
    // Written as !(duration > 0) so that NaN is refused too.
    if (ffprobe.empty() || !(duration > 0) || path.empty()) return -1.0;
    // Only the last five seconds are listed: a duration of 12.5 starts at 7.5, and one of 3 starts
    // at 0.
    const double windowStart = duration > 5 ? duration - 5 : 0.0;
    std::string output;
    if (!RunCaptured(LastVideoFrameArgs(ffprobe, path, windowStart), output, kLastFrameLimitMs,
                     false) ||
        output.empty())
        return -1.0;
    return ParseLastVideoFrameTime(output);
}

}  // namespace zx::media
