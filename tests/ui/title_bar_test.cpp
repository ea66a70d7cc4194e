// The title bar's zones as the window hit test sees them, its actions (press and release on the
// same zone), cursors, tooltips and drawing states, the application menu from its caption; and
// the rail's items.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "gfx/recording_renderer.h"
#include "ui/editor_panels.h"
#include "ui/editor_screen.h"
#include "ui/glyphs.h"
#include "ui/player_panel.h"
#include "ui/popup_list.h"
#include "ui/rail.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using gfx::RecordedOp;
using gfx::RecordingRenderer;

// The tolerance absorbs float rounding but stays far below one 8-bit colour step (1/255 is about
// 0.0039), so two hex colours that differ by a single step still compare as different.
bool SameColor(Color a, Color b) {
    return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f &&
           std::abs(a.b - b.b) < 1e-4f && std::abs(a.a - b.a) < 1e-4f;
}

// Drives a real title bar directly, without a screen around it, and reads the results back from a
// recording renderer. The bar is laid out at 1240 by 46, and the absolute coordinates in the tests
// below depend on that size. The document starts out as unmodified, and one paint has already been
// recorded when a test body begins.
class TitleBarTest : public ::testing::Test {
  protected:
    TitleBarTest() : editor([this] { return tc.clock; }), bar(tc.ctx) {
        tc.ctx.editor = &editor;
        bar.bounds = {0, 0, 1240, 46};
        bar.Layout();
        bar.SetDocument("새 프로젝트_01.zxp", false);
        Paint();
    }
    // Clears the recorder first, so lookups and counts describe the latest paint alone. Pointers
    // taken from an earlier recording should not be kept across this call.
    void Paint() {
        rec.ClearCalls();
        bar.Paint(rec);
    }
    Pt CentreOf(TitleZone z) const { return bar.ZoneRect(z).Center(); }
    // Sends press and release to the same point, which is what makes a zone's action run. The
    // rectangle is asked for again on each event, so the click follows the current layout.
    void Click(TitleZone z) {
        bar.OnMouse(Down(CentreOf(z).x, CentreOf(z).y));
        bar.OnMouse(Up(CentreOf(z).x, CentreOf(z).y));
    }

    // The order of these members matters: the editor's clock callback reads tc.clock and the bar
    // is built on tc.ctx, so tc must be constructed before both and destroyed after them.
    TestContext tc;
    core::EditorState editor;
    TitleBarWidget bar;
    RecordingRenderer rec;
};

