// Smart cut against re-encoding whole: one 60 s segment that starts and ends between
// keyframes, cut by the engine (re-encoded head and end, copied middle), against the same
// segment re-encoded whole with the head's encoder and settings. Four sources, each 90 s of
// 1080p25 with a keyframe every 10 s: H.264 and H.265, each with closed and with open groups
// of pictures (three B-frames before every keyframe, so an open group's keyframe has leading
// pictures). Each figure is the median of three runs; the log tells which pieces the engine
// made (how much it re-encoded).
//
// The sources are made once and kept in $ZX_BENCH_DIR (default $TMPDIR/zolvex_bench or
// /tmp/zolvex_bench). Arguments choose the sources whose names hold one of them (h265_open,
// h264 ...); none runs all four. Run on the reserved cores:
//   flock /tmp/zx-bench.lock taskset -c 11-14 build/dev/bench/export/smart_cut_bench [NAME...]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../bench_media.h"
#include "app/base/log.h"
#include "app/base/message_queue.h"
#include "export/export_engine.h"
#include "media/tool_runner.h"

namespace {

using zx::bench::BenchDir;
using zx::bench::Exists;
using zx::bench::RunTool;

struct Source {
    const char* name;
    const char* encoder;  // libx264 or libx265
    bool openGop;
};

const Source kSources[] = {
    {"smartcut_h264_closed_b3_90s_1080p.mp4", "libx264", false},
    {"smartcut_h264_open_b3_90s_1080p.mp4", "libx264", true},
    {"smartcut_h265_closed_90s_1080p.mp4", "libx265", false},
    {"smartcut_h265_open_90s_1080p.mp4", "libx265", true},
};

constexpr double kStart = 25.5;   // 4.5 s before the keyframe at 30 s
constexpr double kLength = 60.0;  // ends 5.5 s after the keyframe at 80 s

std::string EnsureSource(const std::string& ffmpeg, const Source& s) {
    const std::string path = BenchDir() + s.name;
    if (Exists(path)) return path;
    std::fprintf(stderr, "making %s...\n", path.c_str());
    const std::string tmp = path + ".part.mp4";
    std::vector<std::string> make{ffmpeg, "-v",    "error", "-y",
                                  "-f",   "lavfi", "-i",    "testsrc2=s=1920x1080:r=25:d=90",
                                  "-f",   "lavfi", "-i",    "sine=f=440:d=90"};
    const std::string open = s.openGop ? "1" : "0";
    if (std::string(s.encoder) == "libx264") {
        make.insert(
            make.end(),
            {"-c:v", "libx264", "-preset", "superfast", "-bf", "3", "-crf", "23", "-x264-params",
             "keyint=250:min-keyint=250:scenecut=0:b-adapt=0:open-gop=" + open});
    } else {
        make.insert(
            make.end(),
            {"-c:v", "libx265", "-preset", "ultrafast", "-crf", "26", "-x265-params",
             "keyint=250:min-keyint=250:scenecut=0:bframes=3:log-level=error:open-gop=" + open});
    }
    make.insert(make.end(), {"-c:a", "aac", "-shortest", "-movflags", "+faststart", tmp});
    if (!RunTool(make) || rename(tmp.c_str(), path.c_str()) != 0) return "";
    return path;
}

double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median3(const std::function<void()>& f, const std::function<void()>& cleanUp) {
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) {
        t.push_back(Seconds(f));
        cleanUp();
    }
    std::sort(t.begin(), t.end());
    return t[1];
}

// Runs the engine; the log lines that name re-encoded pieces are kept in `pieces`.
bool RunEngine(const zx::core::ExportSettings& s, const std::vector<zx::core::ExportItem>& items,
               const std::string& folder, std::string& pieces) {
    zx::app::MessageQueue queue;
    zx::exporting::ExportEngine engine(&queue);
    if (!engine.Start(s, items, folder, zx::exporting::OutputNames(s, items))) return false;
    pieces.clear();
    while (true) {
        auto m = queue.WaitTake(std::chrono::milliseconds(200));
        if (!m) continue;
        if (m->kind == zx::app::kMsgExportLog) {
            if (const auto* line = m->payload.As<std::string>();
                line && (line->find("[SMART]") == 0 || line->find("[FAST]") == 0))
                pieces += "    " + *line + "\n";
            continue;
        }
        if (m->kind != zx::app::kMsgExportDone) continue;
        auto* r = m->payload.As<zx::exporting::ExportResult>();
        return r && r->ok;
    }
}

void ClearFolder(const std::string& folder) {
    std::string out;
    zx::media::RunCaptured({"find", folder, "-mindepth", "1", "-delete"}, out, 60000);
}

}  // namespace

int main(int argc, char** argv) {
    zx::app::SetLogToStderr(false);
    const std::string ffmpeg = zx::media::FindToolPath("ffmpeg");
    if (ffmpeg.empty() || zx::media::FindToolPath("ffprobe").empty()) {
        std::fprintf(stderr, "ffmpeg and ffprobe are needed\n");
        return 1;
    }
    const std::string out = BenchDir() + "smartcut_out";
    mkdir(out.c_str(), 0755);
    ClearFolder(out);
    auto clean = [&] { ClearFolder(out); };
    bool ok = true;
    zx::core::ExportSettings smart;
    smart.merge = false;
    smart.smartCut = true;
    char start[32];
    char length[32];
    std::snprintf(start, sizeof start, "%.6f", kStart);
    std::snprintf(length, sizeof length, "%.6f", kLength);
    for (const Source& s : kSources) {
        bool chosen = argc < 2;
        for (int a = 1; a < argc; ++a)
            chosen = chosen || std::string(s.name).find(argv[a]) != std::string::npos;
        if (!chosen) continue;
        const std::string src = EnsureSource(ffmpeg, s);
        if (src.empty()) return 1;
        zx::core::ExportItem item;
        item.path = src;
        item.ext = "mp4";
        item.start = kStart;
        item.end = kStart + kLength;
        item.duration = 90.0;
        item.width = 1920;
        item.height = 1080;
        item.fps = 25.0f;
        std::string pieces;
        const double cut =
            Median3([&] { ok = RunEngine(smart, {item}, out, pieces) && ok; }, clean);
        // The whole segment through the head's encoder and settings.
        std::vector<std::string> whole{ffmpeg,  "-y",   "-hide_banner", "-nostats", "-v",
                                       "error", "-ss",  start,          "-i",       src,
                                       "-t",    length, "-c:v",         s.encoder};
        if (std::string(s.encoder) == "libx265")
            whole.insert(whole.end(), {"-x265-params", "log-level=error"});
        whole.insert(whole.end(), {"-preset", "fast", "-crf", "15", "-c:a", "copy", "-movflags",
                                   "+faststart", out + "/whole.mp4"});
        const double full = Median3([&] { ok = RunTool(whole) && ok; }, clean);
        std::printf("%s\n%s", s.name, pieces.c_str());
        std::printf("  smart cut, engine:        %8.3f s\n", cut);
        std::printf("  re-encoded whole:         %8.3f s\n", full);
        std::printf("  ratio:                    %8.3f\n", cut / full);
        std::fflush(stdout);
    }
    if (!ok) std::printf("WARNING: a run failed\n");
    return ok ? 0 : 1;
}
