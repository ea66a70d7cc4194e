// The transport bar: where its parts are and in which order they are hit, stepping and
// playing through the editor, the speed list, the mute button and the volume slider, and the
// time read-outs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "gfx/recording_renderer.h"
#include "ui/glyphs.h"
#include "ui/popup_list.h"
#include "ui/transport_bar.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using gfx::RecordedOp;
using gfx::RecordingRenderer;
using P = TransportWidget;

// Sends mouse events to a TransportWidget built on a real EditorState, then checks the document
// fields, the popup handed to showModal, or the calls a RecordingRenderer kept. Event positions
// mostly come from PartRect(), so the tests need the Layout() done in the constructor. The clock
// is the hand-driven one of TestContext, and `changes` counts the editor's onChanged calls.
class TransportTest : public ::testing::Test {
  protected:
    TransportTest() : editor([this] { return tc.clock; }), bar(tc.ctx, &editor.doc) {
        tc.ctx.editor = &editor;
        tc.ctx.showModal = [this](std::unique_ptr<Widget> w) { modal = std::move(w); };
        editor.onChanged = [this] { ++changes; };
        // The transport's place on a 1240 × 784 editor screen: centre y 359.
        bar.bounds = {312, 337, 928, 44};
        bar.Layout();
        editor.LoadDemo();  // 504 s
        editor.SelectMedia(1);
    }
    Pt Centre(P::Part part) const { return bar.PartRect(part).Center(); }
    // Returns the answer to the release and drops the answer to the press. Both events go to the
    // same point.
    bool Click(P::Part part) {
        bar.OnMouse(Down(Centre(part).x, Centre(part).y));
        return bar.OnMouse(Up(Centre(part).x, Centre(part).y));
    }
    void Paint() {
        // Clearing first means that Drew() and FindText() see the latest paint alone.
        rec.ClearCalls();
        bar.Paint(rec);
    }
    // A glyph is recognised by the points of its first part, compared for equality with the filled
    // paths. It is found only if those points reach the renderer unscaled and unshifted.
    bool Drew(Glyph g) const {
        const auto& parts = GlyphParts(g);
        for (const auto* c : rec.All(RecordedOp::FillPath)) {
            if (c->path.pts == parts.front().path.pts) return true;
        }
        return false;
    }

    // tc and editor stand before bar because members are built in this order and bar's constructor
    // takes tc.ctx and the address of editor.doc.
    TestContext tc;
    core::EditorState editor;
    TransportWidget bar;
    RecordingRenderer rec;
    std::unique_ptr<Widget> modal;
    int changes = 0;
};

TEST_F(TransportTest, PartsAreLaidOutAroundTheCentreAndTheRightEdge) {
    struct Case {
        P::Part part;
        Rect want;
    };
    // The five buttons with four gaps of 8 are 30 + 30 + 36 + 30 + 30 + 32 = 188 wide. Half of
    // that, 94, left of the centre 312 + 464 = 776 gives x0 = 682.
    const float x0 = 312 + 464 - 94;
    // Each y is 359 less half the part's height, such as 359 - 18 = 341 for play. The right-hand
    // group is measured back from the edge at 1240: slider at 1138, mute at 1102, speed at 1028.
    const Case cases[] = {
        {P::PrevKeyframe, {x0, 344, 30, 30}},
        {P::PrevFrame, {x0 + 38, 344, 30, 30}},
        {P::PlayPause, {x0 + 76, 341, 36, 36}},
        {P::NextFrame, {x0 + 120, 344, 30, 30}},
        {P::NextKeyframe, {x0 + 158, 344, 30, 30}},
        {P::VolumeSlider, {1240 - 16 - 86, 351, 86, 16}},
        {P::Mute, {1240 - 16 - 86 - 10 - 26, 346, 26, 26}},
        {P::Speed, {1240 - 16 - 86 - 10 - 26 - 10 - 64, 346, 64, 26}},
    };
    for (const Case& c : cases) {
        const Rect got = bar.PartRect(c.part);
        EXPECT_FLOAT_EQ(got.x, c.want.x) << c.part;
        EXPECT_FLOAT_EQ(got.y, c.want.y) << c.part;
        EXPECT_FLOAT_EQ(got.w, c.want.w) << c.part;
        EXPECT_FLOAT_EQ(got.h, c.want.h) << c.part;
        EXPECT_EQ(bar.PartAt(Centre(c.part)), c.part);
        EXPECT_EQ(bar.CursorAt(Centre(c.part)), Cursor::Hand);
        EXPECT_FALSE(bar.IsDragArea(Centre(c.part)));
    }
    EXPECT_EQ(bar.PartAt({600, 359}), P::None);
    EXPECT_TRUE(bar.IsDragArea({600, 359}));
    EXPECT_EQ(bar.CursorAt({600, 359}), Cursor::Arrow);
    EXPECT_EQ(bar.PartAt({1240, 359}), P::None);  // outside the bounds
}

