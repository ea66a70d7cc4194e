// Measures in one run:
//   1. seek -> exact frame shown: 200 random seeks on 20-minute 1080p H.264 files (MP4) and
//      the same in H.265 (MKV), each with keyframes 10 s apart and again 2 s apart, each timed
//      from the seek to the rendered frame, which is checked against the frame number drawn
//      into every frame; median, p95, worst, the number of wrong frames and the cost model
//      (a fixed part and a part per frame decoded from the keyframe);
//   2. the UI frame time while 1080p plays in the real main window at 1240 x 784 (10 s):
//      the time of each event-loop step that drew a frame, median and p95;
//   3. timeline playback across clips of the two files: the longest UI frame at each clip
//      change and how long the next file takes to show its first frame.
// Arguments choose parts: h264, h265, h264-2s, h265-2s, frame, clipchange (default: all;
// "sources" only makes the missing sources); "--mpv name=value" adds
// an mpv option to the seek parts' player (for trying settings); "--file PATH" runs the seek
// part on another file, whose frames (without a frame number in them) are checked against
// ffmpeg's decoding of each target and its two neighbours; "--seeks N" makes N random seeks
// instead of 200; "--no-keyframes" keeps the file's keyframes from the seek player (as before
// the window's keyframe scan is in). The sources are made once and kept
// in $ZX_BENCH_DIR (default $TMPDIR/zolvex_bench or /tmp/zolvex_bench). The window parts need a
// display; without one it is skipped. The window runs with settings and cache folders of its
// own, so the first-run guide (a modal, which hides the video) stays closed.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../bench_media.h"
#include "app/base/settings_store.h"
#include "app/window/sdl_main_window.h"
#include "app/window/window_playback.h"
#include "media/keyframe_map.h"
#include "media/tool_runner.h"
#include "playback/mpv_playback_graph.h"

