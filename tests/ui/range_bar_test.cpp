// The range bar on the real editor model: drags as one undo step, handle and nudge limits,
// typed times, the context menu, hit zones, tooltips and cursors, and what the strip paints.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/editor_state.h"
#include "core/text_table.h"
#include "gfx/recording_renderer.h"
#include "ui/editor_screen.h"
#include "ui/popup_list.h"
#include "ui/range_bar.h"
#include "ui/theme.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using gfx::RecordedOp;
using gfx::RecordingRenderer;
using Zone = RangeBarWidget::Zone;

// One DIP of the strip is about 0.067 s (60 s over 896 DIPs), so this tolerance of a thousandth
// absorbs float rounding but still catches an error of a small fraction of a DIP.
constexpr double kEps = 1e-3;

// Sets up one active medium with id 10 and 60 s of length, without segments, and drives the bar
// with real mouse and key events. The tests then read the outcome from the editor state, the
// recorded cursors and modals, and the draw calls in `r`.
class RangeBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::SetLanguage("ko");
        // The context and the bar must point at the same editor state, or the bar would act on one
        // document while the tests look at another.
        tc.ctx.editor = &ed;
        // Menus are kept instead of shown. The vector owns them, so a pointer from Menu() stays
        // valid until `modals` is cleared.
        tc.ctx.showModal = [this](std::unique_ptr<Widget> w) { modals.push_back(std::move(w)); };
        tc.ctx.setCursor = [this](Cursor c) { cursors.push_back(c); };
        bar.bounds = {312, 381, 928, 193};
        ed.doc.media.push_back(VideoMedia(10, 60, 200));
        ed.doc.activeId = 10;
        Paint();
    }
    // The language is global and outlives a test, so one that switched to English must not leave
    // it set for the next.
    void TearDown() override { core::SetLanguage("ko"); }

    // Clearing first makes FindText, All and Count describe the latest frame alone, so a negative
    // check cannot be spoiled by an earlier paint.
    void Paint() {
        r.ClearCalls();
        bar.Paint(r);
    }
    // Writes the segments straight into the document, not through an editor operation, so the
    // set-up itself leaves no entry on the undo stack for the tests to count.
    void SetRanges(std::vector<core::Range> list, int selected) {
        ed.doc.ranges[10] = std::move(list);
        ed.doc.selectedRange = selected;
        Paint();
    }
    // operator[] adds an empty list when the medium has none. Tests that need to prove that no
    // entry exists therefore ask `ed.doc.ranges.count(10)` instead of calling this.
    std::vector<core::Range>& Ranges() { return ed.doc.ranges[10]; }
    float StripY() const { return bar.StripRect().y + bar.StripRect().h / 2; }
    // Takes x from the bar's own mapping, so tests can speak in seconds. On 896 DIPs for 60 s, 10
    // s is about 149 DIPs from the strip's left end.
    Pt AtTime(double t) const { return {bar.XAt(t), StripY()}; }
    Pt Centre(Zone z) const { return bar.ZoneRect(z).Center(); }
    // Press and release on a zone, as a click.
    void Click(Zone z, bool shift = false) {
        // The centre is read once, before the press, so that press and release hit the same point
        // even if the press changes the layout.
        const Pt c = Centre(z);
        bar.OnMouse(Down(c.x, c.y));
        MouseEvent up = Up(c.x, c.y);
        // Shift is set on the release alone, so the one-second nudges pass only if the bar picks
        // the step size when the button comes up.
        up.shift = shift;
        bar.OnMouse(up);
        Paint();
    }
    // Sends one key event per byte, so it is meant for ASCII text only.
    void Type(const std::string& text) {
        for (char c : text) {
            KeyEvent k;
            k.key = Key::Char;
            k.ch = static_cast<unsigned char>(c);
            bar.OnKey(k);
        }
    }
    // Gives the newest modal, or null when there is none or when it is not a popup list. The
    // pointer is borrowed from `modals`.
    PopupList* Menu() {
        return modals.empty() ? nullptr : dynamic_cast<PopupList*>(modals.back().get());
    }
    void ChooseMenuRow(int row) {
        PopupList* menu = Menu();
        // A fatal assertion leaves only this helper. The calling test carries on, and its own
        // checks then fail as well.
        ASSERT_NE(menu, nullptr);
        const Rect b = menu->bounds;
        // Aims 13 DIPs into the row, below the rows above it and a top offset of 1. No press is
        // sent first, so the list has to choose on the release alone.
        menu->OnMouse(Up(b.x + 20, b.y + 1 + PopupList::kRowHeight * row + 13));
    }

    // The order of these members matters: `ed` reads its clock from `tc`, and `bar` takes `tc.ctx`
    // and the address of `ed.doc`, so both must exist first. Destruction runs backwards, so menus
    // still held in `modals` go before the bar and the editor.
    TestContext tc;
    core::EditorState ed{[this] { return tc.clock; }};
    RangeBarWidget bar{tc.ctx, &ed.doc};
    RecordingRenderer r;
    std::vector<std::unique_ptr<Widget>> modals;
    std::vector<Cursor> cursors;
};

// ---- drags ----------------------------------------------------------------------------------

TEST_F(RangeBarTest, DragOnFreeStripDrawsOneSegmentAsOneUndoStep) {
    const Pt a = AtTime(10);
    ASSERT_TRUE(bar.OnMouse(Down(a.x, a.y)));
    // The press takes the mouse capture and opens the undo group at once. Both have to be given
    // back by the release, which is checked below.
    EXPECT_EQ(tc.ctx.captured, &bar);
    EXPECT_TRUE(ed.undoGroupOpen);
    EXPECT_EQ(bar.Dragging(), RangeBarWidget::DragMode::Draw);
    // Forty moves of 0.25 s each change the segment again and again. Without the open undo group
    // they could leave many entries instead of the single one expected.
    for (int i = 1; i <= 40; ++i) {
        const Pt p = AtTime(10 + 10.0 * i / 40);
        EXPECT_TRUE(bar.OnMouse(MoveTo(p.x, p.y)));
    }
    const Pt b = AtTime(20);
    EXPECT_TRUE(bar.OnMouse(Up(b.x, b.y)));
    ASSERT_EQ(Ranges().size(), 1u);
    EXPECT_NEAR(Ranges()[0].s, 10, kEps);
    EXPECT_NEAR(Ranges()[0].e, 20, kEps);
    EXPECT_EQ(ed.doc.selectedRange, 0);
    EXPECT_EQ(ed.undoStack.size(), 1u);
    EXPECT_FALSE(ed.undoGroupOpen);
    EXPECT_EQ(tc.ctx.captured, nullptr);
    EXPECT_EQ(bar.Dragging(), RangeBarWidget::DragMode::None);
    EXPECT_EQ(cursors.back(), Cursor::Cross);
    // One undo has to take away the whole segment, not just the last move of the drag.
    ed.Undo();
    EXPECT_TRUE(ed.doc.ranges[10].empty());
}

