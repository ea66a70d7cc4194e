// The cut matrix: sources of the kinds users bring (codecs, containers, frame rates, groups of
// pictures, audio codecs, start offsets) × cut positions around keyframes × export modes.
// Every source carries its frame number as a barcode and a 10 ms tick at each whole second
// of its audio, so an output is checked only with independent readers: the frames decoded
// by ffmpeg, the packet and frame times ffprobe prints, and where the ticks are heard.
//
// Each row is its own test (so ctest -j spreads the matrix); the sources are made once per
// machine into a shared cache folder and reused by every row and every test process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "export/export_itest_media.h"

namespace zx::exporting::itest {
namespace {

using core::ExportMode;

// --- Sources ---

struct MatrixSource {
    const char* name;
    const char* ext;
    const char* vcodec;  // h264, h264nob, h264pyr, h264open, h265, h265open, vp9, av1,
                         // intra, mpeg4, mpeg4b (B-frames), mjpeg; "" none
    int fpsNum;
    int fpsDen;
    int gop;                        // frames between keyframes
    const char* acodec;             // aac, opus, ac3, mp3, pcm, flac; "" none
    double seconds;                 // length of the source
    double startOffset;             // container start of the source (seconds)
    bool negativeFirstKey = false;  // trimmed by a copy: the first keyframe lies before 0
    double Fps() const { return static_cast<double>(fpsNum) / fpsDen; }
    bool HasVideo() const { return vcodec[0] != 0; }
    bool HasAudio() const { return acodec[0] != 0; }
    // Cut to the sample: encoding these again keeps every sample.
    bool LosslessAudio() const {
        return std::string(acodec) == "flac" || std::string(acodec) == "pcm";
    }
    bool SmartCodec() const { return HasVideo() && (vcodec[0] == 'h' || vcodec[0] == 'i'); }
    double AudioFrame() const {
        const std::string a = acodec;
        if (a == "ac3") return 1536.0 / 48000;
        if (a == "mp3") return 1152.0 / 48000;
        if (a == "flac") return 4608.0 / 48000;
        if (a == "pcm") return 1024.0 / 48000;  // a copy moves whole packets
        return 1024.0 / 48000;                  // aac; opus frames are 20 ms
    }
};

const MatrixSource kSources[] = {
    {"mp4_h264_25", "mp4", "h264", 25, 1, 25, "aac", 3.0, 0.0},
    {"mkv_h264_nob_30", "mkv", "h264nob", 30, 1, 15, "opus", 2.5, 0.0},
    {"ts_h264_pyramid_2997", "ts", "h264pyr", 30000, 1001, 30, "ac3", 3.0, 0.0},
    {"mov_h264_60", "mov", "h264", 60, 1, 30, "pcm", 2.0, 0.0},
    {"mp4_h265_closed_25", "mp4", "h265", 25, 1, 25, "aac", 3.0, 0.0},
    {"mkv_h265_open_23976", "mkv", "h265open", 24000, 1001, 24, "aac", 3.0, 0.0},
    {"ts_h265_open_25", "ts", "h265open", 25, 1, 25, "aac", 3.0, 0.0},
    {"webm_vp9_30", "webm", "vp9", 30, 1, 15, "opus", 2.0, 0.0},
    {"mkv_av1_25", "mkv", "av1", 25, 1, 25, "", 2.0, 0.0},
    // Open GOP H.264: every keyframe after the first is a recovery point, no IDR picture.
    // With three B-frames always, a 25-frame group ends on a P-frame (the recovery points
    // open cleanly) and a 24-frame group on B-frames (each recovery point has leading
    // pictures).
    {"mp4_h264_open_25", "mp4", "h264open", 25, 1, 25, "aac", 3.0, 0.0},
    {"mp4_h264_open_leading_24", "mp4", "h264open", 24, 1, 24, "aac", 3.0, 0.0},
    {"mkv_h264_open_leading_24", "mkv", "h264open", 24, 1, 24, "aac", 3.0, 0.0},
    {"mp4_h264_starts_at_5", "mp4", "h264", 25, 1, 25, "aac", 3.0, 5.0},
    {"mp4_h264_negative_first_key", "mp4", "h264", 25, 1, 25, "aac", 3.0, 0.0, true},
    {"mp4_h264_intra_50", "mp4", "intra", 50, 1, 1, "mp3", 1.6, 0.0},
    {"mp3_audio", "mp3", "", 25, 1, 25, "mp3", 3.0, 0.0},
    {"m4a_audio", "m4a", "", 25, 1, 25, "aac", 3.0, 0.0},
    {"flac_audio", "flac", "", 25, 1, 25, "flac", 3.0, 0.0},
    // AVI: MJPEG packets keep their times; those of H.264 and the reference frames of MPEG-4
    // with B-frames carry only decode times.
    {"avi_mjpeg_25", "avi", "mjpeg", 25, 1, 1, "ac3", 2.0, 0.0},
    {"avi_mjpeg_2997", "avi", "mjpeg", 30000, 1001, 1, "pcm", 1.5, 0.0},
    {"avi_h264_25", "avi", "h264", 25, 1, 25, "mp3", 2.0, 0.0},
    {"avi_h264_nob_25", "avi", "h264nob", 25, 1, 25, "pcm", 2.0, 0.0},
    {"avi_mpeg4_b_25", "avi", "mpeg4b", 25, 1, 25, "pcm", 2.0, 0.0},
    {"avi_mpeg4_b_2997", "avi", "mpeg4b", 30000, 1001, 30, "mp3", 2.0, 0.0},
};

// AVI sources whose packets lack presentation times: a fast export of them is refused.
bool FastRefused(const MatrixSource& s) {
    const std::string v = s.vcodec;
    return std::string(s.ext) == "avi" && (v == "h264" || v == "h264nob" || v == "mpeg4b");
}

const MatrixSource& SourceNamed(const std::string& name) {
    for (const auto& s : kSources)
        if (name == s.name) return s;
    std::abort();
}

std::string FpsText(const MatrixSource& s) {
    return std::to_string(s.fpsNum) + "/" + std::to_string(s.fpsDen);
}

std::string VideoFilter(const MatrixSource& s, double seconds) {
    char d[32];
    std::snprintf(d, sizeof d, "%.3f", seconds);
    return "testsrc2=s=" + std::to_string(kW) + "x" + std::to_string(kH) + ":r=" + FpsText(s) +
           ":d=" + d +
           ",format=yuv420p,geq=lum='if(lt(Y,H/3),255*mod(floor(N/pow(2,floor(X*16/W))),2),"
           "lum(X,Y))':cb='if(lt(Y,H/3),128,cb(X,Y))':cr='if(lt(Y,H/3),128,cr(X,Y))'";
}

std::string TickFilter(double seconds) {
    char d[32];
    std::snprintf(d, sizeof d, "%.3f", seconds);
    return std::string("aevalsrc='if(lt(mod(t,1),0.01),0.8*sin(2*PI*1000*t),0)':s=48000:d=") + d;
}

std::vector<std::string> VideoCodecArgs(const MatrixSource& s) {
    const std::string g = std::to_string(s.gop);
    const std::string v = s.vcodec;
    const std::string x264 = "keyint=" + g + ":min-keyint=" + g + ":scenecut=0";
    if (v == "h264") return {"-c:v", "libx264", "-bf", "2", "-x264-params", x264};
    if (v == "h264nob") return {"-c:v", "libx264", "-bf", "0", "-x264-params", x264};
    if (v == "h264pyr")
        return {"-c:v", "libx264", "-bf", "3", "-x264-params", x264 + ":b-pyramid=normal"};
    if (v == "h264open")
        return {"-c:v", "libx264", "-bf", "3", "-x264-params", x264 + ":open-gop=1:b-adapt=0"};
    if (v == "intra") return {"-c:v", "libx264", "-x264-params", "keyint=1"};
    if (v == "h265" || v == "h265open")
        return {"-c:v", "libx265", "-x265-params",
                "keyint=" + g + ":min-keyint=" + g + ":scenecut=0:bframes=3:open-gop=" +
                    (v == "h265open" ? "1" : "0") + ":log-level=error"};
    if (v == "vp9")
        return {"-c:v",      "libvpx-vp9", "-g",        g,   "-keyint_min", g,
                "-deadline", "realtime",   "-cpu-used", "8", "-b:v",        "300k"};
    if (v == "av1") return {"-c:v", "libsvtav1", "-g", g, "-preset", "12"};
    if (v == "mpeg4" || v == "mpeg4b")
        return {"-c:v", "mpeg4", "-g", g, "-bf", v == "mpeg4b" ? "2" : "0", "-q:v", "5"};
    if (v == "mjpeg") return {"-c:v", "mjpeg", "-q:v", "5"};
    return {};
}

std::vector<std::string> AudioCodecArgs(const MatrixSource& s) {
    const std::string a = s.acodec;
    if (a == "aac") return {"-c:a", "aac", "-b:a", "96k"};
    if (a == "opus") return {"-c:a", "libopus", "-b:a", "64k"};
    if (a == "ac3") return {"-c:a", "ac3", "-b:a", "96k"};
    if (a == "mp3") return {"-c:a", "libmp3lame", "-b:a", "96k"};
    if (a == "pcm") return {"-c:a", "pcm_s16le"};
    if (a == "flac") return {"-c:a", "flac"};
    return {};
}

std::string CacheFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    // The ffmpeg version and the recipe above decide the media: a new recipe gets a new folder.
    std::string folder = base + "/zx_cut_matrix_v3_" + std::to_string(getuid());
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

bool Make(const MatrixSource& s, const std::string& path) {
    // A trimmed copy starts on a keyframe before its first shown frame: make a longer file and
    // copy from a point between keyframes.
    const double lead = s.negativeFirstKey ? 0.5 : 0.0;
    const double total = s.seconds + lead;
    std::vector<std::string> a;
    if (s.HasVideo()) Append(a, {"-f", "lavfi", "-i", VideoFilter(s, total)});
    if (s.HasAudio()) Append(a, {"-f", "lavfi", "-i", TickFilter(total)});
    Append(a, VideoCodecArgs(s));
    Append(a, AudioCodecArgs(s));
    if (s.startOffset > 0) Append(a, {"-output_ts_offset", std::to_string(s.startOffset)});
    if (!s.negativeFirstKey) {
        a.push_back(path);
        return zx::test::Ffmpeg(a);
    }
    const std::string whole = path + ".whole." + s.ext;
    a.push_back(whole);
    if (!zx::test::Ffmpeg(a)) return false;
    const bool ok = zx::test::Ffmpeg({"-ss", "0.5", "-i", whole, "-c", "copy", path});
    ::unlink(whole.c_str());
    return ok;
}

// The source file, made once per machine: written under a private name and renamed into
// place, so parallel test processes never read a half-written file.
std::string SourcePath(const MatrixSource& s) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string path = CacheFolder() + "/" + s.name + "." + s.ext;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
    const std::string part =
        CacheFolder() + "/" + std::to_string(getpid()) + "_" + s.name + ".part." + s.ext;
    if (!Make(s, part)) return "";
    if (::rename(part.c_str(), path.c_str()) != 0) return "";
    return path;
}

// --- Reading an output back ---

struct Frame {
    int number = -1;
    double pts = 0.0;
};

// Decoded frames in display order with their presentation times: the barcode from ffmpeg's
// raw frames, the times from ffprobe's frame list (both deliver every decoded frame).
std::vector<Frame> ReadFrames(const std::string& path, int width, int height) {
    const std::vector<int> numbers = ReadBarcodes(path, width, height);
    auto r =
        zx::test::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "frame=best_effort_timestamp_time", "-of", "csv=p=0", path});
    std::vector<double> times;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) times.push_back(std::atof(line.c_str()));
    }
    std::vector<Frame> frames;
    if (times.size() != numbers.size()) {
        ADD_FAILURE() << "ffmpeg decoded " << numbers.size() << " frames, ffprobe " << times.size();
        return frames;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) frames.push_back({numbers[i], times[i]});
    return frames;
}

