#pragma once
// Every ffmpeg and ffprobe command line of an export, built as argument vectors from small
// named pieces. A vector holds the arguments after the program; each path is one argument.
// The export runner puts the ffmpeg path and "-y -hide_banner -nostats" in front.
//
// Times and durations print as "%.6f" of the value clamped to at least 0.
// Paths pass through media::MediaPathArg: a relative path gets "file:" in front so that ffmpeg
// can never read it as an option ("-x.mp4") or a protocol ("concat:a|b", "http:x").
//
// Pure functions, safe on any thread, except WriteConcatList (writes a file).
#include <string>
#include <string_view>
#include <vector>

#include "export/export_planning.h"
#include "export/export_settings.h"
#include "media/tool_runner.h"

namespace zx::exporting {

using Args = std::vector<std::string>;

// "%.6f" of max(0, seconds).
std::string FormatSeconds(double seconds);
// Lower-cased text after the last '.' of the file name, "" when there is none.
std::string PathExtensionLower(std::string_view path);
// Appends `more` to `args`.
void Append(Args& args, const Args& more);
// The output option that gives the first video stream of an MP4 or MOV output a display
// matrix of `degrees` (nothing for 0 or other containers): what a stream copied out of
// MPEG-TS pieces, which carry none, needs to show as its source did.
void AppendRotation(Args& args, int degrees, std::string_view output);

// A whole command as one line that a shell parses back into the same argument vector, for
// log lines (the tool runner's quoting, so every command of the program logs alike).
using media::ShellQuoteCommand;

// --- Probe queries (arguments after the ffprobe / ffmpeg path) ---
// First video stream's codec name and pixel format, csv.
Args CodecProbeVideoArgs(const std::string& path);
// First audio stream's codec name, csv.
Args CodecProbeAudioArgs(const std::string& path);
// ffmpeg's stream listing on standard error (used when ffprobe is missing).
Args CodecFallbackArgs(const std::string& path);
// Keyframe times from max(t − 1, 0) to t + 30.
Args KeyframeProbeArgs(const std::string& path, double t);
// The hardware-encoder test: 0.2 s of a synthetic 256×144 picture into the null muxer.
Args EncoderTestArgs(const std::string& encoderName);

// --- Encoder, audio and filter arguments of convert mode ---
struct VideoEncoderChoice {
    Args args;         // empty for an unknown codec value
    std::string name;  // shown as "[ENCODER] " + name; empty for an unknown codec value
};
// The arguments for the settings' codec and quality, given whether the NVENC encoder of that
// family passed its test (ignored for AV1).
VideoEncoderChoice VideoEncoderArgsFor(const ExportSettings& settings, bool nvencAvailable);
// The same, running (once per process and family) the NVENC test of encoder_probe.h.
VideoEncoderChoice VideoEncoderArgs(const ExportSettings& settings);

// Audio arguments of an output that is not joined: -an, mp3, copy at speed 1, else aac.
Args AudioArgs(const ExportSettings& settings);
// Audio arguments of a segment encoded for joining: normalised to 48 kHz stereo; mp3 for an
// audio-only item whose output extension is mp3; AudioArgs ("-an") for a video item with
// removeAudio.
Args JoinAudioArgs(const ExportSettings& settings, bool audioOnlyItem,
                   std::string_view outputExtension);

// atempo filters whose product is the speed, each factor within [0.5, 2]. A speed that is not
// a positive finite number counts as 1.
std::string AtempoChain(double speed);

// The frame every joined convert segment is scaled, padded and resampled to.
struct JoinedFrame {
    int width = 0;
    int height = 0;
    double fps = 30.0;
};
JoinedFrame ComputeJoinedFrame(const ExportSettings& settings,
                               const std::vector<ExportItem>& items);
// The scale (and, when joining, pad) filters of convert mode; "" when the size is kept.
std::string ScaleFilters(const ExportSettings& settings, bool joining, const JoinedFrame& frame);
// The convert-mode video filter chain; never empty.
std::string VideoFilterChain(const ExportSettings& settings, bool joining,
                             const JoinedFrame& frame);

// --- Export command templates (arguments for the export runner) ---
// Fast copy of [start, start + duration) of a source. `intermediate`: the output is a piece
// for joining (then " -f mpegts" for a .ts piece), else a final output (then faststart for
// .mp4).
struct FastCopySpec {
    std::string source;
    double start = 0.0;
    double duration = 0.0;
    bool removeAudio = false;
    bool intermediate = false;
    std::string output;
};
Args FastCopyArgs(const FastCopySpec& spec);

// Joins the files of a concat list by stream copy into a final output (faststart for .mp4
// and .m4a), with the sources' display rotation (AppendRotation) that MPEG-TS pieces lose.
// `frameRate` ("25", "30000/1001"): the rate an AVI output states (AVI counts time in frames).
Args ConcatJoinArgs(const std::string& listPath, const std::string& output, int rotation = 0,
                    const std::string& frameRate = "");

// Re-encodes a segment with video, cut by time at the input seek. `outputDuration` is the
// length in the output (the source length divided by the speed). `audioArgs`: AudioArgs, or
// JoinAudioArgs when `intermediate`. (The export job cuts by frame and sample instead, from
// the source's timing model: convert_args.h.)
struct ConvertVideoSpec {
    std::string source;
    double start = 0.0;
    double outputDuration = 0.0;
    std::string filterChain;
    Args videoArgs;
    Args audioArgs;
    double speed = 1.0;
    bool removeAudio = false;
    bool intermediate = false;
    std::string output;
};
Args ConvertVideoArgs(const ConvertVideoSpec& spec);

// Re-encodes (or copies) an audio-only segment, cut by time at the input seek; the export job
// uses it for copies, which move whole packets.
struct ConvertAudioSpec {
    std::string source;
    double start = 0.0;
    double outputDuration = 0.0;
    Args audioArgs;
    double speed = 1.0;
    bool intermediate = false;
    std::string output;
};
Args ConvertAudioArgs(const ConvertAudioSpec& spec);

// An MP3 copy of the audio of a finished output.
Args Mp3ExtractArgs(const std::string& input, const std::string& mp3);

// --- The list file of ffmpeg's concat demuxer ---
// The list text: one "file '<path>'" line per path (LF), each ' written as '\''. Fails (and
// leaves `out` empty) when a path holds a line feed or carriage return, which the list format
// cannot carry, or is empty. `durations` (optional, one per path, ≤ 0 for unknown) add a
// "duration" line: the next piece then starts exactly that long after this one, whatever
// overhang its streams have.
bool ConcatListText(const std::vector<std::string>& paths, std::string& out,
                    const std::vector<double>& durations = {});
// Writes the list atomically. False (logged) when a path cannot be listed or the write fails.
bool WriteConcatList(const std::string& listPath, const std::vector<std::string>& paths,
                     const std::vector<double>& durations = {});

}  // namespace zx::exporting
