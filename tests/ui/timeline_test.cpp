// The timeline on the real editor model: clips to scale, reordering by drag as one undo step,
// clicks and scrubbing, trims at the 0.5 s limit, zoom limits and fit, wheel scrolling, the
// ruler, the position bubble, the context menu, hit zones and culling of off-screen clips.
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
#include "ui/timeline.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using gfx::RecordedOp;
using gfx::RecordingRenderer;
using Zone = TimelineWidget::Zone;
using Drag = TimelineWidget::DragMode;

// Tolerance for times that were worked out from float positions. At zoom 1 a thousandth of a
// second is 0.0062 DIPs, far below one pixel.
constexpr double kEps = 1e-3;

// Drives the widget directly over an EditorState, without a screen, and reads results from the
// document, the widget's rectangles and the recorded frame. SetClips and Click paint afterwards; a
// test that writes a document field itself calls Paint before it relies on the new layout or
// picture.
class TimelineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core::SetLanguage("ko");
        tc.ctx.editor = &ed;
        // Takes ownership of each popup the widget opens, so a test can inspect it and send it
        // mouse events later.
        tc.ctx.showModal = [this](std::unique_ptr<Widget> w) { modals.push_back(std::move(w)); };
        tl.bounds = {312, 574, 928, 210};
        ed.doc.media.push_back(VideoMedia(10, 100, 120));
        ed.doc.activeId = 10;
        // At zoom 1 (6.2 DIPs per second): widths 62, 62 and 31.
        SetClips({{100, 10, 0, 10}, {101, 10, 20, 30}, {102, 10, 40, 45}});
    }
    void TearDown() override { core::SetLanguage("ko"); }

    // Writes the document directly and not through an editor command, so it adds no undo step.
    // Tests that count undoStack rely on starting from an empty one.
    void SetClips(std::vector<core::Clip> clips) {
        ed.doc.clips = std::move(clips);
        Paint();
    }
    void Paint() {
        // Without this, FindText and Count would also match calls of earlier frames. Pictures made
        // in those frames stay known to the recorder, which the placeholder test depends on.
        r.ClearCalls();
        tl.Paint(r);
    }
    std::vector<int> Order() const {
        std::vector<int> ids;
        for (const core::Clip& c : ed.doc.clips) ids.push_back(c.id);
        return ids;
    }
    Pt ClipCentre(int i) const { return tl.ClipRect(i).Center(); }
    void Click(Zone z) {
        // The centre is taken before the press, because the action may move or remove the zone it
        // belongs to.
        const Pt c = tl.ZoneRect(z).Center();
        tl.OnMouse(Down(c.x, c.y));
        tl.OnMouse(Up(c.x, c.y));
        Paint();
    }
    // The amounts are in notches. A negative wy moves the content on towards later clips, and so
    // does a positive wx; with ctrl the vertical wheel zooms instead.
    MouseEvent Wheel(float x, float y, float wx, float wy, bool ctrl = false, bool shift = false) {
        MouseEvent e = Mouse(MouseEventType::Wheel, x, y);
        e.wheelX = wx;
        e.wheelY = wy;
        e.ctrl = ctrl;
        e.shift = shift;
        return e;
    }
    PopupList* Menu() {
        // Looks at the newest modal only. Null means that none was opened or that it is not a
        // PopupList, so tests clear modals before they expect a new menu.
        return modals.empty() ? nullptr : dynamic_cast<PopupList*>(modals.back().get());
    }
    // The x is absolute, in the same coordinates as the bounds. The y lies 24 DIPs below the
    // track's top, where clips begin, plus half of their 64 DIPs of height, so the same helper
    // hits a clip or the empty track beside it.
    Pt TrackPoint(float x) const { return {x, tl.TrackRect().y + 24 + 32}; }

    TestContext tc;
    // The editor reads its time from tc.clock, so a test lets time pass by adding to that number.
    // Declared after tc, which the lambda uses, and before tl, which is given the address of its
    // document.
    core::EditorState ed{[this] { return tc.clock; }};
    TimelineWidget tl{tc.ctx, &ed.doc};
    RecordingRenderer r;
    std::vector<std::unique_ptr<Widget>> modals;
};

// ---- layout -------------------------------------------------------------------------------

