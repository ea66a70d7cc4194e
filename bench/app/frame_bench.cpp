// One full editor frame (BeginFrame, EditorScreen::Paint, EndFrame) into the CairoRenderer's
// offscreen surface, at the default window size of 1240 × 784 DIPs at scale 1 and at scale 2.
// Every frame is timed on its own; the counters give the median and the 95th percentile in
// milliseconds. The screen has its real panels; the library holds the demo entries, one of them
// selected with two marked ranges on the timeline, and a status message is showing, so the panels
// have content to draw.
//
//   ./frame_bench --benchmark_min_time=3
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "core/demo_library.h"
#include "core/editor_state.h"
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
#include "ui/ui_context.h"

namespace {

constexpr float kWidthDips = 1240;
constexpr float kHeightDips = 784;

void FillEditor(zx::core::EditorState& ed) {
    for (const zx::core::MediaItem& m : zx::core::DemoLibrary()) ed.doc.media.push_back(m);
    if (ed.doc.media.empty()) return;
    ed.SelectMedia(ed.doc.media.front().id);
    ed.DragSelect(1.0, 4.0);
    ed.DragSelect(6.0, 9.5);
    ed.AddRangesToTimeline();
    ed.SetStatus("프레임 측정");
}

// The real panels, where the screen still has stand-ins for them.
template <class T, class... Args>
void Ensure(zx::ui::EditorScreen& screen, zx::ui::PanelSlot slot, Args&&... args) {
    if (dynamic_cast<T*>(screen.Panel(slot))) return;
    screen.SetPanel(slot, std::make_unique<T>(*screen.ctx, std::forward<Args>(args)...));
}

void InstallPanels(zx::ui::EditorScreen& screen) {
    using zx::ui::PanelSlot;
    const zx::core::EditorSnapshot* doc = &screen.Editor().doc;
    Ensure<zx::ui::TitleBarWidget>(screen, PanelSlot::TitleBar);
    Ensure<zx::ui::RailWidget>(screen, PanelSlot::Rail);
    Ensure<zx::ui::LibraryWidget>(screen, PanelSlot::Library, doc);
    Ensure<zx::ui::PlayerWidget>(screen, PanelSlot::Player, doc);
    Ensure<zx::ui::TransportWidget>(screen, PanelSlot::Transport, doc);
    Ensure<zx::ui::RangeBarWidget>(screen, PanelSlot::RangeBar, doc);
    Ensure<zx::ui::TimelineWidget>(screen, PanelSlot::Timeline, doc);
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void BM_EditorFrame(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0));
    double clock = 1000.0;
    zx::ui::UIContext ctx;
    ctx.now = [&clock] { return clock; };
    zx::ui::ApplyTheme("");
    zx::gfx::CairoRenderer renderer(static_cast<int>(kWidthDips * scale),
                                    static_cast<int>(kHeightDips * scale), scale);
    zx::ui::EditorScreen screen(ctx);
    InstallPanels(screen);
    screen.bounds = {0, 0, kWidthDips, kHeightDips};
    screen.Layout();
    FillEditor(screen.Editor());
    // The status message is fully shown half a second after it was set.
    clock += 0.5;

    // One frame outside the measurement fills the text and path caches, as the first frame of
    // a run does.
    renderer.BeginFrame();
    screen.Paint(renderer);
    renderer.EndFrame();

    std::vector<double> ms;
    ms.reserve(4096);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        renderer.BeginFrame();
        screen.Paint(renderer);
        renderer.EndFrame();
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(renderer.Pixels());
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    state.counters["median_ms"] = Percentile(ms, 0.5);
    state.counters["p95_ms"] = Percentile(ms, 0.95);
    state.counters["frames"] = static_cast<double>(ms.size());
    state.SetLabel(std::to_string(renderer.PixelWidth()) + "x" +
                   std::to_string(renderer.PixelHeight()) + " px");
}

BENCHMARK(BM_EditorFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
