// Pause, resume and stop of a running export, the refusals of Start, the analysis for the
// setup dialog, and shutting the engine down mid-job.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "export/export_itest_media.h"

namespace zx::exporting::itest {
namespace {

using namespace std::chrono_literals;

// The state letter of /proc/<pid>/stat ('T' when stopped), or 0 when it is gone.
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? 0 : all[close + 2];
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// Sets TMPDIR for the test, so the job's temporary folder can be looked for afterwards.
class ScopedTmp {
  public:
    explicit ScopedTmp(const std::string& dir) {
        if (const char* old = getenv("TMPDIR")) saved_ = old, had_ = true;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmp() {
        if (had_) {
            setenv("TMPDIR", saved_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

  private:
    std::string saved_;
    bool had_ = false;
};

// A convert job slow enough to be caught while it runs: small sources upscaled to 1080p.
core::ExportSettings SlowConvert() {
    core::ExportSettings s;
    s.mode = core::ExportMode::Convert;
    s.merge = false;
    s.resolution = core::ResolutionChoice::P1080;
    return s;
}

// A source clip in a fresh folder, and an engine posting to its own queue.
class ExportControl : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(MakeSource(src)); }

    // Starts a job over `items`, written next to the source under the names the dialog gives.
    bool Start(ExportEngine& e, const core::ExportSettings& s,
               const std::vector<core::ExportItem>& items) {
        return e.Start(s, items, dir.path(), OutputNames(s, items));
    }
    bool Start(const core::ExportSettings& s, const std::vector<core::ExportItem>& items) {
        return Start(engine, s, items);
    }

    zx::test::TempDir dir;
    const std::string src = dir / "a.mp4";
    app::MessageQueue queue;
    ExportEngine engine{&queue};
};

TEST_F(ExportControl, PauseBeforeTheFirstCommandHoldsItUntilResume) {
    core::ExportSettings s = FastSeparate();
    const auto items = std::vector<core::ExportItem>{Item(src, 0.0, 1.0)};
    ASSERT_TRUE(Start(s, items));
    engine.Control(core::ExportControl::Pause);
    EXPECT_TRUE(engine.Paused());
    // While paused the job may probe, but no ffmpeg starts (or one that slipped in is held).
    std::set<pid_t> seen;
    for (int i = 0; i < 60; ++i) {
        const pid_t pid = engine.CurrentProcess();
        if (pid > 0) {
            seen.insert(pid);
            EXPECT_TRUE(WaitFor([&] { return ProcessState(pid) == 'T'; }, 2s));
        }
        while (auto m = queue.TryTake()) {
            EXPECT_NE(m->kind, app::kMsgExportDone);
            EXPECT_NE(m->kind, app::kMsgExportProgress);
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_LE(seen.size(), 1u);
    // The output's name is reserved at once, but nothing may have been written yet.
    bool written = false;
    for (const std::string& name : FolderEntries(dir.path())) {
        struct stat st {};
        written = written ||
                  (name != "a.mp4" && ::stat((dir / name).c_str(), &st) == 0 && st.st_size > 0);
    }
    EXPECT_FALSE(written && seen.empty());
    engine.Control(core::ExportControl::Resume);
    JobRun run;
    DrainUntilDone(queue, run);
    EXPECT_TRUE(run.result.ok) << run.result.message;
    EXPECT_TRUE(zx::test::FileExists(dir / "a_cut.mp4"));
}

TEST_F(ExportControl, PauseHoldsTheRunningFfmpegAndResumeLetsItFinish) {
    const core::ExportSettings s = SlowConvert();
    const auto items = std::vector<core::ExportItem>{Item(src, 0.0, 6.0)};
    ASSERT_TRUE(Start(s, items));
    JobRun run;
    bool paused = false;
    pid_t pid = 0;
    while (!paused) {
        auto m = queue.WaitTake(100ms);
        if (!m) continue;
        if (m->kind == app::kMsgExportDone) break;
        if (m->kind == app::kMsgExportProgress && m->wParam < 1000) {
            pid = engine.CurrentProcess();
            if (pid <= 0) continue;
            engine.Control(core::ExportControl::Pause);
            paused = true;
        }
    }
    if (!paused) GTEST_SKIP() << "the encode ended before it could be paused";
    ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == 'T'; }));
    // What ffmpeg wrote just before it was stopped can still be in the pipe, read by a worker
    // the machine is slow to run: take messages until none has come for a while.
    const auto quietBound = std::chrono::steady_clock::now() + 10s;
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quietSince < 300ms &&
           std::chrono::steady_clock::now() < quietBound) {
        if (queue.WaitTake(20ms)) quietSince = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ProcessState(pid), 'T');
    EXPECT_EQ(engine.CurrentProcess(), pid);
    while (auto m = queue.TryTake()) EXPECT_NE(m->kind, app::kMsgExportProgress);
    engine.Control(core::ExportControl::Resume);
    EXPECT_FALSE(engine.Paused());
    DrainUntilDone(queue, run);
    EXPECT_TRUE(run.result.ok) << run.result.message;
    EXPECT_EQ(Probe(run.result.outputs.at(0), "v:0", "stream=height"), "1080");
}

TEST_F(ExportControl, StopDeletesEverythingTheJobCreatedAndItsTemporaryFolder) {
    zx::test::TempDir tmp;
    ScopedTmp scoped(tmp.path());
    const auto hash = FileHash(src);
    const core::ExportSettings s = SlowConvert();
    const auto items = std::vector<core::ExportItem>{Item(src, 0.0, 1.0), Item(src, 1.0, 6.0),
                                                     Item(src, 0.0, 6.0)};
    ASSERT_TRUE(Start(s, items));
    JobRun run;
    bool stopped = false;
    while (!stopped) {
        auto m = queue.WaitTake(100ms);
        if (!m) continue;
        if (m->kind == app::kMsgExportDone) break;
        auto* line = m->payload.As<std::string>();
        if (m->kind == app::kMsgExportLog && line && line->find("구간 2/3") != std::string::npos) {
            EXPECT_TRUE(zx::test::FileExists(dir / "a_cut_01.mp4"));
            engine.Control(core::ExportControl::Pause);
            engine.Control(core::ExportControl::Stop);
            stopped = true;
        }
    }
    ASSERT_TRUE(stopped);
    DrainUntilDone(queue, run);
    EXPECT_TRUE(run.result.canceled);
    EXPECT_FALSE(run.result.ok);
    EXPECT_EQ(run.result.message, "canceled");
    EXPECT_TRUE(run.result.outputs.empty());
    EXPECT_TRUE(run.Logged("[STOP] 작업이 중단되었습니다 — 출력 파일 "));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"a.mp4"});
    EXPECT_TRUE(FolderEntries(tmp.path()).empty());
    EXPECT_FALSE(engine.Running());
    EXPECT_EQ(FileHash(src), hash);
}