TEST_F(TimelineTest, ClipsAreLaidOutToScaleWithAThirtyDipMinimum) {
    // 46 DIPs are taken above the track and 46 below it: 210 − 92 leaves 118 for the track.
    EXPECT_FLOAT_EQ(tl.TrackRect().y, 574 + 46);
    EXPECT_FLOAT_EQ(tl.TrackRect().h, 210 - 92);
    const Rect c0 = tl.ClipRect(0);
    EXPECT_FLOAT_EQ(c0.x, 312 + 16);
    EXPECT_FLOAT_EQ(c0.y, tl.TrackRect().y + 24);
    EXPECT_FLOAT_EQ(c0.w, 62);
    EXPECT_FLOAT_EQ(c0.h, 64);
    EXPECT_FLOAT_EQ(tl.ClipRect(1).x, c0.x + 62 + 6);
    EXPECT_FLOAT_EQ(tl.ClipRect(2).w, 31);
    // A one-second clip is widened to the minimum, so positions cannot be had by multiplying time
    // by scale. The next clip starts after the widened one, at 312 + 16 + 30 + 6 = 364.
    SetClips({{100, 10, 0, 1}, {101, 10, 0, 10}});
    EXPECT_FLOAT_EQ(tl.ClipRect(0).w, 30);  // 6.2 DIPs of length, still 30 wide
    EXPECT_FLOAT_EQ(tl.ClipRect(1).x, 312 + 16 + 30 + 6);
    // Conversions: the start of the second clip, and a point in the gap before it.
    // A time on a boundary belongs to the clip that ends there.
    EXPECT_FLOAT_EQ(tl.XAtTime(1), tl.ClipRect(0).Right());
    // 1.5 s is half a second into a ten-second clip, a twentieth of its width.
    EXPECT_FLOAT_EQ(tl.XAtTime(1.5), tl.ClipRect(1).x + tl.ClipRect(1).w / 20);
    EXPECT_NEAR(tl.TimeAtX(tl.ClipRect(1).x), 1, kEps);
    EXPECT_LT(tl.TimeAtX(tl.ClipRect(1).x - 3), 1);
    // Points outside the clips are clamped: the left padding gives 0 and a point far right of the
    // last clip gives the total length, 1 + 10 = 11 s.
    EXPECT_EQ(tl.TimeAtX(tl.TrackRect().x), 0);
    EXPECT_NEAR(tl.TimeAtX(tl.TrackRect().x + 900), 11, kEps);
}

TEST_F(TimelineTest, TheBadgeCountsClipsInBothLanguagesAndTheEmptyTrackShowsTheHint) {
    EXPECT_NE(r.FindText("구간 3개"), nullptr);
    core::SetLanguage("en");
    // The words are chosen while painting, so a language change shows only in the next frame.
    Paint();
    EXPECT_NE(r.FindText("Segment 3"), nullptr);
    core::SetLanguage("ko");
    SetClips({});
    EXPECT_NE(r.FindText("위 플레이어에서 구간을 지정해 [타임라인에 추가]를 누르세요"), nullptr);
    EXPECT_NE(r.FindText("구간 0개"), nullptr);
}

// ---- reordering, clicks, scrubbing --------------------------------------------------------

TEST_F(TimelineTest, DraggingPastHalfTheNextClipSwapsAndDraggingBackSwapsAgainInOneUndoStep) {
    // The press alone selects the clip and takes the capture. A swap comes once the travel exceeds
    // half the neighbour's width plus the gap, and the offset is then counted from the new slot.
    // Both swaps back and forth belong to one undo group, which the release closes.
    const Pt p = ClipCentre(0);
    tl.OnMouse(Down(p.x, p.y));
    EXPECT_EQ(tl.Dragging(), Drag::Move);
    EXPECT_EQ(ed.doc.selectedClipId, 100);
    EXPECT_EQ(tc.ctx.captured, &tl);
    tl.OnMouse(MoveTo(p.x + 37, p.y));  // 62 / 2 + 6 = 37: not yet
    EXPECT_EQ(Order(), (std::vector<int>{100, 101, 102}));
    tl.OnMouse(MoveTo(p.x + 38, p.y));
    EXPECT_EQ(Order(), (std::vector<int>{101, 100, 102}));
    EXPECT_EQ(tl.DragIndex(), 1);
    // The clip's own slot has moved right by 62 + 6 = 68, so a travel of 38 leaves it drawn 30 to
    // the left of that slot, still under the pointer.
    EXPECT_FLOAT_EQ(tl.DragOffset(), 38 - 68);
    Paint();  // the lifted clip is drawn last, shifted by the offset
    tl.OnMouse(MoveTo(p.x - 1, p.y));
    EXPECT_EQ(Order(), (std::vector<int>{100, 101, 102}));
    tl.OnMouse(MoveTo(p.x + 38, p.y));
    tl.OnMouse(Up(p.x + 38, p.y));
    EXPECT_EQ(Order(), (std::vector<int>{101, 100, 102}));
    EXPECT_EQ(tc.ctx.captured, nullptr);
    EXPECT_FALSE(ed.undoGroupOpen);
    EXPECT_EQ(ed.undoStack.size(), 1u);
    ed.Undo();
    EXPECT_EQ(Order(), (std::vector<int>{100, 101, 102}));
}

// The dragged clip is 31 wide, but the 62 of the clip being passed sets the threshold, again 37.
// After the first swap the slot is 68 further left, so the second move has to add those 68 to be
// 38 past it once more.
TEST_F(TimelineTest, DraggingLeftPastThePreviousClipSwapsWithIt) {
    const Pt p = ClipCentre(2);
    tl.OnMouse(Down(p.x, p.y));
    tl.OnMouse(MoveTo(p.x - 38, p.y));
    tl.OnMouse(MoveTo(p.x - 38 - 68, p.y));
    tl.OnMouse(Up(p.x - 38 - 68, p.y));
    EXPECT_EQ(Order(), (std::vector<int>{102, 100, 101}));
    EXPECT_EQ(ed.undoStack.size(), 1u);
}

