// The synchronisation rules against a scripted graph that records what it was asked to do.
#include "app/window/playback_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/editor_state.h"
#include "support/test_support.h"

namespace zx::platform {
namespace {

class FakeGraph : public playback::IPlaybackGraph {
  public:
    std::vector<std::string> calls;
    std::set<std::string> unplayable;
    double position = 0;
    double duration = 10;
    double openOffset = 0;     // where Open lands, relative to the start asked for
    double stepBy = 1.0 / 30;  // how far a frame step moves (the next decoded frame)
    bool playing = false;
    std::string path;
    std::string loadFailure;
    bool hasPicture = false;  // a rendered picture of the open file
    bool settling = false;
    playback::VideoPicture picture;

    bool Open(const std::string& p, double start, int waitMs) override {
        calls.push_back("open " + p + " " + Num(start) + " " + std::to_string(waitMs));
        path.clear();
        loadFailure.clear();
        playing = false;
        hasPicture = false;
        if (unplayable.count(p)) return false;
        path = p;
        position = start + openOffset;
        return true;
    }
    void Close() override {
        calls.push_back("close");
        path.clear();
        playing = false;
    }
    const std::string& LoadFailure() const override { return loadFailure; }
    bool IsOpen() const override { return !path.empty(); }
    const std::string& Path() const override { return path; }
    bool Seek(double t) override {
        calls.push_back("seek " + Num(t));
        position = t;
        return IsOpen();
    }
    void SetKeyframes(std::vector<double> times) override {
        calls.push_back("keyframes " + std::to_string(times.size()));
    }
    bool StepForward() override {
        calls.push_back("step");
        position += stepBy;
        playing = false;
        return IsOpen();
    }
    bool StepBackward() override {
        calls.push_back("back");
        position -= stepBy;
        return IsOpen();
    }
    double Position() override { return position; }
    double Duration() override { return duration; }
    bool Play() override {
        calls.push_back("play");
        playing = IsOpen();
        return playing;
    }
    bool Pause() override {
        calls.push_back("pause");
        playing = false;
        return true;
    }
    bool Playing() const override { return playing; }
    bool SetRate(double) override { return true; }
    void SetVolume(int, bool) override {}
    double FrameRate() const override { return fps; }
    void SetFrameRate(double f) override { fps = f; }
    void SetOutputSize(int w, int h) override {
        size = std::to_string(w) + "x" + std::to_string(h);
    }
    void Redraw() override {}
    bool Update() override { return false; }
    bool Settling() const override { return settling; }
    const playback::VideoPicture* Picture() const override {
        return hasPicture ? &picture : nullptr;
    }
    void SetWakeup(std::function<void()>) override {}

    static std::string Num(double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.3f", v);
        return b;
    }
    // The calls since the last Take.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    double fps = 30;
    std::string size;
};

using Calls = std::vector<std::string>;

class PlaybackSyncTest : public ::testing::Test {
  protected:
    PlaybackSyncTest() : editor([] { return 100.0; }) {
        auto g = std::make_unique<FakeGraph>();
        graph = g.get();
        sync = std::make_unique<PlaybackSync>(std::move(g));
        a = AddVideo("/m/a.mp4", 10, 30);
        b = AddVideo("/m/b.mp4", 8, 25);
        editor.SelectMedia(a);
        view.pictureRect = {100, 50, 320, 180};
        view.scale = 1.5f;
    }
    int AddVideo(const std::string& path, double dur, float fps) {
        const int id = editor.AddMedia({path, path.substr(3), "MP4", 1.0});
        editor.ApplyAnalysis(id, true, dur, 320, 180, fps);
        return id;
    }
    void Sync() { sync->Synchronize(editor, view); }
    // Two clips: 2..4 s of a, then 1..3 s of b.
    void TwoClips() {
        editor.doc.clips = {{1, a, 2, 4}, {2, b, 1, 3}};
        editor.doc.timelineView = true;
    }

