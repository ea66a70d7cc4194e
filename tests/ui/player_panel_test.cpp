// The player panel: the picture rectangle the video layer follows, what is asked of the frame
// source, the header's title and badges, seeking with the progress bar, the wheel volume and
// its overlay.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gfx/recording_renderer.h"
#include "ui/player_panel.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using gfx::RecordedOp;
using gfx::RecordingRenderer;

// One request to the frame source as the panel made it, kept so that a test can check the medium,
// the time and the throttling flag.
struct FrameAsk {
    int id;
    double time;
    bool throttled;
};

// A fixture that drives the panel with a hand-set clock, a stub frame source and a recording
// renderer, so that each paint can be read back as a list of calls.
class PlayerTest : public ::testing::Test {
  protected:
    // The editor reads time through tc.clock, so playback and fades move only when a test moves
    // the clock.
    PlayerTest() : editor([this] { return tc.clock; }), player(tc.ctx, &editor.doc) {
        tc.ctx.editor = &editor;
        // The player's place on a 1240 × 784 editor screen.
        player.bounds = {312, 46, 928, 291};
        // Layout works from bounds, so it has to follow the assignment above.
        player.Layout();
        // The stub logs each request and hands back whatever answer holds at that moment. A test
        // therefore sets answer before the paint that should see it.
        tc.frames = [this](int id, double t, bool throttled) {
            asked.push_back({id, t, throttled});
            return answer;
        };
    }
    void Paint() {
        // Dropping the earlier calls makes counts and First() speak of the latest paint alone.
        rec.ClearCalls();
        player.Paint(rec);
    }
    // A medium with a picture size, selected.
    int AddVideo(int w, int h, double dur = 60) {
        // The entry is only appended here; callers pass the returned id to SelectMedia. With 0 × 0
        // and a path it counts as audio only, and clearing the path turns it into a medium of
        // unknown size.
        core::MediaItem m;
        // Ids start at 10 in each test, so the first medium is named "clip10.mp4", which the text
        // checks rely on.
        m.id = next++;
        m.name = "clip" + std::to_string(m.id) + ".mp4";
        m.ext = "MP4";
        m.path = "/v/" + m.name;
        m.dur = dur;
        m.w = w;
        m.h = h;
        m.fps = 30;
        editor.doc.media.push_back(m);
        tc.Pictures(m.id);
        return m.id;
    }
    // Finds the title by its place, not its words: the first text drawn 38 DIP right of the
    // panel's left edge, at x = 350. An empty result means that nothing was drawn there.
    std::string Title() {
        for (const auto* c : rec.All(RecordedOp::DrawText)) {
            if (c->rect.x == 312 + 38) return c->text;
        }
        return "";
    }
    // The pointer's x is fixed inside the panel, because y alone decides between the header and
    // the area below it.
    MouseEvent WheelAt(float y, float notches, bool shift = false) {
        MouseEvent e = Mouse(MouseEventType::Wheel, 700, y);
        e.wheelY = notches;
        e.shift = shift;
        return e;
    }

    // Members are built in this order, and both editor and player are given parts of tc, so tc
    // must stay first and player after editor.
    TestContext tc;
    core::EditorState editor;
    PlayerWidget player;
    RecordingRenderer rec;
    std::vector<FrameAsk> asked;
    // Left at its default, the tile means that no frame is ready and the panel falls back to a
    // placeholder.
    FilmstripTile answer;
    int next = 10;
};