// The press starts a Move drag, and only the release decides that it was a click. The position
// goes to where clip 101 begins on the timeline, 10 s after the first clip, and not to its source
// time of 20 s. Playback stops, and nothing is recorded for undo.
TEST_F(TimelineTest, AClickOnAClipSelectsItAndMovesThePositionToItsStart) {
    ed.doc.playMode = core::PlayMode::PlayTimeline;
    const Pt p = ClipCentre(1);
    tl.OnMouse(Down(p.x, p.y));
    tl.OnMouse(MoveTo(p.x + 6, p.y));  // not more than 6: still a click
    tl.OnMouse(Up(p.x + 6, p.y));
    EXPECT_EQ(ed.doc.selectedClipId, 101);
    EXPECT_NEAR(ed.doc.timelinePos, 10, kEps);
    EXPECT_EQ(ed.doc.playMode, core::PlayMode::Stopped);
    EXPECT_TRUE(ed.doc.timelineView);
    EXPECT_EQ(Order(), (std::vector<int>{100, 101, 102}));
    EXPECT_TRUE(ed.undoStack.empty());
}

TEST_F(TimelineTest, PressingOnEmptyTrackDeselectsAndScrubsWhileHeld) {
    ed.doc.selectedClipId = 101;
    Paint();
    // The clips end at x = 495, so the time is clamped to the total of 10 + 10 + 5 = 25 s.
    const Pt p = TrackPoint(1000);  // right of every clip
    tl.OnMouse(Down(p.x, p.y));
    EXPECT_EQ(tl.Dragging(), Drag::Scrub);
    EXPECT_EQ(ed.doc.selectedClipId, -1);
    EXPECT_NEAR(ed.doc.timelinePos, 25, kEps);
    EXPECT_TRUE(ed.doc.timelineView);
    // Only the x counts while scrubbing: the middle of the first ten-second clip is 5 s, even with
    // y far above the panel.
    tl.OnMouse(MoveTo(ClipCentre(0).x, -300));  // the capture keeps it going off the panel
    EXPECT_NEAR(ed.doc.timelinePos, 5, kEps);
    Paint();
    EXPECT_TRUE(tl.BubbleVisible());
    EXPECT_NE(r.FindText("00:00:05.00"), nullptr);
    tl.OnMouse(Up(0, 0));
    EXPECT_EQ(tc.ctx.captured, nullptr);
    EXPECT_TRUE(ed.undoStack.empty());
}

// ---- trimming -----------------------------------------------------------------------------

TEST_F(TimelineTest, TrimsFollowTheTotalTravelAndStopAtHalfASecondAndTheMedium) {
    // Each move sets the edge from the value it had at the press plus the whole travel, at 6.2
    // DIPs a second. An overshoot therefore leaves nothing behind: after being held at 29.5 s the
    // start returns to 20 + 1 = 21 s as soon as the pointer does. Each trim is one undo step.
    ed.doc.selectedClipId = 101;  // [20, 30]
    Paint();
    const Rect c = tl.ClipRect(1);
    EXPECT_EQ(tl.CursorAt({c.x + 3, c.y + 30}), Cursor::SizeWE);
    EXPECT_EQ(tl.CursorAt({c.Right() - 3, c.y + 30}), Cursor::SizeWE);
    EXPECT_EQ(tl.CursorAt(c.Center()), Cursor::Hand);

    const float ax = c.x + 3;
    tl.OnMouse(Down(ax, c.y + 30));
    EXPECT_EQ(tl.Dragging(), Drag::TrimStart);
    tl.OnMouse(MoveTo(ax - 62, 0));  // 10 s earlier
    EXPECT_NEAR(ed.doc.clips[1].s, 10, kEps);
    tl.OnMouse(MoveTo(ax + 1000, 0));  // past the end: 0.5 s before it
    EXPECT_NEAR(ed.doc.clips[1].s, 29.5, kEps);
    tl.OnMouse(MoveTo(ax + 6.2f, 0));  // independent of the moves before
    EXPECT_NEAR(ed.doc.clips[1].s, 21, kEps);
    Paint();
    EXPECT_TRUE(tl.BubbleVisible());
    tl.OnMouse(Up(ax + 6.2f, 0));
    EXPECT_EQ(ed.undoStack.size(), 1u);

    Paint();
    // The rectangle is read again because the first trim shortened the clip to [21, 30].
    const Rect c2 = tl.ClipRect(1);
    const float bx = c2.Right() - 2;
    tl.OnMouse(Down(bx, c2.y + 30));
    EXPECT_EQ(tl.Dragging(), Drag::TrimEnd);
    tl.OnMouse(MoveTo(bx - 2000, 0));
    // The limit follows the start as trimmed above: 21 + 0.5 = 21.5 s.
    EXPECT_NEAR(ed.doc.clips[1].e, 21.5, kEps);
    tl.OnMouse(MoveTo(bx + 5000, 0));  // the medium ends at 100 s
    EXPECT_NEAR(ed.doc.clips[1].e, 100, kEps);
    tl.OnMouse(Up(bx + 5000, 0));
    EXPECT_EQ(ed.undoStack.size(), 2u);
    // Trimming the start below 0 stops at 0.
    ed.doc.selectedClipId = 100;
    Paint();
    const Rect c0 = tl.ClipRect(0);
    tl.OnMouse(Down(c0.x + 1, c0.y + 30));
    tl.OnMouse(MoveTo(c0.x - 500, 0));
    tl.OnMouse(Up(c0.x - 500, 0));
    EXPECT_NEAR(ed.doc.clips[0].s, 0, kEps);
}

