/*
 * Turns export settings and segment specs into ffmpeg and ffprobe argument vectors. Codec, audio
 * and filter helpers produce fragments that a caller places in a spec, and the templates then
 * append these between the input and the output path. Order matters because ffmpeg applies file
 * options to the next file named, so seeks stand before "-i" and the output path comes last.
 * Segments meant for joining get one common frame, pixel format and audio layout, since the later
 * concat step copies streams without re-encoding. That step reads the list file written at the
 * end.
 */
#include "export/ffmpeg_args.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/base/file_util.h"
#include "app/base/log.h"
#include "app/base/text_util.h"
#include "export/encoder_probe.h"

// Sections: pieces, probe queries, encoder/audio/filter arguments, export templates, concat
// list.

namespace zx::exporting {

using core::AudioCodec;
using core::EffectiveSpeed;
using core::VideoCodec;

namespace {

// `format` must hold exactly one conversion for a double. Text beyond 63 characters is cut, and
// the decimal separator follows the C locale, while ffmpeg expects a point.
std::string Printf(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

std::string PathArg(const std::string& path) {
    return media::MediaPathArg(path);
}

// Compares the effective speed, so 0, a negative number or NaN counts as 1 and adds no filter.
bool SpeedChanged(double speed) {
    return std::fabs(EffectiveSpeed(speed) - 1.0) > 1e-9;
}

// Makes ffmpeg write machine-readable progress to standard output, apart from its log on standard
// error.
const Args kProgress{"-progress", "pipe:1"};
// Moves the index of an MP4-family file ahead of the media data, so playback can begin before the
// whole file has arrived.
const Args kFaststart{"-movflags", "+faststart"};

// " -af <atempo chain>" when the speed changes the audio tempo.
Args TempoFilter(double speed) {
    if (!SpeedChanged(speed)) return {};
    return {"-af", AtempoChain(speed)};
}

// The listed extensions must be lower case and without a dot, because the path's extension arrives
// in that form.
bool ExtensionIs(const std::string& path, std::initializer_list<std::string_view> extensions) {
    const std::string ext = PathExtensionLower(path);
    for (std::string_view e : extensions)
        if (ext == e) return true;
    return false;
}

// Start and length of a segment read from a source.
Args SeekAndLength(const std::string& source, double start, double length) {
    // "-ss" before "-i" seeks in the source, while "-t" after it limits the output. With a speed
    // change `length` must therefore be the output length: 10 s of source at speed 2 needs 5.
    return {"-ss", FormatSeconds(start), "-i", PathArg(source), "-t", FormatSeconds(length)};
}

}  // namespace

// --- Pieces ---

std::string FormatSeconds(double seconds) {
    // The comparison is false for NaN too, so NaN prints as 0.000000 just like a negative time.
    return Printf("%.6f", seconds > 0 ? seconds : 0.0);
}

std::string PathExtensionLower(std::string_view path) {
    const StemSuffix parts = SplitExtension(path);
    // The suffix still carries its dot, which substr(1) drops; the empty check keeps substr from
    // throwing.
    return parts.suffix.empty() ? std::string() : app::AsciiLower(parts.suffix.substr(1));
}

// `more` must not be `args` itself, since inserting a vector's own range into it is undefined.
void Append(Args& args, const Args& more) {
    args.insert(args.end(), more.begin(), more.end());
}

void AppendRotation(Args& args, int degrees, std::string_view output) {
    const std::string ext = PathExtensionLower(output);
    if (degrees == 0 || (ext != "mp4" && ext != "mov" && ext != "m4v")) return;
    // The "s:v:0" specifier refers to the output being described, so this has to be appended after
    // the inputs and before the output path.
    Append(args, {"-metadata:s:v:0", "rotate=" + std::to_string(degrees)});
}

// --- Probe queries ---

Args CodecProbeVideoArgs(const std::string& path) {
    // "p=0" drops the section name, so a line begins with the codec name itself, as in
    // "h264,yuv420p".
    return {"-v",  "error",         "-select_streams",
            "v:0", "-show_entries", "stream=codec_name,pix_fmt:stream_side_data=rotation",
            "-of", "csv=p=0",       PathArg(path)};
}

Args CodecProbeAudioArgs(const std::string& path) {
    return {"-v",  "error",   "-select_streams", "a:0", "-show_entries", "stream=codec_name",
            "-of", "csv=p=0", PathArg(path)};
}

Args CodecFallbackArgs(const std::string& path) {
    // With no output named, ffmpeg lists the streams and then exits with an error, so a failing
    // exit code is normal here.
    return {"-hide_banner", "-i", PathArg(path)};
}

Args KeyframeProbeArgs(const std::string& path, double t) {
    // ffprobe reads "start%end" as absolute times: t = 0.4 gives "0.000000%30.400000".
    const std::string interval =
        FormatSeconds(std::max(t - 1.0, 0.0)) + "%" + FormatSeconds(t + 30.0);
    // "nokey" makes the decoder skip every frame that is not a keyframe, so the printed times are
    // keyframe times.
    return {"-v",  "error",       "-read_intervals", interval,        "-select_streams",
            "v:0", "-skip_frame", "nokey",           "-show_entries", "frame=pts_time",
            "-of", "csv=p=0",     PathArg(path)};
}

// An encoder built into ffmpeg can still lack a usable device or driver, which shows only when it
// is opened; hence a real, tiny encode.
Args EncoderTestArgs(const std::string& encoderName) {
    return {"-hide_banner",
            "-loglevel",
            "error",
            "-f",
            "lavfi",
            "-i",
            "nullsrc=s=256x144:d=0.2",
            "-pix_fmt",
            "yuv420p",
            "-c:v",
            encoderName,
            "-f",
            "null",
            "-"};
}

// --- Encoder, audio and filter arguments ---

VideoEncoderChoice VideoEncoderArgsFor(const ExportSettings& settings, bool nvencAvailable) {
    // Each encoder has its own scale, so the row holds one number for each: quality 1 with H.265
    // gives "-cq 22" on NVENC but "-crf 21" on x265.
    const core::QualityLevel& q = core::QualityRow(settings.quality);
    switch (settings.videoCodec) {
        case VideoCodec::H264:
            if (nvencAvailable)
                return {{"-c:v", "h264_nvenc", "-preset", "p5", "-rc", "vbr", "-cq",
                         std::to_string(q.h264NvencCq)},
                        "H264 (NVIDIA NVENC)"};
            return {{"-c:v", "libx264", "-preset", "veryfast", "-crf", std::to_string(q.x264Crf)},
                    "H264 (x264)"};
        case VideoCodec::H265:
            if (nvencAvailable)
                return {{"-c:v", "hevc_nvenc", "-preset", "p5", "-rc", "vbr", "-cq",
                         std::to_string(q.hevcNvencCq)},
                        "H265 (NVIDIA NVENC)"};
            return {{"-c:v", "libx265", "-preset", "fast", "-crf", std::to_string(q.x265Crf)},
                    "H265 (x265)"};
        case VideoCodec::AV1:
            return {{"-c:v", "libsvtav1", "-preset", "8", "-crf", std::to_string(q.svtAv1Crf)},
                    "AV1 (SVT-AV1)"};
    }
    // Reached only when the codec holds a number that matches no enumerator, since each case
    // returns.
    return {};
}

VideoEncoderChoice VideoEncoderArgs(const ExportSettings& settings) {
    // Only the chosen codec's family is tested, so an AV1 export starts no NVENC test.
    bool nvenc = false;
    if (settings.videoCodec == VideoCodec::H264) nvenc = EncoderAvailable("h264_nvenc");
    if (settings.videoCodec == VideoCodec::H265) nvenc = EncoderAvailable("hevc_nvenc");
    return VideoEncoderArgsFor(settings, nvenc);
}

Args AudioArgs(const ExportSettings& settings) {
    if (settings.removeAudio) return {"-an"};
    if (settings.audioCodec == AudioCodec::MP3) return {"-c:a", "libmp3lame", "-q:a", "2"};
    // A copied stream cannot pass through the atempo filter, so "keep original" at another speed
    // falls through to AAC.
    if (core::CopiesSourceAudio(settings)) return {"-c:a", "copy"};
    return {"-c:a", "aac", "-b:a", "192k"};
}

Args JoinAudioArgs(const ExportSettings& settings, bool audioOnlyItem,
                   std::string_view outputExtension) {
    // The joining step copies streams, so pieces must agree in codec, sample rate and channels;
    // the chosen audio codec is therefore not consulted. An audio-only item also ignores
    // removeAudio, which would leave it without a stream.
    if (audioOnlyItem && outputExtension == "mp3")
        return {"-c:a", "libmp3lame", "-q:a", "2", "-ar", "48000", "-ac", "2"};
    if (!audioOnlyItem && settings.removeAudio) return AudioArgs(settings);
    return {"-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2"};
}

std::string AtempoChain(double speed) {
    double f = EffectiveSpeed(speed);
    std::string chain;
    // Splits off factors until the rest fits one filter: 5.0 becomes 2.0, 2.0, 1.25, and 0.2
    // becomes 0.5, 0.5, 0.8. The margins in both loops keep rounding noise around exactly 2 or 0.5
    // from adding another factor.
    while (f > 2.000000001) {
        chain += "atempo=2.0,";
        f *= 0.5;
    }
    while (f < 0.499999999) {
        chain += "atempo=0.5,";
        f *= 2.0;
    }
    return chain + Printf("atempo=%.6f", f);
}

JoinedFrame ComputeJoinedFrame(const ExportSettings& settings,
                               const std::vector<ExportItem>& items) {
    // Width and height are maximised separately, so 1920×1080 joined with 1080×1920 gives a
    // 1920×1920 frame. An empty list gives 0×0.
    int wMax = 0, hMax = 0;
    double fpsMax = 0;
    for (const ExportItem& item : items) {
        wMax = std::max(wMax, static_cast<int>(item.width));
        hMax = std::max(hMax, static_cast<int>(item.height));
        // A rate of 1 or less does not count; if no item has a higher one, the frame falls back to
        // 30 fps.
        if (item.fps > 1.0f) fpsMax = std::max(fpsMax, static_cast<double>(item.fps));
    }
    JoinedFrame frame;
    const int target = core::TargetHeight(settings.resolution);
    if (target > 0 && hMax >= 1) {
        // Keeps the shape of the combined frame: 1920×1080 at height 480 gives 853, which the
        // masks below turn into 852.
        frame.width = static_cast<int>(std::lround(static_cast<double>(wMax) * target / hMax));
        frame.height = target;
    } else {
        frame.width = wMax;
        frame.height = hMax;
    }
    // yuv420p stores colour at half size in both directions, so odd dimensions are rounded down to
    // even ones.
    frame.width &= ~1;
    frame.height &= ~1;
    const int forced = core::TargetFrameRate(settings.frameRate);
    if (forced > 0)
        frame.fps = forced;
    else
        frame.fps = fpsMax > 0 ? std::min(fpsMax, 240.0) : 30.0;
    return frame;
}

std::string ScaleFilters(const ExportSettings& settings, bool joining, const JoinedFrame& frame) {
    if (joining) {
        char buf[256];
        // Fits the picture inside the frame and centres it between bars: 640×480 in 1280×720
        // scales to 960×720 with 160 pixels on either side. setsar=1 gives all pieces the same
        // pixel shape.
        std::snprintf(buf, sizeof buf,
                      "scale=%d:%d:force_original_aspect_ratio=decrease,pad=%d:%d:(ow-iw)/2:(oh-"
                      "ih)/2,setsar=1",
                      frame.width, frame.height, frame.width, frame.height);
        return buf;
    }
    const int height = core::TargetHeight(settings.resolution);
    // "-2" lets ffmpeg derive the width from the aspect ratio and keep it even.
    return height > 0 ? "scale=-2:" + std::to_string(height) : std::string();
}

std::string VideoFilterChain(const ExportSettings& settings, bool joining,
                             const JoinedFrame& frame) {
    std::vector<std::string> parts;
    // Retiming must precede the fps filter: speed 2 halves the timestamps, and fps then resamples
    // the new timeline. The other way round, 30 fps would come out as 60.
    if (SpeedChanged(settings.speed))
        parts.push_back(Printf("setpts=%.8f*PTS", 1.0 / EffectiveSpeed(settings.speed)));
    if (joining) {
        parts.push_back(ScaleFilters(settings, true, frame) + Printf(",fps=%.3f", frame.fps) +
                        ",format=yuv420p");
    } else {
        const std::string scale = ScaleFilters(settings, false, frame);
        if (!scale.empty()) parts.push_back(scale);
        const int rate = core::TargetFrameRate(settings.frameRate);
        if (rate > 0) parts.push_back("fps=" + std::to_string(rate));
        parts.push_back("format=yuv420p");
    }
    std::string chain;
    for (const std::string& part : parts) chain += (chain.empty() ? "" : ",") + part;
    return chain;
}

// --- Export templates ---

Args FastCopyArgs(const FastCopySpec& spec) {
    Args args = SeekAndLength(spec.source, spec.start, spec.duration);
    // Shifts the timestamps so the output starts at zero, as a copy that begins at an earlier
    // keyframe can otherwise carry negative ones.
    Append(args, {"-c", "copy", "-avoid_negative_ts", "make_zero"});
    if (spec.removeAudio) args.push_back("-an");
    if (spec.intermediate && ExtensionIs(spec.output, {"ts"})) Append(args, {"-f", "mpegts"});
    if (!spec.intermediate && ExtensionIs(spec.output, {"mp4"})) Append(args, kFaststart);
    Append(args, kProgress);
    args.push_back(PathArg(spec.output));
    return args;
}

Args ConcatJoinArgs(const std::string& listPath, const std::string& output, int rotation,
                    const std::string& frameRate) {
    // "-safe 0" is needed because the concat demuxer otherwise rejects absolute paths and unusual
    // file names.
    Args args{"-f", "concat", "-safe", "0", "-i", PathArg(listPath), "-c", "copy"};
    if (!frameRate.empty() && ExtensionIs(output, {"avi"})) Append(args, {"-r", frameRate});
    AppendRotation(args, rotation, output);
    if (ExtensionIs(output, {"mp4", "m4a"})) Append(args, kFaststart);
    Append(args, kProgress);
    args.push_back(PathArg(output));
    return args;
}

Args ConvertVideoArgs(const ConvertVideoSpec& spec) {
    Args args = SeekAndLength(spec.source, spec.start, spec.outputDuration);
    Append(args, {"-vf", spec.filterChain});
    Append(args, spec.videoArgs);
    Append(args, spec.audioArgs);
    // ffmpeg refuses a filter on a copied stream, so `audioArgs` must name an encoder whenever the
    // speed differs from 1; AudioArgs and JoinAudioArgs do so.
    if (!spec.removeAudio) Append(args, TempoFilter(spec.speed));
    // Pieces share one track time scale, so the later stream copy joins them on equal time units.
    if (spec.intermediate)
        Append(args, {"-video_track_timescale", "90000"});
    else
        Append(args, kFaststart);
    Append(args, kProgress);
    args.push_back(PathArg(spec.output));
    return args;
}

Args ConvertAudioArgs(const ConvertAudioSpec& spec) {
    Args args = SeekAndLength(spec.source, spec.start, spec.outputDuration);
    // Drops any picture stream, such as embedded cover art.
    args.push_back("-vn");
    Append(args, spec.audioArgs);
    Append(args, TempoFilter(spec.speed));
    if (!spec.intermediate && ExtensionIs(spec.output, {"mp4", "m4a"})) Append(args, kFaststart);
    Append(args, kProgress);
    args.push_back(PathArg(spec.output));
    return args;
}

Args Mp3ExtractArgs(const std::string& input, const std::string& mp3) {
    Args args{"-i", PathArg(input), "-vn", "-c:a", "libmp3lame", "-q:a", "2"};
    Append(args, kProgress);
    args.push_back(PathArg(mp3));
    return args;
}

// --- Concat list ---

bool ConcatListText(const std::vector<std::string>& paths, std::string& out,
                    const std::vector<double>& durations) {
    out.clear();
    // Built apart from `out`, so a bad path halfway through leaves no partial list behind.
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        if (path.empty() || path.find_first_of("\r\n") != std::string::npos) return false;
        // The demuxer reads a relative entry against the list's folder; "./" keeps a name
        // such as "a:b.ts" from being taken for a protocol.
        std::string entry = path.front() == '/' ? path : "./" + path;
        text += "file '";
        for (char c : entry) {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // written and a new one opened: it's becomes 'it'\''s'.
            if (c == '\'')
                text += "'\\''";
            else
                text += c;
        }
        text += "'\n";
        // `durations` may be shorter than `paths`; entries without a usable value simply get no
        // line.
        if (i < durations.size() && durations[i] > 0.0 && std::isfinite(durations[i]))
            text += "duration " + Printf("%.6f", durations[i]) + "\n";
    }
    out = std::move(text);
    return true;
}

bool WriteConcatList(const std::string& listPath, const std::vector<std::string>& paths,
                     const std::vector<double>& durations) {
    std::string text;
    if (!ConcatListText(paths, text, durations)) {
        // Goes through the paths again to log each unusable one, with line breaks shown as \n and
        // \r so that the entry stays on one line.
        for (const std::string& path : paths) {
            if (!path.empty() && path.find_first_of("\r\n") == std::string::npos) continue;
            std::string shown;
            for (char c : path) shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
            app::Log(app::kLogError, "ExportEngine: 연결 목록에 넣을 수 없는 경로: '%s'",
                     shown.c_str());
        }
        return false;
    }
    return app::WriteFileAtomic(listPath, text);
}

}  // namespace zx::exporting
