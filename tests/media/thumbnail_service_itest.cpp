// The thumbnail service on real files: cancellation while a tile decodes, quitting while a tool
// runs, the ffmpeg fallback of previews after a cache hit, and how many readers and threads
// many imports keep.
#include "media/thumbnail_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gfx/recording_renderer.h"
#include "media/barcode_media.h"
#include "media/thumb_store.h"
#include "media/tool_folder.h"
#include "support/test_support.h"

namespace zx::media {
namespace {

using namespace std::chrono_literals;

// The service with its store and queue; messages are taken by the test itself.
struct Harness {
    explicit Harness(ThumbnailService::TileHook hook = {}, int tileHelpers = -1)
        : store(&renderer), service(&queue, &store, std::move(hook), tileHelpers) {}
    // Takes messages until `done` holds for one of them (true) or the time is up (false).
    template <class F>
    bool TakeUntil(F done, std::chrono::milliseconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            auto m = queue.WaitTake(20ms);
            if (!m) continue;
            taken.push_back(*m);
            if (done(taken.back())) return true;
        }
        return false;
    }
    int Count(int kind, int id) const {
        int n = 0;
        for (const app::Message& m : taken)
            n += m.kind == kind && m.wParam == static_cast<uint64_t>(id);
        return n;
    }

    gfx::RecordingRenderer renderer;
    app::MessageQueue queue;
    ThumbStore store;
    ThumbnailService service;
    std::vector<app::Message> taken;
};

int ThreadCount() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    }
    return -1;
}

class ThumbnailServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1); }
    test::TempDir dir_;
};

TEST_F(ThumbnailServiceTest, RemovingAMediumWhileATileDecodesSendsNothing) {
    const std::string path = dir_ / "v.mp4";
    ASSERT_TRUE(test::MakeVideo(path, 1.0, 25, false));
    std::mutex m;
    std::condition_variable cv;
    bool inDecode = false;
    bool release = false;
    Harness h([&](int, int index) {
        if (index != 2) return;
        std::unique_lock<std::mutex> lock(m);
        inDecode = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    const uint64_t first = h.service.AddMedia(7, path);
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 30s, [&] { return inDecode; }));
    }
    h.service.RemoveMedia(7);
    EXPECT_EQ(h.service.Registration(7), 0u);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    // The probe result went out before; no tile follows, not even the one being decoded.
    EXPECT_FALSE(
        h.TakeUntil([](const app::Message& msg) { return msg.kind == app::kMsgThumbTile; }, 800ms));
    EXPECT_EQ(h.Count(app::kMsgProbeResult, 7), 1);

    // The same id again starts from scratch with a registration of its own.
    const uint64_t second = h.service.AddMedia(7, path);
    EXPECT_NE(second, first);
    int tiles = 0;
    ASSERT_TRUE(h.TakeUntil([&](const app::Message& msg) {
        if (msg.kind != app::kMsgThumbTile) return false;
        auto* t = msg.payload.As<TileMessage>();
        EXPECT_EQ(t->registration, second);
        return ++tiles == 16;
    }));
}

// A still preview follows every frame step, forward and back: each is the frame at its
// position (read from its barcode), though one frame is well within the closeness that lets a
// playing preview stay.
TEST_F(ThumbnailServiceTest, AStillPreviewFollowsEveryFrameStep) {
    const std::string path = dir_ / "steps.mp4";
    testing::BarcodeSpec spec;
    spec.fps = 30;
    spec.seconds = 2.0;
    ASSERT_TRUE(testing::MakeBarcodeVideo(path, spec));
    Harness h;
    h.service.AddMedia(1, path);
    ASSERT_TRUE(
        h.TakeUntil([](const app::Message& msg) { return msg.kind == app::kMsgProbeResult; }));
    h.service.SetDuration(1, 2.0);
    for (const int frame : {30, 31, 32, 31, 30, 29}) {
        SCOPED_TRACE(frame);
        h.service.GetFrame(1, frame / 30.0, true);
        ASSERT_TRUE(h.TakeUntil(
            [](const app::Message& msg) { return msg.kind == app::kMsgPreviewFrame; }, 10s));
        auto* preview = h.taken.back().payload.As<PreviewFrameMessage>();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(testing::ReadBarcode(preview->frame), frame);
        ASSERT_TRUE(h.service.ReceivePreview(1, *preview));
    }
}