TEST_F(RangeBarTest, ClickWithinFourDipsSeeksAndCreatesNoSegment) {
    const Pt a = AtTime(30);
    bar.OnMouse(Down(a.x, a.y));
    bar.OnMouse(MoveTo(a.x + 4, a.y));  // not more than 4: still a click
    bar.OnMouse(Up(a.x + 4, a.y));
    // Four DIPs are about 0.27 s here, so seeking to the release point would give 30.27. The
    // expected 30 shows that the press point counts.
    EXPECT_NEAR(ed.doc.sourcePos, 30, kEps);
    EXPECT_EQ(ed.doc.ranges.count(10), 0u);
    // A press on the free strip opens an undo group, so a mere click must close it again without
    // leaving an entry.
    EXPECT_TRUE(ed.undoStack.empty());
}

TEST_F(RangeBarTest, DragInsideAnUnselectedSegmentSelectsAndMovesItKeepingItsLength) {
    SetRanges({{5, 10}, {20, 30}}, 0);
    const Pt a = AtTime(25);
    bar.OnMouse(Down(a.x, a.y));
    // Selection changes on the press already, before any movement.
    EXPECT_EQ(ed.doc.selectedRange, 1);
    EXPECT_EQ(bar.Dragging(), RangeBarWidget::DragMode::MoveSegment);
    // The segment is grabbed 5 s after its start. Released at 35 s it has moved by 10 s, so 20 to
    // 30 becomes 30 to 40, whatever the steps in between.
    for (double t : {27.0, 31.0, 35.0}) {
        const Pt p = AtTime(t);
        bar.OnMouse(MoveTo(p.x, p.y));
    }
    EXPECT_EQ(cursors.back(), Cursor::Hand);
    const Pt b = AtTime(35);
    bar.OnMouse(Up(b.x, b.y));
    EXPECT_NEAR(Ranges()[1].s, 30, kEps);
    EXPECT_NEAR(Ranges()[1].e, 40, kEps);
    // The other segment must stay where it was.
    EXPECT_NEAR(Ranges()[0].e, 10, kEps);
    EXPECT_EQ(ed.undoStack.size(), 1u);
}

// One drag is pushed past both of its limits in turn, which shows that the limit is worked out
// anew on each move and that a drag held at one limit can still leave it.
TEST_F(RangeBarTest, EdgeDragsStopAtTheNeighboursAndTheMinimumAndEndOutsideTheWindow) {
    SetRanges({{5, 10}, {20, 30}}, 1);
    // Start edge: left past the previous segment, then right past the end.
    const Pt s = Centre(Zone::StartEdge);
    EXPECT_EQ(bar.HitZone(s), Zone::StartEdge);
    bar.OnMouse(Down(s.x, s.y));
    EXPECT_EQ(bar.Dragging(), RangeBarWidget::DragMode::StartEdge);
    bar.OnMouse(MoveTo(-500, -50));  // far outside the panel: the capture keeps the drag
    // The pointer is far left of the strip, but the previous segment ends at 10 s, so the start
    // goes no further.
    EXPECT_NEAR(Ranges()[1].s, 10, kEps);
    // 45 s lies beyond the segment's end at 30 s, so the start is held at the minimum length
    // before it: 30 - 0.2 = 29.8.
    bar.OnMouse(MoveTo(AtTime(45).x, s.y));
    EXPECT_NEAR(Ranges()[1].s, 29.8, kEps);
    EXPECT_EQ(cursors.back(), Cursor::SizeWE);
    bar.OnMouse(Up(-500, -500));
    EXPECT_EQ(tc.ctx.captured, nullptr);
    EXPECT_EQ(ed.undoStack.size(), 1u);

    // End edge: right past the medium's end, then left past the start. The segment is now so
    // narrow that the edge zones overlap and the start edge wins; press right of the end.
    Paint();
    // The segment now runs from 29.8 to 30 s, about 3 DIPs, so the centre of the end edge also
    // lies in the start edge's zone. Six DIPs further right only the end edge is hit.
    const Pt e = {Centre(Zone::EndEdge).x + 6, Centre(Zone::EndEdge).y};
    EXPECT_EQ(bar.HitZone(e), Zone::EndEdge);
    bar.OnMouse(Down(e.x, e.y));
    bar.OnMouse(MoveTo(5000, e.y));
    EXPECT_NEAR(Ranges()[1].e, 60, kEps);
    // x = 0 is left of the whole bar, yet the end stays 0.2 s after the start, at 30 s.
    bar.OnMouse(MoveTo(0, e.y));
    EXPECT_NEAR(Ranges()[1].e, Ranges()[1].s + 0.2, kEps);
    bar.OnMouse(Up(0, e.y));
    // The second drag adds exactly one more step to the one from the start edge.
    EXPECT_EQ(ed.undoStack.size(), 2u);
}

TEST_F(RangeBarTest, PlayheadDragScrubsTheSource) {
    ed.SeekSource(12);
    Paint();
    const Pt p = Centre(Zone::Playhead);
    bar.OnMouse(Down(p.x, bar.StripRect().y - 15));  // above the strip, still the playhead
    EXPECT_EQ(bar.Dragging(), RangeBarWidget::DragMode::Scrub);
    // y = 0 is far above the bar. A scrub follows x alone once the drag has begun.
    bar.OnMouse(MoveTo(AtTime(40).x, 0));
    EXPECT_NEAR(ed.doc.sourcePos, 40, kEps);
    bar.OnMouse(Up(AtTime(40).x, 0));
    // Scrubbing moves the playhead only: it creates no entry for the medium and nothing to undo.
    EXPECT_EQ(ed.doc.ranges.count(10), 0u);
    EXPECT_TRUE(ed.undoStack.empty());
}

// ---- nudges -------------------------------------------------------------------------------

