// A project file can carry any numbers. Whatever a loaded document holds, the operations must
// neither crash nor hang, and the playheads they write must stay finite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor_fixture.h"

namespace zx::core {
namespace {

using testing::EditorTest;

// Feeds the editor NaN, infinite, negative, huge and top-of-range values and checks that its state
// stays usable. The broad test loads one bad document after another, runs `Exercise` on it and
// then calls `ExpectFinitePlayheads`, once for the edited state and once after a run of undos. The
// tests after it pin down single fallbacks with exact results. They share the fixture's `ed`, so a
// step inside a test starts from what the previous step left.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

MediaItem Media(int id, double dur) {
    MediaItem m;
    m.id = id;
    m.name = "m" + std::to_string(id);
    m.path = "/m/" + m.name;
    m.dur = dur;
    return m;
}

// Runs every operation once or a few times; returns how many ticks playback took to stop.
int Exercise(EditorState& ed) {
    ed.SeekSource(5);
    ed.MarkIn();
    ed.SeekSource(kInf);
    ed.MarkOut();
    ed.DragSelect(kNan, 3);
    ed.DragSelect(-kInf, kInf);
    ed.DragRangeStart(kInf);
    ed.DragRangeEnd(-kInf);
    ed.MoveRange(kNan);
    // 1e308 is finite, so a plain finiteness check lets it through; the range limits have to hold
    // it back.
    ed.MoveRange(1e308);
    ed.NudgeRange(true, kInf);
    ed.NudgeRange(false, kNan);
    // The hour field has twenty digits, more than a 64-bit integer can hold.
    ed.EnterRangeTime(true, "99999999999999999999:00:00");
    ed.EnterRangeTime(false, "1e300");
    ed.AddRangesToTimeline();
    ed.TrimClip(0, true, kInf);
    ed.TrimClip(0, false, kNan);
    ed.ZoomBy(std::numeric_limits<float>::infinity());
    ed.ZoomBy(1.5f);
    ed.ZoomToFit(800);
    ed.SeekTimeline(kNan);
    ed.StepFrames(3);
    ed.JumpKeyframe(1);
    ed.JumpKeyframe(-1);
    ed.FollowTimelinePlayback(kNan);
    ed.SplitEqual(ed.doc.activeId, 5);
    ed.SplitInterval(ed.doc.activeId, 0.15);
    ed.AddRangesToTimeline();
    // The int extremes catch a target index computed as position plus delta, which could overflow
    // before any bounds check.
    ed.MoveSelectedClip(std::numeric_limits<int>::min());
    ed.MoveSelectedClip(std::numeric_limits<int>::max());
    ed.SwapClips(std::numeric_limits<int>::max(), 0);
    int ticks = 0;
    for (auto toggle : {&EditorState::TogglePlaySource, &EditorState::ToggleLoopRange,
                        &EditorState::TogglePlayRange, &EditorState::TogglePlayTimeline}) {
        (ed.*toggle)();
        // The cap ends modes that don't stop by themselves: loop playback wraps for ever, and a
        // tiny speed hardly moves the playhead.
        for (int i = 0; i < 100000 && ed.doc.playMode != PlayMode::Stopped; ++i) {
            ed.Tick(0.1);
            ++ticks;
        }
        // A mode cut off by the cap would still be running, and the next toggle has to start from
        // a stopped editor.
        ed.doc.playMode = PlayMode::Stopped;
    }
    ed.Tick(kNan);
    ed.Tick(-kInf);
    ed.Undo();
    ed.Redo();
    return ticks;
}

// Both kinds of check are needed, because positive infinity passes the `>= 0` test. EXPECT rather
// than ASSERT lets one run report every bad field.
void ExpectFinitePlayheads(const EditorState& ed) {
    EXPECT_TRUE(std::isfinite(ed.doc.sourcePos)) << ed.doc.sourcePos;
    EXPECT_TRUE(std::isfinite(ed.doc.timelinePos)) << ed.doc.timelinePos;
    EXPECT_TRUE(std::isfinite(ed.doc.zoom)) << ed.doc.zoom;
    EXPECT_GE(ed.doc.sourcePos, 0);
    EXPECT_GE(ed.doc.timelinePos, 0);
}

TEST_F(EditorTest, HostileDocumentsDoNotBreakTheOperations) {
    // Each row spoils medium 10, its first range, the first clip, the speed and the zoom. Medium
    // 11 and its clip stay valid, so good and bad entries are mixed in one document.
    struct Case {
        const char* what;
        double dur, speed, rangeS, rangeE, clipS, clipE;
        float zoom;
    } cases[] = {
        {"nan everywhere", kNan, kNan, kNan, kNan, kNan, kNan, std::nanf("")},
        {"infinite", kInf, kInf, -kInf, kInf, 0, kInf, std::numeric_limits<float>::infinity()},
        {"huge", 1e300, 1e300, 0, 1e300, 0, 1e300, 1e30f},
        {"negative", -50, -2, -10, -5, -3, -1, -4},
        {"zero speed", 60, 0, 10, 20, 0, 10, 0},
        {"tiny speed", 60, 1e-300, 10, 20, 0, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorSnapshot s;
        s.media = {Media(10, c.dur), Media(11, 30)};
        // NaN compares false with every number, so this list has no valid sort order for a
        // keyframe search to rely on.
        s.media[0].keyframes = {kNan, 1, kInf};
        s.activeId = 10;
        s.ranges[10] = {Range{c.rangeS, c.rangeE}, Range{kNan, 1}};
        s.selectedRange = 0;
        s.clips = {Clip{100, 10, c.clipS, c.clipE}, Clip{101, 11, 0, 5}};
        s.speed = c.speed;
        s.zoom = c.zoom;
        ed.LoadDocument(s);
        Exercise(ed);
        ExpectFinitePlayheads(ed);
        // The states kept in the history came from the same bad document, so restoring them must
        // give finite playheads too. Loading clears the history, so these undos can't reach an
        // earlier case.
        for (int i = 0; i < 30; ++i) ed.Undo();
        ExpectFinitePlayheads(ed);
    }
}

TEST_F(EditorTest, UnusableDurationsMakeAnEntryNotReady) {
    for (double dur : {kNan, kInf, -kInf, -1.0, 0.0}) {
        MediaItem m = Media(10, dur);
        EXPECT_FALSE(IsReady(m)) << dur;
        EXPECT_EQ(UsableDuration(m), 0) << dur;
    }
    EditorSnapshot s;
    s.media = {Media(10, kNan)};
    s.activeId = 10;
    ed.LoadDocument(s);
    ed.SeekSource(5);
    // A usable duration of 0 leaves 0 as the only position, so the seek to 5 ends there.
    EXPECT_EQ(ed.doc.sourcePos, 0);
    ed.OpenSplit(10);
    EXPECT_EQ(ed.doc.statusText, "아직 분석 중인 미디어입니다");
    ed.SeekSource(3);
    ed.MarkIn();  // no room on a source without a usable length
    EXPECT_TRUE(RangesOf(10).empty());
}

TEST_F(EditorTest, OddSpeedsStillPlayForward) {
    const int id = Source60();
    for (double speed : {kNan, -1.0, 0.0, kInf}) {
        ed.doc.speed = speed;
        ed.doc.sourcePos = 0;
        ed.TogglePlaySource();
        ed.Tick(0.1);
        EXPECT_DOUBLE_EQ(ed.doc.sourcePos, 0.1) << speed;  // as at speed 1
        EXPECT_EQ(ed.doc.playMode, PlayMode::PlaySource);
        // Without this, the next toggle would stop playback instead of starting it.
        ed.doc.playMode = PlayMode::Stopped;
    }
    // 1e300 is finite and therefore used as it is: one tick moves 1e299 s. Taking off the 10 s
    // range length repeatedly would never get back inside, so the wrap has to go straight to the
    // start.
    ed.doc.speed = 1e300;
    SetRanges(id, {{10, 20}});
    ed.doc.selectedRange = 0;
    ed.ToggleLoopRange();
    ed.Tick(0.1);
    EXPECT_EQ(ed.doc.sourcePos, 10);  // wrapped, not run off
    EXPECT_EQ(ed.doc.playMode, PlayMode::LoopRange);
}

TEST_F(EditorTest, NonFiniteRangesAndClipsCountAsEmpty) {
    const int id = Source60();
    SetRanges(id, {{kNan, 5}, {10, kInf}, {20, 25}});
    ed.AddRangesToTimeline();
    ASSERT_EQ(ed.doc.clips.size(), 1u);
    EXPECT_EQ(ed.doc.clips[0].s, 20);
    ed.doc.clips.push_back(Clip{500, id, 0, kInf});
    ed.doc.clips.push_back(Clip{501, id, kNan, 3});
    // Only the 20 to 25 clip counts: 5 + 0 + 0.
    EXPECT_EQ(ed.TimelineLength(), 5);
    ed.SeekTimeline(1e9);
    EXPECT_EQ(ed.doc.timelinePos, 5);
    // Index 3 is one past the last clip, so the result is the sum of all three lengths.
    EXPECT_EQ(ed.ClipStart(3), 5);
}

TEST_F(EditorTest, ATimelineOfAbsurdClipsKeepsFinitePositions) {
    const int id = Source60();
    // Two lengths of 1e308 add up to 2e308, which is beyond the largest double and would become
    // infinity in a plain sum.
    ed.doc.clips = {Clip{100, id, 0, 1e308}, Clip{101, id, 0, 1e308}, Clip{102, id, 0, 1}};
    EXPECT_TRUE(std::isfinite(ed.TimelineLength()));
    EXPECT_TRUE(std::isfinite(ed.ClipStart(3)));
    ed.doc.timelineView = true;
    for (int i = 0; i < 5; ++i) ed.JumpKeyframe(1);
    ed.StepFrames(1);
    ed.SeekTimeline(std::numeric_limits<double>::infinity());
    ed.FollowTimelinePlayback(std::numeric_limits<double>::infinity());
    ExpectFinitePlayheads(ed);
    ed.ZoomToFit(800);
    // The width divided by such a length is practically 0, so the lower zoom limit applies.
    EXPECT_FLOAT_EQ(ed.doc.zoom, 0.3f);
}

TEST_F(EditorTest, ZoomRecoversFromANonFiniteValue) {
    ed.doc.zoom = std::nanf("");
    ed.ZoomBy(2);
    // The NaN zoom is replaced by 1 before the factor is applied: 1 × 2 = 2.
    EXPECT_FLOAT_EQ(ed.doc.zoom, 2.0f);
    ed.ZoomBy(std::nanf(""));
    EXPECT_FLOAT_EQ(ed.doc.zoom, 2.0f);
}

TEST_F(EditorTest, IdsAtTheTopOfTheRangeDoNotOverflow) {
    EditorSnapshot s;
    MediaItem m = Media(std::numeric_limits<int32_t>::max(), 60);
    s.media = {m};
    s.activeId = m.id;
    s.clips = {Clip{std::numeric_limits<int32_t>::max(), m.id, 0, 5}};
    ed.LoadDocument(s);
    // Loading normally puts a counter one above the highest id. Here that would be signed
    // overflow, so the counter stays at the maximum, also after the additions below.
    EXPECT_EQ(ed.nextMediaId, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ed.nextClipId, std::numeric_limits<int32_t>::max());
    ed.AddMedia(ImportRequest{"/a", "a", "", 0});
    ed.AddMedia(ImportRequest{"/b", "b", "", 0});
    SetRanges(m.id, {{0, 1}, {2, 3}});
    ed.AddRangesToTimeline();
    EXPECT_EQ(ed.nextClipId, std::numeric_limits<int32_t>::max());
}

TEST_F(EditorTest, NanSeeksLeaveThePlayheadsAndPlaybackAlone) {
    const int id = Source60();
    ed.doc.clips = {Clip{100, id, 0, 10}};
    ed.SeekTimeline(4);
    ed.TogglePlayTimeline();
    ed.SeekTimeline(kNan);
    EXPECT_EQ(ed.doc.timelinePos, 4);
    // An ordinary seek stops playback; a NaN seek is dropped before it changes anything.
    EXPECT_EQ(ed.doc.playMode, PlayMode::PlayTimeline);
    EXPECT_TRUE(ed.doc.timelineView);

    ed.SeekSource(7);
    ed.TogglePlaySource();
    ed.SeekSource(kNan);
    EXPECT_EQ(ed.doc.sourcePos, 7);
    EXPECT_EQ(ed.doc.playMode, PlayMode::PlaySource);
    // Infinities still clamp to the ends.
    ed.SeekSource(kInf);
    EXPECT_EQ(ed.doc.sourcePos, 60);
    ed.SeekTimeline(-kInf);
    EXPECT_EQ(ed.doc.timelinePos, 0);
}

}  // namespace
}  // namespace zx::core