    core::EditorState editor;
    FakeGraph* graph = nullptr;
    std::unique_ptr<PlaybackSync> sync;
    PlaybackView view;
    int a = 0;
    int b = 0;
};

TEST_F(PlaybackSyncTest, StoppedMovesStepOneFrameSeekOtherwiseAndIgnoreTinyOnes) {
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"open /m/a.mp4 0.000 0"}));
    EXPECT_TRUE(sync->LayerVisible());
    EXPECT_EQ(sync->VideoRect(), (PixelRect{150, 75, 630, 345}));
    EXPECT_EQ(graph->size, "480x270");
    struct Case {
        const char* what;
        double pos;
        Calls expected;
    };
    const Case cases[] = {
        {"one frame forward steps", 1.0 / 30, {"step"}},
        {"one frame back seeks", 0, {"seek 0.000"}},
        {"two frames forward seek", 2.0 / 30, {"seek 0.067"}},
        // Frame 3 (0.1 s) is the first starting at or after the position less 5 ms.
        {"a fifth of a frame past a frame's start shows the next", 2.0 / 30 + 0.2 / 30, {"step"}},
        {"back to just over 5 ms after the frame before keeps it", 2.0 / 30 + 0.0055, {}},
        {"within 5 ms after that frame's start shows it", 2.0 / 30 + 0.0045, {"seek 0.071"}},
        {"the same position again does nothing", 2.0 / 30 + 0.0045, {}},
        {"far back seeks", 5, {"seek 5.000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor.SeekSource(c.pos);
        Sync();
        EXPECT_EQ(graph->Take(), c.expected);
        EXPECT_FALSE(editor.playheadHeld);
    }
}

// The editor's steps are made by the graph, and the position goes onto the frame it reached
// (here frames 50 ms apart in a medium whose average rate says 30 fps).
TEST_F(PlaybackSyncTest, FrameStepsAreTheGraphsAndThePositionTakesTheFrameReached) {
    Sync();
    graph->Take();
    graph->stepBy = 0.05;
    struct Case {
        const char* what;
        int frames;
        Calls expected;
        double position;  // after the next synchronisation
    };
    const Case cases[] = {
        {"a step forward", 1, {"step"}, 0.05},
        {"and another", 1, {"step"}, 0.10},
        {"a step back", -1, {"back"}, 0.05},
        {"two at once are made one by one", 2, {"step", "step"}, 0.15},
        {"many at once seek to where the model went", 5, {"seek 0.317"}, 0.15 + 5.0 / 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor.StepFrames(c.frames);
        for (int i = 0; i < 4; ++i) Sync();
        EXPECT_EQ(graph->Take(), c.expected);
        EXPECT_NEAR(editor.doc.sourcePos, c.position, 1e-9);
    }
    // A move of a frame (not a step) goes by the graph's step; when the frame reached starts
    // before the position, the graph is sought there.
    graph->stepBy = 0.02;
    editor.SeekSource(editor.doc.sourcePos + 1.0 / 30);
    Sync();
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"step", "seek 0.350"}));
    // A seek while a step is under way: the position stays where the seek put it.
    editor.StepFrames(1);
    Sync();
    editor.SeekSource(2);
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"step", "seek 2.000"}));
    EXPECT_DOUBLE_EQ(editor.doc.sourcePos, 2);
}

// In timeline view the same, with the timeline position put on the frame reached inside the
// clip; a step out of the clip is a move to the next clip.
TEST_F(PlaybackSyncTest, TimelineFrameStepsTakeTheFrameReachedInsideTheClip) {
    TwoClips();  // 2..4 s of a, then 1..3 s of b
    editor.doc.timelinePos = 1.9;
    Sync();
    graph->Take();
    graph->stepBy = 0.05;
    editor.StepFrames(1);
    for (int i = 0; i < 3; ++i) Sync();
    EXPECT_EQ(graph->Take(), (Calls{"step"}));
    EXPECT_NEAR(editor.doc.timelinePos, 1.95, 1e-9);
    // Two more leave a's clip: b opens where the model went, without a step of a's frames.
    editor.StepFrames(2);
    for (int i = 0; i < 3; ++i) Sync();
    const Calls calls = graph->Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "open /m/b.mp4 1.017 0");
    EXPECT_NEAR(editor.doc.timelinePos, 1.95 + 2.0 / 30, 1e-9);
}

