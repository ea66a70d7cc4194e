// The rows of the speed table, each measured against its peer in the same run, with the
// program and its peer as separate processes in paired, alternating runs (the figure is the
// median of the per-pair ratios):
//   1. zolvex-cut keyframes, MP4        against ffprobe's packet listing of the same file
//   2. zolvex-cut keyframes, MKV        against ffprobe's packet listing of the same file
//   3. fast export, 10 x 60 s, no smart cut, one file each
//                                       against one plain "ffmpeg -ss S -i F -t 60 -c copy" each
//   4. smart cut of a 60 s segment starting mid-GOP
//                                       against re-encoding it whole with the head's settings
// (Start to first frame and idle memory: startup_bench.)
//
//   speed_rows_bench [pairs] [rows]   (pairs default 5; rows: the row numbers to run, such
//                                      as 34, default all; ZX_BENCH_DIR, default
//                                      /tmp/zolvex_bench)
// The source, 20 minutes of 1080p30 H.264 (GOP 2 s, about 1.9 GB) with AAC, is made in the
// bench folder when it is absent (several minutes) and kept; the Matroska copy likewise.
// The keyframe lists of both programs are compared before their times mean anything.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../bench_media.h"
#include "media/keyframe_map.h"
#include "media/tool_runner.h"

namespace {

using zx::bench::BenchDir;
using zx::bench::Exists;

using Clock = std::chrono::steady_clock;
using Argv = std::vector<std::string>;

bool Run(const Argv& argv, std::string* out = nullptr) {
    std::string text;
    const bool ok = zx::media::RunCaptured(argv, text, 3600u * 1000u);
    if (out) *out = std::move(text);
    return ok;
}

// Seconds one run of `argv` takes (negative on failure).
double Time(const Argv& argv, std::string* out = nullptr) {
    const auto t0 = Clock::now();
    if (!Run(argv, out)) return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[v.size() / 2];
}

// Paired, alternating runs; `mine` and `peer` each run one whole measured step.
void Row(const char* what, const char* peerName, int pairs, const std::function<double()>& mine,
         const std::function<double()>& peer) {
    std::vector<double> ratios, m, p;
    for (int i = 0; i < pairs; ++i) {
        double a = 0, b = 0;
        if (i % 2 == 0) {
            a = mine();
            b = peer();
        } else {
            b = peer();
            a = mine();
        }
        if (a <= 0 || b <= 0) {
            std::printf("%-40s FAILED in pair %d\n", what, i);
            return;
        }
        m.push_back(a);
        p.push_back(b);
        ratios.push_back(a / b);
    }
    const double r = Median(ratios);
    std::printf("%-40s %8.1f ms   %-34s %8.1f ms   ratio %.3f (%s)\n", what, Median(m) * 1000,
                peerName, Median(p) * 1000, r,
                r < 1 ? (std::to_string(1 / r).substr(0, 5) + "x faster").c_str()
                      : (std::to_string(r).substr(0, 5) + "x slower").c_str());
    std::fflush(stdout);
}

std::vector<double> Lines(const std::string& text) {
    std::vector<double> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        if (nl > at) out.push_back(std::atof(text.c_str() + at));
        at = nl + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string rows = argc > 2 ? argv[2] : "1234";
    auto wanted = [&](char row) { return rows.find(row) != std::string::npos; };
    const std::string ffmpeg = zx::media::FindToolPath("ffmpeg");
    const std::string ffprobe = zx::media::FindToolPath("ffprobe");
    const std::string cut = ZX_CUT_PATH;
    if (ffmpeg.empty() || ffprobe.empty()) {
        std::fprintf(stderr, "ffmpeg and ffprobe are needed\n");
        return 1;
    }
    const std::string dir = BenchDir();
    const std::string mp4 = dir + "speed_20min_1080p30.mp4";
    const std::string mkv = dir + "speed_20min_1080p30.mkv";
    if (!Exists(mp4)) {
        std::fprintf(stderr, "making %s (20 min 1080p30 H.264, GOP 2 s, AAC) ...\n", mp4.c_str());
        const std::string tmp = dir + "speed_20min_1080p30.tmp.mp4";
        if (!Run({ffmpeg,
                  "-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc2=size=1920x1080:rate=30:duration=1200",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=frequency=440:sample_rate=48000:duration=1200",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "superfast",
                  "-b:v",
                  "12M",
                  "-maxrate",
                  "12M",
                  "-bufsize",
                  "24M",
                  "-g",
                  "60",
                  "-keyint_min",
                  "60",
                  "-sc_threshold",
                  "0",
                  "-pix_fmt",
                  "yuv420p",
                  "-c:a",
                  "aac",
                  "-b:a",
                  "128k",
                  "-movflags",
                  "+faststart",
                  tmp}) ||
            std::rename(tmp.c_str(), mp4.c_str()) != 0) {
            std::fprintf(stderr, "could not make the source\n");
            return 1;
        }
    }
    if (!Exists(mkv) && !Run({ffmpeg, "-v", "error", "-y", "-i", mp4, "-c", "copy", mkv})) {
        std::fprintf(stderr, "could not make the Matroska copy\n");
        return 1;
    }

    const Argv probeMp4 = zx::media::KeyframeScanArgs(ffprobe, mp4);
    const Argv probeMkv = zx::media::KeyframeScanArgs(ffprobe, mkv);
    // The lists first: the same keyframes, printed to the microsecond.
    int rc = 0;
    for (const auto& [file, probe] : {std::pair{mp4, probeMp4}, std::pair{mkv, probeMkv}}) {
        std::string a, b;
        Run({cut, "keyframes", file}, &a);
        Run(probe, &b);
        const std::vector<double> mine = Lines(a);
        const std::vector<double> ref = zx::media::ParseKeyframeCsv(b);
        bool same = mine.size() == ref.size();
        for (std::size_t i = 0; same && i < mine.size(); ++i)
            same = std::fabs(mine[i] - ref[i]) < 1e-6;
        std::printf("%s: %zu keyframes, lists %s\n", file.c_str(), ref.size(),
                    same ? "identical" : "DIFFER");
        if (!same) rc = 1;
    }

    if (wanted('1'))
        Row(
            "zolvex-cut keyframes MP4", "ffprobe packet scan", pairs,
            [&] {
                return Time({cut, "keyframes", mp4});
            },
            [&] { return Time(probeMp4); });
    if (wanted('2'))
        Row(
            "zolvex-cut keyframes MKV", "ffprobe packet scan", pairs,
            [&] {
                return Time({cut, "keyframes", mkv});
            },
            [&] { return Time(probeMkv); });

    // Ten 60 s segments spread over the file, each starting between keyframes.
    const std::string out = dir + "speed_rows_out";
    std::vector<double> starts;
    for (int i = 0; i < 10; ++i) starts.push_back(37.3 + i * 115.0);
    auto clean = [&] {
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
    };
    if (wanted('3'))
        Row(
            "fast export 10 x 60 s, no smart cut", "10 plain ffmpeg -c copy",
            std::max(1, pairs / 2),
            [&] {
                clean();
                Argv a = {cut, "export", mp4};
                for (double s : starts) {
                    a.push_back("--cut");
                    a.push_back(std::to_string(s) + "-" + std::to_string(s + 60));
                }
                a.insert(a.end(), {"--no-smart-cut", "--no-merge", "--out", out, "--name", "seg"});
                return Time(a);
            },
            [&] {
                clean();
                const auto t0 = Clock::now();
                for (std::size_t i = 0; i < starts.size(); ++i) {
                    if (!Run({ffmpeg, "-v", "error", "-y", "-ss", std::to_string(starts[i]), "-i",
                              mp4, "-t", "60", "-c", "copy",
                              out + "/plain_" + std::to_string(i) + ".mp4"}))
                        return -1.0;
                }
                return std::chrono::duration<double>(Clock::now() - t0).count();
            });
    if (wanted('4'))
        Row(
            "smart cut, 60 s from mid-GOP", "whole re-encode, same encoder", std::max(1, pairs / 2),
            [&] {
                clean();
                return Time({cut, "export", mp4, "--cut", "301.3-361.3", "--smart-cut", "--out",
                             out, "--name", "smart"});
            },
            [&] {
                clean();
                return Time({ffmpeg,    "-v",       "error",
                             "-y",      "-ss",      "301.3",
                             "-i",      mp4,        "-t",
                             "60",      "-c:v",     "libx264",
                             "-preset", "fast",     "-crf",
                             "15",      "-pix_fmt", "yuv420p",
                             "-c:a",    "copy",     out + "/whole.mp4"});
            });
    std::filesystem::remove_all(out);
    std::printf(
        "goals: keyframes MP4 >= 30x and MKV >= 20x faster; fast export <= 1.2x; smart "
        "cut <= 0.10x\n");
    return rc;
}
