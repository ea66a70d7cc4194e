// The editor screen: panel layout, the keyboard shortcut table on the real editor model, the
// status message and the application menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "gfx/recording_renderer.h"
#include "ui/editor_screen.h"
#include "ui/popup_list.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using gfx::RecordedOp;
using gfx::RecordingRenderer;

// Each test gets a new EditorScreen at 1240 x 784 that has already been laid out, so positions
// written as plain numbers in the tests refer to that size. Ed() reaches the real editor model
// inside the screen, and tests both prepare and inspect its document directly.
class EditorScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        screen = std::make_unique<EditorScreen>(tc.ctx);
        screen->bounds = {0, 0, 1240, 784};
        screen->Layout();
    }
    core::EditorState& Ed() { return screen->Editor(); }
    // One demo medium, active, playhead at 10 s.
    void LoadMedium() {
        // The medium has to be active before the seek, because the source position belongs to the
        // active medium. at(0) throws when the demo brings no media, which fails the test instead
        // of reading past the end.
        Ed().LoadDemo();
        Ed().SelectMedia(Ed().doc.media.at(0).id);
        Ed().SeekSource(10);
    }

    // Declared before the screen, which is built on tc.ctx, so the context is destroyed after it.
    TestContext tc;
    std::unique_ptr<EditorScreen> screen;
};

TEST_F(EditorScreenTest, PanelsTileTheScreenAsTheLayoutTableSays) {
    struct Case {
        PanelSlot slot;
        Rect want;
    };
    // Two sizes show which edges are fixed and which follow the window. At 784 high the right
    // column stacks without gaps: player 46 to 337, transport to 381, range bar to 574, timeline
    // to 784. At 1080 high only the player grows, from 291 to 587.
    for (Rect b : {Rect{0, 0, 1240, 784}, Rect{0, 0, 1920, 1080}}) {
        screen->bounds = b;
        screen->Layout();
        const Case cases[] = {
            {PanelSlot::TitleBar, {0, 0, b.w, 46}},
            {PanelSlot::Rail, {0, 46, 56, b.h - 46}},
            {PanelSlot::Library, {56, 46, 256, b.h - 46}},
            {PanelSlot::Player, {312, 46, b.w - 312, b.h - 493}},
            {PanelSlot::Transport, {312, b.h - 447, b.w - 312, 44}},
            {PanelSlot::RangeBar, {312, b.h - 403, b.w - 312, 193}},
            {PanelSlot::Timeline, {312, b.h - 210, b.w - 312, 210}},
        };
        for (const Case& c : cases) {
            const Rect got = screen->Panel(c.slot)->bounds;
            EXPECT_FLOAT_EQ(got.x, c.want.x) << static_cast<int>(c.slot);
            EXPECT_FLOAT_EQ(got.y, c.want.y) << static_cast<int>(c.slot);
            EXPECT_FLOAT_EQ(got.w, c.want.w) << static_cast<int>(c.slot);
            EXPECT_FLOAT_EQ(got.h, c.want.h) << static_cast<int>(c.slot);
        }
    }
}

TEST_F(EditorScreenTest, PanelsAreLaidOutInTheirOrderRightAfterTheirBounds) {
    std::vector<std::string> order;
    // Stands in for a real panel and writes its name down when it is laid out. The suffix appears
    // when its width is still zero at that moment, so one comparison of the list checks both the
    // order and that bounds were assigned first.
    struct Recorder : ProbePanel {
        Recorder(UIContext& c, std::string n, std::vector<std::string>* o)
            : ProbePanel(c, std::move(n), nullptr), out(o) {}
        void Layout() override { out->push_back(name + (bounds.w > 0 ? "" : " (no bounds)")); }
        std::vector<std::string>* out;
    };
    // Indexed by the PanelSlot value, so this list must follow the order of the enum. The expected
    // layout order further down is a different one: the right column is laid out from the bottom
    // up.
    const char* names[kPanelCount] = {"title",     "rail",     "library", "player",
                                      "transport", "rangebar", "timeline"};
    for (std::size_t i = 0; i < kPanelCount; ++i) {
        screen->SetPanel(static_cast<PanelSlot>(i),
                         std::make_unique<Recorder>(tc.ctx, names[i], &order));
    }
    screen->Layout();
    const std::vector<std::string> want = {"title",    "rail",      "library", "timeline",
                                           "rangebar", "transport", "player"};
    // The comparison is exact, so a panel laid out twice, or laid out already by SetPanel, fails
    // as well.
    EXPECT_EQ(order, want);
}

