// The preview end to end, in this process under an X server of its own: the real main window
// plays media the test made, and the frame number of what the window shows is read from the
// window's pixels (X), at the video layer's rectangle. Seeks and steps through the editor,
// timeline playback across two files, a looped range, the end of a video-only file, a file
// that cannot play, and a modal over the player.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/base/settings_store.h"
#include "app/window/sdl_main_window.h"
#include "app/window/window_playback.h"
#include "core/editor_state.h"
#include "playback/barcode_media.h"
#include "support/test_support.h"

// After gtest: Xlib's macros clash with its names.
#include "in_window_input.h"
#include "window_e2e_support.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;
using playback::test::BarcodeSpec;
using playback::test::MakeBarcodeVideo;

// The end of a clip or range is seen by the next UI frame, so a loaded machine may show a few
// frames past it before playback moves on (a quarter second at these rates).
constexpr int kOvershoot = 6;

// A modal that covers the whole editor.
class CoverWidget : public ui::Widget {
  public:
    explicit CoverWidget(ui::UIContext& c) : Widget(c) {}
    bool FillsScreen() override { return true; }
    void Paint(gfx::IRenderer&) override {}
    bool OnMouse(const ui::MouseEvent&) override { return true; }
    ui::Cursor CursorAt(ui::Pt) override { return ui::Cursor::Arrow; }
};

class PlaybackE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(e2e::StartPrivateDisplay(dir_, &server_)) << server_->Log();
        if (!e2e::HasDisplay()) GTEST_SKIP() << "no DISPLAY";
        e2e::UseTestFolders(dir_);
        setenv("ZOLVEX_SCALE", "1", 1);
        setenv("ZOLVEX_AUDIO_OUTPUT", "null", 1);
        app::WriteSetting("HideWelcomeGuide", "1");
        window_ = std::make_unique<MainWindow>();
        ASSERT_TRUE(window_->Create());
        screen_ = window_->Screen();
        ASSERT_TRUE(PumpUntil([this] { return screen_->bounds.w >= 1240; }));
        x_ = std::make_unique<e2e::XClient>();
        ASSERT_NE(x_->display(), nullptr);
        xwin_ = x_->WaitForWindow(getpid());
        ASSERT_NE(xwin_, 0u);
    }
    void TearDown() override {
        window_.reset();
        unsetenv("ZOLVEX_SCALE");
        unsetenv("ZOLVEX_AUDIO_OUTPUT");
    }

    core::EditorState& Ed() { return screen_->Editor(); }
    PlaybackSync& Sync() { return window_->Playback()->Sync(); }

    // A file in the library as the import would leave it once analysed.
    int Add(const std::string& name, const BarcodeSpec& s, bool make = true) {
        const std::string path = dir_ / name;
        if (make) {
            EXPECT_TRUE(MakeBarcodeVideo(path, s));
        }
        const int id = Ed().AddMedia({path, name, "MP4", 0.1});
        Ed().ApplyAnalysis(id, true, s.seconds, s.width, s.height, static_cast<float>(s.fps));
        return id;
    }

    template <class F>
    bool PumpUntil(F condition, std::chrono::seconds limit = 20s) {
        return e2e::PumpWindowUntil(*window_, condition, limit);
    }
    // A few frames drawn after the graph settled: what the window shows now is final.
    void Settle() {
        // A frame first, so that the synchronisation has seen the change.
        const uint64_t first = window_->FramesDrawn();
        screen_->ctx->invalidate();
        ASSERT_TRUE(PumpUntil([&] { return window_->FramesDrawn() > first; }));
        ASSERT_TRUE(PumpUntil([this] { return !window_->Playback()->Busy(); }));
        for (int i = 0; i < 2; ++i) {
            const uint64_t drawn = window_->FramesDrawn();
            screen_->ctx->invalidate();
            ASSERT_TRUE(PumpUntil([&] { return window_->FramesDrawn() > drawn; }));
        }
        XSync(x_->display(), False);
    }

    // The frame number in the window's pixels at the video layer; -1 unreadable, -2 no layer.
    int ShownFrame() { return Sync().LayerVisible() ? FrameInWindow() : -2; }
    // The frame number the window's pixels show where the layer lies, drawn or not.
    int FrameInWindow() {
        const PixelRect r = Sync().VideoRect();
        const int w = r.right - r.left;
        const int h = r.bottom - r.top;
        if (w < 32 || h < 6) return -2;
        XImage* img = XGetImage(x_->display(), xwin_, r.left, r.top, static_cast<unsigned>(w),
                                static_cast<unsigned>(h), AllPlanes, ZPixmap);
        if (!img) return -1;
        std::vector<uint8_t> bgrx(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int xx = 0; xx < w; ++xx) {
                const unsigned long p = XGetPixel(img, xx, y);
                uint8_t* o = &bgrx[(static_cast<size_t>(y) * w + xx) * 4];
                o[0] = p & 0xFF;
                o[1] = (p >> 8) & 0xFF;
                o[2] = (p >> 16) & 0xFF;
            }
        }
        XDestroyImage(img);
        return playback::test::ReadBarcode(bgrx.data(), w, h, w * 4);
    }

    // Frame numbers the window shows while playback runs, until it stops or `limit` passes.
    // The frame drawn when playback stops is left out: the player ran on until the UI saw the
    // end, by as long as the UI thread was kept from running. `blanks` counts the looks at a
    // visible layer that showed no frame number.
    std::vector<int> WatchPlayback(std::chrono::milliseconds limit, int* blanks = nullptr) {
        std::vector<int> seen;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Ed().doc.playMode != core::PlayMode::Stopped &&
               std::chrono::steady_clock::now() < end) {
            window_->ProcessEvents();
            if (Ed().doc.playMode == core::PlayMode::Stopped) break;
            XSync(x_->display(), False);
            const int f = ShownFrame();
            if (f == -1 && blanks) ++*blanks;
            if (f >= 0 && (seen.empty() || seen.back() != f)) seen.push_back(f);
            std::this_thread::sleep_for(5ms);
        }
        return seen;
    }

    test::TempDir dir_;
    std::unique_ptr<e2e::PrivateXServer> server_;
    std::unique_ptr<MainWindow> window_;
    ui::EditorScreen* screen_ = nullptr;
    std::unique_ptr<e2e::XClient> x_;
    Window xwin_ = 0;
};