TEST_F(PlaybackSyncTest, SourcePlaybackFollowsTheGraphAndStopsAtTheReportedEnd) {
    Sync();
    editor.TogglePlaySource();
    graph->Take();
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"seek 0.000", "play"}));
    EXPECT_TRUE(editor.playheadHeld);
    graph->position = 4.25;
    Sync();
    EXPECT_DOUBLE_EQ(editor.doc.sourcePos, 4.25);
    EXPECT_TRUE(graph->Take().empty());
    // The graph reports the duration at the end of the file.
    graph->position = 10;
    Sync();
    EXPECT_EQ(editor.doc.playMode, core::PlayMode::Stopped);
    EXPECT_DOUBLE_EQ(editor.doc.sourcePos, 10);
    EXPECT_EQ(graph->Take(), (Calls{"pause"}));
    EXPECT_FALSE(editor.playheadHeld);
}

TEST_F(PlaybackSyncTest, ALoopedRangeSeeksBackToItsStart) {
    editor.doc.ranges[a] = {{2, 3}};
    editor.doc.selectedRange = 0;
    editor.ToggleLoopRange();
    ASSERT_EQ(editor.doc.playMode, core::PlayMode::LoopRange);
    Sync();
    graph->Take();
    graph->position = 2.99;
    Sync();
    EXPECT_DOUBLE_EQ(editor.doc.sourcePos, 2.0);
    EXPECT_EQ(graph->Take(), (Calls{"seek 2.000"}));
    EXPECT_EQ(editor.doc.playMode, core::PlayMode::LoopRange);
}

TEST_F(PlaybackSyncTest, TimelinePlaybackOpensTheNextFileAtItsClipAndStopsAfterTheLast) {
    TwoClips();
    editor.TogglePlayTimeline();
    ASSERT_EQ(editor.doc.playMode, core::PlayMode::PlayTimeline);
    Sync();
    // While playing, files open without waiting for their first picture.
    EXPECT_EQ(graph->Take(), (Calls{"open /m/a.mp4 2.000 0", "seek 2.000", "play"}));
    EXPECT_EQ(sync->TimelineClipIndex(), 0);
    EXPECT_FALSE(sync->HoldsPicture());  // a's first open: nothing to hold
    graph->hasPicture = true;
    graph->position = 3.5;
    Sync();
    EXPECT_DOUBLE_EQ(editor.doc.timelinePos, 1.5);
    graph->position = 3.98;  // within 0.03 s of the clip's end
    Sync();
    // Opened at the clip's start: the first picture shown is already the clip's. Until b has
    // a picture the layer keeps a's last one, and the playhead stays at b's start.
    EXPECT_EQ(graph->Take(), (Calls{"open /m/b.mp4 1.000 0", "play"}));
    EXPECT_EQ(sync->TimelineClipIndex(), 1);
    EXPECT_DOUBLE_EQ(editor.doc.timelinePos, 2.0);
    EXPECT_TRUE(sync->LayerVisible());
    EXPECT_TRUE(sync->HoldsPicture());
    Sync();
    EXPECT_TRUE(sync->HoldsPicture());
    EXPECT_DOUBLE_EQ(editor.doc.timelinePos, 2.0);
    graph->hasPicture = true;
    graph->position = 2.5;
    Sync();
    EXPECT_FALSE(sync->HoldsPicture());
    EXPECT_DOUBLE_EQ(editor.doc.timelinePos, 3.5);
    EXPECT_TRUE(graph->Take().empty());
    graph->position = 8;  // the end of b
    Sync();
    EXPECT_DOUBLE_EQ(editor.doc.timelinePos, 4.0);
    EXPECT_EQ(editor.doc.playMode, core::PlayMode::Stopped);
    EXPECT_EQ(graph->Take(), (Calls{"pause"}));
}