TEST_F(EditorScreenTest, EmptyPanelsAreCaptionDragAreasExceptTheTitleBar) {
    EXPECT_FALSE(screen->Panel(PanelSlot::TitleBar)->IsDragArea({600, 20}));
    EXPECT_TRUE(screen->Panel(PanelSlot::Library)->IsDragArea({100, 300}));
    EXPECT_TRUE(screen->Panel(PanelSlot::Timeline)->IsDragArea({700, 700}));
    EXPECT_FALSE(screen->IsDragArea({700, 700}));  // the root itself never is
    RecordingRenderer r;
    screen->Paint(r);
    // One background fill for each slot and no other FillRect: with no status message and no
    // dialog open, nothing else may draw one.
    EXPECT_EQ(r.Count(RecordedOp::FillRect), static_cast<int>(kPanelCount));
    EXPECT_EQ(r.Depth(), 0);
}

// Which chords the shortcut table consumes, with every callback installed.
TEST_F(EditorScreenTest, ShortcutTableConsumesExactlyItsChords) {
    // Empty callbacks keep the chords from doing real work. Without a save callback, for instance,
    // Ctrl+Shift+S would fall back to saving in place, as a later test shows.
    Ed().onSaveProject = [](bool) {};
    Ed().onOpenProject = [] {};
    Ed().onOpenExport = [] {};
    struct Case {
        Key key;
        bool ctrl, shift, consumed;
    };
    // Space, Enter, Escape, Left, Right, Delete, Backspace, L and the brackets are taken with or
    // without the listed modifiers, while S, O, Z and Y need Ctrl; Shift alone is not enough. No
    // medium is loaded, so consumed means that the chord belongs to the table, not that it changed
    // the document.
    const Case cases[] = {
        {Key::Space, false, false, true},
        {Key::Space, true, true, true},
        {Key::Enter, false, false, true},
        {Key::Enter, true, false, true},
        {Key::Escape, false, true, true},
        {Key::Left, false, false, true},
        {Key::Right, true, true, true},
        {Key::Delete, false, false, true},
        {Key::Backspace, true, false, true},
        {Key::L, false, false, true},
        {Key::L, true, true, true},
        {Key::BracketLeft, false, false, true},
        {Key::BracketRight, true, false, true},
        {Key::S, true, false, true},
        {Key::S, true, true, true},
        {Key::O, true, false, true},
        {Key::Z, true, false, true},
        {Key::Z, true, true, true},
        {Key::Y, true, false, true},
        {Key::S, false, false, false},
        {Key::S, false, true, false},
        {Key::O, false, false, false},
        {Key::Z, false, true, false},
        {Key::Y, false, false, false},
        {Key::I, false, false, false},
        {Key::I, true, false, false},
        {Key::Tab, false, false, false},
        {Key::Up, false, false, false},
        {Key::Down, true, false, false},
        {Key::Char, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screen->OnKey(KeyOf(c.key, c.ctrl, c.shift)), c.consumed)
            << "key " << static_cast<int>(c.key) << " ctrl " << c.ctrl << " shift " << c.shift;
    }
    // A typed character is never a shortcut, whatever key value it comes with.
    KeyEvent typed = KeyOf(Key::Char);
    typed.ch = '[';
    EXPECT_FALSE(screen->OnKey(typed));
    // Covers the typed '[' and also the bracket keys from the table above: with no active medium
    // they are consumed but must not leave a segment behind.
    EXPECT_TRUE(Ed().doc.ranges.empty());
}