namespace {

using zx::bench::BenchDir;
using zx::bench::Exists;

using Clock = std::chrono::steady_clock;

constexpr int kFps = 24;
constexpr int kSeconds = 1200;
int gSeeks = 200;              // --seeks N: fewer for a quick look
bool gGiveKeyframes = true;    // --no-keyframes: the seek player is not told the keyframes
constexpr int kLongGop = 240;  // keyframe interval of the main sources (10 s)
constexpr int kShortGop = 48;  // ... and of the 2 s rows

// 1080p with the frame number as 16 blocks across the top third: drawn at 16 x 1 pixels and
// scaled up without filtering, so making it costs next to nothing.
std::string EnsureSource(const std::string& codec, const std::string& ext, int gop) {
    const std::string name = gop == kLongGop
                                 ? "playback_20min_1080p_"
                                 : "playback_20min_1080p_gop" + std::to_string(gop) + "_";
    const std::string path = BenchDir() + name + codec + "." + ext;
    if (Exists(path)) return path;
    std::fprintf(stderr, "making %s (20 min, 1080p24, %s with B-frames, GOP %d, AAC)...\n",
                 path.c_str(), codec.c_str(), gop);
    const auto started = Clock::now();
    const std::string tmp = path + ".part." + ext;
    const std::string d = std::to_string(kSeconds);
    const std::string r = std::to_string(kFps);
    std::vector<std::string> a{
        "ffmpeg",
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "testsrc2=s=1920x1080:r=" + r + ":d=" + d,
        "-f",
        "lavfi",
        "-i",
        "color=black:s=16x1:r=" + r + ":d=" + d +
            ",format=gray,geq=lum='255*mod(floor(N/pow(2,X)),2)',scale=1920:360:flags=neighbor",
        "-f",
        "lavfi",
        "-i",
        "sine=f=440:d=" + d,
        "-filter_complex",
        "[0:v][1:v]overlay=0:0,format=yuv420p[v]",
        "-map",
        "[v]",
        "-map",
        "2:a"};
    if (codec == "h265") {
        a.insert(a.end(), {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                           "keyint=" + std::to_string(gop) + ":bframes=3:log-level=error"});
    } else {
        a.insert(a.end(),
                 {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", std::to_string(gop)});
    }
    a.insert(a.end(), {"-threads", "8", "-c:a", "aac", tmp});
    std::string out;
    if (!zx::media::RunCaptured(a, out, 3 * 3600 * 1000) || !Exists(tmp)) {
        std::fprintf(stderr, "could not make the source: %s\n", out.c_str());
        return {};
    }
    std::rename(tmp.c_str(), path.c_str());
    std::fprintf(stderr, "made in %.0f s\n",
                 std::chrono::duration<double>(Clock::now() - started).count());
    return path;
}

int Barcode(const zx::playback::VideoPicture* p) {
    if (!p) return -1;
    int v = 0;
    const uint8_t* row = p->pixels + static_cast<size_t>(p->height / 6) * p->stride;
    for (int b = 0; b < 16; ++b) {
        const uint8_t* px = row + static_cast<size_t>((2 * b + 1) * p->width / 32) * 4;
        if ((px[0] + px[1] + px[2]) / 3 > 128) v |= 1 << b;
    }
    return v;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(q * v.size())) - 1);
    return v[i];
}

using Options = std::vector<std::pair<std::string, std::string>>;

// A picture reduced to kRefW x kRefH RGB by averaging blocks, for comparing with ffmpeg's.
constexpr int kRefW = 96;
constexpr int kRefH = 54;
using Small = std::vector<uint8_t>;

Small Reduce(const zx::playback::VideoPicture* p) {
    Small out(kRefW * kRefH * 3, 0);
    if (!p || p->width < kRefW || p->height < kRefH) return out;
    for (int y = 0; y < kRefH; ++y) {
        for (int x = 0; x < kRefW; ++x) {
            const int x0 = x * p->width / kRefW, x1 = (x + 1) * p->width / kRefW;
            const int y0 = y * p->height / kRefH, y1 = (y + 1) * p->height / kRefH;
            long sum[3] = {0, 0, 0};
            for (int yy = y0; yy < y1; ++yy) {
                const uint8_t* row = p->pixels + static_cast<size_t>(yy) * p->stride;
                for (int xx = x0; xx < x1; ++xx) {
                    for (int c = 0; c < 3; ++c) sum[c] += row[xx * 4 + 2 - c];  // B, G, R -> RGB
                }
            }
            const long n = static_cast<long>(x1 - x0) * (y1 - y0);
            for (int c = 0; c < 3; ++c)
                out[(y * kRefW + x) * 3 + c] = static_cast<uint8_t>(sum[c] / n);
        }
    }
    return out;
}

// Mean difference of a and b over the samples where the reference frames differ from each
// other (what moves between neighbours); colour conversion differences elsewhere are ignored.
double Difference(const Small& a, const Small& b, const std::vector<bool>& moving) {
    double d = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size() && i < moving.size(); ++i) {
        if (!moving[i]) continue;
        d += std::abs(a[i] - b[i]);
        ++n;
    }
    return n ? d / static_cast<double>(n) : 0;
}

std::vector<bool> Moving(const std::vector<Small>& refs) {
    std::vector<bool> moving(refs.empty() ? 0 : refs[0].size(), false);
    for (size_t k = 1; k < refs.size(); ++k) {
        for (size_t i = 0; i < moving.size() && i < refs[k].size(); ++i) {
            if (std::abs(refs[k][i] - refs[k - 1][i]) > 24) moving[i] = true;
        }
    }
    return moving;
}

// Frames `frame` - 1, `frame` and `frame` + 1 (fewer at the start) as ffmpeg decodes them, reduced
// like Reduce; the index of `frame` among them in *at.
std::vector<Small> FfmpegFrames(const std::string& path, int frame, double fps, int* at) {
    const int first = std::max(0, frame - 1);
    *at = frame - first;
    char ss[32];
    std::snprintf(ss, sizeof ss, "%.6f", std::max(0.0, (first - 0.25) / fps));
    const std::string scale =
        "scale=" + std::to_string(kRefW) + ":" + std::to_string(kRefH) + ":flags=area,format=rgb24";
    std::string out;
    zx::media::RunCaptured({"ffmpeg", "-v", "error", "-nostdin", "-ss", ss, "-i", path, "-an",
                            "-frames:v", "3", "-vf", scale, "-f", "rawvideo", "-"},
                           out, 60 * 1000);
    std::vector<Small> frames;
    const size_t size = kRefW * kRefH * 3;
    for (size_t o = 0; o + size <= out.size(); o += size) {
        frames.emplace_back(out.begin() + static_cast<long>(o),
                            out.begin() + static_cast<long>(o + size));
    }
    return frames;
}