// No clip is selected here, so a press two DIPs inside the edge starts a move, although the same
// spot on a selected clip would trim.
TEST_F(TimelineTest, OnlyTheSelectedClipHasTrimZones) {
    const Rect c = tl.ClipRect(1);
    tl.OnMouse(Down(c.x + 2, c.y + 30));
    EXPECT_EQ(tl.Dragging(), Drag::Move);
    tl.OnMouse(Up(c.x + 2, c.y + 30));
}

// ---- zoom and scrolling -------------------------------------------------------------------

TEST_F(TimelineTest, ZoomNeverLeavesItsLimitsWhicheverControlChangesIt) {
    // More clicks than the range needs, so the last ones press against the limit. The same holds
    // for the 20 clicks down to 0.3.
    for (int i = 0; i < 12; ++i) Click(Zone::ZoomIn);
    EXPECT_FLOAT_EQ(ed.doc.zoom, 5.0f);
    EXPECT_FLOAT_EQ(tl.ClipRect(0).w, 10 * 6.2f * 5);
    const Pt in = TrackPoint(400);
    // Ctrl and wheel over the track is consumed even when the zoom cannot change any further.
    EXPECT_TRUE(tl.OnMouse(Wheel(in.x, in.y, 0, 1, true)));
    EXPECT_FLOAT_EQ(ed.doc.zoom, 5.0f);
    for (int i = 0; i < 20; ++i) Click(Zone::ZoomOut);
    EXPECT_FLOAT_EQ(ed.doc.zoom, 0.3f);
    EXPECT_TRUE(tl.OnMouse(Wheel(in.x, in.y, 0, -1, true)));
    EXPECT_FLOAT_EQ(ed.doc.zoom, 0.3f);
    EXPECT_TRUE(tl.OnMouse(Wheel(in.x, in.y, 0, 1, true)));
    // One notch multiplies the zoom by 1.15, from 0.3 to 0.345.
    EXPECT_NEAR(ed.doc.zoom, 0.3f * 1.15f, 1e-5);
    EXPECT_TRUE(ed.undoStack.empty());
}

TEST_F(TimelineTest, FitUsesTheTrackWidthAndStaysWithinTheLimits) {
    SetClips({{100, 10, 0, 100}, {101, 10, 0, 100}, {102, 10, 0, 50}});
    Click(Zone::Fit);
    // (928 − 16 − 20 − 12) / (6.2 × 250)
    EXPECT_NEAR(ed.doc.zoom, 880.0 / (6.2 * 250), 1e-5);
    // After the fit the clips end 20 DIPs before the track's right edge.
    EXPECT_NEAR(tl.ClipRect(2).Right(), tl.TrackRect().Right() - 20, 0.01);
    // A single short clip would need a zoom of (928 − 16 − 20) / 6.2, about 144, and is held at 5.
    SetClips({{100, 10, 0, 1}});
    Click(Zone::Fit);
    EXPECT_FLOAT_EQ(ed.doc.zoom, 5.0f);
}

TEST_F(TimelineTest, WheelScrollsByFortyEightDipsPerNotchWithinTheContent) {
    std::vector<core::Clip> clips;
    for (int i = 0; i < 20; ++i) clips.push_back({100 + i, 10, 0, 10});
    SetClips(clips);  // content 16 + 20 × 68 = 1376; max scroll 1376 + 10 − 928 = 458
    const Pt p = TrackPoint(500);
    EXPECT_TRUE(tl.OnMouse(Wheel(p.x, p.y, 0, -1)));
    EXPECT_FLOAT_EQ(tl.Scroll(), 48);
    Paint();
    EXPECT_FLOAT_EQ(tl.ClipRect(0).x, 312 + 16 - 48);
    EXPECT_TRUE(tl.OnMouse(Wheel(p.x, p.y, 1, 0)));  // horizontal wheel
    EXPECT_FLOAT_EQ(tl.Scroll(), 96);
    EXPECT_TRUE(tl.OnMouse(Wheel(p.x, p.y, 1, 1)));  // both, no Shift: horizontal only
    EXPECT_FLOAT_EQ(tl.Scroll(), 144);
    // With Shift the vertical notch counts as well. It pulls back by 48 while the horizontal one
    // pushes on by 48, so nothing moves and the event is not consumed.
    EXPECT_FALSE(tl.OnMouse(Wheel(p.x, p.y, 1, 1, false, true)));  // with Shift both: 0
    EXPECT_FLOAT_EQ(tl.Scroll(), 144);
    // 30 notches would be 1440 DIPs, well past the end, so this reaches the clamp at 458; the same
    // number back reaches 0.
    for (int i = 0; i < 30; ++i) tl.OnMouse(Wheel(p.x, p.y, 0, -1));
    EXPECT_FLOAT_EQ(tl.Scroll(), 458);
    for (int i = 0; i < 30; ++i) tl.OnMouse(Wheel(p.x, p.y, 0, 1));
    EXPECT_FLOAT_EQ(tl.Scroll(), 0);
    // Outside the track the wheel is not consumed.
    EXPECT_FALSE(tl.OnMouse(Wheel(p.x, tl.bounds.y + 10, 0, -1)));
    EXPECT_FALSE(tl.OnMouse(Wheel(p.x, p.y, 0, 0)));
}

// ---- ruler and bubble ---------------------------------------------------------------------