TEST_F(RangeBarTest, SpinnerHalvesNudgeByATenthOrWithShiftByOneSecondWithinTheLimits) {
    // One nudge on a given set of segments, with the start and end that the selected one must have
    // afterwards.
    struct Case {
        std::vector<core::Range> ranges;
        int selected;
        Zone zone;
        bool shift;
        double s, e;  // expected selected segment afterwards
    };
    // The limits cut a step short instead of refusing it. From 5 to 5.3, Shift on StartPlus asks
    // for 6 but gets 5.3 - 0.2 = 5.1. With the next segment at 10.05, an end of 10 asks for 11 and
    // stops at 10.05. An end of 59.5 stops at the medium's 60.
    const Case cases[] = {
        {{{5, 10}, {20, 30}}, 1, Zone::StartPlus, false, 20.1, 30},
        {{{5, 10}, {20, 30}}, 1, Zone::StartPlus, true, 21, 30},
        {{{5, 10}, {20, 30}}, 1, Zone::StartMinus, true, 19, 30},
        {{{5, 10}, {20, 30}}, 1, Zone::EndPlus, true, 20, 31},
        {{{5, 10}, {20, 30}}, 1, Zone::EndMinus, false, 20, 29.9},
        // limits: previous end, minimum length, next start, medium end
        {{{5, 10}, {10.5, 11}}, 1, Zone::StartMinus, true, 10, 11},
        {{{5, 10}, {10.5, 11}}, 1, Zone::EndMinus, true, 10.5, 10.7},
        {{{5, 10}, {10.05, 20}}, 0, Zone::EndPlus, true, 5, 10.05},
        {{{5, 5.3}}, 0, Zone::StartPlus, true, 5.1, 5.3},
        {{{50, 59.5}}, 0, Zone::EndPlus, true, 50, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zone " << static_cast<int>(c.zone) << " shift "
                                        << c.shift << " from " << c.ranges[c.selected].s);
        // Emptied for each case so that the count below belongs to this nudge alone.
        ed.undoStack.clear();
        SetRanges(c.ranges, c.selected);
        EXPECT_EQ(bar.CursorAt(Centre(c.zone)), Cursor::Hand);
        Click(c.zone, c.shift);
        const core::Range& got = Ranges()[static_cast<std::size_t>(c.selected)];
        EXPECT_NEAR(got.s, c.s, kEps);
        EXPECT_NEAR(got.e, c.e, kEps);
        // A nudge cut short by a limit still records one step, because the value did change.
        EXPECT_EQ(ed.undoStack.size(), 1u);
    }
}

TEST_F(RangeBarTest, AQuickSecondClickOnASpinnerNudgesAgain) {
    SetRanges({{20, 30}}, 0);
    const Pt c = Centre(Zone::EndPlus);
    bar.OnMouse(Down(c.x, c.y));
    bar.OnMouse(Up(c.x, c.y));
    // A fast second press arrives as a double click in place of a normal press. If the bar ignored
    // that event type, every other click of a quick series would be lost.
    bar.OnMouse(Mouse(MouseEventType::LeftDoubleClick, c.x, c.y));
    bar.OnMouse(Up(c.x, c.y));
    // Two steps of 0.1 s give 30.2, and each is undone separately.
    EXPECT_NEAR(Ranges()[0].e, 30.2, kEps);
    EXPECT_EQ(ed.undoStack.size(), 2u);
}

TEST_F(RangeBarTest, SpinnersWithoutASelectedSegmentDoNothing) {
    SetRanges({{5, 10}}, -1);
    // With no selection there is nothing to nudge, so the pointer does not offer a click either.
    EXPECT_EQ(bar.CursorAt(Centre(Zone::StartPlus)), Cursor::Arrow);
    Click(Zone::StartPlus);
    Click(Zone::EndMinus, true);
    EXPECT_NEAR(Ranges()[0].s, 5, kEps);
    EXPECT_NEAR(Ranges()[0].e, 10, kEps);
}

// ---- typed times --------------------------------------------------------------------------

TEST_F(RangeBarTest, TypingIntoAFreshFieldReplacesItAndEnterCommits) {
    SetRanges({{5, 10}, {20, 30}}, 1);
    Click(Zone::StartField);
    ASSERT_TRUE(bar.InTimeEntry());
    EXPECT_EQ(bar.Entry(), RangeBarWidget::EntryMode::Start);
    // The field opens with the present start, formatted in full and marked fresh, which means that
    // the next character replaces the text as a whole.
    EXPECT_EQ(bar.EntryText(), "00:00:20.00");
    EXPECT_TRUE(bar.EntryFresh());
    EXPECT_NE(r.FindText("00:00:20.00"), nullptr);

    // Appending would give the old time with a 2 at its end. A fresh field drops the old text
    // first and is no longer fresh afterwards.
    Type("2");
    EXPECT_EQ(bar.EntryText(), "2");
    EXPECT_FALSE(bar.EntryFresh());
    Type("a5");  // letters are swallowed
    EXPECT_EQ(bar.EntryText(), "25");
    EXPECT_TRUE(bar.OnKey(KeyOf(Key::Space)));  // every key is consumed while editing
    EXPECT_TRUE(bar.OnKey(KeyOf(Key::Enter)));
    EXPECT_FALSE(bar.InTimeEntry());
    // 25 lies between the previous end at 10 and the latest allowed start at 29.8, so it is taken
    // unchanged.
    EXPECT_NEAR(Ranges()[1].s, 25, kEps);
    EXPECT_EQ(ed.undoStack.size(), 1u);
}

TEST_F(RangeBarTest, EntryTextIsLimitedToTwelveCharactersAndBackspaceEdits) {
    SetRanges({{5, 10}}, 0);
    Click(Zone::EndField);
    bar.OnKey(KeyOf(Key::Backspace));  // fresh: clears everything at once
    EXPECT_EQ(bar.EntryText(), "");
    EXPECT_FALSE(bar.EntryFresh());
    Type("0123456789:.9");  // 13 characters: the last is refused
    EXPECT_EQ(bar.EntryText(), "0123456789:.");
    // The field is no longer fresh, so this time Backspace removes a single character.
    bar.OnKey(KeyOf(Key::Backspace));
    EXPECT_EQ(bar.EntryText(), "0123456789:");
}

TEST_F(RangeBarTest, TabCommitsAndOpensTheOtherFieldAndEscapeDiscards) {
    SetRanges({{5, 10}}, 0);
    Click(Zone::StartField);
    Type("6");
    // Tab does two things in order: it commits 6 as the start, then opens the end field, fresh and
    // filled with the present end.
    bar.OnKey(KeyOf(Key::Tab));
    EXPECT_NEAR(Ranges()[0].s, 6, kEps);
    EXPECT_EQ(bar.Entry(), RangeBarWidget::EntryMode::End);
    EXPECT_EQ(bar.EntryText(), "00:00:10.00");
    EXPECT_TRUE(bar.EntryFresh());
    Type("40");
    bar.OnKey(KeyOf(Key::Escape));
    EXPECT_FALSE(bar.InTimeEntry());
    EXPECT_EQ(bar.EntryText(), "");
    EXPECT_NEAR(Ranges()[0].e, 10, kEps);
    // The one step is the start committed by Tab. The discarded 40 leaves no trace.
    EXPECT_EQ(ed.undoStack.size(), 1u);
}