// What a seek part measures, and how it tells the frame shown.
struct SeekSource {
    std::string label;
    std::string path;
    double fps = kFps;
    int gop = kLongGop;   // keyframe interval of a barcode source
    bool barcode = true;  // frame numbers drawn in; else compared with ffmpeg's own decoding
};

void SeekBench(const SeekSource& src, const Options& extra) {
    const std::string& label = src.label;
    const std::string& path = src.path;
    const double fps = src.fps;
    Options options{{"ao", "null"}};
    options.insert(options.end(), extra.begin(), extra.end());
    zx::playback::MpvPlaybackGraph g(options);
    g.SetOutputSize(960, 540);
    if (!g.Open(path, 0, 5000) || !g.WaitSettled(10)) {
        std::printf("%s: could not open %s\n", label.c_str(), path.c_str());
        return;
    }
    const int frames = static_cast<int>(g.Duration() * fps);
    // The keyframes as frame numbers (the encoders add some at scene changes), for the
    // breakdown below.
    std::vector<double> keys;
    zx::media::ReadKeyframeMap(path, keys);
    // As the window does once its keyframe scan is in.
    if (gGiveKeyframes) g.SetKeyframes(keys);
    const double keyBase = keys.empty() ? 0 : keys.front();
    // The graph's margin: none in Matroska, nor with the keyframes known unless the next one
    // is less than half a second ahead.
    auto marginFor = [&](double t) {
        if (path.ends_with(".mkv")) return 0.0;
        if (!gGiveKeyframes) return 0.3;
        auto next = std::upper_bound(keys.begin(), keys.end(), t + keyBase + 1e-6);
        return next != keys.end() && *next - (t + keyBase) <= 0.5 ? 0.3 : 0.0;
    };
    auto decodedFrom = [&](int frame) {
        const double t = static_cast<double>(frame) / fps;
        const double start = t - marginFor(t);
        auto it = std::upper_bound(keys.begin(), keys.end(), start + keyBase + 1e-3);
        const double key = it == keys.begin() ? keyBase : *(it - 1);
        return frame - std::lround((key - keyBase) * fps);
    };
    std::mt19937 rng(20261220);
    std::uniform_int_distribution<int> pick(0, frames - 1);
    std::vector<int> targets;
    for (int i = 0; i < gSeeks; ++i) targets.push_back(pick(rng));
    // Keyframe seeks: in MP4 one starts a GOP early, because of the demuxer's margin.
    std::vector<int> keyTargets;
    if (src.barcode) {
        std::uniform_int_distribution<int> gop(0, frames / src.gop - 1);
        for (int i = 0; i < 50; ++i) keyTargets.push_back(gop(rng) * src.gop);
    } else if (keys.size() > 2) {
        std::uniform_int_distribution<size_t> key(1, keys.size() - 2);
        for (int i = 0; i < 50; ++i) {
            keyTargets.push_back(static_cast<int>(std::lround((keys[key(rng)] - keyBase) * fps)));
        }
    }
    // Without a barcode: ffmpeg's decoding of each target and its neighbours, made before the
    // timing starts; the frame shown is the one of them it differs least from.
    std::vector<std::vector<Small>> refs;
    std::vector<int> refAt;
    if (!src.barcode) {
        std::fprintf(stderr, "%s: decoding %zu reference frames with ffmpeg...\n", label.c_str(),
                     targets.size() + keyTargets.size());
        for (const std::vector<int>* list : {&targets, &keyTargets}) {
            for (int f : *list) {
                int at = 0;
                refs.push_back(FfmpegFrames(path, f, fps, &at));
                refAt.push_back(at);
            }
        }
    }
    int unsure = 0;  // reference matches whose neighbour came close
    auto shows = [&](size_t seek, int frame) {
        if (src.barcode) return Barcode(g.Picture()) == frame;
        const std::vector<Small>& r = refs[seek];
        if (r.empty() || refAt[seek] >= static_cast<int>(r.size())) return false;
        const Small shown = Reduce(g.Picture());
        const std::vector<bool> moving = Moving(r);
        const double own = Difference(shown, r[static_cast<size_t>(refAt[seek])], moving);
        double other = 1e9;
        for (size_t i = 0; i < r.size(); ++i) {
            if (static_cast<int>(i) != refAt[seek]) {
                other = std::min(other, Difference(shown, r[i], moving));
            }
        }
        if (other < 1e9 && other < 2 * own) ++unsure;
        return own < other;
    };

    std::vector<double> ms;
    std::vector<double> depth;  // frames from the keyframe the decoding starts at
    int wrong = 0;
    int timeouts = 0;
    const int retriesBefore = g.SeekRetries();
    for (size_t i = 0; i < targets.size(); ++i) {
        const int frame = targets[i];
        depth.push_back(static_cast<double>(decodedFrom(frame)));
        const auto t0 = Clock::now();
        g.Seek(static_cast<double>(frame) / fps);
        const bool settled = g.WaitSettled(10);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!settled) ++timeouts;
        if (!shows(i, frame)) ++wrong;
    }
    std::printf(
        "%-18s seeks=%d median=%.1f ms p95=%.1f ms max=%.1f ms wrong=%d timeouts=%d "
        "reissued=%d\n",
        label.c_str(), gSeeks, Percentile(ms, 0.5), Percentile(ms, 0.95), Percentile(ms, 1.0),
        wrong, timeouts, g.SeekRetries() - retriesBefore);
    // Where the time goes: a least-squares line through (frames decoded, time).
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < ms.size(); ++i) {
        sx += depth[i];
        sy += ms[i];
        sxx += depth[i] * depth[i];
        sxy += depth[i] * ms[i];
    }
    const double n = static_cast<double>(ms.size());
    const double perFrame = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    std::printf(
        "%-18s time = %.1f ms + %.2f ms per frame decoded from the keyframe (%.0f frames on "
        "average, %zu keyframes)\n",
        label.c_str(), (sy - perFrame * sx) / n, perFrame, sx / n, keys.size());
    std::vector<double> key;
    int keyWrong = 0;
    for (size_t i = 0; i < keyTargets.size(); ++i) {
        const int frame = keyTargets[i];
        const auto t0 = Clock::now();
        g.Seek(static_cast<double>(frame) / fps);
        g.WaitSettled(10);
        key.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!shows(targets.size() + i, frame)) ++keyWrong;
    }
    std::printf(
        "%-18s keyframe seeks=%zu median=%.1f ms p95=%.1f ms wrong=%d (seeks without the "
        "margin: %d)\n",
        label.c_str(), keyTargets.size(), Percentile(key, 0.5), Percentile(key, 0.95), keyWrong,
        g.SeeksFromTheKeyframe());
    if (!src.barcode) {
        std::printf(
            "%-18s (checked against ffmpeg's decoding; %d matches had a neighbour within "
            "twice the difference)\n",
            label.c_str(), unsure);
    }
}

