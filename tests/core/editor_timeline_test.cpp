// The timeline, the playheads, the play modes and the clock tick.
#include <gtest/gtest.h>

#include <string>

#include "editor_fixture.h"

namespace zx::core {
namespace {

using testing::EditorTest;

// Checks how ranges become clips, how clips are moved, trimmed and deleted, and how playheads and
// playback move over the source and the timeline. Most tests set `ed.doc` directly, call one
// operation and compare the exact position, mode or message. Clips lie end to end, so a clip's
// timeline start is the sum of the lengths before it, while its `s` and `e` are source times.
// `timelineView` decides which playhead the frame steps and keyframe jumps move. Playback advances
// only through `Tick`, so the tests control its clock.
TEST_F(EditorTest, RangesLongEnoughBecomeClips) {
    const int id = Source60();
    ed.doc.modified = false;
    // The first range is only 0.12 s long and is dropped; the second gives a 5 s clip.
    SetRanges(id, {{1, 1.12}, {10, 15}});
    ed.AddRangesToTimeline();
    ASSERT_EQ(ed.doc.clips.size(), 1u);
    EXPECT_EQ(ed.doc.clips[0].id, 100);
    EXPECT_EQ(ed.doc.clips[0].videoId, id);
    EXPECT_EQ(ed.doc.clips[0].s, 10);
    EXPECT_EQ(ed.doc.clips[0].e, 15);
    EXPECT_EQ(ed.doc.selectedClipId, 100);
    EXPECT_EQ(ed.doc.statusText, "구간 1 — 타임라인에 추가됨 (00:05.00)");
    EXPECT_TRUE(ed.doc.modified);
    EXPECT_EQ(RangesOf(id).size(), 2u);  // the ranges stay on the source

    // The empty range at 70 is skipped. The last one runs past the 60 s source and is still taken
    // uncut: 2 + 62.5 = 64.5 s, shown as 01:04.50.
    SetRanges(id, {{0, 2}, {70, 70}, {3, 65.5}});
    ed.AddRangesToTimeline();
    ASSERT_EQ(ed.doc.clips.size(), 3u);
    EXPECT_EQ(ed.doc.selectedClipId, 102);
    EXPECT_EQ(ed.doc.statusText, "구간 2개 — 타임라인에 추가됨 (01:04.50)");

    SetLanguage("en");
    SetRanges(id, {{20, 22}});
    ed.AddRangesToTimeline();
    // For a single clip the number is its place on the timeline, here the fourth. For several
    // clips, as below, it is how many were added.
    EXPECT_EQ(ed.doc.statusText, "Segment 4 — added to timeline (00:02.00)");
    SetRanges(id, {{20, 22}, {30, 31}});
    ed.AddRangesToTimeline();
    EXPECT_EQ(ed.doc.statusText, "Segment 2 segments — added to timeline (00:03.00)");
    EXPECT_NEAR(ed.TimelineLength(), 5 + 64.5 + 2 + 3, 1e-9);
}

TEST_F(EditorTest, AddingToTheTimelineNeedsRanges) {
    ed.AddRangesToTimeline();
    EXPECT_EQ(ed.doc.statusText, "먼저 구간을 지정하세요");
    const int id = Source60();
    ed.AddRangesToTimeline();
    // Without any range the call returns before it records an undo step.
    EXPECT_TRUE(ed.undoStack.empty());
    SetRanges(id, {{1, 1.1}});
    SetLanguage("en");
    // Emptied so that the message checked below must come from this call.
    ed.doc.statusText.clear();
    ed.AddRangesToTimeline();  // only too-short ranges: the step is recorded, nothing added
    EXPECT_EQ(ed.doc.statusText, "Set a segment first");
    EXPECT_TRUE(ed.doc.clips.empty());
    EXPECT_EQ(ed.undoStack.size(), 1u);
}

TEST_F(EditorTest, ClipsAreDeletedMovedAndSwapped) {
    const int id = Source60();
    SetRanges(id, {{0, 1}, {2, 4}, {5, 8}});
    ed.AddRangesToTimeline();  // clips 100, 101, 102; 102 selected
    auto order = [&] {
        std::vector<int> ids;
        for (const Clip& c : ed.doc.clips) ids.push_back(c.id);
        return ids;
    };
    // The move swaps the clip with the one at the target place: 102 changes places with 100 and
    // 101 stays. Taking it out and inserting it would give 102, 100, 101.
    ed.MoveSelectedClip(-2);
    EXPECT_EQ(order(), (std::vector<int>{102, 101, 100}));
    const std::size_t steps = ed.undoStack.size();
    ed.MoveSelectedClip(-1);  // would leave the timeline
    ed.SwapClips(0, 3);
    ed.SwapClips(1, 1);
    ed.SwapClips(-1, 0);
    // Rejected moves and swaps, including a clip with itself, must not leave an empty step in the
    // history.
    EXPECT_EQ(ed.undoStack.size(), steps);
    ed.SwapClips(0, 2);
    EXPECT_EQ(order(), (std::vector<int>{100, 101, 102}));
    // Clips 100 and 101 last 1 s and 2 s, so the third starts at 3.
    EXPECT_EQ(ed.ClipStart(2), 3);

    // 6 is the full length, 1 + 2 + 3. Clip 102 is still selected, since the selection holds an id
    // and not a place, and deleting it leaves 3 s.
    ed.doc.timelinePos = 6;
    ed.DeleteSelectedClip();
    EXPECT_EQ(order(), (std::vector<int>{100, 101}));
    EXPECT_EQ(ed.doc.selectedClipId, -1);
    EXPECT_EQ(ed.doc.timelinePos, 3);  // kept inside the shorter timeline
    EXPECT_EQ(ed.doc.statusText, "구간을 삭제했습니다");
    ed.MoveSelectedClip(1);
    ed.DeleteSelectedClip();
    // The two extra steps are the successful swap and the delete; with nothing selected, the last
    // two calls record none.
    EXPECT_EQ(ed.undoStack.size(), steps + 2);
}

TEST_F(EditorTest, TrimKeepsHalfASecondAndStaysInsideTheSource) {
    const int id = Source60();
    // The rows run in order on the same clip, so each starts from the previous result. For
    // example, 29.9 as a start against the end at 30 is pulled back to 29.5 to keep half a second.
    struct Case {
        bool isEnd;
        double t;
        double s, e;
    } cases[] = {
        {true, 0.2, 0, 0.5}, {true, 100, 0, 60},      {true, 30, 0, 30},
        {false, -4, 0, 30},  {false, 29.9, 29.5, 30}, {false, 10, 10, 30},
    };
    ed.doc.clips.push_back(Clip{100, id, 0, 10});
    for (const Case& c : cases) {
        ed.TrimClip(0, c.isEnd, c.t);
        EXPECT_NEAR(ed.doc.clips[0].s, c.s, 1e-9) << c.t;
        EXPECT_NEAR(ed.doc.clips[0].e, c.e, 1e-9) << c.t;
    }
    // Media gone: the clip's own end is the limit.
    ed.doc.clips.push_back(Clip{101, 999, 2, 4});
    // Medium 999 doesn't exist, so there is no duration to extend into and 10 is cut back to 4.
    ed.TrimClip(1, true, 10);
    EXPECT_EQ(ed.doc.clips[1].e, 4);
    const std::size_t steps = ed.undoStack.size();
    ed.TrimClip(2, true, 1);
    ed.TrimClip(-1, true, 1);
    EXPECT_EQ(ed.undoStack.size(), steps);
}

TEST_F(EditorTest, ZoomIsClampedAndFitsTheWidth) {
    ed.ZoomBy(100);
    EXPECT_FLOAT_EQ(ed.doc.zoom, 5.0f);
    // 5 × 0.001 = 0.005, which is raised to the lower limit.
    ed.ZoomBy(0.001f);
    EXPECT_FLOAT_EQ(ed.doc.zoom, 0.3f);
    ed.ZoomBy(2);
    EXPECT_FLOAT_EQ(ed.doc.zoom, 0.6f);

    ed.ZoomToFit(800);  // no clips: unchanged
    EXPECT_FLOAT_EQ(ed.doc.zoom, 0.6f);
    const int id = Source60();
    ed.doc.clips = {Clip{100, id, 0, 30}, Clip{101, id, 30, 60}};
    ed.ZoomToFit(800);  // (800 - 16 - 20 - 6) / (60 × 6.2)
    EXPECT_NEAR(ed.doc.zoom, 758.0 / 372.0, 1e-6);
    // 40 - 42 is negative, and no zoom can be derived from it.
    ed.ZoomToFit(40);  // no room left: unchanged
    EXPECT_NEAR(ed.doc.zoom, 758.0 / 372.0, 1e-6);
    ed.doc.clips = {Clip{100, id, 0, 1}};
    // (2000 - 42) / 6.2 is about 316, so the upper limit applies.
    ed.ZoomToFit(2000);
    EXPECT_FLOAT_EQ(ed.doc.zoom, 5.0f);
    // Zoom is a view setting and records no undo steps.
    EXPECT_TRUE(ed.undoStack.empty());
}

// A step moves by one frame of the medium on screen (the player steps one decoded frame), and
// by 1/30 s while the frame rate is unknown; on the timeline the clip under the playhead
// decides.
TEST_F(EditorTest, AFrameStepIsOneFrameOfTheMediumOnScreen) {
    // The divisor is written as 29.97f because the medium stores a float. Dividing by the double
    // 29.97 would differ by about 2.3e-9 after three steps, more than the tolerance.
    const struct {
        float fps;
        double step;
    } kCases[] = {{25, 1.0 / 25}, {29.97f, 1.0 / 29.97f}, {60, 1.0 / 60}, {0, 1.0 / 30}};
    for (const auto& c : kCases) {
        const int id = AddReady(std::to_string(c.fps) + ".mp4", 20, c.fps);
        ed.SelectMedia(id);
        ed.SeekSource(5);
        ed.StepFrames(3);
        EXPECT_NEAR(ed.doc.sourcePos, 5 + 3 * c.step, 1e-9) << c.fps;
        ed.StepFrames(-1);
        EXPECT_NEAR(ed.doc.sourcePos, 5 + 2 * c.step, 1e-9) << c.fps;
    }
    const int slow = AddReady("slow.mkv", 20, 25);
    const int fast = AddReady("fast.mp4", 20, 60);
    // The clips cover 0 to 4 and 4 to 6 on the timeline, so position 1 uses 25 fps and position 5
    // uses 60 fps.
    ed.doc.clips = {Clip{100, slow, 0, 4}, Clip{101, fast, 10, 12}};
    ed.SeekTimeline(1);
    ed.StepFrames(1);
    EXPECT_NEAR(ed.doc.timelinePos, 1 + 1.0 / 25, 1e-9);
    ed.SeekTimeline(5);
    ed.StepFrames(-2);
    EXPECT_NEAR(ed.doc.timelinePos, 5 - 2.0 / 60, 1e-9);
}

TEST_F(EditorTest, SeekingAndSteppingClampToTheSourceAndTimeline) {
    const int id = AddReady("a.mp4", 20, 25);
    ed.doc.clips = {Clip{100, id, 0, 4}, Clip{101, id, 10, 12}};
    ed.doc.playMode = PlayMode::PlaySource;
    ed.SeekSource(25);
    EXPECT_EQ(ed.doc.sourcePos, 20);
    // A seek stops playback, even when its target had to be clamped.
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    ed.SeekSource(-1);
    EXPECT_EQ(ed.doc.sourcePos, 0);
    ed.StepFrames(1);
    EXPECT_DOUBLE_EQ(ed.doc.sourcePos, 1.0 / 25);
    ed.StepFrames(-5);
    EXPECT_EQ(ed.doc.sourcePos, 0);

    ed.SeekTimeline(100);
    EXPECT_EQ(ed.doc.timelinePos, 6);
    EXPECT_TRUE(ed.doc.timelineView);
    // Seeking on the timeline switched the view, so this step moves the timeline playhead and
    // leaves the source one at 0.
    ed.StepFrames(-3);
    EXPECT_DOUBLE_EQ(ed.doc.timelinePos, 6 - 3.0 / 25);
    EXPECT_DOUBLE_EQ(ed.doc.sourcePos, 0);

    // Following the player sets the position like a seek but keeps the mode, otherwise every
    // position update would stop playback.
    ed.doc.playMode = PlayMode::PlayTimeline;
    ed.FollowTimelinePlayback(3);
    EXPECT_EQ(ed.doc.timelinePos, 3);
    EXPECT_EQ(ed.doc.playMode, PlayMode::PlayTimeline);
    ed.FollowTimelinePlayback(-2);
    EXPECT_EQ(ed.doc.timelinePos, 0);
    // 5.99 is close enough to the length of 6 to count as the end: the playhead snaps to it and
    // playback stops.
    ed.FollowTimelinePlayback(5.99);
    EXPECT_EQ(ed.doc.timelinePos, 6);
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);