TEST_F(EditorScreenTest, ShortcutsRunTheirEditorOperations) {
    LoadMedium();
    // Segments are stored per medium, so the id is kept for looking them up after each step.
    const int id = Ed().doc.activeId;
    // [ and ] mark a segment, Enter puts it on the timeline.
    EXPECT_TRUE(screen->OnKey(KeyOf(Key::BracketLeft)));
    Ed().SeekSource(20);
    EXPECT_TRUE(screen->OnKey(KeyOf(Key::BracketRight)));
    ASSERT_EQ(Ed().doc.ranges[id].size(), 1u);
    EXPECT_DOUBLE_EQ(Ed().doc.ranges[id][0].s, 10);
    EXPECT_DOUBLE_EQ(Ed().doc.ranges[id][0].e, 20);
    EXPECT_TRUE(screen->OnKey(KeyOf(Key::Enter)));
    ASSERT_EQ(Ed().doc.clips.size(), 1u);

    // Arrows step frames; Ctrl does not change that.
    const double pos = Ed().doc.sourcePos;
    // The playhead is at 20 s here. The test does not fix the length of a frame; it asks only that
    // Right moves forward and that Left returns to exactly the same position, even with Ctrl held.
    screen->OnKey(KeyOf(Key::Right));
    const double step = Ed().doc.sourcePos - pos;
    EXPECT_GT(step, 0);
    screen->OnKey(KeyOf(Key::Left, true));
    EXPECT_DOUBLE_EQ(Ed().doc.sourcePos, pos);

    // Shift+arrows jump between keyframes.
    Ed().FindMedia(id)->keyframes = {2, 5, 30};
    screen->OnKey(KeyOf(Key::Right, false, true));
    EXPECT_DOUBLE_EQ(Ed().doc.sourcePos, 30);
    screen->OnKey(KeyOf(Key::Left, false, true));
    EXPECT_DOUBLE_EQ(Ed().doc.sourcePos, 5);

    // Space plays the source, L loops the selected segment.
    screen->OnKey(KeyOf(Key::Space));
    EXPECT_EQ(Ed().doc.playMode, core::PlayMode::PlaySource);
    EXPECT_TRUE(screen->IsAnimating());
    screen->OnKey(KeyOf(Key::Space, true, true));
    EXPECT_EQ(Ed().doc.playMode, core::PlayMode::Stopped);
    // L loops the selected segment, so one has to be selected first. selectedRange is an index
    // into the segments of the active medium, unlike selectedClipId below, which holds an id.
    Ed().doc.selectedRange = 0;
    screen->OnKey(KeyOf(Key::L));
    EXPECT_EQ(Ed().doc.playMode, core::PlayMode::LoopRange);
    screen->OnKey(KeyOf(Key::L));

    // Space follows the timeline view.
    Ed().doc.timelineView = true;
    screen->OnKey(KeyOf(Key::Space));
    EXPECT_EQ(Ed().doc.playMode, core::PlayMode::PlayTimeline);
    screen->OnKey(KeyOf(Key::Space));

    // Delete removes the selected clip, Esc the selected segment; Ctrl+Z brings them back,
    // Ctrl+Shift+Z and Ctrl+Y redo.
    Ed().doc.selectedClipId = Ed().doc.clips[0].id;
    screen->OnKey(KeyOf(Key::Delete));
    EXPECT_TRUE(Ed().doc.clips.empty());
    screen->OnKey(KeyOf(Key::Z, true));
    EXPECT_EQ(Ed().doc.clips.size(), 1u);
    screen->OnKey(KeyOf(Key::Z, true, true));
    EXPECT_TRUE(Ed().doc.clips.empty());
    screen->OnKey(KeyOf(Key::Z, true));
    screen->OnKey(KeyOf(Key::Y, true));
    EXPECT_TRUE(Ed().doc.clips.empty());
    // Selected again, so that this step does not depend on what the undo and redo steps left
    // selected. Escape must remove the segment itself, not just clear the selection.
    Ed().doc.selectedRange = 0;
    screen->OnKey(KeyOf(Key::Escape));
    EXPECT_TRUE(Ed().doc.ranges[id].empty());
}