TEST_F(PlayerTest, PictureRectKeepsTheAspectCentredInTheArea) {
    // Area: (326, 84, 900, 245); the picture fits inside it less one DIP on each side.
    struct Case {
        int w, h;
        Rect want;
    };
    // The area is 245 high, less one DIP above and below. The matching width limit is 900 - 2 =
    // 898.
    const float ah = 243;
    // At full height 4:3 is 324 wide and starts at x = 614, and 16:9 is 432 wide and starts at
    // 560. 8:1 would need 1944, so width limits it: 898 / 8 = 112.25 high, centred on y = 206.5,
    // which puts its top at 150.375.
    const Case cases[] = {
        {640, 480, {776 - ah * 4 / 3 / 2, 84 + 1, ah * 4 / 3, ah}},      // 4:3 pillar-boxed
        {1920, 1080, {776 - ah * 16 / 9 / 2, 84 + 1, ah * 16 / 9, ah}},  // 16:9 as well here
        {0, 0, {776 - ah * 16 / 9 / 2, 84 + 1, ah * 16 / 9, ah}},        // unknown: 16:9
        {4000, 500, {327, 206.5f - 898.0f / 8 / 2, 898, 898.0f / 8}},    // very wide: letterbox
    };
    for (const Case& c : cases) {
        // With the list emptied first, back() below is sure to be the medium just added.
        editor.doc.media.clear();
        editor.SelectMedia(AddVideo(c.w, c.h));
        if (c.w == 0) editor.doc.media.back().path.clear();  // not audio-only: a demo entry
        Paint();
        const Rect got = player.PictureRect();
        EXPECT_NEAR(got.x, c.want.x, 1e-3) << c.w;
        EXPECT_NEAR(got.y, c.want.y, 1e-3) << c.w;
        EXPECT_NEAR(got.w, c.want.w, 1e-3) << c.w;
        EXPECT_NEAR(got.h, c.want.h, 1e-3) << c.w;
        // The centre is 326 + 900 / 2 = 776, whichever side limits the picture.
        EXPECT_NEAR(got.x + got.w / 2, 776, 1e-3);
    }

    // No medium: no picture, the hint instead.
    editor.doc.media.clear();
    // Emptying the list does not touch the stored id, so the selection is dropped by hand.
    editor.doc.activeId = -1;
    Paint();
    // A width of 0 is how the panel says that there is no picture to follow.
    EXPECT_FLOAT_EQ(player.PictureRect().w, 0);
    EXPECT_NE(rec.FindText("미디어를 불러오세요"), nullptr);
    EXPECT_EQ(Title(), "미디어 없음");

    // A panel too small for a picture shows none.
    editor.SelectMedia(AddVideo(640, 480));
    // With 38 for the header and 8 for the bar, a height of 40 leaves -6 for the picture. No
    // Layout call follows, so Paint itself has to pick up the new bounds.
    player.bounds = {312, 46, 928, 40};
    Paint();
    EXPECT_FLOAT_EQ(player.PictureRect().w, 0);
    // Pushed layers and clips must be popped on this path too.
    EXPECT_EQ(rec.Depth(), 0);
}

TEST_F(PlayerTest, FramesAreAskedAtTheShownTimeAndDrawnIntoThePicture) {
    editor.SelectMedia(AddVideo(1280, 720));
    editor.SeekSource(12.5);
    Paint();
    // One paint makes one request.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_DOUBLE_EQ(asked[0].time, 12.5);
    EXPECT_FALSE(asked[0].throttled);
    // Not ready: the hue placeholder, a picture of its own.
    ASSERT_EQ(rec.Count(RecordedOp::DrawImage), 1);
    // The source gave no image, so what is drawn must not be 42, the id the stub hands out further
    // down.
    EXPECT_NE(rec.First(RecordedOp::DrawImage)->image, 42u);
    EXPECT_EQ(rec.Count(RecordedOp::CreateImage), 1);
    EXPECT_NE(rec.FindText("clip10.mp4  ·  00:00:12.50"), nullptr);

    // From here the source has a frame. The log is not cleared, so the next request is the second
    // entry.
    answer = {42, 1280, 720};
    editor.TogglePlaySource();
    Paint();
    ASSERT_EQ(asked.size(), 2u);
    // Playing asks with throttling on; the stopped panel above asked with it off, to get the exact
    // frame.
    EXPECT_TRUE(asked[1].throttled);
    const auto* img = rec.First(RecordedOp::DrawImage);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->image, 42u);
    EXPECT_FLOAT_EQ(img->rect.x, player.PictureRect().x);
    EXPECT_FLOAT_EQ(img->rect.w, player.PictureRect().w);

    // Audio only: its placeholder, and nothing is asked.
    asked.clear();
    // A size of 0 × 0 with a path set makes this audio only, yet its placeholder still takes up a
    // picture rectangle.
    editor.SelectMedia(AddVideo(0, 0));
    Paint();
    EXPECT_TRUE(asked.empty());
    EXPECT_GT(player.PictureRect().w, 0);
}