TEST_F(PlaybackE2E, SeeksAndStepsShowTheFrameTheEditorAskedFor) {
    BarcodeSpec s;
    s.fps = 30;
    const int id = Add("a.mp4", s);
    // The file opens without holding up the frames, and a move made while it opens is what the
    // layer first shows: until then the layer is off (the player draws its preview picture).
    Ed().SelectMedia(id);
    Ed().SeekSource(20.0 / 30);
    const uint64_t first = window_->FramesDrawn();
    ASSERT_TRUE(PumpUntil([&] { return window_->FramesDrawn() > first; }));
    Ed().SeekSource(25.0 / 30);
    // Each look is at a frame drawn while the layer covered the picture.
    std::vector<int> seen;
    uint64_t drawnCovered = 0;
    ASSERT_TRUE(PumpUntil([&] {
        const uint64_t drawn = window_->FramesDrawn();
        if (!window_->Playback()->Covers()) {
            drawnCovered = 0;
        } else if (drawnCovered == 0) {
            drawnCovered = drawn + 1;  // the next frame draws the layer
        } else if (drawn >= drawnCovered) {
            XSync(x_->display(), False);
            seen.push_back(FrameInWindow());
            drawnCovered = drawn + 1;
            screen_->ctx->invalidate();
        }
        return !window_->Playback()->Busy() && seen.size() > 2;
    }));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 25), static_cast<long>(seen.size()))
        << ::testing::PrintToString(seen);
    Ed().SeekSource(0);
    Settle();
    EXPECT_EQ(ShownFrame(), 0);
    struct Move {
        const char* what;
        double seek;  // < 0: step by `step` frames instead
        int step;
        int expected;
    };
    const Move moves[] = {
        {"seek into a GOP", 37.0 / 30, 0, 37},
        {"step forward", -1, 1, 38},
        {"over a keyframe", -1, 1, 39},
        {"step back", -1, -1, 38},
        {"seek back between two frames", 0.28, 0, 9},  // frame 9 starts at 0.3 s
        {"step forward onto a keyframe", -1, 1, 10},
        {"step back over it", -1, -1, 9},
        {"the last frame", 59.0 / 30, 0, 59},
        {"step past the end", -1, 1, 59},
        {"step back from the end", -1, -1, 58},
        {"the first", 0, 0, 0},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        if (m.seek >= 0) {
            Ed().SeekSource(m.seek);
        } else {
            Ed().StepFrames(m.step);
        }
        Settle();
        EXPECT_EQ(ShownFrame(), m.expected);
    }
}

