// Filmstrip pictures of a 20-minute 1080p H.264 file: 16 tiles decoded in process against the
// same 16 pictures made by the ffmpeg single-frame fallback, one preview frame, and saving and
// loading the 16 tiles through the thumbnail cache. The file is made once per run in a
// temporary folder (about a minute of encoding) and removed at the end, with the cache folder.
//
//   thumbs_bench [--benchmark_...]   (ZX_BENCH_MINUTES=n for a shorter file; ZX_BENCH_FILE=path
//                                     to measure an existing file instead, which is kept)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/base/log.h"
#include "app/base/paths.h"
#include "media/av_frame_reader.h"
#include "media/frame_extract.h"
#include "media/thumb_cache.h"
#include "media/tool_runner.h"

namespace {

using namespace zx::media;

// Both ways of making tiles share this count and height, so their results can be compared picture
// by picture.
constexpr int kTiles = 16;
constexpr int kTileHeight = 216;

std::string gVideo;
double gDuration = 0.0;

// Middle of the i-th of 16 equal slices, which keeps every time off the very start and end. For
// 1200 s a slice is 75 s: tile 0 is at 37.5 s and tile 15 at 1162.5 s. Needs gDuration, which main
// sets first.
double TileTime(int i) {
    return gDuration * (i + 0.5) / kTiles;
}

bool RunFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {FindToolPath("ffmpeg"), "-hide_banner", "-loglevel", "error",
                                     "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    return RunCaptured(argv, out, 3600u * 1000u, true);
}

// Opens the file anew on each call, so the opening is part of the measured time; one reader then
// serves all 16 tiles. After a false return the tiles may be partly filled.
bool TilesInProcess(std::vector<FrameImage>& tiles) {
    AvFrameReader reader;
    if (!reader.Open(gVideo)) return false;
    std::atomic<bool> cancel{false};
    tiles.assign(kTiles, {});
    for (int i = 0; i < kTiles; ++i) {
        if (!reader.ReadFrame(TileTime(i), kTileHeight, tiles[i], cancel, false)) return false;
    }
    return true;
}

// One separate extraction per tile, at the same times and height as TilesInProcess, so equal
// indexes hold matching pictures.
bool TilesByFfmpeg(std::vector<FrameImage>& tiles) {
    tiles.assign(kTiles, {});
    for (int i = 0; i < kTiles; ++i) {
        if (!ExtractFrameWithFfmpeg(gVideo, TileTime(i), kTileHeight, tiles[i])) return false;
    }
    return true;
}

void BM_TilesInProcess(benchmark::State& state) {
    std::vector<FrameImage> tiles;
    for (auto _ : state) {
        if (!TilesInProcess(tiles)) return state.SkipWithError("in-process tiles failed");
        benchmark::DoNotOptimize(tiles.data());
    }
}

void BM_TilesByFfmpeg(benchmark::State& state) {
    std::vector<FrameImage> tiles;
    for (auto _ : state) {
        if (!TilesByFfmpeg(tiles)) return state.SkipWithError("ffmpeg tiles failed");
        benchmark::DoNotOptimize(tiles.data());
    }
}

// The reader is opened once, before the timed loop, so only the reading of a frame is measured,
// unlike in BM_TilesInProcess.
void BM_PreviewFrame(benchmark::State& state) {
    AvFrameReader reader;
    if (!reader.Open(gVideo)) return state.SkipWithError("open failed");
    std::atomic<bool> cancel{false};
    FrameImage frame;
    // Steps through seven positions, so consecutive reads ask for different times. With 1200 s, i
    // = 0 gives 63.3 s, i = 1 gives 219.3 s and i = 6 gives 999.3 s, then it starts over. The last
    // one lies inside the file only if that is longer than about 19.4 s.
    int i = 0;
    for (auto _ : state) {
        // Times between keyframes, so the decoder runs forward from one each time.
        const double t = gDuration * ((i++ % 7) * 0.13 + 0.05) + 3.3;
        if (!reader.ReadFrame(t, 480, frame, cancel, true)) return state.SkipWithError("failed");
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}

// Filled once by main's comparison before the benchmarks run; the cache benchmarks save these real
// pictures.
std::vector<FrameImage> gTiles;
constexpr std::uint64_t kKey = 0x5a5a5a5a12345678ull;

ThumbCacheMeta Meta() {
    ThumbCacheMeta m;
    m.duration = gDuration;
    m.width = 1920;
    m.height = 1080;
    m.fps = 30.0f;
    m.tileHeight = kTileHeight;
    return m;
}

void BM_CacheSave(benchmark::State& state) {
    for (auto _ : state) {
        if (!SaveThumbCache(kKey, Meta(), gTiles)) return state.SkipWithError("save failed");
    }
}

void BM_CacheLoad(benchmark::State& state) {
    // Saves an entry first, untimed, so that loading also works when a benchmark filter leaves
    // BM_CacheSave out.
    if (!SaveThumbCache(kKey, Meta(), gTiles)) return state.SkipWithError("save failed");
    ThumbCacheMeta meta;
    std::vector<FrameImage> tiles;
    for (auto _ : state) {
        if (!LoadThumbCache(kKey, meta, tiles) || tiles.size() != kTiles)
            return state.SkipWithError("load failed");
        benchmark::DoNotOptimize(tiles.data());
    }
}

// Mean difference per element of the pixel data: {10, 20} against {13, 19} gives (3 + 1) / 2 = 2.
// Pictures of unequal size or without pixels give 1e9, which is far over main's limit and so
// counts as a mismatch.
double MeanAbsDiff(const FrameImage& a, const FrameImage& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
    return sum / static_cast<double>(a.pixels.size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (FindToolPath("ffmpeg").empty()) {
        std::fprintf(stderr, "ffmpeg is needed\n");
        return 1;
    }
    const char* minutesEnv = std::getenv("ZX_BENCH_MINUTES");
    const int minutes = minutesEnv ? std::atoi(minutesEnv) : 20;
    // mkdtemp replaces the X's in place, so from then on dir holds the real folder name that the
    // later paths are built from.
    std::string dir = zx::app::TempDir() + "zx-thumbs-bench-XXXXXX";
    if (!::mkdtemp(dir.data())) return 1;
    ::setenv("XDG_CACHE_HOME", dir.c_str(), 1);  // the cache folder goes with the file
    const char* given = std::getenv("ZX_BENCH_FILE");
    gVideo = given && *given ? std::string(given) : dir + "/long.mp4";
    if (!given || !*given) {
        std::fprintf(stderr, "making a %d-minute 1080p file in %s ...\n", minutes, dir.c_str());
        if (!RunFfmpeg({"-f", "lavfi", "-i",
                        "testsrc=size=1920x1080:rate=30:duration=" + std::to_string(minutes * 60),
                        "-c:v", "libx264", "-preset", "fast", "-b:v", "1500k", "-pix_fmt",
                        "yuv420p", gVideo})) {
            std::fprintf(stderr, "could not make the test file\n");
            std::filesystem::remove_all(dir);
            return 1;
        }
    }
    zx::app::SetLogToStderr(false);  // one save line per iteration would drown the table
    {
        // The duration has to be known before the first TileTime call below; at 0 every tile would
        // be taken from time 0.
        AvFrameReader reader;
        if (!reader.Open(gVideo)) return 1;
        gDuration = reader.info.duration;
    }
    // Both ways must deliver the same pictures (the keyframe at or before each time) before
    // their speed means anything.
    std::vector<FrameImage> viaTool;
    // If either way fails, made is false and the loop below is skipped, as the vectors may be
    // empty or incomplete.
    const bool made = TilesInProcess(gTiles) && TilesByFfmpeg(viaTool);
    double worst = made ? 0.0 : 1e9;
    for (int i = 0; made && i < kTiles; ++i)
        worst = std::max(worst, MeanAbsDiff(gTiles[i], viaTool[i]));
    // The worst single tile decides, not the average over all tiles. A mismatch does not stop the
    // benchmarks; it shows in the message and in the exit status.
    const bool agree = made && worst < 8.0;
    std::fprintf(stderr, "16 tiles %dx%d; in process and ffmpeg %s (worst mean difference %.2f)\n",
                 made ? gTiles[0].width : 0, made ? gTiles[0].height : 0,
                 agree ? "agree" : "DIFFER", worst);

    benchmark::RegisterBenchmark("tiles16/in_process", BM_TilesInProcess)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Wall time is reported because work done in a child process is missing from this process's
    // CPU time. Three fixed iterations already mean 48 extractions.
    benchmark::RegisterBenchmark("tiles16/ffmpeg", BM_TilesByFfmpeg)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("preview/in_process", BM_PreviewFrame)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("cache/save16", BM_CacheSave)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("cache/load16", BM_CacheLoad)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the last benchmark, since the made video and the cache entries both live in this
    // folder. A file given by ZX_BENCH_FILE is used where it lies.
    std::filesystem::remove_all(dir);
    return agree ? 0 : 1;
}