TEST_F(RangeBarTest, AnInvalidTimeShowsTheFormatMessageInBothLanguages) {
    SetRanges({{5, 10}}, 0);
    // The message is put together when the entry is committed, so it has to follow the language
    // set in each round.
    for (const char* lang : {"ko", "en"}) {
        core::SetLanguage(lang);
        Click(Zone::StartField);
        // Three colons make four parts, one more than hours, minutes and seconds.
        Type("1:2:3:4");
        bar.CommitTimeEntry();
        // `lang` is wrapped in a std::string because comparing two const char* would compare
        // addresses, not text.
        EXPECT_EQ(ed.doc.statusText, std::string(lang) == "en" ? "Time format: HH:MM:SS.cc"
                                                               : "시간 형식: HH:MM:SS.cc");
        EXPECT_NEAR(Ranges()[0].s, 5, kEps);
    }
    // A refused entry changes nothing, so there is nothing to undo.
    EXPECT_TRUE(ed.undoStack.empty());
}

TEST_F(RangeBarTest, APressElsewhereInTheBarCommitsTheEntry) {
    SetRanges({{5, 10}}, 0);
    Click(Zone::StartField);
    Type("7");
    // Pressing into the field itself keeps editing; pressing a button commits first.
    const Pt f = Centre(Zone::StartField);
    bar.OnMouse(Down(f.x, f.y));
    EXPECT_TRUE(bar.InTimeEntry());
    bar.OnMouse(Up(f.x, f.y));
    // The press into the open field did not mark it fresh again, so the 1 is added to the 7 and
    // does not replace it.
    Type("1");
    EXPECT_EQ(bar.EntryText(), "71");
    const Pt loop = Centre(Zone::Loop);
    // Only the press is sent. The entry must be closed by it, without waiting for the release.
    bar.OnMouse(Down(loop.x, loop.y));
    EXPECT_FALSE(bar.InTimeEntry());
    EXPECT_NEAR(Ranges()[0].s, 9.8, kEps);  // 71 s, kept 0.2 s before the end
}

TEST_F(RangeBarTest, WithoutASelectionTheFieldOpensEmptyAndATypedEndMakesASegment) {
    Click(Zone::EndField);
    EXPECT_EQ(bar.EntryText(), "");
    EXPECT_FALSE(bar.EntryFresh());
    EXPECT_NE(r.FindText("--:--:--.--"), nullptr);
    Type("12.5");
    bar.OnKey(KeyOf(Key::Enter));
    ASSERT_EQ(Ranges().size(), 1u);
    EXPECT_NEAR(Ranges()[0].s, 0, kEps);
    // There was no segment to take a start from, so the new one runs from 0 to the typed 12.5.
    EXPECT_NEAR(Ranges()[0].e, 12.5, kEps);
}

// ---- context menu -------------------------------------------------------------------------

TEST_F(RangeBarTest, ContextMenuEntriesFollowTheSelectionTheLoopAndTheSegmentCount) {
    // The state that decides the menu's entries, and the texts expected in their order from top to
    // bottom.
    struct Case {
        std::vector<core::Range> ranges;
        int selected;
        core::PlayMode mode;
        const char* lang;
        std::vector<std::string> items;
    };
    // Without a selection only the two marking entries remain. One selected segment gives seven
    // entries, and a second segment adds the one that removes all. LoopRange changes the wording
    // of the loop entry but not its place.
    const Case cases[] = {
        {{}, -1, core::PlayMode::Stopped, "ko", {"여기부터 시작   [", "여기까지 끝   ]"}},
        {{}, -1, core::PlayMode::Stopped, "en", {"Start here   [", "End here   ]"}},
        {{{5, 10}},
         0,
         core::PlayMode::Stopped,
         "ko",
         {"바로 내보내기", "타임라인에 추가   ↵", "여기부터 시작   [", "여기까지 끝   ]",
          "구간 재생", "구간 반복   L", "구간 해제   Esc"}},
        {{{5, 10}, {20, 30}},
         1,
         core::PlayMode::LoopRange,
         "ko",
         {"바로 내보내기", "타임라인에 추가   ↵", "여기부터 시작   [", "여기까지 끝   ]",
          "구간 재생", "구간 반복 해제   L", "구간 해제   Esc", "모든 구간 해제"}},
        {{{5, 10}, {20, 30}},
         0,
         core::PlayMode::Stopped,
         "en",
         {"Export now", "Add to timeline   ↵", "Start here   [", "End here   ]", "Play segment",
          "Loop segment   L", "Remove segment   Esc", "Remove all segments"}},
        {{{5, 10}, {20, 30}},
         0,
         core::PlayMode::LoopRange,
         "en",
         {"Export now", "Add to timeline   ↵", "Start here   [", "End here   ]", "Play segment",
          "Stop segment loop   L", "Remove segment   Esc", "Remove all segments"}},
    };
    for (const Case& c : cases) {
        core::SetLanguage(c.lang);
        // Not done through SetRanges, which would leave an empty list under id 10 in the cases
        // without segments.
        ed.doc.ranges.clear();
        if (!c.ranges.empty()) ed.doc.ranges[10] = c.ranges;
        ed.doc.selectedRange = c.selected;
        ed.doc.playMode = c.mode;
        Paint();
        modals.clear();
        // 45 s lies outside the segments of all cases, so the entries must come from the selection
        // and not from what is under the pointer.
        const Pt p = AtTime(45);
        EXPECT_TRUE(bar.OnMouse(RightDown(p.x, p.y)));
        ASSERT_NE(Menu(), nullptr);
        EXPECT_EQ(Menu()->Items(), c.items);
        EXPECT_TRUE(Menu()->MenuStyle());
        // The width is the same for both languages and for every set of entries.
        EXPECT_EQ(Menu()->bounds.w, 186);
    }
}

TEST_F(RangeBarTest, StartHereSeeksToTheClickedTimeAndMarksIn) {
    const Pt p = AtTime(42);
    bar.OnMouse(RightDown(p.x, p.y));
    // With nothing selected the menu starts with the marking entries, so row 0 is "start here".
    ChooseMenuRow(0);
    ASSERT_EQ(Ranges().size(), 1u);
    EXPECT_NEAR(Ranges()[0].s, 42, kEps);
    // No end was set yet, so the segment reaches to the medium's end at 60 s.
    EXPECT_NEAR(Ranges()[0].e, 60, kEps);
    // "End here" at 50 shrinks it.
    Paint();
    modals.clear();
    const Pt q = AtTime(50);
    bar.OnMouse(RightDown(q.x, q.y));
    ChooseMenuRow(3);  // with a selection: export, add, start, end, ...
    EXPECT_NEAR(Ranges()[0].e, 50, kEps);
}

TEST_F(RangeBarTest, ContextMenuStaysInsideThePanelAndOnlyOpensOnTheFilmstrip) {
    // The click is less than 2 DIPs from the strip's right end. A menu 186 wide opened there would
    // stick out of the bar, so it is moved left until 4 DIPs remain.
    const Pt p = AtTime(59.9);
    bar.OnMouse(RightDown(p.x, p.y));
    ASSERT_NE(Menu(), nullptr);
    EXPECT_FLOAT_EQ(Menu()->bounds.x + Menu()->bounds.w, bar.bounds.x + bar.bounds.w - 4);
    modals.clear();
    const Pt title = Centre(Zone::Loop);
    // Off the strip the right press is reported as not handled, and no menu is made.
    EXPECT_FALSE(bar.OnMouse(RightDown(title.x, title.y)));
    EXPECT_TRUE(modals.empty());
}

