// A file dropped on the real main window, in this process under an X server of its own: the
// import, the thumbnail workers and the keyframe scan run for real; the library, the range bar
// and the timeline draw the file's own tiles, and the range bar marks its keyframes. A second
// window (the next run of the application) finds the strip in the cache and draws it with the
// probe result.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/base/settings_store.h"
#include "app/window/sdl_main_window.h"
#include "core/editor_state.h"
#include "gfx/recording_renderer.h"
#include "media/barcode_media.h"
#include "media/thumb_store.h"
#include "support/test_support.h"
#include "ui/editor_screen.h"
#include "ui/library_panel.h"
#include "ui/range_bar.h"
#include "ui/timeline.h"

// After gtest: Xlib's macros clash with its names.
#define ZX_E2E_NO_XLIB
#include "window_e2e_support.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;

bool Inside(const gfx::Rect& r, const ui::Rect& area) {
    const float cx = r.x + r.w / 2;
    const float cy = r.y + r.h / 2;
    return cx >= area.x && cx < area.x + area.w && cy >= area.y && cy < area.y + area.h;
}

class MediaImportE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(e2e::StartPrivateDisplay(dir_, &server_)) << server_->Log();
        if (!e2e::HasDisplay()) GTEST_SKIP() << "no DISPLAY";
        e2e::UseTestFolders(dir_);
        setenv("ZOLVEX_SCALE", "1", 1);
        setenv("ZOLVEX_AUDIO_OUTPUT", "null", 1);
        app::WriteSetting("HideWelcomeGuide", "1");
        media::testing::BarcodeSpec spec;
        spec.seconds = 2.0;
        spec.keyint = 5;
        ASSERT_TRUE(media::testing::MakeBarcodeVideo(path_, spec));
    }
    void TearDown() override {
        unsetenv("ZOLVEX_SCALE");
        unsetenv("ZOLVEX_AUDIO_OUTPUT");
    }

    template <class F>
    bool PumpUntil(MainWindow& w, F condition, std::chrono::seconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            w.ProcessEvents();
            if (condition()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return condition();
    }

    void Drop(const std::string& path) {
        SDL_Event e{};
        e.type = SDL_DROPBEGIN;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path.c_str());
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        e.type = SDL_DROPCOMPLETE;
        e.drop.file = nullptr;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    // The images the editor screen draws now, painted once more into a recording renderer.
    std::vector<gfx::RecordedCall> DrawnImages(ui::EditorScreen& screen) {
        gfx::RecordingRenderer rec(gfx::SizeF{screen.bounds.w, screen.bounds.h});
        screen.Paint(rec);
        std::vector<gfx::RecordedCall> out;
        for (const gfx::RecordedCall* c : rec.All(gfx::RecordedOp::DrawImageRect))
            out.push_back(*c);
        return out;
    }

    // The centres of the keyframe marks the range bar draws now (the rectangles of the path it
    // fills in its keyframe row), left to right.
    std::vector<float> KeyframeMarks(ui::EditorScreen& screen, const ui::RangeBarWidget& bar) {
        gfx::RecordingRenderer rec(gfx::SizeF{screen.bounds.w, screen.bounds.h});
        screen.Paint(rec);
        std::vector<float> xs;
        for (const gfx::RecordedCall* c : rec.All(gfx::RecordedOp::FillPath)) {
            const gfx::PathData& p = c->path;
            if (p.pts.size() < 8 || p.pts[1] != bar.KeyframeRow().y) continue;
            for (std::size_t i = 0; i + 2 < p.pts.size(); i += 8)
                xs.push_back((p.pts[i] + p.pts[i + 2]) / 2);
        }
        return xs;
    }

    test::TempDir dir_;
    std::unique_ptr<e2e::PrivateXServer> server_;
    std::string path_ = dir_ / "dropped.mp4";
};

