/*
 * Builds seven panels on the screen's context, hands them to the screen by slot and lays them out
 * once. Five of them also get a pointer to the document inside the screen's editor, so they depend
 * on that editor staying alive. Two raw pointers, taken before ownership moves to the screen, let
 * the returned hooks reach the title bar and the player.
 */
#include "ui/editor_panels.h"

#include <memory>

#include "ui/library_panel.h"
#include "ui/player_panel.h"
#include "ui/rail.h"
#include "ui/range_bar.h"
#include "ui/timeline.h"
#include "ui/title_bar.h"
#include "ui/transport_bar.h"

namespace zx::ui {

EditorPanelHooks InstallEditorPanels(EditorScreen& screen) {
    UIContext& ctx = *screen.ctx;
    const core::EditorSnapshot* doc = &screen.Editor().doc;

    auto title = std::make_unique<TitleBarWidget>(ctx);
    TitleBarWidget* bar = title.get();
    EditorScreen* s = &screen;
    // Looks the hook up at click time, so a later change to openSettings takes effect and an empty
    // one does nothing.
    bar->settingsAction = [s] {
        if (s->openSettings) s->openSettings();
    };
    bar->openMenu = [s](Pt p) { s->OpenAppMenu(p); };
    auto player = std::make_unique<PlayerWidget>(ctx, doc);
    PlayerWidget* picture = player.get();

    screen.SetPanel(PanelSlot::TitleBar, std::move(title));
    screen.SetPanel(PanelSlot::Rail, std::make_unique<RailWidget>(ctx));
    screen.SetPanel(PanelSlot::Library, std::make_unique<LibraryWidget>(ctx, doc));
    screen.SetPanel(PanelSlot::Player, std::move(player));
    screen.SetPanel(PanelSlot::Transport, std::make_unique<TransportWidget>(ctx, doc));
    screen.SetPanel(PanelSlot::RangeBar, std::make_unique<RangeBarWidget>(ctx, doc));
    screen.SetPanel(PanelSlot::Timeline, std::make_unique<TimelineWidget>(ctx, doc));
    screen.Layout();

    EditorPanelHooks hooks;
    hooks.titleBarZone = [bar](Pt p) { return static_cast<int>(bar->ZoneAt(p)); };
    hooks.maximizeState = [bar](bool hovered, bool pressed) {
        bar->SetMaximizeState(hovered, pressed);
    };
    hooks.pictureRect = [picture] { return picture->PictureRect(); };
    hooks.videoCovers = [picture](bool covers) { picture->SetVideoCovers(covers); };
    return hooks;
}

}  // namespace zx::ui