// The frame rate ffprobe reads for a file's video, 0 when it reads none.
double ProbeFps(const std::string& path) {
    std::string out;
    if (!zx::media::RunCaptured({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                 "-show_entries", "stream=avg_frame_rate", "-of", "csv=p=0", path},
                                out, 30 * 1000)) {
        return 0;
    }
    const size_t slash = out.find('/');
    const double num = std::atof(out.c_str());
    const double den = slash == std::string::npos ? 1 : std::atof(out.c_str() + slash + 1);
    return den > 0 ? num / den : 0;
}

// Settings and cache folders for the window, removed with everything in them.
struct TempHome {
    std::string path;
    TempHome() {
        const char* t = getenv("TMPDIR");
        std::string p = std::string(t && *t ? t : "/tmp") + "/zx_playback_bench.XXXXXX";
        if (mkdtemp(p.data())) path = p;
    }
    ~TempHome() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
};

// The real main window at 1240 x 784 with settings and cache folders of its own; false (with
// the reason printed) when there is no display or the window cannot be made.
bool StartWindow(const TempHome& home, zx::platform::MainWindow& window, const char* part) {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        std::printf("%s: skipped (no DISPLAY)\n", part);
        return false;
    }
    if (home.path.empty()) {
        std::printf("%s: no folder\n", part);
        return false;
    }
    setenv("XDG_CONFIG_HOME", (home.path + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.path + "/cache").c_str(), 1);
    zx::app::WriteSetting("HideWelcomeGuide", "1");
    setenv("ZOLVEX_SCALE", "1", 1);
    setenv("ZOLVEX_AUDIO_OUTPUT", "null", 1);
    if (!window.Create()) {
        std::printf("%s: no window\n", part);
        return false;
    }
    return true;
}

