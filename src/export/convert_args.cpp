#include "export/convert_args.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "export/avi_timing.h"

namespace zx::exporting {

namespace {

// Half a millisecond below a frame time: a trim edge that keeps the frame whatever the
// rounding of the timestamps ffmpeg compares it with.
constexpr double kEdge = 0.0005;
constexpr int kPcmRate = 48000;

std::string Fixed(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string Seconds(double v) {
    return Fixed("%.6f", v);
}

bool SpeedChanged(double speed) {
    return std::fabs(speed - 1.0) > 1e-9;
}

// An input seek as printed. Never 0: ffmpeg reads a zero seek as none and then starts the
// input's timeline at the first timestamp of the streams it takes from that input, not at the
// container start (for an MPEG-TS whose video begins 20 ms after its audio, a command without
// the audio, or taking it from another input, saw every frame 20 ms early and lost the first
// one). A microsecond is a seek to the same packets and shifts no timestamp.
std::string SeekText(double seek) {
    const std::string text = FormatSeconds(seek);
    return text == "0.000000" ? std::string("0.000001") : text;
}

// The seek as ffmpeg reads it from the command line.
double PrintedSeek(double seek) {
    return std::strtod(SeekText(seek).c_str(), nullptr);
}

// A source time on the input's timeline (no -copyts: the container start and the seek are
// taken off every timestamp).
double InputTime(const ConvertTiming& t, double pts) {
    return pts - t.formatStart - (t.fromFileStart ? 0.0 : PrintedSeek(t.seek));
}

// "PTS-x/TB", written so that a negative x reads as an addition.
std::string ShiftedPts(const char* pts, double x) {
    return x >= 0.0 ? std::string(pts) + "-" + Seconds(x) + "/TB"
                    : std::string(pts) + "+" + Seconds(-x) + "/TB";
}

std::string VideoChain(const ConvertPieceSpec& spec, long long frames) {
    const ConvertTiming& t = spec.timing;
    const double from = InputTime(t, t.firstPts);
    const double to = InputTime(t, t.endPts);
    std::string chain;
    if (t.exact) {
        chain = "trim=start=" + Seconds(std::max(0.0, from - kEdge)) +
                ":end=" + Seconds(to - kEdge) + ",setpts=" + ShiftedPts("PTS", from);
    } else {
        chain = "trim=start=" + Seconds(std::max(0.0, from - kStartTolerance)) +
                ":end=" + Seconds(to - kStartTolerance) + ",setpts=PTS-STARTPTS";
    }
    // AVI counts time in whole frames: the shifts below need a finer time base.
    if (FramesTimedByDecoder(spec.source)) chain = "settb=AVTB," + chain;
    if (SpeedChanged(spec.speed)) chain += Fixed(",setpts=%.8f*PTS", 1.0 / spec.speed);
    if (!spec.scale.empty()) chain += "," + spec.scale;
    // Each slot of the output grid shows the latest frame due before it (a fifth of a slot
    // early still counts, for timestamps rounded by the container): frames are moved 0.8 of a
    // slot on and rounded down. The last frame is held two more slots so that the grid can
    // always be filled to the frame count, which then ends the stream.
    const double slot = 1.0 / spec.rate.Value();
    chain += ",setpts=" + ShiftedPts("PTS", -0.8 * slot) +
             ",tpad=stop_mode=clone:stop_duration=" + Seconds(2.0 * slot) +
             ",fps=" + spec.rate.Text() + ":round=down,trim=end_frame=" + std::to_string(frames) +
             ",format=yuv420p";
    return chain;
}

// The factors of the atempo chain (each within [0.5, 2]).
std::vector<double> TempoFactors(double speed) {
    std::vector<double> f;
    while (speed > 2.000000001) {
        f.push_back(2.0);
        speed *= 0.5;
    }
    while (speed < 0.499999999) {
        f.push_back(0.5);
        speed *= 2.0;
    }
    f.push_back(speed);
    return f;
}

// atempo works in windows of 2048 samples at 48 kHz and gives out its first sample half a
// window into its input: the source seconds by which the audio has to start earlier so that
// the output begins with the first wanted sample.
double TempoLead(double speed) {
    double lead = 0.0;
    double scale = 1.0;
    for (double f : TempoFactors(speed)) {
        lead += 1024.0 / kPcmRate * scale;
        scale *= f;
    }
    return lead;
}

struct AudioCut {
    double at = 0.0;            // the first wanted sample, input timeline
    double sourceLength = 0.0;  // source seconds wanted
    double speed = 1.0;
    double length = 0.0;    // the output's length
    bool pad = false;       // silence up to `length` when the source ends sooner
    long long samples = 0;  // > 0: a PCM piece of exactly this many samples at 48 kHz
};

// The audio from `at` for `sourceLength` seconds of the source, starting at time 0 (silence
// in front where the source's audio begins later), with the speed's tempo, `length` long.
std::string AudioChain(const AudioCut& c) {
    const bool tempo = SpeedChanged(c.speed);
    const double from = c.at - (tempo ? TempoLead(c.speed) : 0.0);
    std::string chain =
        "atrim=start=" + Seconds(std::max(0.0, from)) + ":end=" + Seconds(c.at + c.sourceLength) +
        ",asetpts=" + ShiftedPts("PTS", from) +
        ",aresample=" + (tempo || c.samples > 0 ? std::to_string(kPcmRate) + ":" : "") +
        "async=1:first_pts=0";
    if (tempo) chain += "," + AtempoChain(c.speed);
    if (c.samples > 0) {
        if (c.pad) chain += ",apad=whole_len=" + std::to_string(c.samples);
        chain += ",atrim=end_sample=" + std::to_string(c.samples);
    } else {
        if (c.pad) chain += ",apad=whole_dur=" + Seconds(c.length);
        chain += ",atrim=end=" + Seconds(c.length);
    }
    return chain;
}

const Args kPcmArgs{"-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2", "-f", "wav"};

}  // namespace

ConvertTiming MarkedTiming(double formatStart, double start, double end, bool seeksNearOnly) {
    ConvertTiming t;
    t.formatStart = formatStart;
    t.firstPts = formatStart + start;
    t.endPts = formatStart + std::max(start, end);
    t.seek = start - (seeksNearOnly ? 10.0 : 1.0);
    t.exact = false;
    return t;
}

ConvertTiming FrameTiming(const PacketProbe& probe, const SegmentFrames& frames) {
    ConvertTiming t;
    t.formatStart = probe.formatStart;
    t.firstPts = frames.firstPts;
    t.endPts = frames.endPts;
    t.seek = frames.seek;
    t.exact = true;
    return t;
}

long long ConvertFrameCount(const ConvertTiming& timing, double speed, const FrameRate& rate) {
    if (!(speed > 0.0) || !std::isfinite(speed)) speed = 1.0;
    const double n = (timing.endPts - timing.firstPts) / speed * rate.Value();
    return std::max(1LL, std::llround(n));
}

double ConvertOutputLength(const ConvertPieceSpec& spec) {
    const double speed = spec.speed > 0.0 && std::isfinite(spec.speed) ? spec.speed : 1.0;
    if (!spec.video) return std::max(0.0, spec.timing.endPts - spec.timing.firstPts) / speed;
    return static_cast<double>(ConvertFrameCount(spec.timing, speed, spec.rate)) /
           spec.rate.Value();
}

long long PcmSamples(double seconds) {
    return std::max(1LL, std::llround(seconds * kPcmRate));
}

Args ConvertPieceArgs(const ConvertPieceSpec& spec) {
    const ConvertTiming& t = spec.timing;
    const double speed = spec.speed > 0.0 && std::isfinite(spec.speed) ? spec.speed : 1.0;
    const double length = ConvertOutputLength(spec);
    const bool pcm = !spec.audioPcm.empty();
    const long long samples = pcm ? PcmSamples(length) : 0;
    Args a{"-noaccurate_seek"};
    if (!t.fromFileStart) Append(a, {"-ss", SeekText(t.seek)});
    Append(a, {"-i", media::MediaPathArg(spec.source)});
    // A copy starts at the first packet at or after the first frame: the second input is
    // opened right there, so that its time 0 is the first frame as well.
    if (spec.audio == ConvertAudio::Copied) {
        const double at = t.firstPts - t.formatStart;
        // An AVI that cannot be seeked this close to its start is read from it, with its times
        // moved back instead: the packets before the first frame then lie before 0 and are
        // left out the same way.
        if (FramesTimedByDecoder(spec.source) && at < kAviShortestSeek) {
            Append(a, {"-itsoffset", Fixed("%.6f", -at)});
        } else {
            Append(a, {"-ss", SeekText(at)});
        }
        Append(a, {"-i", media::MediaPathArg(spec.source)});
    }
    if (spec.audio == ConvertAudio::Silence) {
        Append(a, {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"});
    }
    Append(a, {"-progress", "pipe:1"});

    auto addAudio = [&] {
        switch (spec.audio) {
            case ConvertAudio::Dropped:
                a.push_back("-an");
                break;
            case ConvertAudio::Encoded: {
                // The span of the output's frames in source seconds (audio only: the marked
                // one); with video the sound lasts as long as the frames.
                AudioCut cut;
                cut.at = InputTime(t, t.firstPts);
                cut.sourceLength = spec.video ? length * speed : t.endPts - t.firstPts;
                cut.speed = speed;
                cut.length = length;
                cut.pad = spec.video;
                cut.samples = samples;
                Append(a, {"-map", "0:a:0", "-af", AudioChain(cut)});
                Append(a, pcm ? kPcmArgs : spec.audioArgs);
                break;
            }
            case ConvertAudio::Copied:
                // Packets before the first frame are left out: where the seek lands early
                // (MPEG-TS, by up to a group of pictures) they would make sound before the
                // first picture. The copy starts with the first packet at or after it.
                Append(a, {"-map", "1:a:0", "-c:a", "copy", "-copypriorss:a", "0", "-t",
                           Seconds(length)});
                break;
            case ConvertAudio::Silence:
                Append(a, {"-map", "1:a:0", "-af", "atrim=end_sample=" + std::to_string(samples)});
                Append(a, kPcmArgs);
                break;
        }
    };

    if (spec.video) {
        const long long frames = ConvertFrameCount(t, speed, spec.rate);
        Append(a, {"-map", "0:v:0", "-vf", VideoChain(spec, frames), "-fps_mode", "passthrough"});
        Append(a, spec.videoArgs);
        if (pcm) {
            a.push_back("-an");
        } else {
            addAudio();
        }
        if (spec.intermediate) {
            Append(a, {"-video_track_timescale", "90000"});
        } else {
            Append(a, {"-movflags", "+faststart"});
        }
        a.push_back(media::MediaPathArg(spec.output));
        if (pcm) {
            addAudio();
            a.push_back(media::MediaPathArg(spec.audioPcm));
        }
        return a;
    }
    // Audio only.
    a.push_back("-vn");
    addAudio();
    const std::string ext = PathExtensionLower(pcm ? spec.audioPcm : spec.output);
    if (!pcm && !spec.intermediate && (ext == "mp4" || ext == "m4a"))
        Append(a, {"-movflags", "+faststart"});
    a.push_back(media::MediaPathArg(pcm ? spec.audioPcm : spec.output));
    return a;
}

Args ConvertJoinArgs(const std::string& videoList, const std::string& audioList,
                     const Args& audioArgs, const std::string& output) {
    Args a;
    for (const std::string* list : {&videoList, &audioList}) {
        if (!list->empty())
            Append(a, {"-f", "concat", "-safe", "0", "-i", media::MediaPathArg(*list)});
    }
    int index = 0;
    if (!videoList.empty()) {
        Append(a, {"-map", std::to_string(index++) + ":v:0", "-c:v", "copy"});
    }
    if (!audioList.empty()) {
        Append(a, {"-map", std::to_string(index) + ":a:0"});
        Append(a, audioArgs);
    }
    const std::string ext = PathExtensionLower(output);
    if (ext == "mp4" || ext == "m4a") Append(a, {"-movflags", "+faststart"});
    Append(a, {"-progress", "pipe:1", media::MediaPathArg(output)});
    return a;
}

}  // namespace zx::exporting