// The frame a cut from `t` (seconds from the container start) takes, as ffprobe lists the
// video's frames: the index of the first starting at or after t less 5 ms; -1 past the last.
int ExportFrameAt(const std::string& path, double t) {
    const test::ProgramResult fmt = test::RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", path});
    const double start = std::atof(fmt.out.c_str());
    const test::ProgramResult r =
        test::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "packet=pts_time", "-of", "csv=p=0", path});
    std::vector<double> pts;
    for (size_t at = 0; at < r.out.size();) {
        size_t nl = r.out.find('\n', at);
        if (nl == std::string::npos) nl = r.out.size();
        if (nl > at) pts.push_back(std::atof(r.out.c_str() + at));
        at = nl + 1;
    }
    std::sort(pts.begin(), pts.end());
    const auto it = std::lower_bound(pts.begin(), pts.end(), t + start - 0.005);
    return it == pts.end() ? -1 : static_cast<int>(it - pts.begin());
}

// Arrow steps show the next or previous decoded frame, and a mark set there takes the frame
// shown (as ffprobe finds it in the file): at frame rates other than 30, at a variable frame
// rate (whose average step would skip or repeat frames), and in files whose video starts
// between two frames of the container's time (an MPEG-TS file, an MP4 with an empty edit). A
// seek to a time between two frames shows the frame a cut from there takes.
TEST_F(PlaybackE2E, StepsAndSeeksShowAndMarkTheFrameACutTakes) {
    struct Source {
        const char* name;
        int fps;
        float averageFps;
        const char* retime;  // setpts for a variable rate
        const char* remux;   // ffmpeg input options that offset the video, with audio added
        double between;      // a seek target between two frames
    };
    const Source sources[] = {
        {"s25.mkv", 25, 25, "", "", 0.5 + 0.02},
        {"s60.mkv", 60, 60, "", "", 0.25 + 0.01},
        // Frames 1/30 s apart, every third one 2/30 s after the one before: 22.5 fps on average.
        {"vfr.mkv", 30, 22.5f, "(N+floor(N/3))/30/TB", "", 0.55},
        {"offset.ts", 30, 30, "", "0.023", 0.3 + 0.02},
        {"edit.mp4", 30, 30, "", "0.5", 0.8 + 0.02},
    };
    for (const Source& src : sources) {
        SCOPED_TRACE(src.name);
        BarcodeSpec s;
        s.fps = src.fps;
        s.seconds = 1.0;
        s.retime = src.retime;
        const std::string path = dir_ / src.name;
        if (*src.remux) {
            const std::string plain = dir_ / (std::string(src.name) + ".src.mp4");
            ASSERT_TRUE(MakeBarcodeVideo(plain, s));
            ASSERT_TRUE(test::Ffmpeg({"-itsoffset", src.remux, "-i", plain, "-f", "lavfi", "-i",
                                      "sine=d=1.5", "-map", "0:v", "-map", "1:a", "-c:v", "copy",
                                      "-c:a", "aac", path}));
        } else {
            ASSERT_TRUE(MakeBarcodeVideo(path, s));
        }
        const int id = Ed().AddMedia({path, src.name, "MKV", 0.1});
        Ed().ApplyAnalysis(id, true, 1.0, s.width, s.height, src.averageFps);
        Ed().SelectMedia(id);
        Ed().SeekSource(0);
        Settle();
        EXPECT_EQ(ShownFrame(), ExportFrameAt(path, 0));
        const int first = ShownFrame();
        for (int i = 1; i <= 7; ++i) {
            Ed().StepFrames(1);
            Settle();
            EXPECT_EQ(ShownFrame(), first + i);
        }
        Ed().StepFrames(-1);
        Settle();
        EXPECT_EQ(ShownFrame(), first + 6);
        Ed().MarkIn();
        const core::Range* r = Ed().SelectedRange();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ExportFrameAt(path, r->s), first + 6);
        // Steps that pile up before the player has made them (a held key) land where as many
        // single steps would, and the position goes onto that frame.
        for (const auto& [n, expected] : {std::pair{4, first + 10}, std::pair{-5, first + 5}}) {
            for (int i = 0; i < std::abs(n); ++i) Ed().StepFrames(n > 0 ? 1 : -1);
            Settle();
            EXPECT_EQ(ShownFrame(), expected);
            EXPECT_EQ(ExportFrameAt(path, Ed().doc.sourcePos), expected);
        }
        // Between two frames, and a step on from there.
        Ed().SeekSource(src.between);
        Settle();
        const int cut = ExportFrameAt(path, src.between);
        EXPECT_EQ(ShownFrame(), cut);
        Ed().StepFrames(1);
        Settle();
        EXPECT_EQ(ShownFrame(), cut + 1);
        EXPECT_EQ(ExportFrameAt(path, Ed().doc.sourcePos), cut + 1);
        // The same steps on a timeline clip of the file.
        Ed().doc.clips = {{1, id, 0.2, 0.9}};
        Ed().SeekTimeline(0);
        Settle();
        const int clipFirst = ExportFrameAt(path, 0.2);
        EXPECT_EQ(ShownFrame(), clipFirst);
        for (int i = 1; i <= 3; ++i) {
            Ed().StepFrames(1);
            Settle();
            EXPECT_EQ(ShownFrame(), clipFirst + i);
        }
        EXPECT_EQ(ExportFrameAt(path, 0.2 + Ed().doc.timelinePos), clipFirst + 3);
        Ed().doc.clips.clear();
        Ed().doc.timelineView = false;
    }
}