void FrameBench(const std::string& path) {
    const TempHome home;
    zx::platform::MainWindow window;
    if (!StartWindow(home, window, "ui frame while playing")) return;
    auto& ed = window.Screen()->Editor();
    const int id = ed.AddMedia({path, "bench.mp4", "MP4", 1000});
    ed.ApplyAnalysis(id, true, kSeconds, 1920, 1080, kFps);
    ed.SelectMedia(id);
    ed.SeekSource(300);
    const auto warm = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < warm) {
        window.ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ed.TogglePlaySource();
    std::vector<double> ms;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        const uint64_t drawn = window.FramesDrawn();
        const auto t0 = Clock::now();
        window.ProcessEvents();
        const double step = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (window.FramesDrawn() > drawn) ms.push_back(step);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    auto* layer = window.Playback();
    const zx::platform::PixelRect r = layer->Sync().VideoRect();
    std::printf(
        "ui frame while playing 1080p (window 1240x784, video %dx%d): frames=%zu "
        "median=%.1f ms p95=%.1f ms max=%.1f ms, playhead moved to %.2f s\n",
        r.right - r.left, r.bottom - r.top, ms.size(), Percentile(ms, 0.5), Percentile(ms, 0.95),
        Percentile(ms, 1.0), ed.doc.sourcePos);
    if (r.right <= r.left) std::printf("  (the video layer was not shown: the figure is void)\n");
}