// ---- zones, tooltips, cursors -------------------------------------------------------------

TEST_F(RangeBarTest, TheCloseChipAppearsOnlyOnSegmentsWiderThan56Dips) {
    // Seconds per DIP, which lets the test choose segment widths in DIPs. The medium's 60 s span
    // the whole strip.
    const double perDip = 60.0 / bar.StripRect().w;
    // A little under 56 DIPs, so rounding cannot push the segment over the limit. A chip that is
    // not shown has a zone of zero width.
    SetRanges({{10, 10 + 55.9 * perDip}}, 0);
    EXPECT_EQ(bar.ZoneRect(Zone::CloseChip).w, 0);
    SetRanges({{10, 10 + 58 * perDip}}, 0);
    const Rect chip = bar.ZoneRect(Zone::CloseChip);
    ASSERT_EQ(chip.w, 16);
    EXPECT_FLOAT_EQ(chip.x + chip.w, bar.XAt(Ranges()[0].e) - 14);
    EXPECT_FLOAT_EQ(chip.y, bar.StripRect().y + 4);
    EXPECT_EQ(bar.TooltipAt(chip.Center()), "구간 해제");
    EXPECT_EQ(bar.CursorAt(chip.Center()), Cursor::Hand);
    Click(Zone::CloseChip);
    // Removing the last segment also drops the medium's entry from the map, instead of leaving an
    // empty list.
    EXPECT_EQ(ed.doc.ranges.count(10), 0u);
}

TEST_F(RangeBarTest, TooltipsAndCursorsByZone) {
    SetRanges({{10, 20}}, 0);
    struct Case {
        Zone zone;
        const char* ko;
        const char* en;
        Cursor cursor;
    };
    const Case cases[] = {
        {Zone::PlaySegment, "선택 구간만 재생", "Play selected segment only", Cursor::Hand},
        {Zone::SetStart, "구간 시작을 현재 위치로 · [", "Set segment start to current position · [",
         Cursor::Hand},
        {Zone::StartField, "시작 시간 직접 입력", "Enter start time manually", Cursor::IBeam},
        {Zone::EndMinus, "끝 -0.1초 · Shift = -1초", "End -0.1s · Shift = -1s", Cursor::Hand},
        {Zone::Loop, "구간 반복 재생 · L", "Loop segment playback · L", Cursor::Hand},
        {Zone::Remove, "구간 선택 해제 · Esc", "Deselect segment · Esc", Cursor::Hand},
        {Zone::ExportNow, "선택 구간만 바로 내보내기 (타임라인은 그대로)",
         "Export only the selected segment (timeline stays unchanged)", Cursor::Hand},
        {Zone::AddToTimeline, "구간을 타임라인에 추가 · Enter", "Add segment to timeline · Enter",
         Cursor::Hand},
        {Zone::StartEdge, "", "", Cursor::SizeWE},
    };
    for (const Case& c : cases) {
        const Pt p = Centre(c.zone);
        SCOPED_TRACE(c.en);
        // Each centre must hit its own zone, so no other zone may cover it.
        EXPECT_EQ(bar.HitZone(p), c.zone);
        core::SetLanguage("ko");
        // There is no paint between the language switches, so the tooltip must be looked up at the
        // time of the call.
        EXPECT_EQ(bar.TooltipAt(p), c.ko);
        core::SetLanguage("en");
        EXPECT_EQ(bar.TooltipAt(p), c.en);
        EXPECT_EQ(bar.CursorAt(p), c.cursor);
        EXPECT_FALSE(bar.IsDragArea(p));
    }
    // The strip: Hand over a segment, Cross elsewhere; the empty header is a drag area.
    EXPECT_EQ(bar.CursorAt(AtTime(15)), Cursor::Hand);
    EXPECT_EQ(bar.CursorAt(AtTime(40)), Cursor::Cross);
    // A point in the empty corner of the header belongs to no zone, so it can serve to drag the
    // window. A point outside the bar never does.
    EXPECT_TRUE(bar.IsDragArea({bar.bounds.x + 4, bar.bounds.y + 4}));
    EXPECT_FALSE(bar.IsDragArea({0, 0}));
}

TEST_F(RangeBarTest, ButtonsRunTheirOperationsAndTheActionButtonsNeedASegment) {
    EXPECT_EQ(bar.CursorAt(Centre(Zone::AddToTimeline)), Cursor::Arrow);
    ed.SeekSource(10);
    // Marking the start alone gives a segment up to the medium's end. Marking the end at 20 s then
    // shortens it to 10 to 20.
    Click(Zone::SetStart);
    ed.SeekSource(20);
    Click(Zone::SetEnd);
    ASSERT_EQ(Ranges().size(), 1u);
    EXPECT_NEAR(Ranges()[0].s, 10, kEps);
    EXPECT_NEAR(Ranges()[0].e, 20, kEps);
    EXPECT_EQ(bar.CursorAt(Centre(Zone::AddToTimeline)), Cursor::Hand);
    Click(Zone::Loop);
    EXPECT_EQ(ed.doc.playMode, core::PlayMode::LoopRange);
    Click(Zone::PlaySegment);
    EXPECT_EQ(ed.doc.playMode, core::PlayMode::PlayRange);
    Click(Zone::AddToTimeline);
    ASSERT_EQ(ed.doc.clips.size(), 1u);
    EXPECT_NEAR(ed.doc.clips[0].e, 20, kEps);
    // A press on one button released on another runs neither.
    const Pt a = Centre(Zone::Remove);
    const Pt b = Centre(Zone::Loop);
    // Had the press alone triggered Remove, the segment would be gone in the check below.
    bar.OnMouse(Down(a.x, a.y));
    bar.OnMouse(Up(b.x, b.y));
    EXPECT_EQ(Ranges().size(), 1u);
    Click(Zone::Remove);
    // Removes the last segment for real this time, and its entry in the map goes with it.
    EXPECT_EQ(ed.doc.ranges.count(10), 0u);
}