TEST_F(EditorScreenTest, SaveOpenAndExportChordsReachTheirCallbacks) {
    std::vector<std::string> calls;
    Ed().onSaveProject = [&](bool saveAs) { calls.push_back(saveAs ? "save as" : "save"); };
    Ed().onOpenProject = [&] { calls.push_back("open"); };
    Ed().onOpenExport = [&] { calls.push_back("export"); };
    screen->OnKey(KeyOf(Key::S, true));
    screen->OnKey(KeyOf(Key::S, true, true));
    screen->OnKey(KeyOf(Key::O, true));
    // The check for an empty timeline comes before the callback, which is why "export" is missing
    // from the expected calls and the status text carries the reason.
    screen->OnKey(KeyOf(Key::Enter, true));  // empty timeline: refused with a message
    const std::vector<std::string> want = {"save", "save as", "open"};
    EXPECT_EQ(calls, want);
    EXPECT_EQ(Ed().doc.statusText, core::Tr("타임라인에 구간을 먼저 추가하세요"));

    // Without a save-as callback, Ctrl+Shift+S saves in place.
    Ed().onSaveProject = nullptr;
    Ed().onOpenProject = nullptr;
    // Cleared so that any text found afterwards must come from the save. A new document starts out
    // modified, as the title bar test shows, so the modified flag turning false is also the work
    // of this save.
    Ed().doc.statusText.clear();
    EXPECT_TRUE(screen->OnKey(KeyOf(Key::S, true, true)));
    EXPECT_FALSE(Ed().doc.statusText.empty());
    EXPECT_FALSE(Ed().doc.modified);
    EXPECT_TRUE(screen->OnKey(KeyOf(Key::O, true)));  // consumed with nothing to call
}

TEST_F(EditorScreenTest, StatusMessageFadesInStaysAndDisappearsWithoutInput) {
    Ed().SetStatus("Saved");
    // The message's age is measured from this stamp with the context's clock, so the test can move
    // through the fade by setting tc.clock.
    ASSERT_DOUBLE_EQ(Ed().doc.statusTime, tc.clock);
    struct Step {
        double age;
        bool shown;
        float opacity;
        float drop;
    };
    // The message fades in over 0.18 s while it slides up by 8: at 0.09 s it is half opaque and 4
    // below its resting place. On the way out it only fades and does not slide; 2.87 s is the
    // halfway point there. The last two ages lie after its end.
    const Step steps[] = {
        {0.0, true, 0.0f, 8.0f}, {0.09, true, 0.5f, 4.0f}, {0.18, true, 1.0f, 0.0f},
        {2.0, true, 1.0f, 0.0f}, {2.87, true, 0.5f, 0.0f}, {2.9601, false, 0, 0},
        {10.0, false, 0, 0},
    };
    const double start = tc.clock;
    for (const Step& s : steps) {
        tc.clock = start + s.age;
        RecordingRenderer r;
        screen->Paint(r);
        const gfx::RecordedCall* text = r.FindText("Saved");
        EXPECT_EQ(text != nullptr, s.shown) << s.age;
        // The screen must keep animating even while the message stands still at full opacity. With
        // no input, nothing else would bring the repaint that starts the fade-out.
        EXPECT_EQ(screen->IsAnimating(), s.shown) << s.age;
        if (!text) continue;
        const gfx::RecordedCall* layer = nullptr;
        // Keeps the last opacity layer, because the message is painted after everything else and
        // other parts may push layers of their own.
        for (const gfx::RecordedCall* c : r.All(RecordedOp::PushOpacity)) layer = c;
        ASSERT_NE(layer, nullptr);
        EXPECT_NEAR(layer->opacity, s.opacity, 1e-4) << s.age;
        // The box is 36 wider than its text and centred in the window. At rest its top is at 784 -
        // 52 = 732, and with a height of 36 it ends 16 above the bottom edge; at age 0 the top is
        // at 740.
        const float w = RecordingRenderer::ModelWidth("Saved", text->style) + 36;
        EXPECT_FLOAT_EQ(text->rect.w, w);
        EXPECT_FLOAT_EQ(text->rect.x, (1240 - w) / 2);
        EXPECT_NEAR(text->rect.y, 784 - 52 + s.drop, 1e-4) << s.age;
        EXPECT_FLOAT_EQ(text->rect.h, 36);
        EXPECT_FLOAT_EQ(text->style.size, 12.5f);
        EXPECT_EQ(text->style.weight, 700);
        EXPECT_EQ(r.Depth(), 0);
    }
}