TEST_F(TransportTest, SteppingAndPlayingGoThroughTheEditor) {
    editor.SeekSource(12.3);
    EXPECT_TRUE(Click(P::NextFrame));
    EXPECT_NEAR(editor.doc.sourcePos, 12.3 + 1.0 / 30, 1e-9);
    // Two steps back after one step forward end one frame before 12.3, so both directions move by
    // the same 1/30 s.
    Click(P::PrevFrame);
    Click(P::PrevFrame);
    EXPECT_NEAR(editor.doc.sourcePos, 12.3 - 1.0 / 30, 1e-9);
    // Without keyframes the jumps go to the 5-second grid.
    editor.SeekSource(12.3);
    Click(P::NextKeyframe);
    EXPECT_NEAR(editor.doc.sourcePos, 15, 1e-9);
    // Starting exactly on a grid point, the jump must move on to 20 and not stay at 15.
    Click(P::NextKeyframe);
    EXPECT_NEAR(editor.doc.sourcePos, 20, 1e-9);
    Click(P::PrevKeyframe);
    EXPECT_NEAR(editor.doc.sourcePos, 15, 1e-9);

    // Press on next frame, release on previous frame: nothing.
    bar.OnMouse(Down(Centre(P::NextFrame).x, Centre(P::NextFrame).y));
    // A click counts only when press and release hit the same part, so this release is not
    // consumed and the position stays at 15.
    EXPECT_FALSE(bar.OnMouse(Up(Centre(P::PrevFrame).x, Centre(P::PrevFrame).y)));
    EXPECT_NEAR(editor.doc.sourcePos, 15, 1e-9);
    EXPECT_FALSE(bar.OnMouse(Down(600, 359)));

    Paint();
    EXPECT_TRUE(Drew(Glyph::Play));
    EXPECT_FALSE(Drew(Glyph::Pause));
    Click(P::PlayPause);
    EXPECT_EQ(editor.doc.playMode, core::PlayMode::PlaySource);
    Paint();
    EXPECT_TRUE(Drew(Glyph::Pause));
    // Segment and timeline playback show the play glyph.
    editor.doc.playMode = core::PlayMode::LoopRange;
    Paint();
    EXPECT_TRUE(Drew(Glyph::Play));
    editor.doc.playMode = core::PlayMode::PlaySource;
    Click(P::PlayPause);
    EXPECT_EQ(editor.doc.playMode, core::PlayMode::Stopped);
}