// Under the video layer no preview frame is asked for or drawn, stopped or playing; the
// picture rectangle the layer follows is still laid out.
TEST_F(PlayerTest, NothingIsAskedForUnderTheVideoLayer) {
    editor.SelectMedia(AddVideo(1280, 720));
    answer = {42, 1280, 720};
    Paint();
    ASSERT_EQ(asked.size(), 1u);
    // The rectangle from an uncovered paint is the reference: covering must not move it.
    const Rect shown = player.PictureRect();
    player.SetVideoCovers(true);
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing);
        // Playback starts in the second round only and is not stopped, so it is still on when the
        // cover is removed below.
        if (playing) editor.TogglePlaySource();
        asked.clear();
        Paint();
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(rec.Count(RecordedOp::DrawImage), 0);
        EXPECT_FLOAT_EQ(player.PictureRect().x, shown.x);
        EXPECT_FLOAT_EQ(player.PictureRect().w, shown.w);
    }
    // The layer went away (a modal over it, a file that cannot play): the frames come back.
    player.SetVideoCovers(false);
    asked.clear();
    Paint();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(rec.Count(RecordedOp::DrawImage), 1);
}

TEST_F(PlayerTest, TimelineViewShowsTheCurrentClip) {
    const int a = AddVideo(640, 480);
    const int b = AddVideo(1280, 720);
    // Clip 100 lasts 10 s and clip 101 lasts 5 s, so they fill 0 to 10 and 10 to 15 on the
    // timeline.
    editor.doc.clips = {{100, a, 10, 20}, {101, b, 30, 35}};
    editor.doc.timelineView = true;
    editor.SelectMedia(a);
    // Set again after SelectMedia, so that the timeline is in view whatever the selection did to
    // the flag.
    editor.doc.timelineView = true;

    struct Case {
        double pos;
        int clip;
        double time;
        const char* title;
    };
    // Position 9.5 lies in the first clip, at source time 10 + 9.5 = 19.5. Position 10 is the
    // joint and belongs to the second clip, at 30. At 15 and beyond, the last clip stays on its
    // end, 35.
    for (const Case& c :
         {Case{0, a, 10, "타임라인 — 구간 1 / 2"}, Case{9.5, a, 19.5, "타임라인 — 구간 1 / 2"},
          Case{10, b, 30, "타임라인 — 구간 2 / 2"},
          Case{15, b, 35, "타임라인 — 구간 2 / 2"},     // the very end
          Case{99, b, 35, "타임라인 — 구간 2 / 2"}}) {  // clamped
        editor.doc.timelinePos = c.pos;
        asked.clear();
        Paint();
        ASSERT_EQ(asked.size(), 1u) << c.pos;
        // The request carries the medium's id, not the clip's 100 or 101.
        EXPECT_EQ(asked[0].id, c.clip) << c.pos;
        EXPECT_NEAR(asked[0].time, c.time, 1e-9) << c.pos;
        EXPECT_EQ(Title(), c.title) << c.pos;
    }
}

TEST_F(PlayerTest, HeaderBadgesForSpeedAndPlayMode) {
    editor.SelectMedia(AddVideo(640, 480));
    Paint();
    // At the default speed no text may mention it.
    for (const std::string& t : rec.Texts()) EXPECT_EQ(t.find("SPEED"), std::string::npos);
    editor.doc.speed = 0.5;
    Paint();
    EXPECT_NE(rec.FindText("SPEED 0.5x"), nullptr);
    editor.doc.speed = 1.5;
    Paint();
    EXPECT_NE(rec.FindText("SPEED 1.5x"), nullptr);

    struct Case {
        core::PlayMode mode;
        const char* badge;
        bool pulses;
    };
    for (const Case& c : {Case{core::PlayMode::LoopRange, "구간 반복 재생", true},
                          Case{core::PlayMode::PlayRange, "구간 재생", true},
                          Case{core::PlayMode::PlayTimeline, "타임라인 미리보기", false}}) {
        // The mode is set directly, without starting playback, so only the header's reading of it
        // is tested.
        editor.doc.playMode = c.mode;
        Paint();
        const auto* badge = rec.FindText(c.badge);
        ASSERT_NE(badge, nullptr) << c.badge;
        // A depth above 0 means that the text lies inside a pushed layer. The timeline badge is
        // steady and is drawn at depth 0.
        EXPECT_EQ(badge->depth > 0, c.pulses) << c.badge;  // drawn in the pulsing layer
        // The badge follows the title.
        const auto* title = rec.FindText("clip10.mp4");
        ASSERT_NE(title, nullptr);
        EXPECT_GT(badge->rect.x, title->rect.x + 9);
    }
    editor.doc.playMode = core::PlayMode::PlaySource;
    Paint();
    EXPECT_EQ(rec.FindText("구간 재생"), nullptr);
}