TEST_F(PlaybackSyncTest, ANextClipWhoseFileFailsIsSkippedLikeAClipWithoutAFile) {
    TwoClips();
    graph->unplayable.insert("/m/b.mp4");
    editor.TogglePlayTimeline();
    Sync();
    graph->Take();
    graph->position = 3.99;
    zx::test::LogCapture log;
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"open /m/b.mp4 1.000 0"}));
    EXPECT_FALSE(sync->LayerVisible());
    EXPECT_FALSE(sync->HoldsPicture());
    EXPECT_FALSE(editor.playheadHeld);
    EXPECT_EQ(sync->FailedPath(), "/m/b.mp4");
    EXPECT_DOUBLE_EQ(editor.doc.timelinePos, 2.0);
    // The clock carries the playhead through the clip; the file is not tried again.
    for (int i = 0; i < 5; ++i) {
        editor.Tick(0.1);
        Sync();
    }
    EXPECT_TRUE(graph->Take().empty());
    EXPECT_NEAR(editor.doc.timelinePos, 2.5, 1e-9);
    EXPECT_FALSE(sync->LayerVisible());
    EXPECT_FALSE(editor.playheadHeld);
    size_t warnings = 0;
    for (const std::string& l : log.Lines()) {
        warnings += l.find("재생 그래프 열기 실패") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1u);
}

TEST_F(PlaybackSyncTest, AFailedFileIsNotReopenedWhileStoppedOrPlaying) {
    graph->unplayable.insert("/m/a.mp4");
    zx::test::LogCapture log;
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"open /m/a.mp4 0.000 0"}));
    editor.SeekSource(1);
    Sync();
    editor.TogglePlaySource();
    for (int i = 0; i < 10; ++i) {
        editor.Tick(0.05);
        Sync();
    }
    EXPECT_TRUE(graph->Take().empty());
    EXPECT_FALSE(sync->LayerVisible());
    EXPECT_NEAR(editor.doc.sourcePos, 1.5, 1e-9);  // moved by the clock
    // Another file opens and clears the mark; the failed one is tried once more after that.
    editor.SelectMedia(b);
    Sync();
    EXPECT_TRUE(sync->FailedPath().empty());
    editor.SelectMedia(a);
    Sync();
    size_t warnings = 0;
    for (const std::string& l : log.Lines()) {
        warnings += l.find("재생 그래프 열기 실패") != std::string::npos;
    }
    EXPECT_EQ(warnings, 2u);
}

TEST_F(PlaybackSyncTest, AGraphThatClosedItselfAfterALoadErrorMarksTheFileFailed) {
    Sync();
    graph->Take();
    zx::test::LogCapture log;
    // The error arrived after Open returned; trying the file again could time out the same way.
    graph->path.clear();
    graph->loadFailure = "/m/a.mp4";
    editor.TogglePlaySource();
    for (int i = 0; i < 10; ++i) {
        editor.Tick(0.05);
        Sync();
    }
    EXPECT_TRUE(graph->Take().empty());
    EXPECT_EQ(sync->FailedPath(), "/m/a.mp4");
    EXPECT_FALSE(sync->LayerVisible());
    EXPECT_FALSE(editor.playheadHeld);
    EXPECT_NEAR(editor.doc.sourcePos, 0.5, 1e-9);  // the clock moves the playhead
    size_t warnings = 0;
    for (const std::string& l : log.Lines()) {
        warnings += l.find("재생 그래프 열기 실패") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1u);
}