TEST_F(TransportTest, SpeedListOffersTheFiveSpeeds) {
    EXPECT_TRUE(Click(P::Speed));
    // The cast gives null both when no popup was opened and when it is another widget, so the
    // assertion below has to come before any use of `list`.
    auto* list = dynamic_cast<PopupList*>(modal.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items(), (std::vector<std::string>{"0.2x", "0.5x", "1.0x", "1.5x", "2.0x"}));
    EXPECT_EQ(list->Selected(), 2);
    EXPECT_FALSE(list->MenuStyle());
    const Rect speed = bar.PartRect(P::Speed);
    EXPECT_FLOAT_EQ(list->bounds.x, speed.x);
    EXPECT_FLOAT_EQ(list->bounds.w, speed.w);
    EXPECT_FLOAT_EQ(list->bounds.y + list->bounds.h, speed.y - 2);  // opens upward

    // Earlier calls may already have raised the counter, so only the difference is checked.
    const int before = changes;
    // The point is 88 below the start of the rows, and 88 / 26 rounds down to 3, the row of
    // "1.5x". A release alone makes the choice; no press is sent.
    list->OnMouse(Up(speed.x + 5, list->bounds.y + 1 + 3 * 26 + 10));
    EXPECT_DOUBLE_EQ(editor.doc.speed, 1.5);
    EXPECT_EQ(changes, before + 1);

    // A speed set elsewhere that is not offered selects nothing.
    editor.doc.speed = 1.2;
    Click(P::Speed);
    // The second click replaced the widget held by `modal`, which destroyed the first list, so the
    // pointer must be fetched again.
    list = dynamic_cast<PopupList*>(modal.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Selected(), -1);
    Paint();
    EXPECT_NE(rec.FindText("1.2x"), nullptr);
}

TEST_F(TransportTest, VolumeSliderAndMute) {
    const Rect slider = bar.PartRect(P::VolumeSlider);
    struct Case {
        float dx;
        int want;
    };
    // Volume is dx / 86 × 100, rounded and kept within 0 to 100. 0.4 gives 0.47 and so 0, while
    // 0.45 gives 0.52 and so 1.
    for (const Case& c : {Case{43, 50}, Case{86, 100}, Case{0.4f, 0}, Case{0.45f, 1},
                          Case{8.6f, 10}, Case{-50, 0}, Case{500, 100}}) {
        // Muting before each case lets the later check show that moving the slider unmutes.
        editor.doc.muted = true;
        // The press is sent in every case, but its answer counts only for a dx within the slider.
        // 86 is already outside, because the right edge does not belong to the rectangle.
        EXPECT_TRUE(bar.OnMouse(Down(slider.x + c.dx, 359)) || c.dx < 0 || c.dx >= 86);
        if (c.dx < 0 || c.dx >= 86) {
            // Outside the slider a press does not start a drag; drag there instead.
            bar.OnMouse(Down(slider.x + 43, 359));
            // y = 0 lies far above the bar. Once a drag has begun, only x decides the volume.
            EXPECT_TRUE(bar.OnMouse(MoveTo(slider.x + c.dx, 0)));
        }
        EXPECT_EQ(editor.doc.volume, c.want) << c.dx;
        EXPECT_FALSE(editor.doc.muted);
        // The capture has to last until the release, so that a drag leaving the bar still reaches
        // it.
        EXPECT_EQ(tc.ctx.captured, &bar);
        EXPECT_TRUE(bar.OnMouse(Up(slider.x + c.dx, 359)));
        EXPECT_EQ(tc.ctx.captured, nullptr);
    }

    // Past the left end: 0 and not muted; mute then keeps the volume.
    bar.OnMouse(Down(slider.x + 20, 359));
    bar.OnMouse(MoveTo(slider.x - 100, 359));
    bar.OnMouse(Up(slider.x - 100, 359));
    EXPECT_EQ(editor.doc.volume, 0);
    EXPECT_FALSE(editor.doc.muted);
    editor.doc.volume = 64;
    Click(P::Mute);
    EXPECT_TRUE(editor.doc.muted);
    EXPECT_EQ(editor.doc.volume, 64);
    Paint();
    EXPECT_TRUE(Drew(Glyph::Mute));
    // Muted draws the knob at the left end.
    const gfx::RecordedCall* knob = nullptr;
    // The knob is told from other rounded rectangles by its 8 × 12 size.
    for (const auto* c : rec.All(RecordedOp::FillRoundRect)) {
        if (c->rect.w == 8 && c->rect.h == 12) knob = c;
    }
    ASSERT_NE(knob, nullptr);
    // The knob is centred on its value, so at the left end it starts half its width, 4, before the
    // slider, although the volume is still 64.
    EXPECT_FLOAT_EQ(knob->rect.x, slider.x - 4);
    Click(P::Mute);
    EXPECT_FALSE(editor.doc.muted);
    Paint();
    EXPECT_TRUE(Drew(Glyph::Volume));
}