TEST_F(TimelineTest, RulerStepsAndLabels) {
    struct Step {
        double pps;
        double step;
    };
    // The step grows as the scale shrinks, which keeps labels apart: 62 × 1, 31 × 2 and 6.2 × 10
    // all put ticks 62 DIPs apart, and 1.86 × 60 puts them about 112 apart. At a vanishing scale
    // the step stays at 3600, the largest.
    for (const Step& s :
         {Step{62, 1}, Step{31, 2}, Step{6.2, 10}, Step{1.86, 60}, Step{0.0001, 3600}}) {
        EXPECT_EQ(TimelineWidget::TickStep(s.pps), s.step) << s.pps;
    }
    EXPECT_EQ(TimelineWidget::RulerLabel(0), "0:00");
    // Rounded to whole seconds before it is split into units, so 59.6 gives "1:00" and not "0:60".
    EXPECT_EQ(TimelineWidget::RulerLabel(59.6), "1:00");
    EXPECT_EQ(TimelineWidget::RulerLabel(3599.4), "59:59");
    EXPECT_EQ(TimelineWidget::RulerLabel(3600), "1:00:00");
    EXPECT_EQ(TimelineWidget::RulerLabel(3725), "1:02:05");
    // 25 s at 10 s steps: ticks at 0, 10 and 20 (labels from the painted frame).
    EXPECT_NE(r.FindText("0:00"), nullptr);
    EXPECT_NE(r.FindText("0:10"), nullptr);
    EXPECT_NE(r.FindText("0:20"), nullptr);
    EXPECT_EQ(r.FindText("0:30"), nullptr);
    const gfx::RecordedCall* tick = r.FindText("0:10");
    // The label starts 4 DIPs right of its tick. Time 10 is a clip boundary, so XAtTime puts the
    // tick at the right end of the first clip.
    EXPECT_FLOAT_EQ(tick->rect.x, tl.XAtTime(10) + 4);
}

TEST_F(TimelineTest, TheBubbleDisappearsOnePointTwoSecondsAfterTheLastPositionChange) {
    EXPECT_FALSE(tl.BubbleVisible());
    ed.SeekTimeline(7);
    Paint();
    EXPECT_TRUE(tl.BubbleVisible());
    int both = 0;
    for (const std::string& t : r.Texts()) both += t == "00:00:07.00" ? 1 : 0;
    // Once in the toolbar and once in the bubble.
    EXPECT_EQ(both, 2);
    const int before = tc.invalidations;
    tc.clock += 1.19;
    Paint();
    EXPECT_TRUE(tl.BubbleVisible());
    // Painting asks for another frame as long as the bubble shows. With no input coming in,
    // nothing else here would bring the frame in which it disappears.
    EXPECT_GT(tc.invalidations, before);  // frames keep coming while it shows
    // 1.19 + 0.02 = 1.21 s since the seek, just over the limit.
    tc.clock += 0.02;
    Paint();
    EXPECT_FALSE(tl.BubbleVisible());
    // The toolbar still shows the position; the bubble's copy is gone.
    int shown = 0;
    for (const std::string& t : r.Texts()) shown += t == "00:00:07.00" ? 1 : 0;
    EXPECT_EQ(shown, 1);
    ed.doc.playMode = core::PlayMode::PlayTimeline;  // while playing it always shows
    Paint();
    EXPECT_TRUE(tl.BubbleVisible());
}

// ---- context menu -------------------------------------------------------------------------

TEST_F(TimelineTest, ContextMenuEntriesOnClipsAndOnEmptyTrack) {
    // A clip of 0 or more is an index and its centre is pressed; x is then ignored. With −1 the
    // press goes to the empty track at x.
    struct Case {
        float x;  // 0: empty track
        int clip;
        const char* lang;
        std::vector<std::string> items;
    };
    // The move entries follow the clip's place: the first clip lacks "앞으로 이동", the last lacks "뒤로
    // 이동", and the middle one has both. The empty track offers the seek entry instead of the
    // entries that act on a clip.
    const std::vector<Case> cases = {
        {0,
         0,
         "ko",
         {"여기서 미리보기 재생   Space", "뒤로 이동", "구간 삭제   Del", "선택 해제",
          "전체가 보이게 맞춤", "확대", "축소"}},
        {0,
         2,
         "ko",
         {"여기서 미리보기 재생   Space", "앞으로 이동", "구간 삭제   Del", "선택 해제",
          "전체가 보이게 맞춤", "확대", "축소"}},
        {0,
         1,
         "en",
         {"Play preview from here   Space", "Move forward", "Move backward", "Delete segment   Del",
          "Deselect", "Fit all in view", "Zoom in", "Zoom out"}},
        {1000,
         -1,
         "ko",
         {"여기로 이동", "여기서 미리보기 재생   Space", "전체가 보이게 맞춤", "확대", "축소"}},
        {1000,
         -1,
         "en",
         {"Jump to here", "Play preview from here   Space", "Fit all in view", "Zoom in",
          "Zoom out"}},
    };
    for (const Case& c : cases) {
        core::SetLanguage(c.lang);
        // Cleared for each case, so that the selection checked at the end can only come from the
        // right press itself.
        ed.doc.selectedClipId = -1;
        Paint();
        modals.clear();
        const Pt p = c.clip >= 0 ? ClipCentre(c.clip) : TrackPoint(c.x);
        EXPECT_TRUE(tl.OnMouse(RightDown(p.x, p.y)));
        ASSERT_NE(Menu(), nullptr);
        EXPECT_EQ(Menu()->Items(), c.items);
        EXPECT_EQ(Menu()->bounds.w, 196);
        EXPECT_EQ(ed.doc.selectedClipId, c.clip >= 0 ? ed.doc.clips[c.clip].id : -1);
    }
}