// Whichever thread decodes a tile (the analysis worker or a tile helper), each index arrives
// once and shows the keyframe at or before the middle of its sixteenth of the file, read back
// from the frame's barcode against ffprobe's frame list.
TEST_F(ThumbnailServiceTest, EachTileIsTheKeyframeOfItsSixteenthWithOrWithoutHelpers) {
    const std::string made = dir_ / "bars.mp4";
    testing::BarcodeSpec spec;
    spec.seconds = 3.2;
    spec.keyint = 5;  // a keyframe every 0.2 s: every tile has a keyframe of its own
    ASSERT_TRUE(testing::MakeBarcodeVideo(made, spec));
    const std::vector<testing::ProbedFrame> frames = testing::ProbeFrames(made);
    ASSERT_EQ(frames.size(), 80u);
    const std::string bytes = test::ReadFile(made);
    for (int helpers : {0, 1, 3}) {
        SCOPED_TRACE("helpers=" + std::to_string(helpers));
        // A file of its own per run, so no run finds the strip of the one before in the cache.
        const std::string path = dir_ / ("bars" + std::to_string(helpers) + ".mp4");
        test::WriteFile(path, bytes);
        Harness h({}, helpers);
        EXPECT_EQ(h.service.TileHelperCount(), helpers);
        h.service.AddMedia(1, path);
        double duration = 0;
        std::vector<int> shown(16, -1);
        int tiles = 0;
        ASSERT_TRUE(h.TakeUntil([&](const app::Message& msg) {
            if (msg.kind == app::kMsgProbeResult) {
                duration = msg.payload.As<ProbeResult>()->duration;
            }
            if (msg.kind != app::kMsgThumbTile) return false;
            auto* t = msg.payload.As<TileMessage>();
            EXPECT_EQ(shown.at(t->index), -1) << "tile " << t->index << " twice";
            shown.at(t->index) = testing::ReadBarcode(t->tile);
            return ++tiles == 16;
        }));
        ASSERT_GT(duration, 3.0);
        for (int i = 0; i < 16; ++i) {
            const double seek = std::min((i + 0.5) / 16 * duration, duration - 0.05);
            int expected = -1;
            for (int f = 0; f < static_cast<int>(frames.size()); ++f) {
                if (frames[f].key && frames[f].time <= seek + 1e-6) expected = f;
            }
            EXPECT_EQ(shown[i], expected) << "tile " << i;
        }
        // Once the strip is complete no reader of it stays open (they close after the last
        // tile is posted, on the threads that posted it: wait for them).
        const auto closed = std::chrono::steady_clock::now() + 30s;
        while (h.service.OpenReaders() != 0 && std::chrono::steady_clock::now() < closed)
            h.TakeUntil([](const app::Message&) { return false; }, 20ms);
        EXPECT_EQ(h.service.OpenReaders(), 0);
    }
}

TEST_F(ThumbnailServiceTest, QuittingDoesNotWaitForARunningTool) {
    // A file only the tools can read (a codec libavcodec can't decode), and an ffmpeg that
    // never finishes on its own.
    const std::string path = dir_ / "unknown.mkv";
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x200:rate=10:duration=1",
                              "-c:v", "a64multi", path}));
    const std::string ffprobe = test::RunProgram({"sh", "-c", "command -v ffprobe"}).out;
    ToolFolder tools;
    tools.AddScript("ffprobe", "exec " + ffprobe.substr(0, ffprobe.find('\n')) + " \"$@\"\n");
    tools.AddScript("ffmpeg", "/bin/touch '" + (dir_ / "ran") + "'\nexec /bin/sleep 60\n");
    Harness h;
    h.service.AddMedia(3, path);
    ASSERT_TRUE(h.TakeUntil([](const app::Message& msg) {
        auto* r = msg.payload.As<ProbeResult>();
        return r && r->ok && r->usesFfmpeg;
    }));
    // The first tile's ffmpeg is running now.
    for (int i = 0; i < 3000 && !test::FileExists(dir_ / "ran"); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(test::FileExists(dir_ / "ran"));
    const auto start = std::chrono::steady_clock::now();
    h.service.Shutdown();
    const auto waited = std::chrono::steady_clock::now() - start;
    // Far below the tool's 30-second limit: the run was ended, not waited out.
    EXPECT_LT(waited, 10s);
    h.service.Shutdown();  // a second call does nothing
}