TEST_F(MediaImportE2E, ADroppedFileShowsItsTilesEverywhereAndTheNextRunHitsTheCache) {
    test::LogCapture log;
    {
        MainWindow w;
        ASSERT_TRUE(w.Create());
        ui::EditorScreen& screen = *w.Screen();
        core::EditorState& ed = screen.Editor();
        Drop(path_);
        ASSERT_TRUE(PumpUntil(w, [&] { return ed.doc.media.size() == 1; }));
        const int id = ed.doc.media[0].id;
        media::ThumbStore& store = *w.Services().Pictures();
        ASSERT_TRUE(PumpUntil(w, [&] {
            const core::MediaItem* m = ed.FindMedia(id);
            return m && !m->analyzing && !m->keyframes.empty() && store.FilledTiles(id) == 16;
        }));
        const core::MediaItem* m = ed.FindMedia(id);
        EXPECT_EQ(m->w, 160);
        size_t keys = 0;
        for (const auto& f : media::testing::ProbeFrames(path_)) keys += f.key;
        EXPECT_EQ(m->keyframes.size(), keys);
        EXPECT_EQ(ed.doc.activeId, id);

        // The whole file on the timeline.
        ed.DragSelect(0, m->dur);
        ed.AddRangesToTimeline();
        ASSERT_EQ(ed.doc.clips.size(), 1u);
        const uint64_t frames = w.FramesDrawn();
        ASSERT_TRUE(PumpUntil(w, [&] { return w.FramesDrawn() > frames; }));

        std::vector<uint32_t> tileImages;
        for (int i = 0; i < 16; ++i) tileImages.push_back(store.Tile(id, i).image);
        const auto drawn = DrawnImages(screen);
        auto* bar = dynamic_cast<ui::RangeBarWidget*>(screen.Panel(ui::PanelSlot::RangeBar));
        auto* timeline = dynamic_cast<ui::TimelineWidget*>(screen.Panel(ui::PanelSlot::Timeline));
        auto* library = dynamic_cast<ui::LibraryWidget*>(screen.Panel(ui::PanelSlot::Library));
        ASSERT_TRUE(bar && timeline && library);
        // The range bar: the 16 tiles in order, one per cell.
        std::vector<uint32_t> inBar;
        int inTimeline = 0;
        int inLibrary = 0;
        for (const gfx::RecordedCall& c : drawn) {
            if (Inside(c.rect, bar->StripRect())) inBar.push_back(c.image);
            if (Inside(c.rect, timeline->TrackRect())) {
                EXPECT_NE(std::find(tileImages.begin(), tileImages.end(), c.image),
                          tileImages.end());
                ++inTimeline;
            }
            if (Inside(c.rect, library->Cards().at(0).thumb)) {
                EXPECT_EQ(c.image, tileImages[2]);
                ++inLibrary;
            }
        }
        EXPECT_EQ(inBar, tileImages);
        EXPECT_GE(inTimeline, 1);
        EXPECT_EQ(inLibrary, 1);
        // The keyframes ffprobe lists, marked above the range bar's strip at their times.
        const std::vector<float> marks = KeyframeMarks(screen, *bar);
        std::vector<double> keyTimes;
        for (const auto& f : media::testing::ProbeFrames(path_)) {
            if (f.key) keyTimes.push_back(f.time);
        }
        ASSERT_EQ(marks.size(), keyTimes.size());
        const ui::Rect strip = bar->StripRect();
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_NEAR(marks[i], strip.x + keyTimes[i] / m->dur * strip.w, 0.5) << i;
        }
        ASSERT_TRUE(PumpUntil(w, [&] { return log.Contains("썸네일 캐시 저장"); }));
    }
    EXPECT_FALSE(log.Contains("프로브: 캐시 히트"));

    // The next run: the strip comes with the probe result, in the same drain.
    MainWindow w;
    ASSERT_TRUE(w.Create());
    core::EditorState& ed = w.Screen()->Editor();
    Drop(path_);
    ASSERT_TRUE(
        PumpUntil(w, [&] { return ed.doc.media.size() == 1 && !ed.doc.media[0].analyzing; }));
    const int id = ed.doc.media[0].id;
    EXPECT_EQ(w.Services().Pictures()->FilledTiles(id), 16);
    EXPECT_TRUE(PumpUntil(w, [&] { return log.Contains("프로브: 캐시 히트"); }));
    const auto drawn = DrawnImages(*w.Screen());
    auto* bar = dynamic_cast<ui::RangeBarWidget*>(w.Screen()->Panel(ui::PanelSlot::RangeBar));
    int inBar = 0;
    for (const gfx::RecordedCall& c : drawn) inBar += Inside(c.rect, bar->StripRect());
    EXPECT_EQ(inBar, 16);
}

}  // namespace
}  // namespace zx::platform
