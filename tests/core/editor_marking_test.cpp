// Marking, dragging and typing the ranges of the active source.
#include <gtest/gtest.h>

#include <string>

#include "editor_fixture.h"

namespace zx::core {
namespace {

using testing::EditorTest;
using testing::Spans;

TEST_F(EditorTest, MarkKeysWorkOnTheSelectedRange) {
    const int id = Source60();
    ed.SeekSource(10);
    ed.MarkIn();
    ExpectSpans(RangesOf(id), {{10, 60}});
    EXPECT_EQ(ed.doc.selectedRange, 0);
    ed.SeekSource(20);
    ed.MarkOut();
    ExpectSpans(RangesOf(id), {{10, 20}});
    ed.SeekSource(30);
    ed.MarkIn();  // replaces the selected [10, 20]: marking keys never make a second range
    ExpectSpans(RangesOf(id), {{30, 60}});
    EXPECT_EQ(ed.undoStack.size(), 3u);
    EXPECT_TRUE(ed.doc.modified);

    ed.SeekSource(45);
    ed.MarkOut();
    ed.SeekSource(50);
    ed.MarkOut();  // after the selected range and nothing in between: it is extended
    ExpectSpans(RangesOf(id), {{30, 50}});
    ed.SeekSource(20);
    ed.MarkIn();  // before it, nothing in between: extended backwards
    ExpectSpans(RangesOf(id), {{20, 50}});
}

TEST_F(EditorTest, MarkInTwiceAtTheSamePlaceChangesNothingButRecordsTwoSteps) {
    const int id = Source60();
    SetRanges(id, {{10, 20}});
    ed.SeekSource(15);
    ed.MarkIn();
    ExpectSpans(RangesOf(id), {{15, 20}});
    ed.MarkIn();
    ExpectSpans(RangesOf(id), {{15, 20}});
    EXPECT_EQ(ed.undoStack.size(), 2u);
}

TEST_F(EditorTest, MarkingTooCloseToALimitChangesNothingButIsAnUndoStep) {
    const int id = Source60();
    ed.SeekSource(59.9);
    ed.MarkIn();
    EXPECT_TRUE(RangesOf(id).empty());
    EXPECT_EQ(ed.doc.ranges.count(id), 0u);  // no empty entry is left behind
    EXPECT_EQ(ed.undoStack.size(), 1u);
    ed.SeekSource(0.1);
    ed.MarkOut();
    EXPECT_TRUE(RangesOf(id).empty());
    EXPECT_EQ(ed.undoStack.size(), 2u);
}

TEST_F(EditorTest, MediaTooShortForASegmentSaysSoInsteadOfDoingNothing) {
    const std::string tooShort = "미디어가 너무 짧아 구간을 지정할 수 없습니다 (0.15초 이하)";
    enum class Op { MarkIn, MarkOut, Drag, TypeEnd, TypeStart, AddToTimeline };
    struct Case {
        double dur;  // one frame at 25 fps, two frames, four at 30 fps, a 0.16 s source
        Op op;
        bool refused;
    } cases[] = {
        {0.04, Op::MarkIn, true},   {0.04, Op::MarkOut, true},    {0.08, Op::Drag, true},
        {0.08, Op::TypeEnd, true},  {0.133, Op::TypeStart, true}, {0.04, Op::AddToTimeline, true},
        {0.16, Op::MarkOut, false}, {0.16, Op::Drag, false},      {0.16, Op::TypeEnd, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dur) + " op " + std::to_string(static_cast<int>(c.op)));
        const int id = AddReady("short" + std::to_string(++n) + ".mp4", c.dur);
        ASSERT_GE(id, 0);
        ed.SelectMedia(id);
        ed.doc.statusText.clear();
        switch (c.op) {
            case Op::MarkIn:
                ed.MarkIn();
                break;
            case Op::MarkOut:
                ed.SeekSource(c.dur);
                ed.MarkOut();
                break;
            case Op::Drag:
                ed.DragSelect(0, c.dur);
                break;
            case Op::TypeEnd:
                ed.EnterRangeTime(true, "00:00:00.04");
                break;
            case Op::TypeStart:
                ed.EnterRangeTime(false, "00:00:00.00");
                break;
            case Op::AddToTimeline:
                ed.AddRangesToTimeline();
                break;
        }
        EXPECT_EQ(ed.doc.statusText == tooShort, c.refused) << ed.doc.statusText;
        EXPECT_EQ(RangesOf(id).empty(), c.refused);
        EXPECT_TRUE(ed.doc.clips.empty());
    }
    // While the medium is still being analysed its length is unknown: nothing is said.
    const int pending = ed.AddMedia(ImportRequest{"/media/p.mp4", "p.mp4", "MP4", 1.0});
    ed.SelectMedia(pending);
    ed.doc.statusText.clear();
    ed.MarkIn();
    EXPECT_EQ(ed.doc.statusText, "");
    SetLanguage("en");
    const int one = AddReady("one.mp4", 0.04);
    ed.SelectMedia(one);
    ed.MarkIn();
    EXPECT_EQ(ed.doc.statusText, "The media is too short to set a segment (0.15 s or less)");
}

TEST_F(EditorTest, MarkingRespectsTheNeighbouringRanges) {
    const int id = Source60();
    SetRanges(id, {{22, 25}, {30, 40}});
    ed.doc.selectedRange = 1;
    ed.SeekSource(20);
    ed.MarkIn();  // [22, 25] lies in between: the selection moves to a new [20, 22]
    ExpectSpans(RangesOf(id), {{20, 22}, {22, 25}});
    EXPECT_EQ(ed.doc.selectedRange, 0);

    SetRanges(id, {{10, 20}, {30, 40}});
    ed.doc.selectedRange = 0;
    ed.SeekSource(35);
    ed.MarkOut();  // inside the second range: it is selected and its end set
    ExpectSpans(RangesOf(id), {{10, 20}, {30, 35}});
    EXPECT_EQ(ed.doc.selectedRange, 1);
    ed.SeekSource(30.1);
    ed.MarkOut();  // keeps the minimum of 0.2 s
    ExpectSpans(RangesOf(id), {{10, 20}, {30, 30.2}});
    ed.SeekSource(19.95);
    ed.MarkIn();  // keeps 0.2 s inside the first range
    ExpectSpans(RangesOf(id), {{19.8, 20}, {30, 30.2}});
}

TEST_F(EditorTest, EdgeEditsOfShortSplitRangesNeverOverlapTheirNeighbours) {
    const int id = AddReady("short.mp4", 0.45);
    ed.SplitEqual(id, 10);  // three ranges of 0.15 s, shorter than the 0.2 s edge minimum
    ExpectSpans(RangesOf(id), {{0, 0.15}, {0.15, 0.30}, {0.30, 0.45}});
    ed.SeekSource(0.2);
    ed.MarkIn();
    ExpectWellFormed(RangesOf(id));
    ed.SeekSource(0.2);
    ed.MarkOut();
    ExpectWellFormed(RangesOf(id));
    ed.doc.selectedRange = 1;
    ed.NudgeRange(false, -1);
    ed.NudgeRange(true, 1);
    ed.DragRangeEnd(0.0);
    ExpectWellFormed(RangesOf(id));
    ed.DragRangeStart(1.0);
    ExpectWellFormed(RangesOf(id));
}

TEST_F(EditorTest, DeletingAndClearingRanges) {
    const int id = Source60();
    SetRanges(id, {{0, 10}, {20, 30}});
    ed.doc.selectedRange = 1;
    ed.doc.playMode = PlayMode::LoopRange;
    ed.DeleteSelectedRange();
    ExpectSpans(RangesOf(id), {{0, 10}});
    EXPECT_EQ(ed.doc.selectedRange, 0);
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    EXPECT_EQ(ed.doc.statusText, "구간을 삭제했습니다");
    ed.DeleteSelectedRange();
    EXPECT_EQ(ed.doc.ranges.count(id), 0u);
    EXPECT_EQ(ed.doc.selectedRange, -1);
    const std::size_t steps = ed.undoStack.size();
    ed.DeleteSelectedRange();  // nothing selected: no step
    EXPECT_EQ(ed.undoStack.size(), steps);

    SetLanguage("en");
    SetRanges(id, {{0, 10}, {20, 30}});
    ed.doc.playMode = PlayMode::PlaySource;
    ed.ClearRanges();
    EXPECT_EQ(ed.doc.ranges.count(id), 0u);
    EXPECT_EQ(ed.doc.playMode, PlayMode::PlaySource);  // only range playback stops
    EXPECT_EQ(ed.doc.statusText, "All segments removed");
    ed.DeleteSelectedRange();
    EXPECT_EQ(ed.doc.statusText, "All segments removed");
}

TEST_F(EditorTest, HandleDragsStayBetweenTheNeighbours) {
    const int id = Source60();
    SetRanges(id, {{0, 10}, {20, 30}, {40, 50}});
    ed.doc.selectedRange = 1;
    ed.doc.timelineView = true;
    ed.doc.playMode = PlayMode::PlaySource;
    struct Step {
        enum { Start, End, Move } kind;
        double t;
        double s, e, pos;
    } steps[] = {
        {Step::Start, 5, 10, 30, 10},         // not into the previous range
        {Step::Start, 29.9, 29.8, 30, 29.8},  // keeps 0.2 s
        {Step::Start, 20, 20, 30, 20},
        {Step::End, 100, 20, 40, 40},  // not into the next range
        {Step::End, 0, 20, 20.2, 20.2},
        {Step::End, 30, 20, 30, 30},
        {Step::Move, 35, 30, 40, 30},  // length 10 kept, stopped by the next range
        {Step::Move, -5, 10, 20, 10},  // stopped by the previous range's end
        {Step::Move, 15, 15, 25, 15},
    };
    for (const Step& st : steps) {
        if (st.kind == Step::Start) ed.DragRangeStart(st.t);
        if (st.kind == Step::End) ed.DragRangeEnd(st.t);
        if (st.kind == Step::Move) ed.MoveRange(st.t);
        const Range* x = ed.SelectedRange();
        ASSERT_NE(x, nullptr);
        EXPECT_NEAR(x->s, st.s, 1e-9) << st.t;
        EXPECT_NEAR(x->e, st.e, 1e-9) << st.t;
        EXPECT_NEAR(ed.doc.sourcePos, st.pos, 1e-9) << st.t;
    }
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    EXPECT_FALSE(ed.doc.timelineView);
    EXPECT_EQ(ed.undoStack.size(), std::size(steps));
}

TEST_F(EditorTest, AWholeDragIsOneUndoStep) {
    const int id = Source60();
    SetRanges(id, {{10, 20}});
    ed.doc.selectedRange = 0;
    ed.undoGroupOpen = true;
    ed.undoGroupPushed = false;
    for (int i = 0; i < 40; ++i) ed.DragRangeEnd(20 + i * 0.5);
    ed.undoGroupOpen = ed.undoGroupPushed = false;
    EXPECT_EQ(ed.undoStack.size(), 1u);
    ed.Undo();
    ExpectSpans(RangesOf(id), {{10, 20}});
}

TEST_F(EditorTest, NudgeMovesOneEdgeWithinLimits) {
    const int id = Source60();
    SetRanges(id, {{0, 10}, {20, 30}});
    ed.doc.selectedRange = 1;
    ed.NudgeRange(false, 0.1);
    ed.NudgeRange(true, -1);
    ExpectSpans(RangesOf(id), {{0, 10}, {20.1, 29}});
    EXPECT_NEAR(ed.doc.sourcePos, 29, 1e-9);
    ed.NudgeRange(false, -100);
    ed.NudgeRange(true, 100);
    ExpectSpans(RangesOf(id), {{0, 10}, {10, 60}});
    ed.NudgeRange(true, -1000);
    ExpectSpans(RangesOf(id), {{0, 10}, {10, 10.2}});
}

TEST_F(EditorTest, DragSelectMakesARangeInTheFreeGap) {
    const int id = Source60();
    SetRanges(id, {{10, 20}, {40, 50}});
    ed.doc.selectedRange = -1;

    ed.DragSelect(25, 5);  // backwards drag, confined to the gap [20, 40]
    ExpectSpans(RangesOf(id), {{10, 20}, {20, 25}, {40, 50}});
    EXPECT_EQ(ed.doc.selectedRange, 1);
    EXPECT_NEAR(ed.doc.sourcePos, 20, 1e-9);  // b clamped into the new range

    ed.DragSelect(15, 30);  // starts in a range that is not selected: nothing
    ExpectSpans(RangesOf(id), {{10, 20}, {20, 25}, {40, 50}});
    EXPECT_EQ(ed.undoStack.size(), 1u);

    ed.DragSelect(22, 100);  // inside the selected range: replaces it, up to the next range
    ExpectSpans(RangesOf(id), {{10, 20}, {22, 40}, {40, 50}});
    EXPECT_EQ(ed.undoStack.size(), 2u);

    ed.DragSelect(55, 55.1);  // too short: nothing, not even an undo step
    ExpectSpans(RangesOf(id), {{10, 20}, {22, 40}, {40, 50}});
    EXPECT_EQ(ed.undoStack.size(), 2u);

    SetRanges(id, {{10, 20}, {20, 30}});
    ed.doc.selectedRange = 1;
    ed.DragSelect(20, 25);  // from the edge two ranges share: the selected one is edited
    ExpectSpans(RangesOf(id), {{10, 20}, {20, 25}});

    const int other = AddReady("b.mp4", 30);
    ed.SelectMedia(other);
    ed.DragSelect(3, 3.1);
    EXPECT_EQ(ed.doc.ranges.count(other), 0u);  // the entry made for the attempt is gone
    ed.DragSelect(-10, 100);
    ExpectSpans(RangesOf(other), {{0, 30}});
}

TEST_F(EditorTest, EnterRangeTimeEditsTheSelectedRange) {
    const int id = Source60();
    SetRanges(id, {{0, 10}, {20, 30}});
    ed.doc.selectedRange = 1;
    EXPECT_TRUE(ed.EnterRangeTime(true, "00:00:45.00"));
    ExpectSpans(RangesOf(id), {{0, 10}, {20, 45}});
    EXPECT_NEAR(ed.doc.sourcePos, 45, 1e-9);
    EXPECT_TRUE(ed.EnterRangeTime(false, "5"));  // clamped to the previous range's end
    ExpectSpans(RangesOf(id), {{0, 10}, {10, 45}});
    EXPECT_TRUE(ed.EnterRangeTime(false, "0:50"));  // keeps 0.2 s
    ExpectSpans(RangesOf(id), {{0, 10}, {44.8, 45}});
    EXPECT_EQ(ed.undoStack.size(), 3u);

    ed.doc.statusText.clear();
    EXPECT_FALSE(ed.EnterRangeTime(true, ""));
    EXPECT_EQ(ed.doc.statusText, "");
    EXPECT_FALSE(ed.EnterRangeTime(true, "12:ab"));
    EXPECT_EQ(ed.doc.statusText, "시간 형식: HH:MM:SS.cc");
    SetLanguage("en");
    EXPECT_FALSE(ed.EnterRangeTime(true, "x"));
    EXPECT_EQ(ed.doc.statusText, "Time format: HH:MM:SS.cc");
    EXPECT_EQ(ed.undoStack.size(), 3u);
}

TEST_F(EditorTest, EnterRangeTimeWithoutRangesCoversTheSource) {
    const int id = Source60();
    EXPECT_TRUE(ed.EnterRangeTime(false, "0:30"));
    ExpectSpans(RangesOf(id), {{30, 60}});
    ed.ClearRanges();
    EXPECT_TRUE(ed.EnterRangeTime(true, "0:30"));
    ExpectSpans(RangesOf(id), {{0, 30}});
    ed.ClearRanges();
    EXPECT_TRUE(ed.EnterRangeTime(true, "0:00.1"));
    ExpectSpans(RangesOf(id), {{0, 0.2}});
}

// With ranges but none selected the typed value picks the range it falls in, or a new range
// confined to the free gap around it, so existing ranges are never covered.
TEST_F(EditorTest, EnterRangeTimeWithoutSelectionUsesTheGapAroundTheValue) {
    const int id = Source60();
    struct Case {
        bool isEnd;
        const char* text;
        Spans want;
        int selected;
    } cases[] = {
        {false, "30", {{10, 20}, {30, 40}, {40, 50}}, 1},  // gap [20, 40]
        {true, "30", {{10, 20}, {20, 30}, {40, 50}}, 1},
        {true, "5", {{0, 5}, {10, 20}, {40, 50}}, 0},      // gap [0, 10]
        {false, "55", {{10, 20}, {40, 50}, {55, 60}}, 2},  // gap [50, 60]
        {true, "15", {{10, 15}, {40, 50}}, 0},             // inside a range: edits that one
        {false, "45", {{10, 20}, {45, 50}}, 1},
        {false, "-20", {{0, 10}, {10, 20}, {40, 50}}, 0},  // clamped to the source start
        {true, "9999", {{10, 20}, {40, 50}, {50, 60}}, 2},
    };
    for (const Case& c : cases) {
        SetRanges(id, {{10, 20}, {40, 50}});
        ed.doc.selectedRange = -1;
        EXPECT_TRUE(ed.EnterRangeTime(c.isEnd, c.text)) << c.text;
        Spans got = RangesOf(id);
        SCOPED_TRACE(c.text);
        ExpectSpans(got, c.want);
        ExpectWellFormed(got);
        EXPECT_EQ(ed.doc.selectedRange, c.selected);
    }

    // A gap too narrow for a marked range takes nothing.
    SetRanges(id, {{0, 10}, {10.1, 20}});
    ed.doc.selectedRange = -1;
    EXPECT_TRUE(ed.EnterRangeTime(true, "10.05"));
    ExpectSpans(RangesOf(id), {{0, 10}, {10.1, 20}});
    EXPECT_EQ(ed.doc.selectedRange, -1);
}

TEST_F(EditorTest, MarkingNeedsAnActiveMedia) {
    ed.MarkIn();
    ed.MarkOut();
    ed.DragSelect(0, 10);
    EXPECT_FALSE(ed.EnterRangeTime(false, "10"));
    EXPECT_TRUE(ed.undoStack.empty());
    EXPECT_TRUE(ed.doc.ranges.empty());
}

}  // namespace
}  // namespace zx::core
