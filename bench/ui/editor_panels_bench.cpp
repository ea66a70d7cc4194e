// The editor screen with all seven panels painted offscreen, at 1240 × 784 and at twice that
// scale, for an empty editor and for a full one (200 library entries, 200 timeline clips, the
// active medium with marked segments, playback running). Reports the median and the 95th
// percentile of the time per frame (begin, paint, end) in milliseconds as counters.
//
// Run by hand: build/<dir>/bench/ui/editor_panels_bench [--benchmark_filter=Full]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "core/demo_library.h"
#include "gfx/cairo_renderer.h"
#include "ui/editor_screen.h"
#include "ui/library_panel.h"
#include "ui/player_panel.h"
#include "ui/rail.h"
#include "ui/range_bar.h"
#include "ui/theme.h"
#include "ui/timeline.h"
#include "ui/title_bar.h"
#include "ui/transport_bar.h"

namespace {

using namespace zx;

struct Editor {
    ui::UIContext ctx;
    double clock = 1000;
    std::unique_ptr<ui::EditorScreen> screen;

    Editor() {
        ctx.now = [this] { return clock; };
        screen = std::make_unique<ui::EditorScreen>(ctx);
        const core::EditorSnapshot* doc = &screen->Editor().doc;
        screen->SetPanel(ui::PanelSlot::TitleBar, std::make_unique<ui::TitleBarWidget>(ctx));
        screen->SetPanel(ui::PanelSlot::Rail, std::make_unique<ui::RailWidget>(ctx));
        screen->SetPanel(ui::PanelSlot::Library, std::make_unique<ui::LibraryWidget>(ctx, doc));
        screen->SetPanel(ui::PanelSlot::Player, std::make_unique<ui::PlayerWidget>(ctx, doc));
        screen->SetPanel(ui::PanelSlot::Transport, std::make_unique<ui::TransportWidget>(ctx, doc));
        screen->SetPanel(ui::PanelSlot::RangeBar, std::make_unique<ui::RangeBarWidget>(ctx, doc));
        screen->SetPanel(ui::PanelSlot::Timeline, std::make_unique<ui::TimelineWidget>(ctx, doc));
        screen->bounds = {0, 0, 1240, 784};
        screen->Layout();
    }

    // 200 library entries and 200 clips spread over them; the first entry active with eight
    // marked segments; the timeline fitted so that every clip is on screen; playing.
    void Fill() {
        core::EditorState& ed = screen->Editor();
        const auto demo = core::DemoLibrary();
        for (int i = 0; i < 200; ++i) {
            core::MediaItem m = demo[static_cast<size_t>(i % 4)];
            m.id = 10 + i;
            m.hue = static_cast<float>((i * 37) % 360);
            m.hue2 = m.hue + 38;
            ed.doc.media.push_back(m);
        }
        ed.SelectMedia(10);
        for (int k = 0; k < 8; ++k) {
            ed.SeekSource(10 + k * 50);
            ed.MarkIn();
            ed.SeekSource(40 + k * 50);
            ed.MarkOut();
        }
        for (int i = 0; i < 200; ++i) {
            const double s = (i * 7) % 50;
            ed.doc.clips.push_back({100 + i, 10 + (i % 200), s, s + 3 + (i % 9)});
        }
        ed.nextClipId = 300;
        ed.ZoomToFit(1240 - 312);
        ed.SeekSource(123.4);
        ed.TogglePlaySource();
    }
};

void Frame(benchmark::State& state, bool full) {
    const float scale = static_cast<float>(state.range(0));
    ui::ApplyTheme("deepblue");
    Editor editor;
    if (full) editor.Fill();
    gfx::CairoRenderer renderer(static_cast<int>(1240 * scale), static_cast<int>(784 * scale),
                                scale);
    std::vector<double> ms;
    for (auto _ : state) {
        editor.clock += 1.0 / 60;  // playback moves, the badge pulses
        const auto t0 = std::chrono::steady_clock::now();
        renderer.BeginFrame();
        editor.screen->Paint(renderer);
        renderer.EndFrame();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (full) editor.screen->Tick(1.0 / 60);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    }
}

void BM_EmptyEditorFrame(benchmark::State& state) {
    Frame(state, false);
}
void BM_FullEditorFrame(benchmark::State& state) {
    Frame(state, true);
}

// One panel of the full editor at a time (arg 0: the panel slot, arg 1: the scale), to see
// where a frame's time goes.
void BM_FullEditorPanel(benchmark::State& state) {
    const auto slot = static_cast<ui::PanelSlot>(state.range(0));
    const float scale = static_cast<float>(state.range(1));
    ui::ApplyTheme("deepblue");
    Editor editor;
    editor.Fill();
    gfx::CairoRenderer renderer(static_cast<int>(1240 * scale), static_cast<int>(784 * scale),
                                scale);
    ui::Widget* panel = editor.screen->Panel(slot);
    for (auto _ : state) {
        editor.clock += 1.0 / 60;
        renderer.BeginFrame();
        panel->Paint(renderer);
        renderer.EndFrame();
        editor.screen->Tick(1.0 / 60);
    }
}

// The timeline of the full editor while its zoom changes every frame: every cell has a new
// size, so no kept placeholder picture fits and each is made again (arg: the scale).
void BM_TimelineZooming(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0));
    ui::ApplyTheme("deepblue");
    Editor editor;
    editor.Fill();
    gfx::CairoRenderer renderer(static_cast<int>(1240 * scale), static_cast<int>(784 * scale),
                                scale);
    ui::Widget* panel = editor.screen->Panel(ui::PanelSlot::Timeline);
    // Fitted, every clip is at its minimum width, which a zoom does not change.
    editor.screen->Editor().ZoomBy(8);
    int frame = 0;
    for (auto _ : state) {
        editor.screen->Editor().ZoomBy((frame++ / 20) % 2 == 0 ? 1.01f : 1 / 1.01f);
        renderer.BeginFrame();
        panel->Paint(renderer);
        renderer.EndFrame();
    }
}

BENCHMARK(BM_FullEditorPanel)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_TimelineZooming)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_EmptyEditorFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FullEditorFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