TEST_F(PlaybackE2E, TimelinePlaybackShowsEveryClipsFramesInOrder) {
    BarcodeSpec a;
    a.fps = 25;
    BarcodeSpec b;
    b.codec = "h265";
    b.first = 1000;  // b's frames read 1000 and up
    const int ia = Add("a.mp4", a);
    const int ib = Add("b.mkv", b);
    Ed().SelectMedia(ia);
    Ed().doc.clips = {{1, ia, 0.4, 1.0}, {2, ib, 0.5, 1.25}};
    Ed().doc.timelineView = true;
    Settle();
    Ed().TogglePlayTimeline();
    int blanks = 0;
    const std::vector<int> seen = WatchPlayback(10s, &blanks);
    ASSERT_EQ(Ed().doc.playMode, core::PlayMode::Stopped);
    EXPECT_DOUBLE_EQ(Ed().doc.timelinePos, Ed().TimelineLength());
    // While b opens, the layer keeps a's last frame: it never shows anything else.
    EXPECT_EQ(blanks, 0) << ::testing::PrintToString(seen);
    // a's frames 10..24, then b's 12..29, each in order.
    const auto split = std::find_if(seen.begin(), seen.end(), [](int f) { return f >= 1000; });
    const std::vector<int> fromA(seen.begin(), split);
    const std::vector<int> fromB(split, seen.end());
    ASSERT_GE(fromA.size(), 4u) << ::testing::PrintToString(seen);
    ASSERT_GE(fromB.size(), 4u) << ::testing::PrintToString(seen);
    EXPECT_TRUE(std::is_sorted(fromA.begin(), fromA.end())) << ::testing::PrintToString(seen);
    EXPECT_TRUE(std::is_sorted(fromB.begin(), fromB.end())) << ::testing::PrintToString(seen);
    EXPECT_GE(fromA.front(), 10);
    EXPECT_LE(fromA.back(), 24 + kOvershoot);
    EXPECT_GE(fromB.front(), 1012);
    EXPECT_LE(fromB.back(), 1029 + kOvershoot);
}