TEST_F(TitleBarTest, ZonesSitWhereTheHitTestExpectsThem) {
    // The codes are the hit test's numbering.
    EXPECT_EQ(static_cast<int>(TitleZone::Minimize), 8);
    EXPECT_EQ(static_cast<int>(TitleZone::Maximize), 9);
    EXPECT_EQ(static_cast<int>(TitleZone::Close), 10);

    struct Case {
        TitleZone zone;
        Rect want;
    };
    // Half of the 1240 width. The undo and redo buttons sit around it: undo covers 591 to 619 and
    // redo 621 to 649, which leaves a gap of 2 at the centre. Their top of 9 centres a height of
    // 28 in the 46 high bar.
    const float cx = 620;
    const Case fixed[] = {
        {TitleZone::Close, {1194, 0, 46, 46}},    {TitleZone::Maximize, {1148, 0, 46, 46}},
        {TitleZone::Minimize, {1102, 0, 46, 46}}, {TitleZone::Settings, {1056, 0, 46, 46}},
        {TitleZone::Undo, {cx - 29, 9, 28, 28}},  {TitleZone::Redo, {cx + 1, 9, 28, 28}},
    };
    // The window buttons and settings are packed from the right edge in steps of 46: 1240 - 46 =
    // 1194, then 1148, 1102 and 1056. The zone number is printed on failure to tell which row of
    // the table broke.
    for (const Case& c : fixed) {
        const Rect got = bar.ZoneRect(c.zone);
        EXPECT_FLOAT_EQ(got.x, c.want.x) << static_cast<int>(c.zone);
        EXPECT_FLOAT_EQ(got.y, c.want.y) << static_cast<int>(c.zone);
        EXPECT_FLOAT_EQ(got.w, c.want.w) << static_cast<int>(c.zone);
        EXPECT_FLOAT_EQ(got.h, c.want.h) << static_cast<int>(c.zone);
    }
    // Text-sized zones follow the measured widths.
    const gfx::TextStyle doc = UiText(13.225f, 400);
    // The expected width comes from the recorder's own text model, not from a fixed number, so it
    // has to use the same string, size and weight as the bar. The rest of the width, 41, does not
    // depend on the text.
    const Rect chip = bar.ZoneRect(TitleZone::DocumentChip);
    EXPECT_FLOAT_EQ(chip.w, RecordingRenderer::ModelWidth("새 프로젝트_01.zxp", doc) + 41);
    const Rect open = bar.ZoneRect(TitleZone::Open);
    EXPECT_FLOAT_EQ(open.x, chip.Right() + 8);
    EXPECT_FLOAT_EQ(open.w, RecordingRenderer::ModelWidth("열기", UiText(14.375f, 600)) + 47);
    EXPECT_FLOAT_EQ(bar.ZoneRect(TitleZone::Save).x, open.Right() + 2);
    const Rect ex = bar.ZoneRect(TitleZone::Export);
    // Export is anchored to the left edge of settings at 1056, so its right edge is 1047 whatever
    // its label measures; a longer label or shortcut moves its left edge.
    EXPECT_FLOAT_EQ(ex.Right(), 1056 - 1 - 8);
    EXPECT_FLOAT_EQ(ex.w, RecordingRenderer::ModelWidth("내보내기", UiText(14.375f, 700)) + 50 +
                              RecordingRenderer::ModelWidth("Ctrl+↵", UiText(11.5f, 600)) + 10 +
                              17);

    // Every zone answers at its centre; the gaps between them are caption.
    for (int i = 1; i < kTitleZoneCount; ++i) {
        // The loop starts at 1 because 0 is the code for no zone; the window hook further down
        // reports that same 0 for the caption.
        const auto z = static_cast<TitleZone>(i);
        EXPECT_EQ(bar.ZoneAt(CentreOf(z)), z) << i;
    }
    EXPECT_EQ(bar.ZoneAt({5, 23}), TitleZone::None);    // left of the mark
    EXPECT_EQ(bar.ZoneAt({500, 23}), TitleZone::None);  // caption before the undo pill
    EXPECT_EQ(bar.ZoneAt({bar.ZoneRect(TitleZone::Undo).x, 3}), TitleZone::None);  // above
    // The bottom edge is exclusive: x = 1239 lies within the close button, but y = 46 is already
    // one past its last row.
    EXPECT_EQ(bar.ZoneAt({1239, 46}), TitleZone::None);                            // below the bar
    // The bar answers false even on bare caption, unlike the rail, whose empty space answers true.
    EXPECT_FALSE(bar.IsDragArea({500, 23}));
}

TEST_F(TitleBarTest, ModifiedProjectWidensTheChipAndShowsTheDot) {
    const float plain = bar.ZoneRect(TitleZone::DocumentChip).w;
    EXPECT_EQ(rec.Count(RecordedOp::FillEllipse), 0);
    bar.SetDocument("새 프로젝트_01.zxp", true);
    Paint();
    EXPECT_FLOAT_EQ(bar.ZoneRect(TitleZone::DocumentChip).w, plain + 13);
    const auto* dot = rec.First(RecordedOp::FillEllipse);
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(SameColor(dot->fill.color, Color::FromRgb(0xF0A44B)));
    EXPECT_FLOAT_EQ(dot->b.x, 3);
}

TEST_F(TitleBarTest, InactiveWindowDrawsNameAndDocumentDimmer) {
    // Returns the colours by value, because the next Paint clears the recorded calls they were
    // read from.
    const auto colours = [this] {
        return std::pair{rec.FindText("Zolvex")->color, rec.FindText("새 프로젝트_01.zxp")->color};
    };
    auto [name, doc] = colours();
    EXPECT_TRUE(SameColor(name, Pal().text));
    EXPECT_TRUE(SameColor(doc, Pal().textSecondary));
    // No new layout or document is set here: the bar reads the active flag from the shared context
    // when it paints.
    tc.ctx.active = false;
    Paint();
    std::tie(name, doc) = colours();
    EXPECT_TRUE(SameColor(name, Pal().textTertiary));
    EXPECT_TRUE(SameColor(doc, Pal().textDisabled));
}