TEST_F(TimelineTest, ContextMenuActionsUseThePointAndTheTrackWidth) {
    // On a clip: "뒤로 이동" (third row) moves it later.
    const Pt p = ClipCentre(1);
    tl.OnMouse(RightDown(p.x, p.y));
    ASSERT_NE(Menu(), nullptr);
    // A row is hit by skipping the 1-DIP border, then 26 per row, then half a row. The release
    // alone triggers it; the popup needs no press first.
    Menu()->OnMouse(Up(Menu()->bounds.x + 10, Menu()->bounds.y + 1 + 26 * 2 + 13));
    EXPECT_EQ(Order(), (std::vector<int>{100, 102, 101}));
    // Below the clips is still the track: an empty-track menu; its first row seeks there.
    ed.doc.selectedClipId = -1;
    Paint();
    modals.clear();
    // Clips end 24 + 64 = 88 DIPs below the track's top and the track is 118 high, so 100 is under
    // the clips but still inside the track.
    const Pt below{tl.ClipRect(1).x + 10, tl.TrackRect().y + 100};
    const double t = tl.TimeAtX(below.x);
    tl.OnMouse(RightDown(below.x, below.y));
    ASSERT_NE(Menu(), nullptr);
    EXPECT_EQ(Menu()->Items()[0], "여기로 이동");
    Menu()->OnMouse(Up(Menu()->bounds.x + 10, Menu()->bounds.y + 1 + 13));
    EXPECT_NEAR(ed.doc.timelinePos, t, kEps);
    // The second clip is now the five-second one, 31 wide, and begins at 10 s. Ten DIPs into it is
    // about 11.6 s.
    EXPECT_NEAR(t, 10 + 10.0 / 31 * 5, kEps);
    // "전체가 보이게 맞춤" fits to the track width.
    modals.clear();
    tl.OnMouse(RightDown(below.x, below.y));
    Menu()->OnMouse(Up(Menu()->bounds.x + 10, Menu()->bounds.y + 1 + 26 * 2 + 13));
    EXPECT_FLOAT_EQ(ed.doc.zoom, 5.0f);  // 880 / (6.2 × 25) is above the limit
    // The menu near the right edge ends 4 DIPs inside the panel.
    modals.clear();
    // Opened at x = 1230, a menu 196 wide would run past the panel's edge at 1240; it is moved
    // left to end at 1236.
    const Pt right = TrackPoint(tl.bounds.x + tl.bounds.w - 10);
    tl.OnMouse(RightDown(right.x, right.y));
    ASSERT_NE(Menu(), nullptr);
    EXPECT_FLOAT_EQ(Menu()->bounds.x + Menu()->bounds.w, tl.bounds.x + tl.bounds.w - 4);
    // Outside the track there is no menu.
    modals.clear();
    EXPECT_FALSE(tl.OnMouse(RightDown(tl.bounds.x + 300, tl.bounds.y + 23)));
    EXPECT_TRUE(modals.empty());
}

// ---- zones --------------------------------------------------------------------------------

TEST_F(TimelineTest, ToolbarZonesTooltipsAndActions) {
    struct Case {
        Zone zone;
        const char* ko;
        const char* en;
    };
    const Case cases[] = {
        {Zone::Preview, "타임라인 미리보기 재생 · Space", "Play timeline preview · Space"},
        {Zone::GoToStart, "처음으로", "Go to start"},
        {Zone::ZoomOut, "타임라인 축소", "Zoom out timeline"},
        {Zone::ZoomIn, "타임라인 확대", "Zoom in timeline"},
        {Zone::Fit, "전체가 보이게 맞춤", "Fit all in view"},
        {Zone::Export, "타임라인 전체 내보내기 · Ctrl+Enter",
         "Export entire timeline · Ctrl+Enter"},
    };
    // Tooltips are looked up when asked for, so both languages can be checked without painting in
    // between.
    for (const Case& c : cases) {
        const Pt p = tl.ZoneRect(c.zone).Center();
        EXPECT_EQ(tl.HitZone(p), c.zone);
        core::SetLanguage("ko");
        EXPECT_EQ(tl.TooltipAt(p), c.ko);
        core::SetLanguage("en");
        EXPECT_EQ(tl.TooltipAt(p), c.en);
        EXPECT_EQ(tl.CursorAt(p), Cursor::Hand);
        EXPECT_FALSE(tl.IsDragArea(p));
    }
    core::SetLanguage("ko");
    // The fit button's right edge is 14 from the panel's; the export button's 16.
    EXPECT_FLOAT_EQ(tl.ZoneRect(Zone::Fit).Right(), tl.bounds.Right() - 14);
    EXPECT_FLOAT_EQ(tl.ZoneRect(Zone::Export).Right(), tl.bounds.Right() - 16);
    // Move and delete buttons exist only while a clip is selected.
    EXPECT_EQ(tl.ZoneRect(Zone::MoveLater).w, 0);
    int exports = 0;
    ed.onOpenExport = [&] { ++exports; };
    Click(Zone::Export);
    EXPECT_EQ(exports, 1);
    Click(Zone::Preview);
    EXPECT_EQ(ed.doc.playMode, core::PlayMode::PlayTimeline);
    ed.doc.selectedClipId = 100;
    Paint();
    EXPECT_EQ(tl.TooltipAt(tl.ZoneRect(Zone::MoveLater).Center()), "선택 구간을 뒤로 이동");
    Click(Zone::MoveLater);
    EXPECT_EQ(Order(), (std::vector<int>{101, 100, 102}));
    Click(Zone::MoveEarlier);
    EXPECT_EQ(Order(), (std::vector<int>{100, 101, 102}));
    Click(Zone::DeleteButton);
    EXPECT_EQ(Order(), (std::vector<int>{101, 102}));
    // Two moves and one deletion. Moving back is an edit of its own and does not cancel the first;
    // preview and export add no step.
    EXPECT_EQ(ed.undoStack.size(), 3u);
    // Drag areas: outside zones and the track once there are clips; also the track without.
    const Pt barPoint{tl.bounds.x + 300, tl.bounds.y + tl.bounds.h - 23};
    EXPECT_TRUE(tl.IsDragArea(barPoint));  // the help line is no zone
    const Pt toolbarGap{tl.ZoneRect(Zone::ZoomOut).x - 20, tl.bounds.y + 23};
    EXPECT_TRUE(tl.IsDragArea(toolbarGap));
    // With clips on it, a press on the empty track scrubs, so it cannot double as a drag area.
    EXPECT_FALSE(tl.IsDragArea(TrackPoint(1000)));
    SetClips({});
    EXPECT_TRUE(tl.IsDragArea(TrackPoint(1000)));
}