TEST_F(PlaybackE2E, ALoopedRangeReturnsToItsStart) {
    BarcodeSpec s;
    s.fps = 24;
    const int id = Add("a.mp4", s);
    Ed().SelectMedia(id);
    Ed().doc.ranges[id] = {{0.5, 1.0}};
    Ed().doc.selectedRange = 0;
    Ed().SeekSource(0.5);
    Settle();
    Ed().ToggleLoopRange();
    const std::vector<int> seen = WatchPlayback(1800ms);
    EXPECT_EQ(Ed().doc.playMode, core::PlayMode::LoopRange);
    Ed().ToggleLoopRange();
    size_t returns = 0;
    for (size_t i = 1; i < seen.size(); ++i) returns += seen[i] < seen[i - 1];
    EXPECT_GE(returns, 1u) << ::testing::PrintToString(seen);
    for (int f : seen) {
        EXPECT_GE(f, 12);
        EXPECT_LE(f, 24 + kOvershoot);
    }
}

TEST_F(PlaybackE2E, PlaybackStopsAtTheEndOfAVideoOnlyFile) {
    BarcodeSpec s;  // 24 fps, no audio
    s.seconds = 1.0;
    const int id = Add("v.mp4", s);
    Ed().SelectMedia(id);
    Settle();
    Ed().TogglePlaySource();
    const std::vector<int> seen = WatchPlayback(6s);
    ASSERT_EQ(Ed().doc.playMode, core::PlayMode::Stopped);
    EXPECT_DOUBLE_EQ(Ed().doc.sourcePos, 1.0);
    EXPECT_FALSE(Ed().playheadHeld);
    Settle();
    EXPECT_EQ(ShownFrame(), 23);
    EXPECT_GE(seen.size(), 5u);
}

TEST_F(PlaybackE2E, AFileThatCannotPlayFallsBackWithOneWarning) {
    BarcodeSpec s;
    zx::test::WriteFile(dir_ / "bad.mp4", std::string(2048, 'x'));
    const int id = Add("bad.mp4", s, false);
    zx::test::LogCapture log;
    Ed().SelectMedia(id);
    Settle();
    Ed().TogglePlaySource();
    const auto start = std::chrono::steady_clock::now();
    PumpUntil([&] { return std::chrono::steady_clock::now() - start > 600ms; }, 5s);
    EXPECT_EQ(Ed().doc.playMode, core::PlayMode::PlaySource);
    EXPECT_GT(Ed().doc.sourcePos, 0.3);  // the clock moves the playhead
    EXPECT_FALSE(Sync().LayerVisible());
    size_t warnings = 0;
    for (const std::string& l : log.Lines()) {
        warnings += l.find("재생 그래프 열기 실패 — 썸네일 프리뷰 폴백") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1u);
}

TEST_F(PlaybackE2E, AModalHidesTheVideoLayer) {
    BarcodeSpec s;
    s.fps = 30;
    const int id = Add("a.mp4", s);
    Ed().SelectMedia(id);
    Ed().SeekSource(20.0 / 30);
    Settle();
    ASSERT_EQ(ShownFrame(), 20);
    screen_->ShowModal(std::make_unique<CoverWidget>(*screen_->ctx));
    Settle();
    EXPECT_FALSE(Sync().LayerVisible());
    EXPECT_NE(FrameInWindow(), 20);
    screen_->CloseModal();
    Settle();
    EXPECT_TRUE(Sync().LayerVisible());
    EXPECT_EQ(ShownFrame(), 20);
}

}  // namespace
}  // namespace zx::platform