TEST_F(RangeBarTest, HeaderButtonsDropTheirLabelsFromTheRightOnlyWhenTheRowWouldOverflow) {
    bar.bounds.w = 1200;  // a wide window: every label fits
    SetRanges({{10, 20}}, 0);
    // This must match the style the header measures its labels with, or the expected widths below
    // would not agree.
    const gfx::TextStyle label = UiText(12.65f, 600, gfx::TextAlign::Center);
    // A button with its label is as wide as the text plus 38. Without the label it shrinks to 32,
    // which is how the checks below tell the two forms apart.
    EXPECT_FLOAT_EQ(bar.ZoneRect(Zone::SetStart).w,
                    RecordingRenderer::ModelWidth("[ 시작", label) + 38);
    EXPECT_FLOAT_EQ(bar.ZoneRect(Zone::Remove).w,
                    RecordingRenderer::ModelWidth("구간 해제", label) + 38);
    EXPECT_NE(r.FindText("구간 해제"), nullptr);
    // 928 is the bar's width in the smallest window.
    for (float width : {928.0f, 1000.0f}) {
        for (const char* lang : {"ko", "en"}) {
            SCOPED_TRACE(testing::Message() << lang << " " << width);
            core::SetLanguage(lang);
            bar.bounds.w = width;
            Paint();
            // The left group has to end at least 8 DIPs before the export button, whatever the
            // language and the width.
            EXPECT_LE(bar.ZoneRect(Zone::Loop).x + bar.ZoneRect(Zone::Loop).w,
                      bar.ZoneRect(Zone::ExportNow).x - 8);
            // Labels go from the right: a button keeps its label only if the next one does.
            const bool startFull = bar.ZoneRect(Zone::SetStart).w > 32;
            const bool removeFull = bar.ZoneRect(Zone::Remove).w > 32;
            // Fails only if the rightmost button still has its label while the leftmost has lost
            // it, which would be the wrong order of dropping.
            EXPECT_TRUE(startFull || !removeFull);
            EXPECT_EQ(bar.HitZone(Centre(Zone::Remove)), Zone::Remove);
        }
    }
    core::SetLanguage("en");
    bar.bounds.w = 928;
    Paint();
    EXPECT_EQ(bar.ZoneRect(Zone::Remove).w, 32);
    EXPECT_EQ(r.FindText("Remove segment"), nullptr);
    // The button without a label keeps its tooltip, so its meaning can still be found.
    EXPECT_EQ(bar.TooltipAt(Centre(Zone::Remove)), "Deselect segment · Esc");
}

// ---- painting -----------------------------------------------------------------------------

TEST_F(RangeBarTest, WithoutAMediumTheStripShowsTheHintAndSwallowsPresses) {
    ed.doc.activeId = -1;
    Paint();
    EXPECT_NE(r.FindText("왼쪽 라이브러리에서 미디어를 선택하세요"), nullptr);
    const Pt p = {bar.StripRect().x + 100, StripY()};
    // The press is consumed although nothing can be done with it. It takes no capture and starts
    // no drag.
    EXPECT_TRUE(bar.OnMouse(Down(p.x, p.y)));
    bar.OnMouse(Up(p.x, p.y));
    EXPECT_EQ(tc.captureCalls, 0);
    EXPECT_EQ(bar.Dragging(), RangeBarWidget::DragMode::None);
    EXPECT_EQ(bar.CursorAt(p), Cursor::Arrow);
    Click(Zone::SetStart);
    // Checks the whole map, so that no list may appear under the id -1 either.
    EXPECT_TRUE(ed.doc.ranges.empty());
}

TEST_F(RangeBarTest, HintWithoutSegmentsAndSegmentBarColoursRepeatAfterEight) {
    EXPECT_NE(r.FindText("필름 스트립을 드래그해서 구간을 지정하세요"), nullptr);
    std::vector<core::Range> nine;
    // Segments of 4 s, one every 6 s. The last runs from 48 to 52 s, so all nine fit into the 60
    // s.
    for (int i = 0; i < 9; ++i) nine.push_back({i * 6.0, i * 6.0 + 4});
    SetRanges(nine, 2);
    EXPECT_EQ(r.FindText("필름 스트립을 드래그해서 구간을 지정하세요"), nullptr);
    EXPECT_NE(r.FindText("9"), nullptr);  // the count badge
    const float barY = bar.StripRect().y + bar.StripRect().h + 3;
    std::vector<const gfx::RecordedCall*> bars;
    for (const gfx::RecordedCall* c : r.All(RecordedOp::FillRect)) {
        // The bars are found by their exact y, so this holds only while the painter works out the
        // same sum of strip edge, height and 3.
        if (c->rect.y == barY) bars.push_back(c);
    }
    ASSERT_EQ(bars.size(), 9u);
    EXPECT_EQ(bars[2]->rect.h, 5);  // the selected one is taller
    EXPECT_EQ(bars[0]->rect.h, 3);
    const gfx::Color first = bars[0]->fill.color;
    // With eight colours the ninth segment, index 8, comes back to the first: 8 mod 8 = 0.
    const gfx::Color ninth = bars[8]->fill.color;
    EXPECT_EQ(first.r, ninth.r);
    EXPECT_EQ(first.g, ninth.g);
    EXPECT_EQ(first.b, ninth.b);
    EXPECT_FLOAT_EQ(first.r, 0xE5 / 255.0f);
    // A neighbour must differ, or the match above would also hold if all bars had the same colour.
    EXPECT_NE(bars[1]->fill.color.g, first.g);
}

TEST_F(RangeBarTest, ReadyTilesCoverTheirCellsAndTheRestArePlaceholders) {
    // A single opaque pixel is enough, because the cropping is worked out from the 160 x 90 that
    // the tile reports.
    const gfx::ImageId img = r.CreateImageBgra(1, 1, std::vector<uint8_t>(4, 255).data());
    std::vector<int> asked;
    tc.Pictures(10);
    tc.tiles = [&](int id, int index, int count) {
        EXPECT_EQ(id, 10);
        EXPECT_EQ(count, 16);
        asked.push_back(index);
        FilmstripTile t;
        // Only cell 3 gets a picture. The others receive a default tile, which counts as not ready
        // yet.
        if (index == 3) t = {img, 160, 90};
        return t;
    };
    Paint();
    EXPECT_EQ(asked.size(), 16u);
    const auto images = r.All(RecordedOp::DrawImageRect);
    ASSERT_EQ(images.size(), 1u);
    const Rect strip = bar.StripRect();
    // 896 DIPs over 16 cells make each cell 56 wide.
    const float cellW = strip.w / 16;
    EXPECT_FLOAT_EQ(images[0]->rect.x, strip.x + 3 * cellW);
    EXPECT_FLOAT_EQ(images[0]->rect.w, cellW);
    // Cover: the full tile height, the width cropped to the cell's aspect, centred.
    const float sw = cellW / (strip.h / 90.0f);
    EXPECT_NEAR(images[0]->src.h, 90, 1e-3);
    EXPECT_NEAR(images[0]->src.w, sw, 1e-3);
    EXPECT_NEAR(images[0]->src.x, (160 - sw) / 2, 1e-3);
    int placeholders = 0;
    for (const gfx::RecordedCall* c : r.All(RecordedOp::DrawImage)) {
        // Matching the strip's top and height leaves out other images that may be drawn in the
        // same frame.
        if (c->rect.y == strip.y && c->rect.h == strip.h) ++placeholders;
    }
    EXPECT_EQ(placeholders, 15);
}