// Timeline playback across clips of two 1080p files (H.264 MP4, then H.265 MKV, then the
// H.264 file again): the longest UI frame around each clip change, and the time from the change
// until the next file's own first frame is in the window.
void ClipChangeBench(const std::string& a, const std::string& b) {
    const TempHome home;
    zx::platform::MainWindow window;
    if (!StartWindow(home, window, "timeline clip change")) return;
    auto& ed = window.Screen()->Editor();
    const int ia = ed.AddMedia({a, "a.mp4", "MP4", 1000});
    ed.ApplyAnalysis(ia, true, kSeconds, 1920, 1080, kFps);
    const int ib = ed.AddMedia({b, "b.mkv", "MKV", 1000});
    ed.ApplyAnalysis(ib, true, kSeconds, 1920, 1080, kFps);
    ed.SelectMedia(ia);
    ed.doc.clips = {{1, ia, 300, 301.5}, {2, ib, 600, 601.5}, {3, ia, 900, 901.5}};
    ed.doc.timelineView = true;
    const auto warm = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < warm) {
        window.ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    zx::platform::WindowPlayback* layer = window.Playback();
    ed.TogglePlayTimeline();
    // Per clip change: the longest frame from the change until the new file's first frame is
    // drawn (and a few frames after), and how long that took.
    struct Change {
        double worstMs = 0;
        double firstFrameMs = -1;
    };
    std::vector<Change> changes;
    std::vector<double> all;
    int clip = 0;
    Clock::time_point changedAt{};
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < end && ed.doc.playMode == zx::core::PlayMode::PlayTimeline) {
        const uint64_t drawn = window.FramesDrawn();
        const auto t0 = Clock::now();
        window.ProcessEvents();
        const double step = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (window.FramesDrawn() > drawn) all.push_back(step);
        const int now = layer->Sync().TimelineClipIndex();
        if (now > clip) {
            clip = now;
            changes.push_back({step, -1});
            changedAt = t0;
        } else if (!changes.empty()) {
            Change& c = changes.back();
            c.worstMs = std::max(c.worstMs, step);
            const zx::playback::VideoPicture* pic = layer->Sync().Graph()->Picture();
            if (c.firstFrameMs < 0 && pic && Barcode(pic) >= 0 && layer->Sync().LayerVisible()) {
                c.firstFrameMs =
                    std::chrono::duration<double, std::milli>(Clock::now() - changedAt).count();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    for (size_t i = 0; i < changes.size(); ++i) {
        std::printf(
            "timeline clip change %zu -> %zu: longest ui frame %.1f ms, next file's first frame "
            "after %.1f ms\n",
            i + 1, i + 2, changes[i].worstMs, changes[i].firstFrameMs);
    }
    std::printf("timeline playback: frames=%zu median=%.1f ms p95=%.1f ms max=%.1f ms%s\n",
                all.size(), Percentile(all, 0.5), Percentile(all, 0.95), Percentile(all, 1.0),
                ed.doc.playMode == zx::core::PlayMode::Stopped ? "" : " (did not reach the end)");
}

}  // namespace

// Arguments choose the parts: h264, h265 (their seeks), frame, clipchange; none runs them all.
int main(int argc, char** argv) {
    std::vector<std::string> parts;
    std::vector<std::string> files;
    Options mpv;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-keyframes") {
            gGiveKeyframes = false;
        } else if (a == "--seeks" && i + 1 < argc) {
            gSeeks = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--file" && i + 1 < argc) {
            files.push_back(argv[++i]);
        } else if (a == "--mpv" && i + 1 < argc) {
            const std::string o = argv[++i];
            const size_t eq = o.find('=');
            mpv.emplace_back(o.substr(0, eq), eq == std::string::npos ? "" : o.substr(eq + 1));
        } else {
            parts.push_back(a);
        }
    }
    auto wanted = [&](const std::string& part) {
        return (parts.empty() && files.empty()) ||
               std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    if (std::find(parts.begin(), parts.end(), "sources") != parts.end()) {
        // Only makes the sources that are missing (on the reserved cores, before timing).
        for (const auto& [codec, ext] : {std::pair{"h264", "mp4"}, std::pair{"h265", "mkv"}}) {
            for (const int gop : {kLongGop, kShortGop}) EnsureSource(codec, ext, gop);
        }
        return 0;
    }
    const bool clips = wanted("clipchange");
    const std::string h264 = wanted("h264") || wanted("frame") || clips
                                 ? EnsureSource("h264", "mp4", kLongGop)
                                 : std::string();
    const std::string h265 =
        wanted("h265") || clips ? EnsureSource("h265", "mkv", kLongGop) : std::string();
    const std::string h264Short =
        wanted("h264-2s") ? EnsureSource("h264", "mp4", kShortGop) : std::string();
    const std::string h265Short =
        wanted("h265-2s") ? EnsureSource("h265", "mkv", kShortGop) : std::string();
    if (wanted("h264") && !h264.empty()) SeekBench({"H.264 MP4 1080p", h264}, mpv);
    if (wanted("h265") && !h265.empty()) SeekBench({"H.265 MKV 1080p", h265}, mpv);
    if (!h264Short.empty()) {
        SeekBench({"H.264 MP4 GOP 2s", h264Short, kFps, kShortGop}, mpv);
    }
    if (!h265Short.empty()) {
        SeekBench({"H.265 MKV GOP 2s", h265Short, kFps, kShortGop}, mpv);
    }
    for (const std::string& file : files) {
        const double fps = ProbeFps(file);
        if (fps <= 1) {
            std::printf("%s: no frame rate\n", file.c_str());
            continue;
        }
        SeekSource src{std::filesystem::path(file).filename().string(), file, fps, kLongGop, false};
        SeekBench(src, mpv);
    }
    if (wanted("frame") && !h264.empty()) FrameBench(h264);
    if (clips && !h264.empty() && !h265.empty()) ClipChangeBench(h264, h265);
    return 0;
}