TEST_F(TransportTest, TimesShowTheSourceTimeInsideTheCurrentClip) {
    editor.LoadDemo();  // 135 s
    editor.doc.clips = {{100, 1, 10, 20}, {101, 2, 40, 50}};
    editor.doc.timelineView = true;
    // The first clip covers timeline 0 to 10, so 13 is 3 s into the second clip. That clip starts
    // at source time 40, which gives 43.
    editor.doc.timelinePos = 13;
    Paint();
    EXPECT_NE(rec.FindText("00:00:43.00"), nullptr);
    EXPECT_NE(rec.FindText("/ 00:08:24.00"), nullptr);  // still the active medium's length

    editor.doc.timelineView = false;
    editor.doc.sourcePos = 61.25;
    Paint();
    const auto* now = rec.FindText("00:01:01.25");
    ASSERT_NE(now, nullptr);
    EXPECT_FLOAT_EQ(now->rect.x, 312 + 16);
    const auto* length = rec.FindText("/ 00:08:24.00");
    ASSERT_NE(length, nullptr);
    // The length follows the current time by a gap of 5, so its x depends on the width of the text
    // before it.
    EXPECT_FLOAT_EQ(length->rect.x,
                    312 + 16 + RecordingRenderer::ModelWidth("00:01:01.25", now->style) + 5);

    // No medium has the id -1, and the length then falls back to zero.
    editor.doc.activeId = -1;
    Paint();
    EXPECT_NE(rec.FindText("/ 00:00:00.00"), nullptr);
}

TEST_F(TransportTest, TooltipsInBothLanguagesAndHover) {
    struct Case {
        P::Part part;
        const char* ko;
        const char* en;
    };
    const Case cases[] = {
        {P::PrevKeyframe, "이전 키프레임 · Shift+←", "Previous keyframe · Shift+←"},
        {P::PrevFrame, "이전 프레임 · ←", "Previous frame · ←"},
        {P::PlayPause, "재생/일시정지 · Space", "Play/pause · Space"},
        {P::NextFrame, "다음 프레임 · →", "Next frame · →"},
        {P::NextKeyframe, "다음 키프레임 · Shift+→", "Next keyframe · Shift+→"},
        {P::Speed, "재생 속도", "Playback speed"},
        {P::Mute, "음소거", "Mute"},
        {P::VolumeSlider, "볼륨", "Volume"},
    };
    for (const Case& c : cases) EXPECT_EQ(bar.TooltipAt(Centre(c.part)), c.ko);
    // The bar is not rebuilt, so tooltips must follow a language change at the next query. The
    // language outlives this test, which is why it is set back to "ko" below.
    core::SetLanguage("en");
    for (const Case& c : cases) EXPECT_EQ(bar.TooltipAt(Centre(c.part)), c.en);
    core::SetLanguage("ko");
    EXPECT_EQ(bar.TooltipAt({600, 359}), "");

    const int before = tc.invalidations;
    EXPECT_FALSE(bar.OnMouse(MoveTo(Centre(P::Mute).x, 359)));
    EXPECT_EQ(bar.Hovered(), P::Mute);
    bar.OnMouse(MoveTo(Centre(P::Mute).x + 1, 359));
    bar.OnMouse(Mouse(MouseEventType::Leave, 0, 0));
    EXPECT_EQ(bar.Hovered(), P::None);
    // Entering the mute button and leaving the bar each ask for one repaint. The move by one pixel
    // inside the button asks for none.
    EXPECT_EQ(tc.invalidations, before + 2);
}

}  // namespace
}  // namespace zx::ui::test