// Where the ticks begin, in seconds on the file's timeline.
std::vector<double> TickTimes(const std::string& path) {
    auto r = zx::test::RunProgram({"ffmpeg", "-v", "error", "-copyts", "-i", path, "-map", "0:a:0",
                                   "-af", "aresample=async=1:first_pts=0", "-ac", "1", "-ar",
                                   "48000", "-f", "s16le", "-"});
    std::vector<double> ticks;
    const std::size_t n = r.out.size() / 2;
    // A tick begins at a loud sample with no loud one in the 50 ms before it (quiet enough
    // that a codec's pre-echo does not count).
    long lastLoud = -100000;
    for (std::size_t i = 0; i < n; ++i) {
        const auto lo = static_cast<unsigned char>(r.out[2 * i]);
        const auto hi = static_cast<unsigned char>(r.out[2 * i + 1]);
        const int v = static_cast<std::int16_t>(lo | (hi << 8));
        if (std::abs(v) <= 4000) continue;
        if (static_cast<long>(i) - lastLoud > 2400)
            ticks.push_back(static_cast<double>(i) / 48000.0);
        lastLoud = static_cast<long>(i);
    }
    return ticks;
}

// First and last-plus-one presentation time of a stream's shown packets (those flagged
// discarded are references only); a packet without a duration lasts `missing` (MP4 readers
// leave some out although the sample table has them).
Span PacketSpan(const std::string& path, const std::string& select, double missing) {
    auto r =
        zx::test::RunProgram({"ffprobe", "-v", "error", "-select_streams", select, "-show_entries",
                              "packet=pts_time,duration_time,flags", "-of", "csv=p=0", path});
    Span span{1e18, -1e18};
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == 'N') continue;
        const double pts = std::atof(line.c_str());
        const auto comma = line.find(',');
        const auto flags = comma == std::string::npos ? comma : line.find(',', comma + 1);
        if (flags != std::string::npos && line.find('D', flags) != std::string::npos) continue;
        double dur = comma == std::string::npos ? 0.0 : std::atof(line.c_str() + comma + 1);
        if (!(dur > 0.0)) dur = missing;
        span.begin = std::min(span.begin, pts);
        span.end = std::max(span.end, pts + dur);
    }
    return span;
}

