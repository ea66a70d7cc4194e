#pragma once
// What the export needs to know about a source before cutting it: its codecs and pixel format,
// and the keyframes near a segment start. The codecs come from the linked libav libraries
// (milliseconds), else from ffprobe (ffmpeg's stream listing when ffprobe is missing), which
// blocks for at most 15 s; the keyframes ask ffprobe (at most 20 s).
//
// Called on the export job thread and the analysis thread; no state is kept. A failed or timed
// out query gives empty fields or an empty list and is not logged.
#include <string>
#include <string_view>
#include <vector>

namespace zx::exporting {

struct CodecInfo {
    std::string videoCodecName;  // ffmpeg codec name such as "h264"; empty if none
    std::string audioCodecName;  // empty if none
    std::string pixelFormat;     // empty if unknown
    bool hasVideo = false;
    // The video's display matrix as a rotation in degrees (as ffprobe prints it), 0 without
    // one. Stream copies keep it; pieces that pass through MPEG-TS lose it.
    int rotation = 0;
};

CodecInfo CodecProbe(const std::string& path);
// The two ways CodecProbe takes, apart: in process (false when the file cannot be opened in
// process; `info` then stays empty), and the external tools alone.
bool CodecProbeInProcess(const std::string& path, CodecInfo& info);
CodecInfo CodecProbeWithTools(const std::string& path);
// Keyframe times (seconds, ascending) from about t − 1 to t + 30; empty without ffprobe.
std::vector<double> KeyframeProbe(const std::string& path, double t);

// Parsers of the tools' output, apart so that they can be tested on fixed text.
// ffprobe's "codec,pix_fmt[,rotation]" line of the video query.
void ParseVideoProbeOutput(std::string_view output, CodecInfo& info);
// ffprobe's codec line of the audio query.
void ParseAudioProbeOutput(std::string_view output, CodecInfo& info);
// ffmpeg's stream listing ("Stream #0:0: Video: h264 ..."): codec names only.
CodecInfo ParseStreamListing(std::string_view text);
// Every decimal number in the text, in ascending order.
std::vector<double> ParseKeyframeTimes(std::string_view output);

}  // namespace zx::exporting