// Covers the press and release pairing, the fallback when no save action is installed, and the
// callbacks once they are. The order matters: the plain save runs before saveAction is set, so it
// is not part of the later count.
TEST_F(TitleBarTest, ActionsRunOnPressAndReleaseOfTheSameZone) {
    // Window buttons go to the main window; maximise is the main window's own business.
    Click(TitleZone::Close);
    Click(TitleZone::Minimize);
    Click(TitleZone::Maximize);
    EXPECT_EQ(tc.commands,
              (std::vector<WindowCommand>{WindowCommand::Close, WindowCommand::Minimize}));

    // Press on one zone, release on another: nothing.
    bar.OnMouse(Down(CentreOf(TitleZone::Minimize).x, 23));
    EXPECT_FALSE(bar.OnMouse(Up(CentreOf(TitleZone::Close).x, 23)));
    EXPECT_EQ(tc.commands.size(), 2u);

    // Save without an installed action saves through the editor.
    ASSERT_TRUE(editor.doc.modified);
    Click(TitleZone::Save);
    EXPECT_FALSE(editor.doc.modified);
    EXPECT_EQ(editor.doc.statusText, "프로젝트 저장됨 — 새 프로젝트_01.zxp");

    int saves = 0, exports = 0, settings = 0, opens = 0;
    bar.saveAction = [&] { ++saves; };
    bar.exportAction = [&] { ++exports; };
    bar.settingsAction = [&] { ++settings; };
    editor.onOpenProject = [&] { ++opens; };
    // Five zones are clicked but four counters move: the document chip has no action, so its click
    // must not add to any of them.
    for (TitleZone z : {TitleZone::Save, TitleZone::Export, TitleZone::Settings, TitleZone::Open,
                        TitleZone::DocumentChip}) {
        Click(z);
    }
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(opens, 1);

    // A press on the caption is left to the window (not consumed).
    EXPECT_FALSE(bar.OnMouse(Down(500, 23)));
}

TEST_F(TitleBarTest, UndoAndRedoFollowTheHistory) {
    editor.LoadDemo();
    editor.LoadDemo();
    // Two demo loads leave two media entries, and this removal leaves one. Loading adds no undo
    // step of its own, which is why a single undo below brings back both entries and then leaves
    // nothing more to undo.
    editor.RemoveMedia(1);  // one undo step
    ASSERT_EQ(editor.doc.media.size(), 1u);

    EXPECT_EQ(bar.CursorAt(CentreOf(TitleZone::Undo)), Cursor::Hand);
    EXPECT_EQ(bar.CursorAt(CentreOf(TitleZone::Redo)), Cursor::Arrow);
    Click(TitleZone::Undo);
    EXPECT_EQ(editor.doc.media.size(), 2u);
    EXPECT_EQ(bar.CursorAt(CentreOf(TitleZone::Undo)), Cursor::Arrow);
    EXPECT_EQ(bar.CursorAt(CentreOf(TitleZone::Redo)), Cursor::Hand);
    Click(TitleZone::Redo);
    EXPECT_EQ(editor.doc.media.size(), 1u);

    // With an empty history the undo glyph is faint but the tooltip stays.
    core::EditorState fresh([this] { return tc.clock; });
    // The bar looks up the editor through the context on each query, so swapping the pointer is
    // enough to show it another history.
    tc.ctx.editor = &fresh;
    EXPECT_EQ(bar.CursorAt(CentreOf(TitleZone::Undo)), Cursor::Arrow);
    EXPECT_EQ(bar.TooltipAt(CentreOf(TitleZone::Undo)), "실행 취소 · Ctrl+Z");
    bar.OnMouse(MoveTo(CentreOf(TitleZone::Undo).x, 23));
    Paint();
    int faint = 0;
    // Glyph parts can be recorded as fills or as strokes, so both kinds are searched for the faint
    // colour.
    for (RecordedOp op : {RecordedOp::FillPath, RecordedOp::StrokePath}) {
        for (const auto* c : rec.All(op)) faint += SameColor(c->fill.color, Pal().textFaint);
    }
    EXPECT_GT(faint, 0);
    // The local editor state dies at the end of this body while the bar lives on in the fixture,
    // so the context must not keep pointing at it.
    tc.ctx.editor = &editor;
}