// What the source holds, read with ffprobe and the barcode: the number of its first shown
// frame, and the frame index (from the first shown frame) of every keyframe, ascending.
struct SourceFacts {
    int firstNumber = 0;
    std::vector<int> keyframes;
    // Where the first frame is shown, from the container start. An AVI decoder shows its
    // frames at the decode times of the packets they are held back to (a frame or two late
    // with B-frames), and so does the editor: cut times count from there.
    double lead = 0.0;
    // Where the first tick sounds: AVI keeps no priming length, so MP3 audio sounds its
    // encoder delay late.
    double audioLead = 0.0;
};

SourceFacts FactsOf(const MatrixSource& s, const std::string& path) {
    SourceFacts facts;
    if (!s.HasVideo()) return facts;
    const std::vector<int> numbers = ReadBarcodes(path);
    if (!numbers.empty()) facts.firstNumber = numbers.front();
    if (std::string(s.ext) == "avi") {
        const std::string first = Probe(path, "v:0", "frame=best_effort_timestamp_time");
        facts.lead =
            std::atof(first.c_str()) - std::atof(Probe(path, "v:0", "format=start_time").c_str());
        const std::vector<double> ticks = s.HasAudio() ? TickTimes(path) : std::vector<double>{};
        if (!ticks.empty() && ticks.front() < 0.1) facts.audioLead = ticks.front();
    }
    const double start = StreamStart(path, "v:0");
    auto r =
        zx::test::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "packet=pts_time,flags", "-of", "csv=p=0", path});
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        if (comma == std::string::npos || line.size() <= comma + 1 || line[comma + 1] != 'K')
            continue;
        const double pts = std::atof(line.c_str());
        facts.keyframes.push_back(static_cast<int>(std::lround((pts - start) * s.Fps())));
    }
    std::sort(facts.keyframes.begin(), facts.keyframes.end());
    return facts;
}

