// Keyframe lists of a 20-minute 1080p H.264 file: the in-process index path and packet scan
// against the external ffprobe packet listing. The file is made once per run in a temporary
// folder (about a minute of encoding) and removed at the end; a Matroska copy of the same
// streams shows the scan where no complete index exists.
//
//   keyframe_bench [--benchmark_...]   (ZX_BENCH_MINUTES=n for a shorter file)
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (FindToolPath("ffmpeg").empty() || FindToolPath("ffprobe").empty()) {
        std::fprintf(stderr, "ffmpeg and ffprobe are needed\n");
        return 1;
    }
    const char* minutesEnv = std::getenv("ZX_BENCH_MINUTES");
    const int minutes = minutesEnv ? std::atoi(minutesEnv) : 20;
    const std::string seconds = std::to_string(minutes * 60);
    std::string dir = zx::app::TempDir() + "zx-keyframe-bench-XXXXXX";
    if (!::mkdtemp(dir.data())) return 1;
    gMp4 = dir + "/long.mp4";
    gMkv = dir + "/long.mkv";
    std::fprintf(stderr, "making a %d-minute 1080p file in %s ...\n", minutes, dir.c_str());
    if (!RunFfmpeg(
            {"-f",   "lavfi",   "-i",       "testsrc=size=1920x1080:rate=30:duration=" + seconds,
             "-f",   "lavfi",   "-i",       "sine=frequency=440:duration=" + seconds,
             "-c:v", "libx264", "-preset",  "fast",
             "-b:v", "1500k",   "-pix_fmt", "yuv420p",
             "-c:a", "aac",     "-b:a",     "64k",
             gMp4}) ||
        !RunFfmpeg({"-i", gMp4, "-c", "copy", gMkv})) {
        std::fprintf(stderr, "could not make the test file\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    // The three ways must agree before their speed means anything.
    std::vector<double> index, scan, tool;
    const bool agree = KeyframesFromIndex(gMp4, index) && KeyframesFromPacketScan(gMp4, scan) &&
                       KeyframesFromFfprobe(gMp4, tool) && index == tool && scan == tool;
    std::fprintf(stderr, "mp4: %zu keyframes, lists %s\n", tool.size(),
                 agree ? "identical" : "DIFFER");

    benchmark::RegisterBenchmark("mp4/index", BM_Keyframes<KeyframesFromIndex>, &gMp4)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("mp4/packet_scan", BM_Keyframes<KeyframesFromPacketScan>, &gMp4)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("mp4/ffprobe", BM_Keyframes<KeyframesFromFfprobe>, &gMp4)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("mkv/packet_scan", BM_Keyframes<KeyframesFromPacketScan>, &gMkv)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("mkv/ffprobe", BM_Keyframes<KeyframesFromFfprobe>, &gMkv)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return agree ? 0 : 1;
}