    ed.doc.timelineView = false;
    ed.ShowTimelineStart();
    EXPECT_EQ(ed.doc.timelinePos, 0);
    EXPECT_TRUE(ed.doc.timelineView);
}

TEST_F(EditorTest, JumpKeyframeOnTheSource) {
    const int id = AddReady("a.mp4", 40);
    ed.SelectMedia(id);
    struct Case {
        double from;
        int dir;
        // Without keyframes the jumps go to multiples of 5 s, strictly before or after the
        // playhead, and are limited to 0 and the 40 s duration.
        double to;
    } noKeyframes[] = {{12.3, 1, 15}, {15, 1, 20}, {15, -1, 10}, {12.3, -1, 10},
                       {0, -1, 0},    {38, 1, 40}, {2, -1, 0}};
    for (const Case& c : noKeyframes) {
        ed.doc.sourcePos = c.from;
        ed.JumpKeyframe(c.dir);
        EXPECT_DOUBLE_EQ(ed.doc.sourcePos, c.to) << c.from << " " << c.dir;
    }
    ed.FindMedia(id)->keyframes = {0, 4, 8, 12};
    // A jump never stays on the keyframe it starts from, and 4.00005 counts as being on 4. After
    // the last keyframe, a forward jump goes to the end of the source.
    Case withKeyframes[] = {{4, 1, 8},   {4.00005, 1, 8}, {4, -1, 0},
                            {13, 1, 40}, {0, -1, 0},      {9, -1, 8}};
    for (const Case& c : withKeyframes) {
        ed.doc.sourcePos = c.from;
        ed.doc.playMode = PlayMode::PlaySource;
        ed.JumpKeyframe(c.dir);
        EXPECT_DOUBLE_EQ(ed.doc.sourcePos, c.to) << c.from << " " << c.dir;
        EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    }
}

TEST_F(EditorTest, JumpKeyframeOnTheTimelineVisitsClipStartsAndInnerKeyframes) {
    const int id = AddReady("a.mp4", 40);
    ed.FindMedia(id)->keyframes = {0, 2, 5, 6, 9};
    // A keyframe k maps to clip start + k - s: keyframe 5 in the first clip is 0 + 5 - 2 = 3, and
    // 9 in the second is 4 + 9 - 5 = 8. Keyframes outside a clip's span give no target.
    ed.doc.clips = {Clip{100, id, 2, 6}, Clip{101, id, 5, 10}};
    // Targets: 0 (clip 1), 3 (keyframe 5), 4 (clip 2), 5 (keyframe 6), 8 (keyframe 9), 9 (end).
    ed.doc.timelineView = true;
    const double forward[] = {3, 4, 5, 8, 9, 9};  // past the end: clamped to the length
    for (double want : forward) {
        ed.JumpKeyframe(1);
        EXPECT_DOUBLE_EQ(ed.doc.timelinePos, want);
    }
    ed.doc.timelinePos = 9;
    const double backward[] = {8, 5, 4, 3, 0, 0};
    for (double want : backward) {
        ed.JumpKeyframe(-1);
        EXPECT_DOUBLE_EQ(ed.doc.timelinePos, want);
    }
}

TEST_F(EditorTest, PlaySourceRunsToTheEndAtTheSpeed) {
    const int id = AddReady("a.mp4", 1.0);
    ed.SelectMedia(id);
    ed.doc.sourcePos = 1.0;
    ed.TogglePlaySource();  // at the end: restarts from 0
    EXPECT_EQ(ed.doc.playMode, PlayMode::PlaySource);
    EXPECT_EQ(ed.doc.sourcePos, 0);
    ed.doc.speed = 2.0;
    ed.Tick(0.05);
    EXPECT_DOUBLE_EQ(ed.doc.sourcePos, 0.1);
    // The cap applies to clock time before the speed: 0.1 × 2 = 0.2, added to 0.1.
    ed.Tick(5);  // capped at 0.1 s of clock
    EXPECT_DOUBLE_EQ(ed.doc.sourcePos, 0.3);
    // While the playhead is held, ticks don't move it, yet the mode stays on.
    ed.playheadHeld = true;
    ed.Tick(0.1);
    EXPECT_DOUBLE_EQ(ed.doc.sourcePos, 0.3);
    ed.playheadHeld = false;
    const int before = changed;
    int ticks = 0;
    while (ed.doc.playMode == PlayMode::PlaySource && ticks < 100) {
        ed.Tick(0.1);
        ++ticks;
    }
    // Each tick adds 0.2: 0.5, 0.7, 0.9, then 1.1, which is clamped to 1.0 and ends playback.
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(changed - before, ticks);  // a repaint request on every tick
    EXPECT_EQ(ed.doc.sourcePos, 1.0);    // exactly at the end
    ed.TogglePlaySource();
    ed.TogglePlaySource();
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
}

TEST_F(EditorTest, RangePlaybackLoopsOrStopsAtTheRangeEnd) {
    const int id = Source60();
    ed.ToggleLoopRange();
    EXPECT_EQ(ed.doc.statusText, "먼저 구간을 지정하세요");
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    // With 0.1 s ticks the third one would reach 10.3, past the end at 10.25. The loop drops the
    // excess and restarts exactly at 10.
    SetRanges(id, {{10, 10.25}});
    ed.doc.selectedRange = 0;
    // Range playback runs on the source, so it has to leave the timeline view.
    ed.doc.timelineView = true;
    ed.ToggleLoopRange();
    EXPECT_EQ(ed.doc.playMode, PlayMode::LoopRange);
    EXPECT_EQ(ed.doc.sourcePos, 10);
    EXPECT_FALSE(ed.doc.timelineView);
    ed.Tick(0.1);
    ed.Tick(0.1);
    EXPECT_DOUBLE_EQ(ed.doc.sourcePos, 10.2);
    ed.Tick(0.1);  // reaches the end: back to the start
    EXPECT_EQ(ed.doc.sourcePos, 10);
    ed.ToggleLoopRange();
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);