double RateOf(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::atof(text.c_str());
    const double den = std::atof(text.c_str() + slash + 1);
    return den > 0 ? std::atof(text.c_str()) / den : 0.0;
}

// --- Rows ---

enum class Mode { Smart, Plain, Convert };

struct Cut {
    double start;
    double end;
};

struct Row {
    std::string name;
    std::string source;
    Mode mode = Mode::Smart;
    std::vector<Cut> cuts;  // several: joined into one output
    double speed = 1.0;
    core::FrameRateChoice rate = core::FrameRateChoice::Original;
    core::ResolutionChoice resolution = core::ResolutionChoice::Original;
    core::VideoCodec codec = core::VideoCodec::H264;
    core::AudioCodec audio = core::AudioCodec::AAC;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

// Cut positions, in frames of the source, around its keyframes (G frames apart).
struct Position {
    const char* name;
    // start and end frame from (G, N); the end is exclusive, -1 = the end of the source
    int (*startFrame)(int g, int n);
    int (*endFrame)(int g, int n);
};

const Position kPositions[] = {
    {"from_0", [](int, int) { return 0; }, [](int g, int) { return g + g / 2; }},
    {"across_keys", [](int g, int) { return g / 2; }, [](int g, int) { return 2 * g + g / 2; }},
    {"on_key", [](int g, int) { return g; }, [](int g, int) { return 2 * g + 3; }},
    {"just_before_key", [](int g, int) { return g - 1; }, [](int g, int) { return 2 * g; }},
    {"just_after_key", [](int g, int) { return g + 1; }, [](int g, int) { return 2 * g - 1; }},
    {"inside_one_gop", [](int g, int) { return g + 2; }, [](int g, int) { return g + 6; }},
    {"one_frame", [](int g, int) { return g + 3; }, [](int g, int) { return g + 4; }},
    {"two_frames_over_key", [](int g, int) { return g - 1; }, [](int g, int) { return g + 1; }},
    {"to_the_end", [](int g, int) { return g + g / 2; }, [](int, int) { return -1; }},
};

int TotalFrames(const MatrixSource& s) {
    return static_cast<int>(std::ceil(s.seconds * s.Fps() - 1e-6));
}

// Segment times as the editor hands them over: a frame's time plus 2 ms of rounding.
Cut CutFor(const MatrixSource& s, int a, int b) {
    const double f = 1.0 / s.Fps();
    return {a * f + (a > 0 ? 0.002 : 0.0), b < 0 ? s.seconds : b * f + 0.002};
}

int Gop(const MatrixSource& s) {
    return s.HasVideo() ? std::max(s.gop, 1) : static_cast<int>(std::lround(s.Fps()));
}

std::vector<Row> BuildRows() {
    std::vector<Row> rows;
    auto add = [&](const MatrixSource& s, const Position& p, Mode mode, const char* modeName) {
        const int g = s.gop == 1 ? 10 : Gop(s);  // all-intra: positions as for a 10-frame group
        const int n = TotalFrames(s);
        Row r;
        r.name = std::string(s.name) + "_" + p.name + "_" + modeName;
        r.source = s.name;
        r.mode = mode;
        r.cuts = {CutFor(s, p.startFrame(g, n), p.endFrame(g, n))};
        rows.push_back(r);
    };
    // Every position where the smart cut decides something; fewer where only the start
    // keyframe or the container matters, to keep the matrix cheap.
    auto among = [](const Position& p, std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (std::string(p.name) == n) return true;
        return false;
    };
    // Three sources get every position; the others the positions where their codec,
    // container or timing decides something.
    for (const auto& s : kSources) {
        const std::string name = s.name;
        const bool full = name == "mp4_h264_25" || name == "ts_h264_pyramid_2997" ||
                          name == "mkv_h265_open_23976";
        for (const auto& p : kPositions) {
            const bool avi = std::string(s.ext) == "avi";
            if (!FastRefused(s) &&
                (full || among(p, {"across_keys", "just_before_key", "one_frame", "to_the_end"})))
                add(s, p, Mode::Smart, "fast");
            if (s.SmartCodec() && !FastRefused(s) &&
                among(p, full ? std::initializer_list<const char*>{"from_0", "across_keys",
                                                                   "just_before_key", "to_the_end"}
                              : std::initializer_list<const char*>{"across_keys", "to_the_end"}))
                add(s, p, Mode::Plain, "copy");
            // AVI: from the middle of a group, from a keyframe and from 0 (where an input
            // seek would land before the file's start).
            if (among(p, full  ? std::initializer_list<const char*>{"across_keys", "one_frame",
                                                                    "to_the_end"}
                         : avi ? std::initializer_list<const char*>{"across_keys", "on_key",
                                                                    "from_0", "to_the_end"}
                               : std::initializer_list<const char*>{"across_keys"}))
                add(s, p, Mode::Convert, "convert");
        }
    }
    // Convert with a new codec, size, rate and speed.
    const MatrixSource& h = SourceNamed("mp4_h264_25");
    auto conv = [&](const char* name, const MatrixSource& s, auto tweak) {
        Row r;
        r.name = std::string(s.name) + "_" + name;
        r.source = s.name;
        r.mode = Mode::Convert;
        r.cuts = {CutFor(s, 12, 62)};
        tweak(r);
        rows.push_back(r);
    };
    conv("convert_h265", h, [](Row& r) { r.codec = core::VideoCodec::H265; });
    conv("convert_480p", h, [](Row& r) { r.resolution = core::ResolutionChoice::P480; });
    conv("convert_30fps", h, [](Row& r) { r.rate = core::FrameRateChoice::Fps30; });
    conv("convert_speed_2", h, [](Row& r) { r.speed = 2.0; });
    // The source's audio copied: cut by packet, so it starts within a packet of the frames.
    conv("convert_audio_copy", h, [](Row& r) { r.audio = core::AudioCodec::Copy; });
    // From MPEG-TS (no index, streams that start apart): the audio comes from a second input
    // of the command, and the video's input then holds no audio stream that is decoded.
    for (const char* ts : {"ts_h264_pyramid_2997", "ts_h265_open_25"})
        conv("convert_audio_copy", SourceNamed(ts),
             [](Row& r) { r.audio = core::AudioCodec::Copy; });
    conv("convert_speed_half", h, [](Row& r) { r.speed = 0.5; });
    // From an AVI whose start lies closer to the file's start than an input seek can go.
    conv("convert_audio_copy_from_0", SourceNamed("avi_h264_25"), [&](Row& r) {
        r.audio = core::AudioCodec::Copy;
        r.cuts = {CutFor(SourceNamed("avi_h264_25"), 0, 30)};
    });
    conv("convert_speed_2", SourceNamed("ts_h264_pyramid_2997"), [](Row& r) { r.speed = 2.0; });
    // Joins: pieces of one source, smart and plain, and convert joins whose audio must not
    // drift at the joins.
    auto join = [&](const char* name, const MatrixSource& s, Mode mode,
                    std::vector<std::pair<int, int>> frames) {
        Row r;
        r.name = std::string(s.name) + "_" + name;
        r.source = s.name;
        r.mode = mode;
        for (auto [a, b] : frames) r.cuts.push_back(CutFor(s, a, b));
        rows.push_back(r);
    };
    for (const char* src :
         {"mp4_h264_25", "ts_h264_pyramid_2997", "mkv_h265_open_23976", "mov_h264_60"}) {
        const MatrixSource& s = SourceNamed(src);
        const int g = s.gop;
        join("join_fast", s, Mode::Smart, {{g / 2, g + 3}, {g + g / 2, 2 * g + 2}});
        join("join_convert", s, Mode::Convert, {{g / 2, g + 3}, {g + g / 2, 2 * g + 2}});
    }
    join("join_convert_six", h, Mode::Convert,
         {{3, 11}, {14, 23}, {26, 37}, {40, 51}, {53, 60}, {62, 71}});
    // Joined pieces whose frames are resampled: a new rate, and a new speed whose tempo
    // change must not move the sound at the joins.
    join("join_convert_30fps", h, Mode::Convert, {{3, 23}, {31, 52}});
    rows.back().rate = core::FrameRateChoice::Fps30;
    join("join_convert_speed_1_5", SourceNamed("ts_h264_pyramid_2997"), Mode::Convert,
         {{5, 40}, {47, 83}});
    rows.back().speed = 1.5;
    join("join_fast_six", h, Mode::Smart,
         {{3, 11}, {14, 23}, {26, 37}, {40, 51}, {53, 60}, {62, 71}});
    join("join_fast", SourceNamed("webm_vp9_30"), Mode::Smart, {{0, 15}, {15, 30}});
    // Joins of plain copies: each piece from the keyframe at or before its mark (a recovery
    // point of an open GOP or an HEVC clean random access picture among them), in process
    // where the containers allow it.
    for (const char* src : {"mp4_h264_25", "mkv_h264_nob_30", "ts_h264_pyramid_2997", "mov_h264_60",
                            "mp4_h264_open_25", "mkv_h265_open_23976"}) {
        const MatrixSource& s = SourceNamed(src);
        const int g = s.gop;
        join("join_copy", s, Mode::Plain, {{g / 2, g + 3}, {g + g / 2, 2 * g + 2}});
    }
    // The second piece starts on a keyframe: on the recovery point itself in an open GOP.
    join("join_copy_on_key", SourceNamed("mp4_h264_open_25"), Mode::Plain, {{3, 12}, {25, 40}});
    join("join_copy_on_key", SourceNamed("mp4_h264_open_leading_24"), Mode::Plain,
         {{3, 12}, {24, 40}});
    // A smart join whose second piece's copy starts on a recovery point with leading pictures.
    join("join_fast", SourceNamed("mp4_h264_open_leading_24"), Mode::Smart, {{12, 27}, {36, 50}});
    // A later part of an open-GOP HEVC source first: its order counts lie above the next's.
    join("join_copy_backwards", SourceNamed("mkv_h265_open_23976"), Mode::Plain,
         {{50, 66}, {3, 12}});
    join("join_copy_on_key", SourceNamed("mp4_h264_25"), Mode::Plain,
         {{0, 20}, {25, 50}, {50, 62}});
    // A plain copy from 0 of a source whose first keyframe lies before the container start.
    {
        const MatrixSource& s = SourceNamed("mp4_h264_negative_first_key");
        add(s, kPositions[0], Mode::Plain, "copy");
    }
    // AVI pieces: re-encoded from sources without presentation times, and copied from MJPEG.
    for (const char* src : {"avi_h264_25", "avi_mpeg4_b_25", "avi_mpeg4_b_2997"})
        join("join_convert", SourceNamed(src), Mode::Convert, {{3, 20}, {28, 45}});
    join("join_fast", SourceNamed("avi_mjpeg_25"), Mode::Smart, {{3, 20}, {28, 45}});
    join("join_fast", SourceNamed("m4a_audio"), Mode::Smart, {{10, 30}, {40, 60}});
    join("join_fast", SourceNamed("mp3_audio"), Mode::Smart, {{10, 30}, {40, 60}});
    join("join_convert", SourceNamed("mp3_audio"), Mode::Convert, {{10, 30}, {40, 60}});
    return rows;
}

// --- The checks ---

// The frames of the source inside [start, end): the first shown at or after start − 5 ms,
// up to the last shown before end − 5 ms.
std::pair<int, int> FramesOf(const MatrixSource& s, const Cut& c) {
    const double f = 1.0 / s.Fps();
    const int a = static_cast<int>(std::ceil((c.start - 0.005) / f - 1e-9));
    int b = static_cast<int>(std::ceil((c.end - 0.005) / f - 1e-9));
    b = std::min(b, TotalFrames(s));
    return {std::max(a, 0), b};
}

// Rows whose export is not exact yet, with what is missing; they are skipped (and reported
// as skipped) until the export gets them right.
const char* KnownGap(const std::string& row) {
    static const std::vector<std::pair<const char*, const char*>> kGaps = {};
    for (const auto& [name, why] : kGaps)
        if (row == name) return why;
    return nullptr;
}

class CutMatrix : public ::testing::TestWithParam<Row> {};

TEST_P(CutMatrix, FramesTimesAndAudioAreExact) {
    const Row& row = GetParam();
    if (const char* gap = KnownGap(row.name)) GTEST_SKIP() << "not exact yet: " << gap;
    const MatrixSource& s = SourceNamed(row.source);
    const std::string src = SourcePath(s);
    ASSERT_FALSE(src.empty());
    zx::test::TempDir dir;

    core::ExportSettings settings;
    settings.mode = row.mode == Mode::Convert ? ExportMode::Convert : ExportMode::Fast;
    settings.smartCut = row.mode != Mode::Plain;
    settings.merge = row.cuts.size() > 1;
    settings.speed = row.speed;
    settings.frameRate = row.rate;
    settings.resolution = row.resolution;
    settings.videoCodec = row.codec;
    settings.audioCodec = row.audio;
    const SourceFacts facts = FactsOf(s, src);
    std::vector<core::ExportItem> items;
    for (const Cut& c : row.cuts) {
        const double from = c.start + facts.lead;
        const double to = c.end + facts.lead;
        core::ExportItem it = s.HasVideo()
                                  ? Item(src, from, to, kW, kH, static_cast<float>(s.Fps()))
                                  : Item(src, from, to, 0, 0, 0.0f);
        it.duration = s.seconds + facts.lead;
        items.push_back(it);
    }
    JobRun run = Export(settings, items, dir.path());
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.result.ok) << run.result.message;
    ASSERT_EQ(run.result.outputs.size(), 1u);
    const std::string out = run.result.outputs[0];
    EXPECT_EQ(DecodeErrors(out), "");