TEST_F(RangeBarTest, PlaceholdersArePicturesAtTheCellsPixelSizeKeptUntilTheDeviceResets) {
    // SetUp has already painted at the first scale. The new scale must lead to new pictures, not
    // to old ones stretched.
    r.SetScale(2);
    Paint();
    const Rect strip = bar.StripRect();
    const auto made = r.All(RecordedOp::CreateImage);
    // One picture per cell: each has its own point in the medium and its own shade.
    ASSERT_EQ(made.size(), 16u);
    // The recorded size is in pixels: a cell of 56 DIPs at scale 2 needs 112.
    EXPECT_FLOAT_EQ(made[0]->src.w, std::round(strip.w / 16 * 2));
    EXPECT_FLOAT_EQ(made[0]->src.h, std::round(strip.h * 2));
    const auto drawn = r.All(RecordedOp::DrawImage);
    ASSERT_EQ(drawn.size(), 16u);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_TRUE(drawn[i]->imageKnown);
        EXPECT_FLOAT_EQ(drawn[i]->rect.x, strip.x + strip.w / 16 * static_cast<float>(i));
        EXPECT_FLOAT_EQ(drawn[i]->rect.w, strip.w / 16);
    }
    // No cell is filled with a gradient any more.
    for (const gfx::RecordedCall* c : r.All(RecordedOp::FillRect)) {
        EXPECT_NE(c->fill.kind, gfx::FillKind::Linear);
    }

    Paint();  // the next frame draws the same pictures
    EXPECT_EQ(r.Count(RecordedOp::CreateImage), 0);
    EXPECT_EQ(r.Count(RecordedOp::DrawImage), 16);

    // Stands for a lost graphics device: images made before it may no longer be drawn, so the
    // cached ones must be made again.
    r.BumpGeneration();
    Paint();
    EXPECT_EQ(r.Count(RecordedOp::CreateImage), 16);
    for (const gfx::RecordedCall* c : r.All(RecordedOp::DrawImage)) EXPECT_TRUE(c->imageKnown);
    // Exactly one live picture per cell, so the rebuild leaves no surplus images behind.
    EXPECT_EQ(r.LiveImageCount(), 16u);
}

TEST_F(RangeBarTest, TheAddButtonsLayerIsBoundedByAClipAroundTheButton) {
    SetRanges({{5, 15}}, 0);
    const auto& calls = r.Calls();
    const Rect add = bar.ZoneRect(Zone::AddToTimeline);
    int layers = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op != RecordedOp::PushOpacity) continue;
        ++layers;
        // The call before this one is read next, so there has to be one.
        ASSERT_GT(i, 0u);
        // A layer is as large as the clip it is opened in; unbounded it covers the window.
        const gfx::RecordedCall& clip = calls[i - 1];
        ASSERT_EQ(clip.op, RecordedOp::PushClip);
        EXPECT_LE(clip.rect.x, add.x);
        EXPECT_LE(clip.rect.y, add.y);
        EXPECT_GE(clip.rect.Right(), add.Right());
        EXPECT_GE(clip.rect.Bottom(), add.Bottom());
        // The clip may exceed the button by some 8 DIPs in each direction overall. The checks
        // above ensure that it covers the button, and this one that it stays close to it.
        EXPECT_LE(clip.rect.w * clip.rect.h, (add.w + 8) * (add.h + 8));
    }
    EXPECT_EQ(layers, 1);
    // Each clip and layer that was pushed must have been popped by the end of the paint.
    EXPECT_EQ(r.Depth(), 0);
}

TEST_F(RangeBarTest, AnAudioOnlyFileShowsTheAudioPlaceholderInsteadOfCells) {
    int asked = 0;
    tc.Pictures(10);
    tc.tiles = [&](int, int, int) {
        ++asked;
        return FilmstripTile{};
    };
    // A file with a path but no picture size counts as sound only, and then the tile source must
    // not be asked at all.
    ed.doc.media[0].w = 0;
    ed.doc.media[0].h = 0;
    Paint();
    EXPECT_EQ(asked, 0);
    // A demo entry (no path) without picture size still shows placeholders.
    ed.doc.media[0].path.clear();
    Paint();
    EXPECT_EQ(asked, 16);
}

// The keyframe marks of the last paint, each a closed rectangle of the one path filled in the
// keyframe row: their centres, left to right.
std::vector<float> KeyTicks(const RecordingRenderer& r, const RangeBarWidget& bar) {
    const Rect row = bar.KeyframeRow();
    std::vector<float> xs;
    for (const gfx::RecordedCall* c : r.All(RecordedOp::FillPath)) {
        const gfx::PathData& p = c->path;
        // MoveTo, three LineTos and Close per mark: 8 floats.
        if (p.cmds.empty() || p.pts.size() != p.cmds.size() / 5 * 8 || p.pts[1] != row.y) continue;
        // Each mark is 8 floats, x and y of four corners beginning at the top left. Index i + 2 is
        // therefore the x of the top right corner, and i + 5 the y of the bottom right one. Five
        // marks take 25 commands and 40 floats.
        for (std::size_t i = 0; i < p.pts.size(); i += 8) {
            EXPECT_FLOAT_EQ(p.pts[i + 2] - p.pts[i], RangeBarWidget::kKeyTickWidth);
            EXPECT_FLOAT_EQ(p.pts[i + 5] - p.pts[i + 1], row.h);
            xs.push_back((p.pts[i] + p.pts[i + 2]) / 2);
        }
    }
    return xs;
}

TEST_F(RangeBarTest, KeyframesAreMarkedAboveTheStripAtTheirTimes) {
    EXPECT_TRUE(KeyTicks(r, bar).empty());  // none known yet
    const Rect strip = bar.StripRect();
    const Rect row = bar.KeyframeRow();
    // The row ends just above the strip, with the gap between them.
    EXPECT_FLOAT_EQ(row.y + row.h, strip.y - RangeBarWidget::kKeyTickGap);
    EXPECT_GT(row.y, bar.bounds.y + 45);  // below the header row
    // A negative time and one past the end are not marked; 59.95 is closer than the spacing
    // to 59.9 (0.05 s is under 1 DIP here) and shares its mark.
    ed.doc.media[0].keyframes = {-0.5, 0.0, 2.0, 10.5, 30.0, 59.9, 59.95, 75.0};
    Paint();
    const std::vector<float> xs = KeyTicks(r, bar);
    ASSERT_EQ(xs.size(), 5u);
    const double expected[] = {0.0, 2.0, 10.5, 30.0, 59.9};
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Marks are compared by their centre, which must lie at the keyframe's time: 30 s is half
        // of the medium, so 448 DIPs into the strip.
        EXPECT_NEAR(xs[i], strip.x + expected[i] / 60.0 * strip.w, 1e-3) << i;
    }
    // Segments and the playhead leave the marks as they are.
    SetRanges({{5, 20}}, 0);
    // The playhead is put exactly on a marked time, the case in which it would be most likely to
    // replace or hide a mark.
    ed.doc.sourcePos = 10.5;
    Paint();
    EXPECT_EQ(KeyTicks(r, bar).size(), 5u);
}

