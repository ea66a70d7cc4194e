/*
 * Turns the text answers of media probes into a CodecInfo or a sorted list of keyframe times. The
 * in-process query and ffprobe both hand over short comma-separated lines, so they share the same
 * two parsers; ffmpeg's longer listing has its own. Each probe starts from a default CodecInfo and
 * fills in only what it could read, so a failed step shows up as empty fields rather than as an
 * error.
 */
#include "export/codec_probe.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "export/ffmpeg_args.h"
#include "media/av_probe.h"
#include "media/tool_runner.h"

namespace zx::exporting {

namespace {

constexpr std::uint32_t kCodecProbeLimitMs = 15000;
constexpr std::uint32_t kKeyframeProbeLimitMs = 20000;

// Stops at either line-ending character, so output ending in "\r\n" leaves no stray "\r" in a
// codec name.
std::string_view FirstLine(std::string_view text) {
    std::size_t end = text.find_first_of("\r\n");
    return end == std::string_view::npos ? text : text.substr(0, end);
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The codec name after the first "<label>" in a stream line of ffmpeg's listing. Only lines
// that begin with "Stream #" count, so a file name or a metadata value holding "Video:" is
// never mistaken for a stream.
std::string StreamCodec(std::string_view text, std::string_view label) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For a last line without a newline this moves past the end of the text, which ends the
        // loop.
        pos = end + 1;
        std::size_t lead = line.find_first_not_of(" \t");
        // rfind with position 0 is a prefix test; the blanks are skipped first because the listing
        // indents its stream lines.
        if (lead == std::string_view::npos || line.substr(lead).rfind("Stream #", 0) != 0) continue;
        std::size_t at = line.find(label);
        if (at == std::string_view::npos) continue;
        at += label.size();
        while (at < line.size() && line[at] == ' ') ++at;
        // The name ends at the first character outside the set: "Video: h264 (High), yuv420p"
        // gives "h264".
        std::size_t stop = at;
        while (stop < line.size() && IsNameChar(line[stop])) ++stop;
        return std::string(line.substr(at, stop - at));
    }
    return "";
}

std::vector<std::string> WithProgram(const std::string& program, Args args) {
    args.insert(args.begin(), program);
    return args;
}

}  // namespace

// Text without a comma leaves `info` untouched, hasVideo included. "h264,yuv420p,-90" gives the
// codec h264, the format yuv420p and the rotation -90.
void ParseVideoProbeOutput(std::string_view output, CodecInfo& info) {
    std::string_view line = FirstLine(output);
    std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) return;
    info.videoCodecName = std::string(line.substr(0, comma));
    std::string_view rest = line.substr(comma + 1);
    const std::size_t next = rest.find(',');
    // Without a second comma `next` is npos, and substr then takes the whole rest as the pixel
    // format.
    info.pixelFormat = std::string(rest.substr(0, next));
    info.rotation = 0;
    if (next != std::string_view::npos) {
        const std::string_view degrees = rest.substr(next + 1);
        int value = 0;
        const auto [end, ec] =
            std::from_chars(degrees.data(), degrees.data() + degrees.size(), value);
        // The whole field has to be an integer: "90" is taken, while "90.5" stops at the dot and
        // leaves the rotation at 0.
        if (ec == std::errc() && end == degrees.data() + degrees.size() && value >= -360 &&
            value <= 360)
            info.rotation = value;
    }
    info.hasVideo = true;
}

void ParseAudioProbeOutput(std::string_view output, CodecInfo& info) {
    info.audioCodecName = std::string(FirstLine(output));
}

CodecInfo ParseStreamListing(std::string_view text) {
    CodecInfo info;
    info.videoCodecName = StreamCodec(text, "Video:");
    info.audioCodecName = StreamCodec(text, "Audio:");
    info.hasVideo = !info.videoCodecName.empty();
    return info;
}

std::vector<double> ParseKeyframeTimes(std::string_view output) {
    std::vector<double> times;
    const char* p = output.data();
    const char* end = p + output.size();
    while (p < end) {
        double value = 0;
        // Tried at every position, with one character skipped on failure, so separators and words
        // need no format of their own: "12.5,K" then "10.0" gives 10 and 12.5.
        auto [next, ec] = std::from_chars(p, end, value);
        if (ec == std::errc() && next > p) {
            // from_chars also accepts "inf" and "nan"; a NaN would break the ordering that
            // std::sort relies on.
            if (std::isfinite(value)) times.push_back(value);
            p = next;
        } else {
            ++p;
        }
    }
    std::sort(times.begin(), times.end());
    return times;
}

bool CodecProbeInProcess(const std::string& path, CodecInfo& info) {
    // Cleared before the query, so a failure cannot leave values from an earlier file in the
    // caller's object.
    info = CodecInfo{};
    std::string video;
    std::string audio;
    if (!media::CodecLines(path, video, audio)) return false;
    ParseVideoProbeOutput(video, info);
    ParseAudioProbeOutput(audio, info);
    return true;
}

CodecInfo CodecProbe(const std::string& path) {
    CodecInfo info;
    if (CodecProbeInProcess(path, info)) return info;
    return CodecProbeWithTools(path);
}

CodecInfo CodecProbeWithTools(const std::string& path) {
    CodecInfo info;
    const std::string ffprobe = media::FindToolPath("ffprobe");
    std::string out;
    if (ffprobe.empty()) {
        const std::string ffmpeg = media::FindToolPath("ffmpeg");
        if (ffmpeg.empty()) return info;
        // ffmpeg exits with an error without an output file; the listing is still complete.
        media::RunCaptured(WithProgram(ffmpeg, CodecFallbackArgs(path)), out, kCodecProbeLimitMs,
                           true);
        // Pixel format and rotation keep their defaults on this path, since the listing parser
        // reads codec names only.
        return ParseStreamListing(out);
    }
    // Video and audio are asked separately, so when one query fails the other's result is still
    // kept.
    if (media::RunCaptured(WithProgram(ffprobe, CodecProbeVideoArgs(path)), out,
                           kCodecProbeLimitMs))
        ParseVideoProbeOutput(out, info);
    if (media::RunCaptured(WithProgram(ffprobe, CodecProbeAudioArgs(path)), out,
                           kCodecProbeLimitMs))
        ParseAudioProbeOutput(out, info);
    return info;
}

// An empty list can mean no ffprobe, a failed query or no keyframe in the window; the caller
// cannot tell these apart.
std::vector<double> KeyframeProbe(const std::string& path, double t) {
    const std::string ffprobe = media::FindToolPath("ffprobe");
    if (ffprobe.empty()) return {};
    std::string out;
    if (!media::RunCaptured(WithProgram(ffprobe, KeyframeProbeArgs(path, t)), out,
                            kKeyframeProbeLimitMs))
        return {};
    return ParseKeyframeTimes(out);
}

}  // namespace zx::exporting