    const double speed = row.speed;
    const int forcedRate = core::TargetFrameRate(row.rate);
    const double outFps = forcedRate > 0 ? forcedRate : s.Fps();
    const double outFrame = 1.0 / outFps;
    // Encoded audio is AAC; copied audio keeps the source's frames.
    const double aFrame =
        settings.mode == ExportMode::Convert && row.audio != core::AudioCodec::Copy
            ? 1024.0 / 48000
            : s.AudioFrame();

    double videoSeconds = 0.0;  // the marked length in the output
    for (const Cut& c : row.cuts) {
        const auto [a, b] = FramesOf(s, c);
        videoSeconds += (b - a) / s.Fps() / speed;
    }

    if (s.HasVideo()) {
        const int width = row.resolution == core::ResolutionChoice::P480 ? 854 : kW;
        const int height = row.resolution == core::ResolutionChoice::P480 ? 480 : kH;
        const std::vector<Frame> frames = ReadFrames(out, width, height);
        ASSERT_FALSE(frames.empty());
        std::vector<int> numbers;
        for (const Frame& f : frames) numbers.push_back(f.number);
        const std::string shown = ::testing::PrintToString(numbers);

        // The frames, piece by piece.
        std::size_t at = 0;
        for (std::size_t k = 0; k < row.cuts.size(); ++k) {
            const auto [a, b] = FramesOf(s, row.cuts[k]);
            int first = a;
            const bool copyOnly =
                settings.mode == ExportMode::Fast && (row.mode == Mode::Plain || !s.SmartCodec());
            if (copyOnly) {
                // The keyframe at or before the start (frames before the first shown one are
                // never shown); in a later piece of a join too, an H.264 recovery point among
                // them (every keyframe of an open-GOP H.264 source but its first).
                int key = 0;
                for (int kf : facts.keyframes)
                    if (kf <= a) key = std::max(key, kf);
                first = key;
            }
            first += facts.firstNumber;
            ASSERT_LT(at, frames.size()) << "piece " << k << " missing: " << shown;
            EXPECT_EQ(frames[at].number, first) << "piece " << k << ": " << shown;
            const std::size_t begin = at;
            if (speed == 1.0 && forcedRate == 0) {
                // The piece runs while the frames follow each other, up to its last frame (or,
                // for a copy, up to the next piece's first).
                const int lastWanted = facts.firstNumber + b - 1;
                const int nextFirst = k + 1 < row.cuts.size()
                                          ? facts.firstNumber + FramesOf(s, row.cuts[k + 1]).first
                                          : -1;
                while (at + 1 < frames.size() && frames[at + 1].number == frames[at].number + 1 &&
                       (copyOnly ? frames[at + 1].number != nextFirst
                                 : frames[at].number < lastWanted))
                    ++at;
                const int last = frames[at].number - facts.firstNumber;
                if (copyOnly) {
                    // A copy ends where the decode order allows: at or a little after the mark.
                    EXPECT_GE(last, b - 1) << "piece " << k << ": " << shown;
                    EXPECT_LE(last, b - 1 + 8) << "piece " << k << ": " << shown;
                } else {
                    EXPECT_EQ(last, b - 1) << "piece " << k << ": " << shown;
                }
                ++at;
            } else {
                // Speed or rate changes: the output frame at time t shows the source frame at
                // a + t × speed (nearest earlier), never one twice when speeding up. A piece
                // followed by another has its length in frames; the next piece's first frame
                // is checked where it then begins.
                const int wanted =
                    static_cast<int>(std::lround((b - a) / s.Fps() / speed * outFps));
                const bool lastPiece = k + 1 == row.cuts.size();
                const std::size_t end =
                    lastPiece ? frames.size() : std::min(frames.size(), begin + wanted);
                const double t0 = frames[begin].pts;
                for (std::size_t i = begin; i < end; ++i) {
                    const double wantedFrame =
                        facts.firstNumber + a + (frames[i].pts - t0) * speed * s.Fps();
                    EXPECT_NEAR(frames[i].number, wantedFrame, 1.0)
                        << "frame " << i << " at " << frames[i].pts << ": " << shown;
                }
                if (lastPiece) {
                    EXPECT_NEAR(static_cast<double>(frames.size() - begin), wanted, 1.0) << shown;
                }
                at = end;
            }
        }
        EXPECT_EQ(at, frames.size()) << "frames after the last piece: " << shown;

        // Frame times: evenly spaced at the output rate, never backwards.
        for (std::size_t i = 1; i < frames.size(); ++i) {
            const double gap = frames[i].pts - frames[i - 1].pts;
            EXPECT_NEAR(gap, outFrame, std::max(0.0015, outFrame * 0.05))
                << "between frames " << i - 1 << " and " << i << ": " << shown;
        }
        // A rate guessed from a few millisecond timestamps (Matroska) says little.
        if (frames.size() >= 8) {
            const double rate = RateOf(Probe(out, "v:0", "stream=r_frame_rate"));
            EXPECT_NEAR(rate, outFps, outFps * 0.002) << "r_frame_rate";
            const double avg = RateOf(Probe(out, "v:0", "stream=avg_frame_rate"));
            EXPECT_NEAR(avg, outFps, outFps * 0.02) << "avg_frame_rate";
        }
        const Span video = PacketSpan(out, "v:0", outFrame);
        EXPECT_NEAR(video.end - video.begin, frames.size() * outFrame, outFrame)
            << "video packet span";

        if (s.HasAudio()) {
            ASSERT_TRUE(HasStream(out, "a:0"));
            const Span audio = PacketSpan(out, "a:0", 0.0);
            EXPECT_NEAR(audio.begin, video.begin, aFrame) << "audio start";
            EXPECT_NEAR(audio.end, video.end, aFrame + 0.002) << "audio end";
            // Every tick sounds with the frame of its second.
            for (double t : TickTimes(out)) {
                std::size_t shownAt = 0;
                for (std::size_t k = 0; k < frames.size(); ++k)
                    if (frames[k].pts <= t + 1e-6) shownAt = k;
                // A frame held over several slots (slow motion) began at its first slot.
                while (shownAt > 0 && frames[shownAt - 1].number == frames[shownAt].number)
                    --shownAt;
                // Ticks sound at whole seconds of the source (audioLead late), which shows
                // frame n at lead + n / fps.
                const Frame& f = frames[shownAt];
                double srcTime =
                    facts.lead - facts.audioLead + f.number / s.Fps() + (t - f.pts) * speed;
                // A tick up to an audio frame before a join belongs to the piece after it.
                if (shownAt + 1 < frames.size() && frames[shownAt + 1].pts - t <= aFrame &&
                    frames[shownAt + 1].number != f.number + 1) {
                    const Frame& g = frames[shownAt + 1];
                    const double there =
                        facts.lead - facts.audioLead + g.number / s.Fps() + (t - g.pts) * speed;
                    if (std::fabs(there - std::round(there)) <
                        std::fabs(srcTime - std::round(srcTime)))
                        srcTime = there;
                }
                EXPECT_NEAR(srcTime, std::round(srcTime), aFrame)
                    << "tick at " << t << " (frame " << f.number << ")";
            }
        }
    } else {
        // A copy moves whole packets: at each end part of one may overhang. Lossless audio is
        // cut to the sample.
        const bool exact = settings.mode == ExportMode::Fast && s.LosslessAudio();
        const double slack = exact                               ? 0.002
                             : settings.mode == ExportMode::Fast ? 2 * aFrame
                                                                 : aFrame;
        double marked = 0.0;  // audio is cut by time, not by frame
        for (const Cut& piece : row.cuts) marked += (piece.end - piece.start) / speed;
        const Span audio = PacketSpan(out, "a:0", 0.0);
        EXPECT_NEAR(audio.end - audio.begin, marked, slack) << "audio length";
        const double fileLength = FormatDuration(out);
        EXPECT_NEAR(fileLength, marked, slack) << "header duration";
        // Decoders start where the packets do: no header makes them skip more than a frame.
        EXPECT_NEAR(StreamStart(out, "a:0"), audio.begin, aFrame) << "audible start";
        // The first tick comes where the first whole second of the first cut lies.
        const std::vector<double> ticks = TickTimes(out);
        const Cut& c = row.cuts.front();
        if (std::ceil(c.start) < c.end) {
            ASSERT_FALSE(ticks.empty());
            const double first = std::ceil(c.start) - c.start;
            EXPECT_NEAR(ticks.front() - audio.begin, first / speed, exact ? 0.002 : aFrame)
                << "first tick";
        }
        // Every whole second of every piece sounds where the marked lengths before it place
        // it, and nothing else does (but a tick in what a copy holds past the marked end).
        std::vector<double> wanted;
        double placed = 0.0;
        for (const Cut& piece : row.cuts) {
            for (double t = std::ceil(piece.start); t < piece.end - 0.01; t += 1.0)
                wanted.push_back(placed + (t - piece.start) / speed);
            placed += (piece.end - piece.start) / speed;
        }
        std::vector<double> heard;
        for (double t : ticks)
            if (t - audio.begin < marked - 0.01) heard.push_back(t);
        ASSERT_EQ(heard.size(), wanted.size()) << ::testing::PrintToString(ticks);
        for (std::size_t k = 0; k < heard.size(); ++k)
            EXPECT_NEAR(heard[k] - audio.begin, wanted[k], exact ? 0.002 : aFrame) << "tick " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CutMatrix, ::testing::ValuesIn(BuildRows()),
                         [](const auto& p) { return p.param.name; });

// A fast export of an AVI source without presentation times, smart or plain, separate or
// joined, from between keyframes and from one, fails and leaves no output behind.
TEST(CutMatrixAvi, FastExportWithoutPresentationTimesFailsWithNoOutput) {
    for (const auto& s : kSources) {
        if (!FastRefused(s)) continue;
        const std::string src = SourcePath(s);
        ASSERT_FALSE(src.empty()) << s.name;
        for (const bool smart : {true, false}) {
            for (const auto& frames : std::vector<std::vector<std::pair<int, int>>>{
                     {{12, 37}}, {{25, 40}}, {{5, 20}, {25, 45}}}) {
                zx::test::TempDir dir;
                core::ExportSettings settings;
                settings.mode = ExportMode::Fast;
                settings.smartCut = smart;
                settings.merge = frames.size() > 1;
                std::vector<core::ExportItem> items;
                for (auto [a, b] : frames) {
                    const Cut c = CutFor(s, a, b);
                    core::ExportItem it =
                        Item(src, c.start, c.end, kW, kH, static_cast<float>(s.Fps()));
                    it.duration = s.seconds;
                    items.push_back(it);
                }
                const std::string what = std::string(s.name) + (smart ? " smart " : " plain ") +
                                         ::testing::PrintToString(frames);
                JobRun run = Export(settings, items, dir.path());
                ASSERT_TRUE(run.started) << what;
                EXPECT_FALSE(run.result.ok) << what;
                EXPECT_TRUE(run.result.outputs.empty()) << what;
                EXPECT_NE(run.result.message.find("AVI"), std::string::npos)
                    << what << ": " << run.result.message;
                for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
                    ADD_FAILURE() << what << " left " << entry.path();
            }
        }
    }
}

}  // namespace
}  // namespace zx::exporting::itest