TEST_F(TimelineTest, TheDeleteChipSitsOnSelectedClipsWiderThan64Dips) {
    ed.doc.selectedClipId = 100;
    Paint();
    // At zoom 1 the ten-second clip is 62 wide, two short of the limit; zoom 2 makes it 124.
    EXPECT_EQ(tl.ZoneRect(Zone::DeleteChip).w, 0);  // 62 wide
    ed.doc.zoom = 2;                                // 124 wide
    Paint();
    const Rect chip = tl.ZoneRect(Zone::DeleteChip);
    ASSERT_EQ(chip.w, 16);
    const Rect c = tl.ClipRect(0);
    EXPECT_FLOAT_EQ(chip.x, c.Right() - 33);
    EXPECT_FLOAT_EQ(chip.y, c.y + 4);
    EXPECT_EQ(tl.TooltipAt(chip.Center()), "클립 삭제 · Del");
    const Pt p = chip.Center();
    EXPECT_TRUE(tl.OnMouse(Down(p.x, p.y)));
    // The chip lies on top of the clip, so zones must be tested before clips. Otherwise the press
    // would begin a move and the release would not delete.
    EXPECT_EQ(tl.Dragging(), Drag::None);  // a zone, not a drag
    tl.OnMouse(Up(p.x, p.y));
    EXPECT_EQ(Order(), (std::vector<int>{101, 102}));
}

// ---- cost of painting ---------------------------------------------------------------------

TEST_F(TimelineTest, OnlyClipsInsideTheTrackArePainted) {
    std::vector<core::Clip> clips;
    // The starts run up to 79.6 s, so even the last clip ends inside the 100 s medium.
    for (int i = 0; i < 200; ++i) clips.push_back({100 + i, 10, i * 0.4, i * 0.4 + 10});
    SetClips(clips);
    // 68 DIPs per clip over a 928-DIP track: about 14 clips show.
    EXPECT_GE(tl.PaintedClipCount(), 13);
    EXPECT_LE(tl.PaintedClipCount(), 15);
    EXPECT_NE(r.FindText("1"), nullptr);
    EXPECT_EQ(r.FindText("200"), nullptr);
    // Each painted clip is one 68-DIP clip of two cells, each a placeholder picture.
    const int cells = r.Count(RecordedOp::DrawImage);
    EXPECT_GE(cells, 2 * 13);
    EXPECT_LE(cells, 2 * 15);
    const Pt p = TrackPoint(500);
    // The furthest scroll is 16 + 200 × 68 + 10 − 928 = 12698 DIPs, about 265 notches, so 400 are
    // sure to reach the end.
    for (int i = 0; i < 400; ++i) tl.OnMouse(Wheel(p.x, p.y, 0, -1));
    Paint();
    EXPECT_NE(r.FindText("200"), nullptr);
    EXPECT_EQ(r.FindText("1"), nullptr);
    EXPECT_EQ(r.Depth(), 0);
}