TEST_F(RangeBarTest, DenseKeyframesAreThinnedToMarksTheSpacingApart) {
    // Every frame a keyframe at 30 fps: 1800 of them on 896 DIPs.
    std::vector<double> keys;
    // At this rate neighbouring keyframes are only about half a DIP apart (896 / 1800), so most of
    // them have to be left out.
    for (int i = 0; i < 1800; ++i) keys.push_back(i / 30.0);
    ed.doc.media[0].keyframes = keys;
    Paint();
    const std::vector<float> xs = KeyTicks(r, bar);
    const Rect strip = bar.StripRect();
    ASSERT_GE(xs.size(), 2u);
    // Marks at least one spacing apart leave room for width / spacing gaps, and there is one mark
    // more than there are gaps.
    EXPECT_LE(xs.size(), static_cast<std::size_t>(strip.w / RangeBarWidget::kKeyTickSpacing) + 1);
    EXPECT_GE(xs.size(), static_cast<std::size_t>(strip.w / 4));  // the whole strip is marked
    EXPECT_FLOAT_EQ(xs.front(), strip.x);
    // Guards against thinning that stops early: the last mark must lie within two spacings of the
    // strip's right end.
    EXPECT_GT(xs.back(), strip.Right() - 2 * RangeBarWidget::kKeyTickSpacing);
    for (std::size_t i = 1; i < xs.size(); ++i) {
        // The small allowance is for float rounding of the two centres.
        ASSERT_GE(xs[i] - xs[i - 1], RangeBarWidget::kKeyTickSpacing - 1e-3f) << i;
    }
}

TEST_F(RangeBarTest, NoKeyframeMarksForSoundOnlyFilesOrWithoutAMedium) {
    ed.doc.media[0].keyframes = {0.0, 10.0, 20.0};
    Paint();
    EXPECT_EQ(KeyTicks(r, bar).size(), 3u);
    ed.doc.media[0].w = 0;
    ed.doc.media[0].h = 0;
    Paint();
    EXPECT_TRUE(KeyTicks(r, bar).empty());
    // The picture size is put back, so that the next check can only pass because no medium is
    // active.
    ed.doc.media[0].w = 160;
    ed.doc.media[0].h = 90;
    ed.doc.activeId = -1;
    Paint();
    EXPECT_TRUE(KeyTicks(r, bar).empty());
}

// A medium is sound only when it has a path, its analysis is finished and both width and height
// are 0. The duration plays no part, so zero and NaN give the same answer as 180 s.
TEST(IsAudioOnlyRule, AnalysedFileWithoutPictureSizeWhateverItsDuration) {
    struct Case {
        const char* path;
        bool analyzing;
        int w, h;
        double dur;
        bool audioOnly;
    };
    const Case cases[] = {
        {"/m/a.mp3", false, 0, 0, 180, true},
        {"/m/a.mp3", false, 0, 0, 0, true},  // duration unknown after analysis
        {"/m/a.mp3", false, 0, 0, std::nan(""), true},
        {"/m/a.mp3", true, 0, 0, 0, false},  // still being analysed
        {"", false, 0, 0, 504, false},       // demo entry
        {"/m/v.mp4", false, 160, 90, 10, false},
        {"/m/v.mp4", false, 160, 0, 10, false},  // a width is a picture size
    };
    for (const Case& c : cases) {
        core::MediaItem m;
        m.path = c.path;
        m.analyzing = c.analyzing;
        m.w = c.w;
        m.h = c.h;
        m.dur = c.dur;
        EXPECT_EQ(IsAudioOnly(m), c.audioOnly) << c.path << " analyzing=" << c.analyzing << " "
                                               << c.w << "x" << c.h << " dur=" << c.dur;
    }
}

// ---- inside the editor screen -------------------------------------------------------------

TEST(RangeBarInScreen, TheScreenRoutesKeysToTheEntryAndCommitsOnAPressElsewhere) {
    TestContext tc;
    EditorScreen screen(tc.ctx);
    core::EditorState& ed = screen.Editor();
    // The screen takes ownership of the bar, which works on the document of the screen's own
    // editor. That is why the screen has to be created first.
    screen.SetPanel(PanelSlot::RangeBar, std::make_unique<RangeBarWidget>(tc.ctx, &ed.doc));
    screen.bounds = {0, 0, 1240, 784};
    screen.Layout();
    ed.LoadDemo();
    ed.SelectMedia(ed.doc.media.at(0).id);
    // Makes the segment from 5 to 10 s whose start is edited below.
    ed.DragSelect(5, 10);
    RecordingRenderer r;
    screen.Paint(r);
    // Borrowed from the screen, which keeps the panel alive for the rest of the test.
    auto* bar = dynamic_cast<RangeBarWidget*>(screen.Panel(PanelSlot::RangeBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->bounds.h, RangeBarWidget::kHeight);
    const Pt f = bar->ZoneRect(Zone::StartField).Center();
    screen.OnMouse(Down(f.x, f.y));
    screen.OnMouse(Up(f.x, f.y));
    ASSERT_TRUE(bar->InTimeEntry());
    KeyEvent k;
    k.key = Key::Char;
    k.ch = '7';
    EXPECT_TRUE(screen.OnKey(k));
    // Escape goes to the entry, not to the shortcut that would delete the segment.
    EXPECT_TRUE(screen.OnKey(KeyOf(Key::Escape)));
    EXPECT_FALSE(bar->InTimeEntry());
    // The segment is still there, so the screen gave Escape to the open entry before its own
    // shortcuts.
    EXPECT_EQ(ed.doc.ranges.at(ed.doc.activeId).size(), 1u);
    screen.OnMouse(Down(f.x, f.y));
    screen.OnMouse(Up(f.x, f.y));
    k.ch = '6';
    screen.OnKey(k);
    screen.OnMouse(Down(5, 300));  // a press on the library commits the entry first
    EXPECT_FALSE(bar->InTimeEntry());
    // Only the 6 counts, because the 7 typed earlier was thrown away by Escape. It lies below the
    // limit of 9.8, so it is taken as typed.
    EXPECT_NEAR(ed.doc.ranges.at(ed.doc.activeId)[0].s, 6, kEps);
}

}  // namespace
}  // namespace zx::ui::test