TEST_F(EditorScreenTest, StatusMessageIsDrawnOverAnOpenDialog) {
    screen->ShowModal(std::make_unique<TestModal>(tc.ctx, nullptr));
    Ed().SetStatus("Above");
    // Moves past the fade-in, so the message is at full opacity.
    tc.clock += 1;
    RecordingRenderer r;
    screen->Paint(r);
    const auto& calls = r.Calls();
    int title = -1;
    int status = -1;
    // Recorded calls are in paint order, so a higher index means drawn on top. The start value -1
    // marks a text that was not found; status > title with title >= 0 therefore also proves that
    // the message was drawn.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op != RecordedOp::DrawText) continue;
        if (calls[i].text == "Test dialog") title = static_cast<int>(i);
        if (calls[i].text == "Above") status = static_cast<int>(i);
    }
    ASSERT_GE(title, 0);
    EXPECT_GT(status, title);
}

TEST_F(EditorScreenTest, TickAdvancesPlaybackOnlyThroughTheEditor) {
    LoadMedium();
    Ed().TogglePlaySource();
    const double pos = Ed().doc.sourcePos;
    // Playback runs at real speed, so a tick of 0.05 s moves the source position by 0.05 s.
    screen->Tick(0.05);
    EXPECT_NEAR(Ed().doc.sourcePos, pos + 0.05, 1e-9);
}

// ---- the application menu ----------------------------------------------------------------

class AppMenuTest : public EditorScreenTest {
  protected:
    // Returns null when no modal is open or when it is something other than a popup list, so
    // callers can assert on the result.
    PopupList* OpenMenu(Pt p) {
        screen->OpenAppMenu(p);
        return dynamic_cast<PopupList*>(screen->ActiveModal());
    }
    void Choose(PopupList* menu, int row) {
        // Rows are 26 high and start below a border of 1, and the click goes to the middle of the
        // row: row 3 is hit at 1 + 78 + 13 = 92 below the top. The point is worked out before the
        // click, since choosing an item can destroy the menu.
        const Pt at{menu->bounds.x + 20, menu->bounds.y + 1 + 26.0f * static_cast<float>(row) + 13};
        screen->OnMouse(Down(at.x, at.y));
        screen->OnMouse(Up(at.x, at.y));
    }
};

TEST_F(AppMenuTest, OpensBelowThePointWithTheFourItems) {
    PopupList* menu = OpenMenu({300, 20});
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->MenuStyle());
    // -1 means that no row is marked as the current choice, as suits a menu.
    EXPECT_EQ(menu->Selected(), -1);
    ASSERT_EQ(menu->Items().size(), 4u);
    EXPECT_EQ(menu->Items()[0], core::Tr("저장   Ctrl+S"));
    EXPECT_EQ(menu->Items()[3], core::Tr("프로그램 종료"));
    EXPECT_FLOAT_EQ(menu->bounds.x, 300);
    EXPECT_FLOAT_EQ(menu->bounds.y, 22);
    EXPECT_FLOAT_EQ(menu->bounds.w, 190);
    // Four rows of 26 plus a border of 1 above and below make 106.
    EXPECT_FLOAT_EQ(menu->bounds.h, 4 * 26 + 2);
}

