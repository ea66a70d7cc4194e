// Sections: placeholder panels, construction, layout, paint and the status message, the
// keyboard shortcut table, the application menu, time.
#include "ui/editor_screen.h"

#include <utility>

#include "core/text_table.h"
#include "ui/export_progress_modal.h"
#include "ui/library_panel.h"
#include "ui/modal_host.h"
#include "ui/popup_list.h"
#include "ui/settings_dialog.h"
#include "ui/split_dialog.h"
#include "ui/theme.h"

namespace zx::ui {
namespace {

// ---- placeholder panels ------------------------------------------------------------------

// Stands in for a panel that is not built yet: its background colour and nothing else, a
// caption drag area everywhere except over the title bar (which takes part in the window hit
// test in its own way).
class BlankPanel : public Widget {
  public:
    BlankPanel(UIContext& context, Color Palette::*role, bool dragArea)
        : Widget(context), role_(role), dragArea_(dragArea) {}
    void Paint(gfx::IRenderer& r) override { r.FillRect(bounds, Pal().*role_); }
    bool OnMouse(const MouseEvent&) override { return false; }
    Cursor CursorAt(Pt) override { return Cursor::Arrow; }
    bool IsDragArea(Pt p) override { return dragArea_ && bounds.Contains(p); }

  private:
    Color Palette::*role_;
    bool dragArea_;
};

// Indexed by PanelSlot value, so the entries must stay in the enum's order; the transport shares
// the player's background and the range bar shares the rail's.
constexpr Color Palette::*kBlankRoles[kPanelCount] = {
    &Palette::titleBarBackground, &Palette::panelBackground,  &Palette::libraryBackground,
    &Palette::playerBackground,   &Palette::playerBackground, &Palette::panelBackground,
    &Palette::timelineBackground,
};

// The four fixed heights add up to 493 and the player takes what is left, so at a screen height of
// 800 it gets 307.
constexpr float kTitleBarHeight = 46;
constexpr float kRailWidth = 56;
constexpr float kLibraryWidth = 256;
constexpr float kColumnX = kRailWidth + kLibraryWidth;  // the right-hand column
constexpr float kTransportHeight = 44;
constexpr float kRangeBarHeight = 193;
constexpr float kTimelineHeight = 210;

// The right-hand column is laid out from the bottom up.
constexpr PanelSlot kLayoutOrder[kPanelCount] = {
    PanelSlot::TitleBar, PanelSlot::Rail,      PanelSlot::Library, PanelSlot::Timeline,
    PanelSlot::RangeBar, PanelSlot::Transport, PanelSlot::Player,
};

constexpr Color kStatusInk = Color::FromRgb(0x101114);
constexpr double kStatusFade = 0.18;

}  // namespace

// ---- construction ------------------------------------------------------------------------

EditorScreen::EditorScreen(UIContext& context)
    : RootWidget(context),
      // The editor reads the UI's clock through the context, so status ages and tooltip delays
      // agree even if the clock is installed after the screen was made.
      editor_([this] { return ctx->now ? ctx->now() : core::MonotonicSeconds(); }) {
    ctx->editor = &editor_;
    ctx->mediaSources = &mediaSources_;
    editor_.onChanged = [this] { Invalidate(*ctx); };
    openSettings = [this] {
        if (ctx->showModal) ctx->showModal(std::make_unique<SettingsModal>(*ctx));
    };
    editor_.onOpenSplit = [this](int id) {
        const core::MediaItem* m = editor_.FindMedia(id);
        if (m && ctx->showModal)
            ctx->showModal(std::make_unique<SplitModal>(*ctx, id, m->name, m->dur));
    };
    InstallExportHooks();
    // Each slot gets a placeholder, so Panel does not return null between construction and the
    // first SetPanel. Only the title bar's slot is left out of the drag area.
    for (std::size_t i = 0; i < kPanelCount; ++i) {
        panels_[i] = std::make_unique<BlankPanel>(
            context, kBlankRoles[i], i != static_cast<std::size_t>(PanelSlot::TitleBar));
    }
    PublishPanels();
}

EditorScreen::~EditorScreen() {
    // Each pointer is cleared only when it still names this screen's object: a screen built later
    // on the same context has already published its own, and that must survive.
    if (ctx->editor == &editor_) ctx->editor = nullptr;
    if (ctx->mediaSources == &mediaSources_) ctx->mediaSources = nullptr;
    // A panel may hold the capture; it goes away before the base class runs.
    for (const auto& p : panels_) {
        if (ctx->captured == p.get()) ctx->captured = nullptr;
    }
}

// The order matters: the capture is dropped while the old panel still exists, the assignment then
// destroys it, and PublishPanels replaces the raw pointers the base class was given, one of which
// would otherwise dangle.
void EditorScreen::SetPanel(PanelSlot slot, std::unique_ptr<Widget> panel) {
    std::unique_ptr<Widget>& place = panels_[static_cast<std::size_t>(slot)];
    if (ctx->captured == place.get()) ctx->captured = nullptr;
    place = std::move(panel);
    PublishPanels();
}

void EditorScreen::PublishPanels() {
    std::vector<Widget*> order;
    order.reserve(kPanelCount);
    for (const auto& p : panels_) order.push_back(p.get());
    SetPanels(std::move(order));
}

// ---- layout ------------------------------------------------------------------------------

void EditorScreen::LayoutPanels() {
    const Rect& b = bounds;
    const float columnW = b.w - kColumnX;
    // Indexed by PanelSlot value. With bounds of 1280 by 800 at the origin the right-hand column
    // starts at x 312 and is 968 wide; the player spans y 46 to 353, the transport runs to 397,
    // the range bar to 590 and the timeline to 800, so the rows meet without gaps.
    const Rect places[kPanelCount] = {
        {b.x, b.y, b.w, kTitleBarHeight},
        {b.x, b.y + kTitleBarHeight, kRailWidth, b.h - kTitleBarHeight},
        {b.x + kRailWidth, b.y + kTitleBarHeight, kLibraryWidth, b.h - kTitleBarHeight},
        {b.x + kColumnX, b.y + kTitleBarHeight, columnW,
         b.h - kTitleBarHeight - kTransportHeight - kRangeBarHeight - kTimelineHeight},
        {b.x + kColumnX, b.y + b.h - kTimelineHeight - kRangeBarHeight - kTransportHeight, columnW,
         kTransportHeight},
        {b.x + kColumnX, b.y + b.h - kTimelineHeight - kRangeBarHeight, columnW, kRangeBarHeight},
        {b.x + kColumnX, b.y + b.h - kTimelineHeight, columnW, kTimelineHeight},
    };
    for (PanelSlot slot : kLayoutOrder) {
        const auto i = static_cast<std::size_t>(slot);
        if (!panels_[i]) continue;
        panels_[i]->bounds = places[i];
        panels_[i]->Layout();
    }
}

Widget* EditorScreen::TimeEntryPanel() {
    return Panel(PanelSlot::RangeBar);
}

// ---- paint and the status message --------------------------------------------------------

void EditorScreen::PaintScreen(gfx::IRenderer& r, bool editorHidden) {
    // Runs before the panels paint, so the title shows this frame's name and modified mark. A
    // title bar that does not implement IDocumentTitle, such as the placeholder, is skipped by the
    // cast.
    if (auto* title = dynamic_cast<IDocumentTitle*>(Panel(PanelSlot::TitleBar))) {
        title->SetDocument(editor_.doc.projectName + ".zxp", editor_.doc.modified);
    }
    // True only in the first frame after the panels reappear. The request goes out before the base
    // class paints, so the library can act on it in this same frame.
    if (editorWasHidden_ && !editorHidden) RecheckSources();
    editorWasHidden_ = editorHidden;
    RootWidget::PaintScreen(r, editorHidden);
}

void EditorScreen::RecheckSources() {
    if (auto* library = dynamic_cast<LibraryWidget*>(Panel(PanelSlot::Library))) {
        library->RecheckSources();
    }
}

void EditorScreen::PaintOverlay(gfx::IRenderer& r) {
    PaintStatus(r);
}

void EditorScreen::PaintStatus(gfx::IRenderer& r) {
    const core::EditorSnapshot& doc = editor_.doc;
    if (doc.statusText.empty()) return;
    const double age = Now(*ctx) - doc.statusTime;
    // Written as a negated range test so that a NaN age is rejected too; a negative age, from a
    // status time ahead of the clock, also draws nothing.
    if (!(age >= 0 && age < kStatusLife)) return;
    double opacity = 1;
    double drop = 0;
    // The message fades in over 0.18 s while rising 8 DIPs into place, and fades out without
    // moving. At an age of 0.09 s the opacity is 0.5 and the box is 4 DIPs low; at 2.87 s the
    // opacity is 0.5 again.
    if (age < kStatusFade) {
        opacity = age / kStatusFade;
        drop = (1 - age / kStatusFade) * 8;
    } else if (age > kStatusLife - kStatusFade) {
        opacity = (kStatusLife - age) / kStatusFade;
    }
    gfx::TextStyle style;
    style.size = kType.toast;
    style.weight = 700;
    style.hAlign = gfx::TextAlign::Center;
    style.vAlign = gfx::VAlign::Middle;
    const gfx::SizeF size = r.MeasureText(doc.statusText, style);
    const float w = size.w + 36;
    Rect box{bounds.x + (bounds.w - w) / 2, bounds.y + bounds.h - 52, w, 36};
    // A dialog that reaches down to the message's place (the export dialogs, once the window
    // is shrunk to them) keeps its buttons in view: the message sits in its header instead.
    if (const ModalHost* dialog = ActiveDialog()) {
        const Rect f = dialog->Frame();
        if (f.y < box.y + box.h && box.y < f.y + f.h && f.x < box.x + box.w && box.x < f.x + f.w) {
            box.y = f.y + (ModalHost::kHeaderHeight - box.h) / 2;
        }
    }
    box.y += static_cast<float>(drop);
    r.PushOpacity(static_cast<float>(opacity));
    r.FillRect(box, Color{1, 1, 1, 1});
    r.DrawText(doc.statusText, box, style, kStatusInk);
    r.Pop();
}

// ---- the keyboard shortcut table ---------------------------------------------------------

namespace {

// Any ignores the modifier; Off and On demand its exact state.
enum class Mod : uint8_t { Any, Off, On };

struct Shortcut {
    Key key;
    Mod ctrl;
    Mod shift;
    void (*run)(core::EditorState& ed);
};

bool Matches(Mod m, bool down) {
    return m == Mod::Any || (m == Mod::On) == down;
}

// Every chord listed here is consumed, also when the callback it would call is empty.
constexpr Shortcut kShortcuts[] = {
    {Key::Space, Mod::Any, Mod::Any,
     [](core::EditorState& ed) {
         if (ed.doc.timelineView) {
             ed.TogglePlayTimeline();
         } else {
             ed.TogglePlaySource();
         }
     }},
    {Key::Enter, Mod::Off, Mod::Any, [](core::EditorState& ed) { ed.AddRangesToTimeline(); }},
    {Key::Enter, Mod::On, Mod::Any, [](core::EditorState& ed) { ed.OpenExport(); }},
    {Key::Escape, Mod::Any, Mod::Any, [](core::EditorState& ed) { ed.DeleteSelectedRange(); }},
    {Key::Left, Mod::Any, Mod::Off, [](core::EditorState& ed) { ed.StepFrames(-1); }},
    {Key::Right, Mod::Any, Mod::Off, [](core::EditorState& ed) { ed.StepFrames(1); }},
    {Key::Left, Mod::Any, Mod::On, [](core::EditorState& ed) { ed.JumpKeyframe(-1); }},
    {Key::Right, Mod::Any, Mod::On, [](core::EditorState& ed) { ed.JumpKeyframe(1); }},
    {Key::Delete, Mod::Any, Mod::Any, [](core::EditorState& ed) { ed.DeleteSelectedClip(); }},
    {Key::Backspace, Mod::Any, Mod::Any, [](core::EditorState& ed) { ed.DeleteSelectedClip(); }},
    {Key::L, Mod::Any, Mod::Any, [](core::EditorState& ed) { ed.ToggleLoopRange(); }},
    {Key::BracketLeft, Mod::Any, Mod::Any, [](core::EditorState& ed) { ed.MarkIn(); }},
    {Key::BracketRight, Mod::Any, Mod::Any, [](core::EditorState& ed) { ed.MarkOut(); }},
    {Key::S, Mod::On, Mod::Off, [](core::EditorState& ed) { ed.SaveProject(); }},
    {Key::S, Mod::On, Mod::On,
     [](core::EditorState& ed) {
         // Goes straight to the hook to pass true; with no hook installed the chord still saves
         // the ordinary way.
         if (ed.onSaveProject) {
             ed.onSaveProject(true);
         } else {
             ed.SaveProject();
         }
     }},
    {Key::O, Mod::On, Mod::Any,
     [](core::EditorState& ed) {
         if (ed.onOpenProject) ed.onOpenProject();
     }},
    {Key::Z, Mod::On, Mod::Off, [](core::EditorState& ed) { ed.Undo(); }},
    {Key::Z, Mod::On, Mod::On, [](core::EditorState& ed) { ed.Redo(); }},
    {Key::Y, Mod::On, Mod::Any, [](core::EditorState& ed) { ed.Redo(); }},
};

}  // namespace

bool EditorScreen::OnShortcut(const KeyEvent& e) {
    // Text input is not a shortcut: a key event that carries a character is left for others, even
    // when its key is in the table.
    if (e.key == Key::Char || e.ch != 0) return false;
    // The first match wins. Rows for the same key differ in a demanded modifier, so at most one
    // fits: Ctrl+Shift+Left skips the Off row for Left and runs JumpKeyframe(-1).
    for (const Shortcut& s : kShortcuts) {
        if (s.key == e.key && Matches(s.ctrl, e.ctrl) && Matches(s.shift, e.shift)) {
            s.run(editor_);
            return true;
        }
    }
    return false;
}

// ---- the application menu ----------------------------------------------------------------

namespace {

// RunMenuItem switches on the position in this list, so a new or moved entry has to change there
// too. The strings are also what Tr is asked to look up.
constexpr const char* kMenuItems[] = {"저장   Ctrl+S", "미디어 가져오기", "환경설정",
                                      "프로그램 종료"};
constexpr float kMenuWidth = 190;

}  // namespace

void EditorScreen::OpenAppMenu(Pt p) {
    if (!ctx->showModal) return;
    std::vector<std::string> items;
    for (const char* k : kMenuItems) items.emplace_back(core::Tr(k));
    // The anchor has no height, only the pointer's position and the menu's width. It is shifted
    // left to keep 4 DIPs from the right edge: on a screen 1280 wide at the origin, a menu opened
    // at x 1200 would end at 1390, past 1276, so it starts at 1086.
    Rect anchor{p.x, p.y, kMenuWidth, 0};
    const float limit = bounds.x + bounds.w - 4;
    if (p.x + kMenuWidth > limit) anchor.x = limit - kMenuWidth;
    ctx->showModal(std::make_unique<PopupList>(
        *ctx, std::move(items), -1, anchor, bounds.y + kTitleBarHeight,
        [this](int index) { RunMenuItem(index); }, true));
}

void EditorScreen::RunMenuItem(int index) {
    switch (index) {
        case 0:
            editor_.SaveProject();
            break;
        case 1:
            if (ctx->pickMediaFiles) {
                // The callback captures the context pointer rather than the screen, so only the
                // context has to be alive when the choice arrives. An empty list, with nothing
                // picked, is dropped.
                ctx->pickMediaFiles([c = ctx](std::vector<std::string> paths) {
                    if (!paths.empty() && c->importFiles) c->importFiles(paths);
                });
            }
            break;
        case 2:
            if (openSettings) openSettings();
            break;
        case 3:
            if (ctx->windowCommand) ctx->windowCommand(WindowCommand::Close);
            break;
        default:
            break;
    }
}

// ---- time --------------------------------------------------------------------------------

bool EditorScreen::IsAnimating() {
    if (RootWidget::IsAnimating()) return true;
    const core::EditorSnapshot& doc = editor_.doc;
    if (doc.playMode != core::PlayMode::Stopped) return true;
    // The same age test as in PaintStatus. The screen reports itself as animating until the
    // message has faded out; if the two tests differed, a message could freeze half faded or
    // frames be drawn for nothing.
    const double age = Now(*ctx) - doc.statusTime;
    return !doc.statusText.empty() && age >= 0 && age < kStatusLife;
}

void EditorScreen::Tick(double elapsed) {
    editor_.Tick(elapsed);
}

// ---- the export progress dialog ----------------------------------------------------------

void EditorScreen::OpenExportProgress(const std::vector<core::ExportItem>& items,
                                      const std::string& folder) {
    // Playback is stopped by writing the model directly, so onChanged has to be called by hand for
    // the change to be repainted.
    if (editor_.doc.playMode != core::PlayMode::Stopped) {
        editor_.doc.playMode = core::PlayMode::Stopped;
        if (editor_.onChanged) editor_.onChanged();
    }
    // Cleared because the modal slot is about to take another dialog: the pointer does not own the
    // setup dialog and could outlive it.
    setupDialog_ = nullptr;
    ShowModal(std::make_unique<ExportProgressModal>(*ctx, exportSettings_, items, folder));
}

// Found through the modal slot on each call and not remembered, so there is no pointer to go stale
// once the dialog is gone.
ExportProgressModal* EditorScreen::ProgressDialog() const {
    return dynamic_cast<ExportProgressModal*>(ActiveDialog());
}

void EditorScreen::AppendExportLog(const std::string& line) {
    if (ExportProgressModal* d = ProgressDialog()) d->AppendLog(line);
}

}  // namespace zx::ui