TEST_F(TitleBarTest, TooltipsAndCursorsPerZoneInBothLanguages) {
    struct Case {
        TitleZone zone;
        const char* ko;
        const char* en;
        Cursor cursor;
    };
    // Undo and redo are missing from the table because their cursor depends on the history.
    // Maximize has a hand cursor but an empty tooltip in both languages.
    const Case cases[] = {
        {TitleZone::DocumentChip, "", "", Cursor::Arrow},
        {TitleZone::Open, "프로젝트 열기 (.zxp) · Ctrl+O", "Open project (.zxp) · Ctrl+O",
         Cursor::Hand},
        {TitleZone::Save, "프로젝트 저장 · Ctrl+S", "Save project · Ctrl+S", Cursor::Hand},
        {TitleZone::Export, "내보내기 · Ctrl+Enter", "Export · Ctrl+Enter", Cursor::Hand},
        {TitleZone::Settings, "환경설정", "Preferences", Cursor::Hand},
        {TitleZone::Minimize, "최소화", "Minimize", Cursor::Hand},
        {TitleZone::Maximize, "", "", Cursor::Hand},
        {TitleZone::Close, "닫기", "Close", Cursor::Hand},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bar.TooltipAt(CentreOf(c.zone)), c.ko) << static_cast<int>(c.zone);
        EXPECT_EQ(bar.CursorAt(CentreOf(c.zone)), c.cursor) << static_cast<int>(c.zone);
    }
    EXPECT_EQ(bar.TooltipAt({500, 23}), "");
    EXPECT_EQ(bar.CursorAt({500, 23}), Cursor::Arrow);
    core::SetLanguage("en");
    for (const Case& c : cases) {
        EXPECT_EQ(bar.TooltipAt(CentreOf(c.zone)), c.en) << static_cast<int>(c.zone);
    }
    Paint();
    EXPECT_NE(rec.FindText("Export"), nullptr);
    EXPECT_NE(rec.FindText("Open"), nullptr);
    // The language is global state, so it has to be put back for tests that expect Korean text.
    // The checks above are EXPECTs, which carry on after a failure, so this line is still reached.
    core::SetLanguage("ko");
}

TEST_F(TitleBarTest, HoverAndWindowStatesChangeWhatIsDrawn) {
    // Repaint requests are compared with a baseline, since the fixture's setup may already have
    // caused some.
    const int before = tc.invalidations;
    EXPECT_FALSE(bar.OnMouse(MoveTo(CentreOf(TitleZone::Close).x, 23)));
    EXPECT_EQ(bar.Hovered(), TitleZone::Close);
    EXPECT_EQ(tc.invalidations, before + 1);
    bar.OnMouse(MoveTo(CentreOf(TitleZone::Close).x + 1, 23));  // same zone: no repaint
    EXPECT_EQ(tc.invalidations, before + 1);
    Paint();
    const Rect close = bar.ZoneRect(TitleZone::Close);
    bool red = false;
    for (const auto* c : rec.All(RecordedOp::FillRect)) {
        // The hover fill is recognised by its left edge together with the colour, so a red fill
        // elsewhere in the bar would not pass.
        red |= c->rect.x == close.x && SameColor(c->fill.color, Color::FromRgb(0xE81123));
    }
    EXPECT_TRUE(red);
    bar.OnMouse(Mouse(MouseEventType::Leave, 0, 0));
    EXPECT_EQ(bar.Hovered(), TitleZone::None);

    // The maximise glyph becomes the restore glyph while maximised.
    const auto glyphPaths = [this] {
        std::vector<std::vector<float>> pts;
        for (const auto* c : rec.All(RecordedOp::FillPath)) pts.push_back(c->path.pts);
        for (const auto* c : rec.All(RecordedOp::StrokePath)) pts.push_back(c->path.pts);
        return pts;
    };
    // A glyph counts as drawn when the points of all its parts appear among the painted paths. The
    // comparison is exact, so it relies on the recorder keeping path points in the glyph's own
    // coordinates.
    const auto contains = [](const std::vector<std::vector<float>>& all, Glyph g) {
        for (const GlyphPart& part : GlyphParts(g)) {
            bool found = false;
            for (const auto& p : all) found |= p == part.path.pts;
            if (!found) return false;
        }
        return true;
    };
    Paint();
    EXPECT_TRUE(contains(glyphPaths(), Glyph::Maximize));
    EXPECT_FALSE(contains(glyphPaths(), Glyph::Restore));
    tc.ctx.maximized = true;
    Paint();
    EXPECT_TRUE(contains(glyphPaths(), Glyph::Restore));

    // The maximise button's hover and press states come from the main window.
    const Rect max = bar.ZoneRect(TitleZone::Maximize);
    const auto maxFillAlpha = [&] {
        // Starts at -1, which no real fill has, so a missing fill cannot be mistaken for a
        // transparent one. If several fills match the button, the last one painted wins.
        float a = -1;
        for (const auto* c : rec.All(RecordedOp::FillRect)) {
            if (c->rect.x == max.x && c->rect.w == max.w) a = c->fill.color.a;
        }
        return a;
    };
    // The first flag is hover and the second is press; with both set, the stronger press fill of
    // 0.11 replaces the 0.07 of hover.
    bar.SetMaximizeState(true, false);
    Paint();
    EXPECT_FLOAT_EQ(maxFillAlpha(), 0.07f);
    bar.SetMaximizeState(true, true);
    Paint();
    EXPECT_FLOAT_EQ(maxFillAlpha(), 0.11f);
    EXPECT_EQ(rec.Depth(), 0);
}