TEST_F(PlayerTest, DraggingTheBarSeeksAndStopsAtItsEnds) {
    editor.SelectMedia(AddVideo(640, 480, 100));
    Paint();
    const Rect bar = player.ProgressBarRect();
    EXPECT_FLOAT_EQ(bar.y, 46 + 291 - 8);
    // The bar starts at y = 329 but already reacts 2 DIP above that, which makes a thin bar easier
    // to hit.
    EXPECT_EQ(player.CursorAt({700, bar.y - 2}), Cursor::Hand);
    // A point on the bar must not count as window drag area, while y = 60 in the header does.
    EXPECT_FALSE(player.IsDragArea({700, bar.y - 2}));
    EXPECT_TRUE(player.IsDragArea({700, 60}));

    // A quarter of the width is x = 544, so a 100 s medium goes to 25 s on the press itself.
    EXPECT_TRUE(player.OnMouse(Down(312 + 928 / 4.0f, bar.y - 2)));
    EXPECT_EQ(tc.ctx.captured, &player);
    EXPECT_NEAR(editor.doc.sourcePos, 25, 1e-9);
    EXPECT_TRUE(player.OnMouse(MoveTo(0, 500)));  // far left, anywhere: the capture holds
    EXPECT_DOUBLE_EQ(editor.doc.sourcePos, 0);
    // The release seeks as well: no move to x = 5000 came before it, and the position is still
    // clamped to the full 100 s.
    EXPECT_TRUE(player.OnMouse(Up(5000, 0)));
    EXPECT_DOUBLE_EQ(editor.doc.sourcePos, 100);
    EXPECT_EQ(tc.ctx.captured, nullptr);
    EXPECT_FALSE(player.Dragging());

    // In timeline view the bar seeks the timeline.
    editor.doc.clips = {{100, editor.doc.activeId, 0, 30}, {101, editor.doc.activeId, 50, 60}};
    editor.doc.timelineView = true;
    player.OnMouse(Down(312 + 928 / 2.0f, bar.y + 4));
    player.OnMouse(Up(312 + 928 / 2.0f, bar.y + 4));
    EXPECT_NEAR(editor.doc.timelinePos, 20, 1e-9);
    EXPECT_TRUE(editor.doc.timelineView);

    // Hover makes the bar thicker and shows the knob.
    player.OnMouse(MoveTo(700, bar.y + 2));
    EXPECT_TRUE(player.BarHovered());
    Paint();
    bool knob = false;
    // The knob is recognised by its size alone, 5 × 10.
    for (const auto* c : rec.All(RecordedOp::FillRect)) knob |= c->rect.w == 5 && c->rect.h == 10;
    EXPECT_TRUE(knob);
    player.OnMouse(MoveTo(700, 100));
    EXPECT_FALSE(player.BarHovered());
}

TEST_F(PlayerTest, SnapshotButtonPostsItsMessage) {
    editor.SelectMedia(AddVideo(640, 480));
    Paint();
    const Rect b = player.SnapshotButton();
    EXPECT_FLOAT_EQ(b.Right(), 1240 - 14);
    EXPECT_FLOAT_EQ(b.y, 46 + 6);
    EXPECT_EQ(player.TooltipAt(b.Center()), "현재 프레임 스냅샷");
    EXPECT_EQ(player.CursorAt(b.Center()), Cursor::Hand);
    EXPECT_FALSE(player.IsDragArea(b.Center()));
    EXPECT_TRUE(player.OnMouse(Down(b.Center().x, b.Center().y)));
    EXPECT_EQ(editor.doc.statusText, "스냅샷을 클립보드에 복사했습니다 (데모)");
    // A press on the picture is left unhandled.
    EXPECT_FALSE(player.OnMouse(Down(700, 150)));
}