TEST_F(TimelineTest, CellPlaceholdersArePicturesAtTheirPixelSizeKeptAcrossFramesAndResets) {
    r.SetScale(2);
    std::vector<core::Clip> clips;
    for (int i = 0; i < 200; ++i) {
        // 7 and 50 have no common factor, so a start comes back only after 50 clips, far more than
        // fit on the track at once.
        const double s = (i * 7) % 50;
        clips.push_back({100 + i, 10, s, s + 10});
    }
    SetClips(clips);
    const auto drawn = r.All(RecordedOp::DrawImage);
    const auto made = r.All(RecordedOp::CreateImage);
    ASSERT_GE(drawn.size(), 26u);
    ASSERT_EQ(made.size(), drawn.size());  // every cell has a colour of its own
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_TRUE(drawn[i]->imageKnown);
        EXPECT_EQ(drawn[i]->image, made[i]->image);
        // A picture is made in pixels, not DIPs, so the renderer's scale of 2 doubles the cell's
        // size before rounding.
        EXPECT_FLOAT_EQ(made[i]->src.w, std::round(drawn[i]->rect.w * 2));
        EXPECT_FLOAT_EQ(made[i]->src.h, std::round(drawn[i]->rect.h * 2));
    }
    // The gradients go into the pictures alone; no cell falls back to painting one straight onto
    // the track.
    for (const gfx::RecordedCall* c : r.All(RecordedOp::FillRect)) {
        EXPECT_NE(c->fill.kind, gfx::FillKind::Linear);
    }
    // A full track of cells stays in the set: the next frame makes nothing, and neither does a
    // scroll, which moves the cells but keeps their sizes and colours.
    Paint();
    EXPECT_EQ(r.Count(RecordedOp::CreateImage), 0);
    EXPECT_EQ(r.Count(RecordedOp::DrawImage), static_cast<int>(drawn.size()));
    const Pt p = TrackPoint(500);
    tl.OnMouse(Wheel(p.x, p.y, 0, -1));
    Paint();
    const int afterScroll = r.Count(RecordedOp::DrawImage);
    // Scrolling by 48 DIPs can bring new cells in at the right edge, and only those may need a
    // picture.
    EXPECT_LT(r.Count(RecordedOp::CreateImage), afterScroll);
    for (const gfx::RecordedCall* c : r.All(RecordedOp::DrawImage)) EXPECT_TRUE(c->imageKnown);

    r.BumpGeneration();
    Paint();
    // After the bump the pictures from before no longer count, so each visible cell is made once
    // more, and none may be drawn from an old handle.
    EXPECT_EQ(r.Count(RecordedOp::CreateImage), afterScroll);
    for (const gfx::RecordedCall* c : r.All(RecordedOp::DrawImage)) EXPECT_TRUE(c->imageKnown);
    EXPECT_LE(r.LiveImageCount(), TimelineWidget::kPlaceholderCapacity);
}

TEST_F(TimelineTest, ClipCellsAskForTheThumbnailOfTheirSourceTime) {
    std::vector<int> asked;
    tc.Pictures(10);
    tc.Pictures(99);  // a source left behind by a medium that is gone from the library
    tc.tiles = [&](int id, int index, int count) {
        EXPECT_EQ(id, 10);
        EXPECT_EQ(count, 16);
        asked.push_back(index);
        return FilmstripTile{};
    };
    SetClips({{100, 10, 50, 60}});  // 62 wide: 2 cells, at 52.5 s and 57.5 s of 100 s
    // Each cell asks for the tile at its middle: 52.5 s of 100 s over 16 tiles is 8.4, tile 8, and
    // 57.5 s is 9.2, tile 9.
    EXPECT_EQ(asked, (std::vector<int>{8, 9}));
    // A clip whose medium is gone is filled plainly and asks for nothing.
    asked.clear();
    SetClips({{100, 99, 0, 10}});
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(tl.PaintedClipCount(), 1);
}

// Runs through a real screen, because the loss of capture arrives there and has to be passed on to
// the panel that holds it. The swap already made is kept; only the drag and its undo group end.
TEST(TimelineInScreen, LosingTheCaptureMidDragEndsTheDragAndItsUndoGroup) {
    TestContext tc;
    EditorScreen screen(tc.ctx);
    core::EditorState& ed = screen.Editor();
    // Set before Layout, so that the new panel is given its bounds with the others.
    screen.SetPanel(PanelSlot::Timeline, std::make_unique<TimelineWidget>(tc.ctx, &ed.doc));
    screen.bounds = {0, 0, 1240, 784};
    screen.Layout();
    ed.LoadDemo();
    ed.SelectMedia(ed.doc.media.at(0).id);
    ed.doc.clips = {{100, ed.doc.activeId, 0, 10}, {101, ed.doc.activeId, 20, 30}};
    RecordingRenderer r;
    screen.Paint(r);
    auto* tl = dynamic_cast<TimelineWidget*>(screen.Panel(PanelSlot::Timeline));
    ASSERT_NE(tl, nullptr);
    const Pt p = tl->ClipRect(0).Center();
    screen.OnMouse(Down(p.x, p.y));
    EXPECT_EQ(tc.ctx.captured, tl);
    screen.OnMouse(MoveTo(p.x + 40, p.y));
    EXPECT_EQ(ed.doc.clips[0].id, 101);
    EXPECT_TRUE(ed.undoGroupOpen);
    screen.OnCaptureLost({p.x + 40, p.y});
    EXPECT_EQ(tl->Dragging(), TimelineWidget::DragMode::None);
    EXPECT_FALSE(ed.undoGroupOpen);
    EXPECT_EQ(tc.ctx.captured, nullptr);
    // The next drag is an undo step of its own.
    screen.Paint(r);
    const Pt q = tl->ClipRect(1).Center();
    screen.OnMouse(Down(q.x, q.y));
    screen.OnMouse(MoveTo(q.x - 40, q.y));
    screen.OnMouse(Up(q.x - 40, q.y));
    // Had the group stayed open, the second drag would have joined the first one's step and the
    // count would be 1.
    EXPECT_EQ(ed.undoStack.size(), 2u);
}

}  // namespace
}  // namespace zx::ui::test