TEST(TitleBarMenu, RightPressOnTheCaptionOpensTheApplicationMenu) {
    TestContext tc;
    EditorScreen screen(tc.ctx);
    auto owned = std::make_unique<TitleBarWidget>(tc.ctx);
    // The screen takes ownership of the widget below, so this plain pointer is kept for the checks
    // and stays valid as long as the screen holds the panel.
    TitleBarWidget* bar = owned.get();
    bar->openMenu = [&screen](Pt p) { screen.OpenAppMenu(p); };
    screen.SetPanel(PanelSlot::TitleBar, std::move(owned));
    screen.bounds = {0, 0, 1240, 784};
    screen.Layout();
    RecordingRenderer rec;
    screen.Paint(rec);
    EXPECT_EQ(bar->DocumentText(), "새 프로젝트_01.zxp");  // handed over by the screen

    // A right press on a control opens nothing.
    const Pt save = bar->ZoneRect(TitleZone::Save).Center();
    screen.OnMouse(RightDown(save.x, save.y));
    EXPECT_EQ(screen.ActiveModal(), nullptr);

    screen.OnMouse(RightDown(500, 20));
    // The cast gives null both when no modal is open and when the modal is of another type, so the
    // assertion below covers both cases.
    auto* menu = dynamic_cast<PopupList*>(screen.ActiveModal());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Items(), (std::vector<std::string>{"저장   Ctrl+S", "미디어 가져오기",
                                                       "환경설정", "프로그램 종료"}));
    EXPECT_TRUE(menu->MenuStyle());
    EXPECT_FLOAT_EQ(menu->bounds.y, 22);  // below the point: the bar's height is the top limit
    // Centre of the fourth row: 1 for the border, three rows of 26 above it, and half a row. With
    // the menu at y = 22 that gives 22 + 1 + 78 + 13 = 114.
    const Pt exitRow{menu->bounds.x + 20, menu->bounds.y + 1 + 3 * 26 + 13};
    // A release alone is enough to choose a menu row; no press is sent first.
    screen.OnMouse(Up(exitRow.x, exitRow.y));
    EXPECT_EQ(tc.commands, std::vector<WindowCommand>{WindowCommand::Close});
}