TEST_F(PlayerTest, WheelChangesTheVolumeBelowTheHeader) {
    int changes = 0;
    // Counts how often the editor reports a change.
    editor.onChanged = [&] { ++changes; };
    struct Case {
        int volume;
        bool muted;
        float notches;
        bool shift;
        int want;
    };
    // A plain notch moves the volume by 1, a shifted one by enough to take 97 to 100 and 3 to 0,
    // where it is clamped. Muted counts as 0, so 50 muted goes up to 1, not 51.
    for (const Case& c : {Case{70, false, 1, false, 71}, Case{97, false, 1, true, 100},
                          Case{3, false, -1, true, 0}, Case{50, true, -1, false, 0},
                          Case{50, true, 1, false, 1}, Case{100, false, 2, false, 100}}) {
        editor.doc.volume = c.volume;
        editor.doc.muted = c.muted;
        EXPECT_TRUE(player.OnMouse(WheelAt(200, c.notches, c.shift)));
        EXPECT_EQ(editor.doc.volume, c.want) << c.volume << " " << c.notches;
        EXPECT_FALSE(editor.doc.muted);
    }
    // All six count, even the last, where the volume was at 100 and stayed there.
    EXPECT_EQ(changes, 6);
    EXPECT_FALSE(player.OnMouse(WheelAt(60, 1)));   // over the header
    EXPECT_FALSE(player.OnMouse(WheelAt(200, 0)));  // no movement
    EXPECT_EQ(changes, 6);
}

TEST_F(PlayerTest, VolumeOverlayFadesAndDisappears) {
    editor.SelectMedia(AddVideo(640, 480));
    editor.doc.volume = 41;
    Paint();
    EXPECT_EQ(rec.FindText("볼륨  42%"), nullptr);
    // The wheel takes 41 to 42 and starts the overlay at the current clock.
    player.OnMouse(WheelAt(200, 1));
    const double t0 = tc.clock;
    struct Case {
        double after;
        float opacity;  // -1: not drawn
    };
    // The overlay is solid at first, then falls by 4 per second to 0 at 1.1 s: (1.1 - 0.95) / 0.25
    // = 0.6 and (1.1 - 1.05) / 0.25 = 0.2.
    for (const Case& c : {Case{0, 1}, Case{0.8, 1}, Case{0.95, 0.6f}, Case{1.05, 0.2f},
                          Case{1.101, -1}, Case{2, -1}}) {
        tc.clock = t0 + c.after;
        const int before = tc.invalidations;
        Paint();
        const auto* text = rec.FindText("볼륨  42%");
        if (c.opacity < 0) {
            EXPECT_EQ(text, nullptr) << c.after;
            // Once the overlay is gone, painting must stop asking for more frames, or an idle
            // panel would repaint forever.
            EXPECT_EQ(tc.invalidations, before) << c.after;
            continue;
        }
        ASSERT_NE(text, nullptr) << c.after;
        EXPECT_GT(tc.invalidations, before) << c.after;  // keeps the frames coming
        float opacity = -1;
        // The last pushed opacity is kept; -1 remains, and fails the check, if no layer was
        // pushed.
        for (const auto* o : rec.All(RecordedOp::PushOpacity)) opacity = o->opacity;
        EXPECT_NEAR(opacity, c.opacity, 1e-4) << c.after;
    }
    // Muted shows 0 %.
    editor.doc.muted = true;
    // Setting the flag directly shows nothing, so the overlay is started by hand. The stored
    // volume is still 42, but the text must read 0.
    player.NoteVolumeChange();
    Paint();
    EXPECT_NE(rec.FindText("볼륨  0%"), nullptr);
}

}  // namespace
}  // namespace zx::ui::test