TEST_F(ExportControl, StopWhilePausedBeforeAnyCommandStartsNothing) {
    core::ExportSettings s = FastSeparate();
    const auto items = std::vector<core::ExportItem>{Item(src, 0.0, 1.0)};
    ASSERT_TRUE(Start(s, items));
    engine.Control(core::ExportControl::Pause);
    engine.Control(core::ExportControl::Stop);
    JobRun run;
    DrainUntilDone(queue, run);
    EXPECT_TRUE(run.result.canceled);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"a.mp4"});
}

TEST_F(ExportControl, StartRefusesEmptyInputASecondJobAndAMissingFfmpeg) {
    core::ExportSettings s = FastSeparate();
    const auto items = std::vector<core::ExportItem>{Item(src, 0.0, 1.0)};
    EXPECT_FALSE(engine.Start(s, {}, dir.path(), {"x.mp4"}));
    EXPECT_FALSE(engine.Start(s, items, dir.path(), {}));

    ASSERT_TRUE(Start(s, items));
    engine.Control(core::ExportControl::Pause);
    EXPECT_FALSE(engine.Start(s, items, dir.path(), OutputNames(s, items)));
    engine.Control(core::ExportControl::Resume);
    JobRun run;
    DrainUntilDone(queue, run);
    EXPECT_TRUE(run.result.ok);

    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    const char* dirEnv = getenv("ZOLVEX_FFMPEG_DIR");
    const std::string savedDir = dirEnv ? dirEnv : "";
    setenv("PATH", dir.path().c_str(), 1);
    unsetenv("ZOLVEX_FFMPEG_DIR");
    zx::test::LogCapture log;
    const bool started = engine.Start(s, items, dir.path(), OutputNames(s, items));
    setenv("PATH", path.c_str(), 1);
    if (dirEnv) setenv("ZOLVEX_FFMPEG_DIR", savedDir.c_str(), 1);
    EXPECT_FALSE(started);
    EXPECT_EQ(engine.MissingTool(), "ffmpeg");
    EXPECT_TRUE(log.Contains("ExportEngine: ffmpeg 없음 — 탐색 위치: "));
}

TEST_F(ExportControl, ShutdownDuringAJobStopsItAndCleansUp) {
    {
        ExportEngine ending(&queue);
        const core::ExportSettings s = SlowConvert();
        const auto items = std::vector<core::ExportItem>{Item(src, 0.0, 6.0)};
        ASSERT_TRUE(Start(ending, s, items));
        ASSERT_TRUE(WaitFor([&] { return ending.CurrentProcess() > 0; }));
    }  // the destructor shuts the engine down
    JobRun run;
    DrainUntilDone(queue, run);
    EXPECT_TRUE(run.result.canceled);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"a.mp4"});
}

