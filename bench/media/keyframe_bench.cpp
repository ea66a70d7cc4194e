// Keyframe lists of a 20-minute 1080p H.264 file: the in-process ways (the container's own
// index with its start time, the Matroska header walk, the packet scan) against the external
// ffprobe packet listing. The files are those of speed_rows_bench in ZX_BENCH_DIR (default
// /tmp/zolvex_bench) when they are there; otherwise a file is made in a temporary folder
// (about a minute of encoding) and removed at the end, with a Matroska copy of its streams.
// zolvex-cut itself against ffprobe, as processes: speed_rows_bench rows 1 and 2.
//
//   keyframe_bench [--benchmark_...]   (ZX_BENCH_MINUTES=n for a shorter made file)
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/base/paths.h"
#include "media/keyframe_map.h"
#include "media/tool_runner.h"

namespace {

using namespace zx::media;

std::string gMp4;
std::string gMkv;

bool RunFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {FindToolPath("ffmpeg"), "-hide_banner", "-loglevel", "error",
                                     "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    return RunCaptured(argv, out, 3600u * 1000u, true);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The index way as the keyframes command takes it: the list and the container start.
bool FromContainerWithStart(const std::string& path, std::vector<double>& times) {
    std::optional<double> start;
    return KeyframesFromContainer(path, times, &start) && start.has_value();
}

template <bool (*Fn)(const std::string&, std::vector<double>&)>
void BM_Keyframes(benchmark::State& state, const std::string* path) {
    std::vector<double> times;
    for (auto _ : state) {
        if (!Fn(*path, times)) {
            state.SkipWithError("keyframe read failed");
            return;
        }
        benchmark::DoNotOptimize(times.data());
    }
    state.counters["keyframes"] = static_cast<double>(times.size());
}

template <bool (*Fn)(const std::string&, std::vector<double>&)>
void Register(const char* name, const std::string* path, bool slow) {
    auto* b = benchmark::RegisterBenchmark(name, BM_Keyframes<Fn>, path)
                  ->Unit(benchmark::kMillisecond)
                  ->UseRealTime();
    // A full read of 1.9 GB takes a second or more: a few runs say enough.
    if (slow) b->Iterations(3);
}

bool Agree(const char* what, bool (*fn)(const std::string&, std::vector<double>&),
           const std::string& path, const std::vector<double>& reference) {
    std::vector<double> times;
    const bool same = fn(path, times) && times == reference;
    std::fprintf(stderr, "%s: %zu keyframes, %s\n", what, times.size(),
                 same ? "identical to ffprobe's" : "DIFFERENT FROM FFPROBE'S");
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (FindToolPath("ffmpeg").empty() || FindToolPath("ffprobe").empty()) {
        std::fprintf(stderr, "ffmpeg and ffprobe are needed\n");
        return 1;
    }
    std::string benchDir = "/tmp/zolvex_bench";
    if (const char* d = std::getenv("ZX_BENCH_DIR"); d && *d) benchDir = d;
    gMp4 = benchDir + "/speed_20min_1080p30.mp4";
    gMkv = benchDir + "/speed_20min_1080p30.mkv";
    std::string made;  // a temporary folder to remove at the end
    if (!Exists(gMp4) || !Exists(gMkv)) {
        const char* minutesEnv = std::getenv("ZX_BENCH_MINUTES");
        const int minutes = minutesEnv ? std::atoi(minutesEnv) : 20;
        const std::string seconds = std::to_string(minutes * 60);
        made = zx::app::TempDir() + "zx-keyframe-bench-XXXXXX";
        if (!::mkdtemp(made.data())) return 1;
        gMp4 = made + "/long.mp4";
        gMkv = made + "/long.mkv";
        std::fprintf(stderr, "making a %d-minute 1080p file in %s ...\n", minutes, made.c_str());
        if (!RunFfmpeg({"-f",       "lavfi",
                        "-i",       "testsrc=size=1920x1080:rate=30:duration=" + seconds,
                        "-f",       "lavfi",
                        "-i",       "sine=frequency=440:duration=" + seconds,
                        "-c:v",     "libx264",
                        "-preset",  "fast",
                        "-b:v",     "1500k",
                        "-g",       "60",
                        "-pix_fmt", "yuv420p",
                        "-c:a",     "aac",
                        "-b:a",     "64k",
                        gMp4}) ||
            !RunFfmpeg({"-i", gMp4, "-c", "copy", gMkv})) {
            std::fprintf(stderr, "could not make the test file\n");
            std::filesystem::remove_all(made);
            return 1;
        }
    }
    // Every way must give ffprobe's list before its speed means anything.
    bool agree = true;
    for (const std::string* path : {&gMp4, &gMkv}) {
        std::vector<double> reference;
        if (!KeyframesFromFfprobe(*path, reference)) {
            std::fprintf(stderr, "ffprobe could not list %s\n", path->c_str());
            agree = false;
            continue;
        }
        std::fprintf(stderr, "%s: ffprobe lists %zu keyframes\n", path->c_str(), reference.size());
        agree = Agree("  container index with start", FromContainerWithStart, *path, reference) &&
                agree;
        if (path == &gMkv)
            agree = Agree("  header walk", KeyframesFromHeaderWalk, *path, reference) && agree;
        agree = Agree("  packet scan", KeyframesFromPacketScan, *path, reference) && agree;
    }

    Register<FromContainerWithStart>("mp4/container_index_and_start", &gMp4, false);
    Register<KeyframesFromPacketScan>("mp4/packet_scan", &gMp4, true);
    Register<KeyframesFromFfprobe>("mp4/ffprobe", &gMp4, true);
    Register<FromContainerWithStart>("mkv/cues_and_start", &gMkv, false);
    Register<KeyframesFromHeaderWalk>("mkv/header_walk", &gMkv, false);
    Register<KeyframesFromPacketScan>("mkv/packet_scan", &gMkv, true);
    Register<KeyframesFromFfprobe>("mkv/ffprobe", &gMkv, true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!made.empty()) std::filesystem::remove_all(made);
    return agree ? 0 : 1;
}
