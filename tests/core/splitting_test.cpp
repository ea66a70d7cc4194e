/*
 * Tests splitting a video into ranges on two levels. The planning functions turn a duration and a
 * part count or interval into cut points plus an outcome, without an editor. The EditorTest cases
 * then run the same splits through the editor and check what surrounds them: ranges, selection,
 * status text and undo steps. A refused split must leave the ranges and the undo stack as they
 * were.
 */
#include "core/splitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor_fixture.h"

namespace zx::core {
namespace {

using testing::EditorTest;
using testing::Spans;

// There is one cut fewer than parts, so 150 is lowered to 99 parts and 98 cuts, while 1, 0 and -5
// are raised to two parts. Short videos lower the count further: 0.45 seconds asked for 10 parts
// gives 3 parts of 0.15.
TEST(PlanEqualSplit, PartCountIsBetweenTwoAndNinetyNine) {
    struct Case {
        double dur;
        int parts;
        std::size_t cuts;
        SplitOutcome outcome;
    } cases[] = {
        {100, 1, 1, SplitOutcome::Ok},       {100, 0, 1, SplitOutcome::Ok},
        {100, -5, 1, SplitOutcome::Ok},      {100, 150, 98, SplitOutcome::Ok},
        {100, 5, 4, SplitOutcome::Ok},       {0.45, 10, 2, SplitOutcome::Ok},
        {0.2, 5, 0, SplitOutcome::TooShort}, {0, 5, 0, SplitOutcome::Ignored},
        {-1, 5, 0, SplitOutcome::Ignored},
    };
    for (const Case& c : cases) {
        SplitPlan p = PlanEqualSplit(c.dur, c.parts);
        EXPECT_EQ(p.outcome, c.outcome) << c.dur << " " << c.parts;
        EXPECT_EQ(p.points.size(), c.cuts) << c.dur << " " << c.parts;
    }
}

// A cut must lie below the duration minus one second. For 10 seconds at interval 3 the limit is 9,
// so 3 and 6 stay and 9 is dropped. For 1.5 seconds the limit is 0.5, so interval 1 leaves no cut.
TEST(PlanIntervalSplit, AccumulatesCutsBelowTheLastSecond) {
    struct Case {
        double dur, interval;
        std::vector<double> cuts;
        SplitOutcome outcome;
    } cases[] = {
        {10, 3, {3, 6}, SplitOutcome::Ok},           {10, 4.5, {4.5}, SplitOutcome::Ok},
        {1.5, 1, {}, SplitOutcome::IntervalTooLong}, {10, 10, {}, SplitOutcome::IntervalTooLong},
        {10, 0.1, {}, SplitOutcome::Ignored},        {0, 1, {}, SplitOutcome::Ignored},
    };
    for (const Case& c : cases) {
        SplitPlan p = PlanIntervalSplit(c.dur, c.interval);
        EXPECT_EQ(p.outcome, c.outcome) << c.dur << " " << c.interval;
        // Must stop the test on a mismatch, since the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(p.points.size(), c.cuts.size()) << c.dur << " " << c.interval;
        for (std::size_t i = 0; i < c.cuts.size(); ++i) EXPECT_DOUBLE_EQ(p.points[i], c.cuts[i]);
    }
    SplitPlan p = PlanIntervalSplit(10, 0.3);  // added up, so 0.3 steps drift like the sum does
    double b = 0.3;
    for (double cut : p.points) {
        // Compared exactly on purpose: multiplying the interval by an index could differ in the
        // last bits.
        EXPECT_EQ(cut, b);
        b += 0.3;
    }
    EXPECT_LT(p.points.back(), 9.0);
}

TEST(PlanSplit, AbsurdValuesNeitherHangNorAllocateWithoutBound) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(PlanIntervalSplit(1e300, 0.15).outcome, SplitOutcome::TooManyParts);
    // A double stepped by 1 stops growing at 2^53, about 9e15, so a plain loop up to 1e17 would
    // not end.
    EXPECT_EQ(PlanIntervalSplit(1e17, 1).outcome, SplitOutcome::TooManyParts);
    EXPECT_EQ(PlanIntervalSplit(inf, 1).outcome, SplitOutcome::Ignored);
    EXPECT_EQ(PlanIntervalSplit(nan, 1).outcome, SplitOutcome::Ignored);
    EXPECT_EQ(PlanIntervalSplit(100, nan).outcome, SplitOutcome::Ignored);
    EXPECT_EQ(PlanIntervalSplit(100, inf).outcome, SplitOutcome::IntervalTooLong);
    EXPECT_EQ(PlanEqualSplit(inf, 5).outcome, SplitOutcome::Ignored);
    EXPECT_EQ(PlanEqualSplit(nan, 5).outcome, SplitOutcome::Ignored);
    // The part count bounds an equal split, so even a huge finite duration is accepted.
    SplitPlan big = PlanEqualSplit(1e300, 4);
    ASSERT_EQ(big.outcome, SplitOutcome::Ok);
    EXPECT_DOUBLE_EQ(big.points[0], 2.5e299);
    // Right at the limit the split is still made.
    SplitPlan edge = PlanIntervalSplit(0.15 * static_cast<double>(kMaxSplitRanges - 10) + 1, 0.15);
    EXPECT_EQ(edge.outcome, SplitOutcome::Ok);
    EXPECT_LT(edge.points.size(), kMaxSplitRanges);
}

TEST_F(EditorTest, SplitEqualReplacesAllRangesAndSelectsTheFirst) {
    const int other = AddReady("other.mp4", 30);
    const int id = AddReady("long.mp4", 100);
    ed.SelectMedia(other);
    SetRanges(id, {{1, 2}, {50, 60}});
    // These values differ from what the split must set, so each reset checked below is a real
    // change.
    ed.doc.sourcePos = 7;
    ed.doc.timelineView = true;
    ed.doc.playMode = PlayMode::PlayTimeline;
    ed.doc.modified = false;
    // Taken after the setup, so that only the split itself is counted.
    const std::size_t steps = ed.undoStack.size();

    ed.SplitEqual(id, 4);
    ExpectSpans(RangesOf(id), {{0, 25}, {25, 50}, {50, 75}, {75, 100}});
    EXPECT_EQ(ed.doc.activeId, id);
    EXPECT_EQ(ed.doc.selectedRange, 0);
    EXPECT_EQ(ed.doc.sourcePos, 0);
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    EXPECT_FALSE(ed.doc.timelineView);
    EXPECT_TRUE(ed.doc.modified);
    EXPECT_EQ(ed.doc.statusText, "구간 4개로 나눴습니다 — Enter 로 타임라인에 추가");
    EXPECT_EQ(ed.undoStack.size(), steps + 1);

    SetLanguage("en");
    ed.SplitEqual(id, 150);
    EXPECT_EQ(RangesOf(id).size(), 99u);
    EXPECT_EQ(ed.doc.statusText, "Ranges: 99 created — press Enter to add to timeline");
    ed.SplitEqual(id, 1);
    EXPECT_EQ(RangesOf(id).size(), 2u);

    // Three splits made three undo steps, so three undos lead back to the ranges set before the
    // first one.
    ed.Undo();
    ed.Undo();
    ed.Undo();
    ExpectSpans(RangesOf(id), {{1, 2}, {50, 60}});
}

TEST_F(EditorTest, SplitRefusesWhatItCannotDo) {
    const int tiny = AddReady("tiny.mp4", 0.2);
    ed.SplitEqual(tiny, 3);
    EXPECT_EQ(ed.doc.statusText, "영상이 너무 짧아 나눌 수 없습니다");
    const int shortOne = AddReady("short.mp4", 1.5);
    // Interval 1 is shorter than the 1.5 second video, yet its only cut would fall in the last
    // second, so it gets the same message as an interval that is too long.
    ed.SplitInterval(shortOne, 1);
    EXPECT_EQ(ed.doc.statusText, "간격이 영상 길이보다 깁니다");
    SetLanguage("en");
    ed.SplitInterval(shortOne, 1.5);
    EXPECT_EQ(ed.doc.statusText, "The interval is longer than the video");
    ed.SplitEqual(tiny, 3);
    EXPECT_EQ(ed.doc.statusText, "The video is too short to split");

    const int pending = ed.AddMedia(ImportRequest{"/p.mp4", "p.mp4", "MP4", 1});
    // Cleared so that a message from any of the silent refusals below would show up.
    ed.doc.statusText.clear();
    const std::size_t steps = ed.undoStack.size();
    ed.SplitInterval(shortOne, 0.1);  // below the minimum: silently nothing
    ed.SplitEqual(pending, 3);        // still analysing
    ed.SplitInterval(pending, 3);
    ed.SplitEqual(4242, 3);
    ed.ApplySplitPoints(shortOne, {});
    EXPECT_EQ(ed.doc.statusText, "");
    EXPECT_EQ(ed.undoStack.size(), steps);
    EXPECT_TRUE(RangesOf(shortOne).empty());
}

TEST_F(EditorTest, SplitIntervalAndDemoSplits) {
    const int id = AddReady("ten.mp4", 10);
    ed.SplitInterval(id, 3);
    // The last part takes the remainder and is 4 seconds long, because a cut at 9 is not made.
    ExpectSpans(RangesOf(id), {{0, 3}, {3, 6}, {6, 10}});
    ed.SplitInterval(id, 4.5);
    ExpectSpans(RangesOf(id), {{0, 4.5}, {4.5, 10}});
    const int shortOne = AddReady("short.mp4", 0.45);
    ed.SplitEqual(shortOne, 10);
    ExpectSpans(RangesOf(shortOne), {{0, 0.15}, {0.15, 0.30}, {0.30, 0.45}});

    ed.LoadDemo();
    // Demo media 1 lasts 504 seconds, so each quarter is 126 seconds, and each range then becomes
    // one clip.
    ed.SplitEqual(1, 4);
    ExpectSpans(RangesOf(1), {{0, 126}, {126, 252}, {252, 378}, {378, 504}});
    ed.AddRangesToTimeline();
    EXPECT_EQ(ed.doc.clips.size(), 4u);
}

TEST_F(EditorTest, SplittingAnAbsurdDurationIsRefusedQuickly) {
    const int id = AddReady("huge.mp4", 1e300);
    ed.doc.statusText.clear();
    ed.SplitInterval(id, 0.15);
    EXPECT_TRUE(RangesOf(id).empty());
    EXPECT_TRUE(ed.undoStack.size() <= 1u);  // only the import
    ed.SplitEqual(id, 3);
    EXPECT_EQ(RangesOf(id).size(), 3u);
    // n cuts make n + 1 ranges, so this list would go one over the limit. It is refused as a whole
    // and the three ranges from the split above stay.
    std::vector<double> many(kMaxSplitRanges, 1.0);
    const std::size_t steps = ed.undoStack.size();
    ed.ApplySplitPoints(id, many);
    EXPECT_EQ(ed.undoStack.size(), steps);
    EXPECT_EQ(RangesOf(id).size(), 3u);
}

}  // namespace
}  // namespace zx::core