TEST(ExportAnalysis, LatestGenerationReportsKeyframeStartsAndCodecs) {
    zx::test::TempDir dir;
    const std::string mkv = dir / "a.mkv";
    const std::string song = dir / "s.m4a";
    ASSERT_TRUE(MakeSource(mkv));
    ASSERT_TRUE(zx::test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=2", "-c:a", "aac", song}));
    app::MessageQueue queue;
    ExportEngine engine(&queue);
    const std::vector<core::ExportItem> items{Item(mkv, 2.0, 3.0), Item(mkv, 1.0, 3.0),
                                              Item(song, 0.5, 1.0, 0, 0, 0.0f)};
    engine.Analyze({Item(mkv, 1.0, 2.0)});
    engine.Analyze(items);
    EXPECT_EQ(engine.Generation(), 2);
    AnalysisResult latest;
    ASSERT_TRUE(WaitFor(
        [&] {
            while (auto m = queue.TryTake()) {
                if (auto* r = m->payload.As<AnalysisResult>()) latest = *r;
            }
            return latest.generation == 2;
        },
        30s));
    EXPECT_EQ(latest.onKeyframe, (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_EQ(latest.videoCodecNames, (std::vector<std::string>{"h264", "h264", ""}));
    EXPECT_EQ(latest.audioCodecNames, (std::vector<std::string>{"aac", "aac", "aac"}));
}

// How many IDR pictures the file's first video stream holds, by ffmpeg's header trace.
int IdrPictures(const std::string& path) {
    auto r = zx::test::RunProgram({"ffmpeg", "-hide_banner", "-i", path, "-map", "0:v:0", "-c",
                                   "copy", "-bsf:v", "trace_headers", "-f", "null", "-"});
    int n = 0;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
        if (line.find("nal_unit_type") != std::string::npos && line.ends_with("= 5")) ++n;
    return n;
}

// An open GOP's recovery point (an I picture that is no IDR picture) counts as a keyframe
// start, with or without leading pictures, since a plain copy starts exactly on it; a start
// between keyframes does not. What the analysis promises is what the copies show.
TEST(ExportAnalysis, ARecoveryPointIsAKeyframeStartAsTheCopyShows) {
    zx::test::TempDir dir;
    // Keyframes every 2 s, IDR only at 0: the recovery point at 2 s has leading B-frames.
    const std::string led = dir / "led.mp4";
    ASSERT_TRUE(MakeSource(led, {.openGop = true, .audio = false, .seconds = 4.0}));
    ASSERT_EQ(IdrPictures(led), 1);
    // Keyframes at 0 (IDR), 2.08 s (a recovery point without leading pictures), 4 s (IDR).
    const std::string bare = dir / "bare.mp4";
    ASSERT_TRUE(MakeSource(bare, {.openGop = true, .keyint = 52, .idrAt4 = true}));
    ASSERT_EQ(IdrPictures(bare), 2);
    struct Case {
        std::string source;
        double start;
        std::uint8_t onKeyframe;
        int copyFrom;  // the first frame of a plain copy
    };
    const std::vector<Case> cases{
        {led, 0.0, 1, 0},    {led, 2.0, 1, 50},   {led, 2.6, 0, 50},
        {bare, 2.08, 1, 52}, {bare, 4.0, 1, 100}, {bare, 1.0, 0, 0},
    };
    std::vector<core::ExportItem> items;
    for (const Case& c : cases) items.push_back(Item(c.source, c.start, c.start + 0.8));
    app::MessageQueue queue;
    ExportEngine engine(&queue);
    engine.Analyze(items);
    AnalysisResult result;
    ASSERT_TRUE(WaitFor(
        [&] {
            while (auto m = queue.TryTake()) {
                if (auto* r = m->payload.As<AnalysisResult>()) result = *r;
            }
            return result.generation == 1;
        },
        30s));
    ASSERT_EQ(result.onKeyframe.size(), cases.size());

    core::ExportSettings plain = FastSeparate();
    plain.smartCut = false;
    JobRun run = Export(plain, items, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    ASSERT_EQ(run.result.outputs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].source + " from " + std::to_string(cases[i].start));
        EXPECT_EQ(result.onKeyframe[i], cases[i].onKeyframe);
        const std::vector<int> frames = ReadBarcodes(run.result.outputs[i]);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), cases[i].copyFrom);
        EXPECT_TRUE(Consecutive(frames));
        EXPECT_EQ(DecodeErrors(run.result.outputs[i]), "");
    }

    // A later piece of a plain join starts on its recovery point too, in the one-pass join.
    core::ExportSettings join = plain;
    join.merge = true;
    const std::string joined = dir / "join";
    ASSERT_EQ(mkdir(joined.c_str(), 0755), 0);
    zx::test::LogCapture log;
    JobRun two = Export(join, {Item(led, 0.0, 1.0), Item(led, 2.0, 3.0)}, joined);
    EXPECT_TRUE(log.Contains("내부 복사 " + led + " [2.000000"));
    ASSERT_TRUE(two.result.ok) << two.result.message;
    ASSERT_EQ(two.result.outputs.size(), 1u);
    const std::vector<int> frames = ReadBarcodes(two.result.outputs[0]);
    std::size_t split = 1;
    while (split < frames.size() && frames[split] == frames[split - 1] + 1) ++split;
    ASSERT_LT(split, frames.size());
    EXPECT_EQ(frames.front(), 0);
    EXPECT_EQ(frames[split], 50);
    EXPECT_TRUE(Consecutive(std::vector<int>(frames.begin() + split, frames.end())));
    EXPECT_EQ(DecodeErrors(two.result.outputs[0]), "");
}

}  // namespace
}  // namespace zx::exporting::itest