    ed.doc.sourcePos = 10.1;
    ed.TogglePlayRange();  // inside: plays on from there
    EXPECT_EQ(ed.doc.playMode, PlayMode::PlayRange);
    EXPECT_EQ(ed.doc.sourcePos, 10.1);
    // 10.2, then 10.3, which is clamped to the range end.
    ed.Tick(0.1);
    ed.Tick(0.1);
    EXPECT_EQ(ed.doc.sourcePos, 10.25);
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    ed.TogglePlayRange();  // at the end: from the start again
    EXPECT_EQ(ed.doc.sourcePos, 10);
    ed.doc.selectedRange = -1;
    ed.Tick(0.1);  // the selection vanished under it
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    SetLanguage("en");
    ed.TogglePlayRange();
    EXPECT_EQ(ed.doc.statusText, "Set a segment first");
}

TEST_F(EditorTest, TimelinePlaybackStopsAtItsLength) {
    ed.TogglePlayTimeline();
    EXPECT_EQ(ed.doc.statusText, "타임라인이 비어 있습니다");
    SetLanguage("en");
    ed.TogglePlayTimeline();
    EXPECT_EQ(ed.doc.statusText, "Timeline is empty");
    const int id = Source60();
    ed.doc.clips = {Clip{100, id, 0, 0.1}, Clip{101, id, 5, 5.05}};
    // The clips last 0.1 s and 0.05 s, so the playhead is at the end and playback restarts from 0.
    ed.doc.timelinePos = 0.15;
    ed.TogglePlayTimeline();
    EXPECT_EQ(ed.doc.playMode, PlayMode::PlayTimeline);
    EXPECT_TRUE(ed.doc.timelineView);
    EXPECT_EQ(ed.doc.timelinePos, 0);
    ed.Tick(0.1);
    EXPECT_EQ(ed.doc.playMode, PlayMode::PlayTimeline);
    ed.Tick(0.1);
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    // 5.05 - 5 isn't exactly 0.05 in doubles, so the expected value is the computed length and not
    // 0.15.
    EXPECT_DOUBLE_EQ(ed.doc.timelinePos, ed.TimelineLength());
}

}  // namespace
}  // namespace zx::core