TEST(EditorPanels, InstallsEveryPanelAndHandsOutTheWindowHooks) {
    TestContext tc;
    EditorScreen screen(tc.ctx);
    int settings = 0;
    screen.openSettings = [&] { ++settings; };
    screen.bounds = {0, 0, 1240, 784};
    // The screen's bounds are set before this call, and no Layout follows it here, so the panels
    // must already be in place when it returns; the timeline check below depends on that.
    const EditorPanelHooks hooks = InstallEditorPanels(screen);
    auto* bar = dynamic_cast<TitleBarWidget*>(screen.Panel(PanelSlot::TitleBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(dynamic_cast<RailWidget*>(screen.Panel(PanelSlot::Rail)), nullptr);
    EXPECT_NE(dynamic_cast<PlayerWidget*>(screen.Panel(PanelSlot::Player)), nullptr);
    EXPECT_FLOAT_EQ(screen.Panel(PanelSlot::Timeline)->bounds.y, 784 - 210);

    RecordingRenderer rec;
    screen.Editor().LoadDemo();
    screen.Editor().SelectMedia(1);
    screen.Paint(rec);
    EXPECT_EQ(rec.Depth(), 0);
    const Pt max = bar->ZoneRect(TitleZone::Maximize).Center();
    // The hook returns the zone as a plain int, so this ties it to the same 9 that the zone test
    // expects for Maximize.
    EXPECT_EQ(hooks.titleBarZone(max), 9);
    EXPECT_EQ(hooks.titleBarZone({500, 23}), 0);
    EXPECT_GT(hooks.pictureRect().w, 0);
    const Pt gear = bar->ZoneRect(TitleZone::Settings).Center();
    // Sent to the screen and not to the bar, so the whole route is exercised: screen, title bar,
    // settings action, openSettings.
    screen.OnMouse(Down(gear.x, gear.y));
    screen.OnMouse(Up(gear.x, gear.y));
    EXPECT_EQ(settings, 1);
}

// ---- the rail ----

TEST(Rail, ItemsLinkAndDragArea) {
    TestContext tc;
    std::vector<std::string> opened;
    // Stands in for opening a page and records the address, so the test can count openings without
    // starting a browser.
    tc.ctx.openUrl = [&](const std::string& url) { opened.push_back(url); };
    RailWidget rail(tc.ctx);
    rail.bounds = {0, 46, 56, 738};
    rail.Layout();
    const Rect editorItem = rail.ItemRect(0);
    const Rect web = rail.ItemRect(1);
    EXPECT_FLOAT_EQ(editorItem.x, 8);
    EXPECT_FLOAT_EQ(editorItem.y, 56);
    // The web item is anchored to the bottom: the rail ends at 46 + 738 = 784, and the item starts
    // 66 above that, at 718. The editor item hangs from the top instead, 10 below the rail's upper
    // edge.
    EXPECT_FLOAT_EQ(web.y, 46 + 738 - 66);
    EXPECT_FLOAT_EQ(web.w, 40);

    EXPECT_TRUE(rail.OnMouse(Down(editorItem.Center().x, editorItem.Center().y)));
    EXPECT_TRUE(opened.empty());  // the editor item is where the user already is
    // The rail acts on the press itself, unlike the title bar, which waits for the release: the
    // page is already open before any Up is sent.
    EXPECT_TRUE(rail.OnMouse(Down(web.Center().x, web.Center().y)));
    ASSERT_EQ(opened.size(), 1u);
    // Searching backwards from position 0 can match nowhere but at the start, so this is a prefix
    // test.
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    // The second press of a double click is not another press: the page opens once.
    rail.OnMouse(Up(web.Center().x, web.Center().y));
    rail.OnMouse(Mouse(MouseEventType::LeftDoubleClick, web.Center().x, web.Center().y));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(rail.OnMouse(Down(28, 400)));

    EXPECT_EQ(rail.TooltipAt(editorItem.Center()), "편집");
    EXPECT_EQ(rail.TooltipAt(web.Center()), "홈페이지");
    EXPECT_EQ(rail.TooltipAt({28, 400}), "");
    EXPECT_EQ(rail.CursorAt(web.Center()), Cursor::Hand);
    EXPECT_EQ(rail.CursorAt({28, 400}), Cursor::Arrow);
    EXPECT_TRUE(rail.IsDragArea({28, 400}));
    EXPECT_FALSE(rail.IsDragArea(web.Center()));

    const int before = tc.invalidations;
    rail.OnMouse(MoveTo(web.Center().x, web.Center().y));
    EXPECT_EQ(rail.Hovered(), 1);
    rail.OnMouse(Mouse(MouseEventType::Leave, 0, 0));
    EXPECT_EQ(rail.Hovered(), -1);
    // One repaint request for entering the item and one for leaving it.
    EXPECT_EQ(tc.invalidations, before + 2);

    RecordingRenderer rec;
    rail.Paint(rec);
    const auto* version = rec.FindText("v1.4.0");
    ASSERT_NE(version, nullptr);
    EXPECT_FLOAT_EQ(version->rect.y, 46 + 738 - 26);
}

}  // namespace
}  // namespace zx::ui::test