TEST_F(PlaybackSyncTest, ModalsHideTheLayerAndAScreenFillingOnePauses) {
    editor.TogglePlaySource();
    Sync();
    ASSERT_TRUE(sync->LayerVisible());
    struct Case {
        const char* what;
        bool fills;
        ui::Rect bounds;
        bool visible;
    };
    const Case cases[] = {
        {"overlapping dialog", false, {300, 100, 400, 300}, false},
        {"dialog beside the player", false, {600, 0, 200, 200}, true},
        {"touching edges only", false, {420, 50, 100, 100}, true},
        {"screen-filling dialog", true, {0, 0, 1240, 784}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.modalOpen = true;
        view.modalFillsScreen = c.fills;
        view.modalBounds = c.bounds;
        Sync();
        EXPECT_EQ(sync->LayerVisible(), c.visible);
    }
    EXPECT_FALSE(graph->playing);
    EXPECT_FALSE(editor.playheadHeld);
    view.modalOpen = false;
    Sync();
    EXPECT_TRUE(sync->LayerVisible());
    EXPECT_TRUE(graph->playing);
}

TEST_F(PlaybackSyncTest, NoFileClosesTheGraphAndAudioHasNoLayer) {
    Sync();
    const int audio = editor.AddMedia({"/m/c.mp3", "c.mp3", "MP3", 1.0});
    editor.ApplyAnalysis(audio, true, 5, 0, 0, 0);
    editor.SelectMedia(audio);
    graph->Take();
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"open /m/c.mp3 0.000 0"}));
    EXPECT_FALSE(sync->LayerVisible());
    core::MediaItem demo;  // a demo entry: no file
    demo.id = 99;
    demo.dur = 30;
    demo.w = 1920;
    demo.h = 1080;
    editor.doc.media.push_back(demo);
    editor.SelectMedia(99);
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"close"}));
    EXPECT_FALSE(sync->LayerVisible());
    EXPECT_EQ(sync->VideoRect(), PixelRect{});
}

// The keyframe scan finishes after the file opened: the graph gets the keyframes once they are
// there, once per file.
TEST_F(PlaybackSyncTest, TheOpenFilesKeyframesReachTheGraphWhenTheyArrive) {
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"open /m/a.mp4 0.000 0"}));
    editor.doc.media[0].keyframes = {0, 2, 4};
    Sync();
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"keyframes 3"}));
    editor.doc.media[1].keyframes = {0, 1};
    editor.SelectMedia(b);
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"open /m/b.mp4 0.000 0", "keyframes 2"}));
    // Back to a: opened again, which forgets what the graph knew.
    editor.SelectMedia(a);
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"open /m/a.mp4 0.000 0", "keyframes 3"}));
}

// A stopped open does not wait for the first picture; the layer stays off until the frame
// asked for is there, also when the position moved while the file opened.
TEST_F(PlaybackSyncTest, AStoppedOpenDoesNotWaitAndTheLayerWaitsForTheAskedFrame) {
    editor.SeekSource(4);
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"open /m/a.mp4 4.000 0"}));
    EXPECT_TRUE(sync->FirstPictureDue());
    graph->settling = true;  // a move while opening: the opening's picture is not the one
    editor.SeekSource(6);
    Sync();
    graph->hasPicture = true;
    Sync();
    EXPECT_TRUE(sync->FirstPictureDue());
    graph->settling = false;
    Sync();
    EXPECT_FALSE(sync->FirstPictureDue());
    // Later seeks keep the frame shown until theirs comes, as before.
    graph->settling = true;
    editor.SeekSource(1);
    Sync();
    EXPECT_FALSE(sync->FirstPictureDue());
    // An open that fails leaves nothing due.
    graph->unplayable.insert("/m/b.mp4");
    editor.SelectMedia(b);
    Sync();
    EXPECT_FALSE(sync->FirstPictureDue());
}

TEST_F(PlaybackSyncTest, FilesOpenAtTheWantedPositionTheCommandLinesWithALongerWait) {
    editor.SeekSource(5);
    sync->startAtPos = true;
    zx::test::LogCapture log;
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"open /m/a.mp4 5.000 1500"}));
    EXPECT_FALSE(sync->startAtPos);
    EXPECT_TRUE(log.Contains("재생 그래프 시작 위치 5.000초"));
    editor.SelectMedia(b);
    editor.SeekSource(3);
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"open /m/b.mp4 3.000 0"}));
    // A graph that opened more than half a frame off the position is moved onto it.
    graph->openOffset = 0.03;
    editor.SelectMedia(a);
    editor.SeekSource(2);
    Sync();
    EXPECT_EQ(graph->Take(), (Calls{"open /m/a.mp4 2.000 0", "seek 2.000"}));
}

}  // namespace
}  // namespace zx::platform