TEST_F(AppMenuTest, StaysFourDipsInsideTheRightEdge) {
    PopupList* menu = OpenMenu({1200, 20});
    ASSERT_NE(menu, nullptr);
    // Opened at x = 1200, a menu 190 wide would reach 1390, so it is moved left to 1046 and ends 4
    // before the edge.
    EXPECT_FLOAT_EQ(menu->bounds.x, 1240 - 4 - 190);
}

TEST_F(AppMenuTest, ItemsRunTheirActions) {
    int closes = 0;
    tc.ctx.windowCommand = [&](WindowCommand c) { closes += c == WindowCommand::Close; };
    Choose(OpenMenu({300, 20}), 3);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(screen->ActiveModal(), nullptr);

    std::vector<std::string> imported;
    // Answers at once, so the import runs while the menu is still handling the click.
    tc.ctx.pickMediaFiles = [](std::function<void(std::vector<std::string>)> done) {
        done({"/v/a.mp4", "/v/b.mkv"});
    };
    tc.ctx.importFiles = [&](const std::vector<std::string>& p) { imported = p; };
    Choose(OpenMenu({300, 20}), 1);
    EXPECT_EQ(imported.size(), 2u);

    // Preferences opens whatever the settings hook shows, from inside the menu's handler.
    LifeCounter life;
    // The new dialog takes the modal slot while the menu in that slot is still handling its own
    // click. The dialog must survive this: it is the active modal afterwards and exactly one
    // instance is alive.
    screen->openSettings = [&] { tc.ctx.showModal(std::make_unique<TestModal>(tc.ctx, &life)); };
    Choose(OpenMenu({300, 20}), 2);
    EXPECT_NE(dynamic_cast<TestModal*>(screen->ActiveModal()), nullptr);
    EXPECT_EQ(life.alive, 1);

    bool saved = false;
    Ed().onSaveProject = [&](bool saveAs) { saved = !saveAs; };
    Choose(OpenMenu({300, 20}), 0);
    EXPECT_TRUE(saved);
    EXPECT_EQ(life.alive, 0);  // the menu replaced the dialog
}

TEST_F(AppMenuTest, NothingHappensWithoutAModalSlot) {
    // Calling an empty std::function throws, so OpenAppMenu has to check for this hook before
    // using it.
    tc.ctx.showModal = nullptr;
    screen->OpenAppMenu({300, 20});
    EXPECT_EQ(screen->ActiveModal(), nullptr);
}

}  // namespace
}  // namespace zx::ui::test

namespace zx::ui::test {
namespace {

TEST_F(EditorScreenTest, TitleBarGetsTheDocumentTextBeforeEveryPaint) {
    struct Title : ProbePanel, IDocumentTitle {
        explicit Title(UIContext& c) : ProbePanel(c, "title", nullptr) {}
        void SetDocument(const std::string& t, bool m) override {
            text = t;
            modified = m;
            // Notes how many paints had happened when the text arrived: 0 means before the first
            // paint, and -1 would mean that the screen never passed the text on.
            paintsAtSet = paints;
        }
        std::string text;
        bool modified = false;
        int paintsAtSet = -1;
    };
    auto owned = std::make_unique<Title>(tc.ctx);
    // The screen owns the panel from the next line on; this pointer stays good as long as the slot
    // is not filled again.
    Title* title = owned.get();
    screen->SetPanel(PanelSlot::TitleBar, std::move(owned));
    screen->Layout();
    RecordingRenderer r;
    screen->Paint(r);
    EXPECT_EQ(title->text, "새 프로젝트_01.zxp");
    EXPECT_TRUE(title->modified);
    EXPECT_EQ(title->paintsAtSet, 0);  // set before the panel painted
    Ed().ProjectSaved("Trip", "/home/u/Trip.zxp");
    screen->Paint(r);
    EXPECT_EQ(title->text, "Trip.zxp");
    EXPECT_FALSE(title->modified);
}

}  // namespace
}  // namespace zx::ui::test
