// Importing media through the application's services, as a drop or the open dialog does: the
// importer, the thumbnail workers, the disk cache and the window's message dispatch, with the
// picture store filled as the screen would draw from it. Rows:
//   import/cold      one 20-minute 1080p H.264 file until its 16 tiles are in the store
//                    (goal: under 0.5 s), the cache emptied before each run;
//   import/cached    the same file again with its strip in the cache (goal: under 20 ms);
//   import/50files   50 such files at once (links, so each is a file of its own to the
//                    cache) until every strip is complete, with the peak resident memory of
//                    that run (goal: under 400 MB).
// The file (testsrc, H.264 at 1.5 Mbit/s with a keyframe every 2 s) is made once, in
// $ZX_BENCH_DIR (default /tmp/zolvex_bench), and kept there for later runs; ZX_IMPORT_FILE names
// another file to import instead. The cache folder and the links live in a temporary folder
// removed at the end.
//
//   import_bench [--benchmark_...]   (ZX_BENCH_MINUTES=n for a shorter file)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/base/paths.h"
#include "app/window/app_services.h"
#include "app/window/worker_dispatch.h"
#include "core/editor_state.h"
#include "gfx/recording_renderer.h"
#include "media/media_importer.h"
#include "media/thumb_store.h"
#include "media/tool_runner.h"

namespace {

using namespace zx;

std::string gDir;
std::string gVideo;

// The services around one editor, wired as the main window wires them.
struct App {
    App() {
        services.Start(&renderer, &editor, &sources);
        platform::DispatchHooks hooks;
        hooks.editor = &editor;
        services.Wire(editor, hooks);
        dispatch = std::make_unique<platform::WorkerDispatch>(std::move(hooks));
    }
    ~App() { services.Release(); }
    // Handles messages until every one of `ids` has its 16 tiles, then makes their renderer
    // images as the first paint would; false after 10 minutes.
    bool WaitForStrips(const std::vector<int>& ids) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        for (;;) {
            // Checked after every message, as the window paints once its queue is drained.
            if (auto m = services.Queue().WaitTake(std::chrono::milliseconds(5)))
                dispatch->Handle(*m);
            if (services.Queue().Size() > 0) continue;
            bool all = true;
            for (int id : ids) all = all && services.Pictures()->FilledTiles(id) == 16;
            if (all) {
                for (int id : ids) {
                    for (int i = 0; i < 16; ++i) {
                        if (services.Pictures()->Tile(id, i).image == 0) return false;
                    }
                }
                return true;
            }
            if (std::chrono::steady_clock::now() > end) return false;
        }
    }

    gfx::RecordingRenderer renderer;
    core::EditorState editor;
    media::MediaSourceMap sources;
    platform::AppServices services;
    std::unique_ptr<platform::WorkerDispatch> dispatch;
};

void EmptyCache() {
    std::error_code ec;
    std::filesystem::remove_all(gDir + "/cache", ec);
}

long PeakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_ImportCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        EmptyCache();
        auto app = std::make_unique<App>();
        state.ResumeTiming();
        const std::vector<int> ids = app->services.Importer()->ImportPaths({gVideo});
        if (ids.size() != 1 || !app->WaitForStrips(ids)) return state.SkipWithError("no strip");
        state.PauseTiming();
        app.reset();  // lets the save finish
        state.ResumeTiming();
    }
}

void BM_ImportCached(benchmark::State& state) {
    {
        // One cold import leaves the strip in the cache.
        EmptyCache();
        App app;
        const std::vector<int> ids = app.services.Importer()->ImportPaths({gVideo});
        if (ids.size() != 1 || !app.WaitForStrips(ids)) return state.SkipWithError("no strip");
        for (int i = 0; i < 200 && !std::filesystem::exists(gDir + "/cache/zolvex/thumbcache"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<App>();
        state.ResumeTiming();
        const std::vector<int> ids = app->services.Importer()->ImportPaths({gVideo});
        if (ids.size() != 1 || !app->WaitForStrips(ids)) return state.SkipWithError("no strip");
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
}

void BM_Import50(benchmark::State& state) {
    std::vector<std::string> paths;
    for (int i = 0; i < 50; ++i) {
        const std::string p = gDir + "/copy" + std::to_string(i) + ".mp4";
        std::error_code ec;
        std::filesystem::create_hard_link(gVideo, p, ec);
        if (ec) std::filesystem::create_symlink(gVideo, p, ec);
        if (ec) return state.SkipWithError("no link");
        paths.push_back(p);
    }
    long peakMb = 0;
    long endMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyCache();
        auto app = std::make_unique<App>();
        ResetPeakRss();
        state.ResumeTiming();
        const std::vector<int> ids = app->services.Importer()->ImportPaths(paths);
        if (ids.size() != paths.size() || !app->WaitForStrips(ids))
            return state.SkipWithError("not every strip");
        state.PauseTiming();
        peakMb = std::max(peakMb, PeakRssKb() / 1024);
        endMb = RssKb() / 1024;
        app.reset();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peakMb);
    state.counters["rss_after_MB"] = static_cast<double>(endMb);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string ffmpeg = media::FindToolPath("ffmpeg");
    if (ffmpeg.empty()) {
        std::fprintf(stderr, "ffmpeg is needed\n");
        return 1;
    }
    const char* minutesEnv = std::getenv("ZX_BENCH_MINUTES");
    const int minutes = minutesEnv ? std::atoi(minutesEnv) : 20;
    gDir = app::TempDir() + "zx-import-bench-XXXXXX";
    if (!::mkdtemp(gDir.data())) return 1;
    ::setenv("XDG_CACHE_HOME", (gDir + "/cache").c_str(), 1);
    if (const char* f = std::getenv("ZX_IMPORT_FILE"); f && *f) {
        gVideo = f;
    } else {
        std::string benchDir = "/tmp/zolvex_bench";
        if (const char* d = std::getenv("ZX_BENCH_DIR"); d && *d) benchDir = d;
        std::error_code ec;
        std::filesystem::create_directories(benchDir, ec);
        gVideo = benchDir + "/import_" + std::to_string(minutes) + "min_1080p30_h264.mp4";
    }
    if (!std::filesystem::exists(gVideo)) {
        std::fprintf(stderr, "making a %d-minute 1080p file %s ...\n", minutes, gVideo.c_str());
        const std::string part = gVideo + ".part.mp4";
        std::string out;
        if (!media::RunCaptured(
                {ffmpeg,
                 "-hide_banner",
                 "-loglevel",
                 "error",
                 "-y",
                 "-f",
                 "lavfi",
                 "-i",
                 "testsrc=size=1920x1080:rate=30:duration=" + std::to_string(minutes * 60),
                 "-c:v",
                 "libx264",
                 "-preset",
                 "fast",
                 "-b:v",
                 "1500k",
                 "-g",
                 "60",
                 "-pix_fmt",
                 "yuv420p",
                 part},
                out, 3600u * 1000u, true) ||
            ::rename(part.c_str(), gVideo.c_str()) != 0) {
            std::fprintf(stderr, "could not make the test file\n");
            std::filesystem::remove(part);
            std::filesystem::remove_all(gDir);
            return 1;
        }
    }
    std::fprintf(stderr, "importing %s\n", gVideo.c_str());
    benchmark::RegisterBenchmark("import/cold", BM_ImportCold)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("import/cached", BM_ImportCached)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20);
    benchmark::RegisterBenchmark("import/50files", BM_Import50)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(gDir);
    return 0;
}