TEST_F(ThumbnailServiceTest, PreviewFramesAfterACacheHitFallBackToFfmpeg) {
    const std::string path = dir_ / "unknown.mkv";
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x200:rate=10:duration=2",
                              "-c:v", "a64multi", path}));
    const std::string png = dir_ / "frame.png";
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=120x90", "-frames:v", "1", png}));
    const std::string ffprobe = test::RunProgram({"sh", "-c", "command -v ffprobe"}).out;
    ToolFolder tools;
    tools.AddScript("ffprobe", "exec " + ffprobe.substr(0, ffprobe.find('\n')) + " \"$@\"\n");
    tools.AddScript("ffmpeg", "exec /bin/cat '" + png + "'\n");
    {
        // First run: probed through ffprobe, tiles from ffmpeg, the strip saved.
        Harness h;
        h.service.AddMedia(5, path);
        int tiles = 0;
        ASSERT_TRUE(h.TakeUntil([&](const app::Message& msg) {
            return msg.kind == app::kMsgThumbTile && ++tiles == 16;
        }));
        std::this_thread::sleep_for(300ms);  // the save job follows the last tile
    }
    // Next run: a cache hit says nothing about the tools; the preview still comes.
    Harness h;
    h.service.AddMedia(5, path);
    ASSERT_TRUE(h.TakeUntil([](const app::Message& msg) {
        auto* r = msg.payload.As<ProbeResult>();
        return r && r->fromCache && r->tiles.size() == 16;
    }));
    h.service.SetDuration(5, 2.0);
    EXPECT_EQ(h.service.GetFrame(5, 1.0, true).image, 0u);
    ASSERT_TRUE(
        h.TakeUntil([](const app::Message& msg) { return msg.kind == app::kMsgPreviewFrame; }));
    auto* frame = h.taken.back().payload.As<PreviewFrameMessage>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frame.width, 120);
    EXPECT_EQ(frame->frame.height, 90);
    EXPECT_TRUE(h.service.ReceivePreview(5, *frame));
    const ImageRef shown = h.service.GetFrame(5, 1.0, true);
    EXPECT_NE(shown.image, 0u);
    EXPECT_EQ(shown.width, 120);
}

TEST_F(ThumbnailServiceTest, ManyFilesKeepFewReadersAndBoundedThreads) {
    const std::string first = dir_ / "m0.mp4";
    ASSERT_TRUE(test::MakeVideo(first, 0.4, 25, false));
    const std::string bytes = test::ReadFile(first);
    constexpr int kFiles = 200;
    for (int i = 1; i < kFiles; ++i)
        test::WriteFile(dir_ / ("m" + std::to_string(i) + ".mp4"), bytes);
    Harness h;
    const int before = ThreadCount();
    for (int i = 0; i < kFiles; ++i)
        h.service.AddMedia(i, dir_ / ("m" + std::to_string(i) + ".mp4"));
    int peakThreads = 0;
    int peakReaders = 0;
    int probes = 0;
    int tiles = 0;
    ASSERT_TRUE(h.TakeUntil(
        [&](const app::Message& msg) {
            peakThreads = std::max(peakThreads, ThreadCount());
            peakReaders = std::max(peakReaders, h.service.OpenReaders());
            if (msg.kind == app::kMsgProbeResult) ++probes;
            if (msg.kind == app::kMsgThumbTile) ++tiles;
            return tiles == kFiles * 16;
        },
        120s));
    EXPECT_EQ(probes, kFiles);
    // The tile helpers hold one reader each.
    EXPECT_LE(peakReaders, kMaxAnalysisReaders + kMaxPreviewReaders + h.service.TileHelperCount());
    // Each open decoder brings its own slice threads (about one per core): a handful of
    // decoders, not one per file.
    const int perDecoder = static_cast<int>(std::thread::hardware_concurrency()) + 2;
    EXPECT_LE(peakThreads - before, (kMaxAnalysisReaders + kMaxPreviewReaders) * perDecoder + 4)
        << "threads before " << before << ", peak " << peakThreads;
}

}  // namespace
}  // namespace zx::media
