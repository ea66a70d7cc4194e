// PopupList and ModalHost on their own: layout, input rules, fade-in and painting.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/recording_renderer.h"
#include "ui/popup_list.h"
#include "ui/theme.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using gfx::RecordedOp;
using gfx::RecordingRenderer;
using MT = MouseEventType;

// ---- PopupList ---------------------------------------------------------------------------

struct PopupFixture {
    TestContext tc;
    // Closing and selecting write to one log, so a test can check their order as well as their
    // number.
    std::vector<std::string> log;
    int closeRequests = 0;

    PopupFixture() {
        // The callbacks capture the fixture, so it must outlive the lists. Each test declares it
        // first, and it is destroyed last.
        tc.ctx.closeModal = [this] {
            ++closeRequests;
            log.push_back("close");
        };
    }
    // Builds a list of three rows. A selected index of -1 marks none, and menu picks between the
    // left-aligned menu style and the centred drop-down style.
    std::unique_ptr<PopupList> Make(Rect anchor, float topLimit, bool menu = true,
                                    int selected = -1) {
        return std::make_unique<PopupList>(
            tc.ctx, std::vector<std::string>{"one", "two", "three"}, selected, anchor, topLimit,
            [this](int i) { log.push_back("select " + std::to_string(i)); }, menu);
    }
};

TEST(PopupList, OpensAboveItsAnchorUnlessThatPassesTheTopLimit) {
    PopupFixture f;
    // Height 3 × 26 + 2 = 80.
    auto low = f.Make({100, 500, 150, 30}, 46);
    EXPECT_FLOAT_EQ(low->bounds.x, 100);
    // The list sits above the anchor with a gap of 2: 500 - 2 - 80 = 418.
    EXPECT_FLOAT_EQ(low->bounds.y, 500 - 2 - 80);
    EXPECT_FLOAT_EQ(low->bounds.w, 150);
    EXPECT_FLOAT_EQ(low->bounds.h, 80);

    auto high = f.Make({100, 100, 150, 30}, 46);  // 100 - 82 = 18 < 46
    // There is no room above, so the list opens below the anchor with the same gap, at 132.
    EXPECT_FLOAT_EQ(high->bounds.y, 100 + 30 + 2);

    // 128 - 2 - 80 = 46 equals the limit, and only a smaller value turns the list downward.
    auto edge = f.Make({100, 128, 150, 30}, 46);  // exactly at the limit: still upward
    EXPECT_FLOAT_EQ(edge->bounds.y, 46);
}

TEST(PopupList, HoverFollowsTheRowsAndInvalidatesOnlyOnChange) {
    PopupFixture f;
    auto list = f.Make({0, 400, 100, 20}, 0);  // rows from y = 319
    // The list starts at 400 - 2 - 80 = 318, and its 1 DIP border puts the first row at 319.
    const float top = list->bounds.y;
    int before = f.tc.invalidations;
    // 29 DIP into the rows, and 29 / 26 gives row 1.
    list->OnMouse(MoveTo(50, top + 1 + 26 + 3));
    EXPECT_EQ(list->Hovered(), 1);
    EXPECT_EQ(f.tc.invalidations, before + 1);
    // 36 DIP into the rows is still row 1, so no repaint is asked for.
    list->OnMouse(MoveTo(60, top + 1 + 26 + 10));
    EXPECT_EQ(f.tc.invalidations, before + 1);
    list->OnMouse(MoveTo(50, top - 5));
    EXPECT_EQ(list->Hovered(), -1);
    list->OnMouse(MoveTo(50, top + 3));
    EXPECT_EQ(list->Hovered(), 0);
    // Leave clears the hover even though its coordinates still lie on row 0.
    list->OnMouse(Mouse(MT::Leave, 50, top + 3));
    EXPECT_EQ(list->Hovered(), -1);
    // The cursor is worked out from the given point, so it is a hand here although no row is
    // hovered.
    EXPECT_EQ(list->CursorAt({50, top + 3}), Cursor::Hand);
    EXPECT_EQ(list->CursorAt({50, top + 0.5f}), Cursor::Arrow);  // top border
}

TEST(PopupList, ReleaseOnARowDismissesThenSelects) {
    PopupFixture f;
    auto list = f.Make({0, 400, 100, 20}, 0);
    const float top = list->bounds.y;
    // 57 DIP into the rows: 57 / 26 gives row 2.
    EXPECT_TRUE(list->OnMouse(Down(50, top + 1 + 52 + 5)));
    EXPECT_TRUE(f.log.empty());  // the press itself does nothing inside
    EXPECT_TRUE(list->OnMouse(Up(50, top + 1 + 52 + 5)));
    ASSERT_EQ(f.log.size(), 2u);
    // The close comes first, so whatever the select callback opens is not shut by it.
    EXPECT_EQ(f.log[0], "close");
    EXPECT_EQ(f.log[1], "select 2");
}

TEST(PopupList, ReleaseOnTheBorderLinesOrOutsideSelectsNothing) {
    PopupFixture f;
    auto list = f.Make({0, 400, 100, 20}, 0);
    const Rect b = list->bounds;
    // The three points are the bottom border, the top border and a spot below the list. The first
    // lies 78.5 DIP into the rows, which divides to index 3, one past the end. The second lies at
    // -0.5, which plain truncation would turn into row 0.
    for (float y : {b.y + b.h - 0.5f, b.y + 0.5f, b.y + b.h + 10}) {
        list->OnMouse(Up(50, y));
    }
    EXPECT_TRUE(f.log.empty());
}

TEST(PopupList, PressOutsideDismissesThroughTheCallbackOrTheSlot) {
    PopupFixture f;
    auto list = f.Make({0, 400, 100, 20}, 0);
    // Any mouse button may dismiss; here it is the right one, with no onDismiss set, so the
    // context's slot is called.
    list->OnMouse(RightDown(500, 500));
    EXPECT_EQ(f.closeRequests, 1);

    int own = 0;
    // Once set, onDismiss replaces the slot: the request count stays at 1.
    list->onDismiss = [&] { ++own; };
    list->OnMouse(Down(500, 500));
    EXPECT_EQ(own, 1);
    EXPECT_EQ(f.closeRequests, 1);
    // Every event is consumed.
    EXPECT_TRUE(list->OnMouse(Mouse(MT::Wheel, 50, 350)));
    // Keys are the exception: the list reports them as not handled.
    EXPECT_FALSE(list->OnKey(KeyOf(Key::Down)));
}

TEST(PopupList, PaintsRowsInTheirStyleAndColours) {
    // The palette is shared by the whole program, so the theme is fixed before colours are
    // compared.
    ApplyTheme("deepblue");
    PopupFixture f;
    // Row 2 is selected, row 0 gets the hover and row 1 has neither, so one paint shows all three
    // text colours.
    auto menu = f.Make({0, 400, 100, 20}, 0, true, 2);
    const float top = menu->bounds.y;
    menu->OnMouse(MoveTo(50, top + 5));  // hover row 0
    RecordingRenderer r;
    menu->Paint(r);
    const Palette& pal = Pal();
    // The background has to be the first fill, or it would cover the rows.
    const gfx::RecordedCall* first = r.First(RecordedOp::FillRect);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->fill.color.r, pal.surface.r);
    const gfx::RecordedCall* outline = r.First(RecordedOp::StrokeRect);
    ASSERT_NE(outline, nullptr);
    EXPECT_FLOAT_EQ(outline->rect.x, 0.5f);
    EXPECT_FLOAT_EQ(outline->fill.color.a, 0.16f);

    const gfx::RecordedCall* one = r.FindText("one");
    const gfx::RecordedCall* two = r.FindText("two");
    const gfx::RecordedCall* three = r.FindText("three");
    ASSERT_TRUE(one && two && three);
    EXPECT_FLOAT_EQ(one->color.r, 1);  // hovered: white on accent
    EXPECT_FLOAT_EQ(two->color.r, pal.textSecondary.r);
    EXPECT_FLOAT_EQ(three->color.r, pal.accentText.r);  // the selected row
    EXPECT_EQ(one->style.hAlign, gfx::TextAlign::Leading);
    EXPECT_FLOAT_EQ(one->style.size, 11.5f);
    EXPECT_EQ(one->style.weight, 500);
    // 1 DIP of border and 12 of padding. The width left is 100 - 2 - 24 = 74.
    EXPECT_FLOAT_EQ(one->rect.x, 1 + 12);
    EXPECT_FLOAT_EQ(one->rect.w, 98 - 24);
    EXPECT_FLOAT_EQ(two->rect.y, top + 1 + 26);

    // The same rows as a drop-down: centred, smaller and lighter.
    auto drop = f.Make({0, 400, 100, 20}, 0, false, -1);
    RecordingRenderer d;
    drop->Paint(d);
    const gfx::RecordedCall* centred = d.FindText("two");
    ASSERT_NE(centred, nullptr);
    EXPECT_EQ(centred->style.hAlign, gfx::TextAlign::Center);
    EXPECT_FLOAT_EQ(centred->style.size, 11);
    EXPECT_EQ(centred->style.weight, 400);
}

// ---- ModalHost ---------------------------------------------------------------------------

struct ModalFixture {
    TestContext tc;
    // Counts requests to the context's slot; the dialog counts its own close calls apart from
    // these.
    int closeRequests = 0;
    ModalFixture() {
        tc.ctx.closeModal = [this] { ++closeRequests; };
    }
    // Builds a dialog on the given screen and lays it out, so its rectangles can be read before
    // any paint.
    std::unique_ptr<TestModal> Make(Rect screen, float contentHeight = 200, float width = 400) {
        auto m = std::make_unique<TestModal>(tc.ctx, nullptr, contentHeight, width);
        m->bounds = screen;
        m->Layout();
        return m;
    }
};

TEST(ModalHost, FrameIsCentredAndNeverLeavesTheScreenTopOrLeft) {
    ModalFixture f;
    auto m = f.Make({0, 0, 1240, 784});
    // (1240 - 400) / 2 = 420.
    EXPECT_FLOAT_EQ(m->Frame().x, 420);
    // The height is 52 for the header plus 200 of content. The factor 0.42 puts the top at about
    // 223, a little above the true middle at 266.
    EXPECT_FLOAT_EQ(m->Frame().y, (784 - 252) * 0.42f);
    EXPECT_FLOAT_EQ(m->Frame().h, 252);
    const Rect close = m->CloseButton();
    EXPECT_FLOAT_EQ(close.x, 420 + 400 - 14 - 28);
    // A button of 28 in a header of 52 leaves 12 above and below.
    EXPECT_FLOAT_EQ(close.y, m->Frame().y + 12);
    EXPECT_FLOAT_EQ(close.w, 28);
    // A width of 0 stands for a button that is not there.
    EXPECT_FLOAT_EQ(m->MinimizeButton().w, 0);  // no such button
    m->minimize = true;
    // The flag takes effect at the next layout, which places the button left of the close button
    // with a gap of 4: 778 - 4 - 28 = 746.
    m->Layout();
    EXPECT_FLOAT_EQ(m->MinimizeButton().x, close.x - 4 - 28);
    EXPECT_FLOAT_EQ(m->MinimizeButton().y, close.y);

    // A 600-wide dialog on a 300-wide screen would start 150 left of it. The position is held at
    // the screen's own corner, which is not 0, 0 here, so the header's left end stays visible.
    auto big = f.Make({10, 20, 300, 200}, 500, 600);
    EXPECT_FLOAT_EQ(big->Frame().x, 10);
    EXPECT_FLOAT_EQ(big->Frame().y, 20);

    // The content area is below the 52-DIP header.
    const Rect c = m->ContentRect();
    EXPECT_FLOAT_EQ(c.y, m->Frame().y + 52);
    EXPECT_FLOAT_EQ(c.h, 200);
}

TEST(ModalHost, FadesInFromFortyPercentWithinAHundredAndFiftyMilliseconds) {
    ModalFixture f;
    auto m = f.Make({0, 0, 1240, 784});
    struct Step {
        double dt;
        float opacity;
        bool invalidates;
    };
    // The steps add up: 0, 0.075, 0.15 and 1.15 s. Halfway through, the opacity is 0.4 + 0.6 / 2 =
    // 0.7. At full opacity no further frame is asked for.
    const Step steps[] = {
        {0, 0.4f, true}, {0.075, 0.7f, true}, {0.075, 1.0f, false}, {1.0, 1.0f, false}};
    for (const Step& s : steps) {
        f.tc.clock += s.dt;
        RecordingRenderer r;
        const int before = f.tc.invalidations;
        m->Paint(r);
        const gfx::RecordedCall* layer = r.First(RecordedOp::PushOpacity);
        // The layer is pushed even at opacity 1, so every step finds one.
        ASSERT_NE(layer, nullptr);
        EXPECT_NEAR(layer->opacity, s.opacity, 1e-4) << f.tc.clock;
        EXPECT_EQ(f.tc.invalidations > before, s.invalidates) << f.tc.clock;
        EXPECT_EQ(r.Depth(), 0);
    }
}

TEST(ModalHost, InputDuringTheFadeIsNotLost) {
    ModalFixture f;
    auto m = f.Make({0, 0, 1240, 784});
    const Pt inside = m->ContentRect().Center();
    // Nothing has been painted and the clock has not moved, so these events arrive at the very
    // start of the fade.
    m->OnMouse(Down(inside.x, inside.y));
    m->OnMouse(Up(inside.x, inside.y));
    EXPECT_EQ(m->contentEvents.size(), 2u);
}

TEST(ModalHost, OutsidePressesCloseUnlessTheDialogSaysOtherwise) {
    ModalFixture f;
    auto m = f.Make({0, 0, 1240, 784});
    // An outside press is used up by the host, whatever the button, and never reaches the content.
    EXPECT_TRUE(m->OnMouse(RightDown(10, 10)));
    EXPECT_EQ(f.closeRequests, 1);
    EXPECT_TRUE(m->contentEvents.empty());
    m->closesOutside = false;
    // With closesOutside off the same press changes nothing: the count stays at 1.
    m->OnMouse(Down(10, 10));
    EXPECT_EQ(f.closeRequests, 1);
    // A press inside never closes, with any outside rule.
    m->closesOutside = true;
    const Pt inside = m->ContentRect().Center();
    m->OnMouse(Down(inside.x, inside.y));
    m->OnMouse(RightDown(inside.x, inside.y));
    EXPECT_EQ(f.closeRequests, 1);
    // Just the two inside presses were passed on.
    EXPECT_EQ(m->contentEvents.size(), 2u);
}

TEST(ModalHost, HeaderButtonsActOnReleaseOnly) {
    ModalFixture f;
    auto m = f.Make({0, 0, 1240, 784});
    m->minimize = true;
    m->Layout();
    const Pt close = m->CloseButton().Center();
    const Pt mini = m->MinimizeButton().Center();
    const Pt inside = m->ContentRect().Center();

    m->OnMouse(Down(close.x, close.y));  // goes to the content like any press inside
    EXPECT_EQ(m->contentEvents.size(), 1u);
    m->OnMouse(Up(inside.x, inside.y));  // released elsewhere: no close
    EXPECT_EQ(m->closeCalls, 0);
    // Where the release lands decides: no press on the button comes right before this one, and it
    // still closes.
    m->OnMouse(Up(close.x, close.y));
    EXPECT_EQ(m->closeCalls, 1);
    // Closing goes through the dialog's own hook and ends in one request to the context.
    EXPECT_EQ(f.closeRequests, 1);

    m->OnMouse(Up(mini.x, mini.y));
    // Minimizing goes out as a window command, not as a close request.
    ASSERT_EQ(f.tc.commands.size(), 1u);
    EXPECT_EQ(f.tc.commands[0], WindowCommand::Minimize);
    EXPECT_EQ(m->closeCalls, 1);  // the dialog stays open
}

TEST(ModalHost, HoverCursorAndTooltipsOfTheHeaderButtons) {
    ModalFixture f;
    auto m = f.Make({0, 0, 1240, 784});
    m->minimize = true;
    m->contentTip = "content";
    m->Layout();
    const Pt close = m->CloseButton().Center();
    const Pt mini = m->MinimizeButton().Center();
    const Pt inside = m->ContentRect().Center();
    EXPECT_EQ(m->CursorAt(close), Cursor::Hand);
    EXPECT_EQ(m->CursorAt(mini), Cursor::Hand);
    // Off the buttons, the cursor and the tooltip are the content's own.
    EXPECT_EQ(m->CursorAt(inside), Cursor::IBeam);
    EXPECT_EQ(m->TooltipAt(close), "닫기 · Esc");
    EXPECT_EQ(m->TooltipAt(mini), "창 최소화 (작업은 계속됩니다)");
    EXPECT_EQ(m->TooltipAt(inside), "content");

    const int before = f.tc.invalidations;
    m->OnMouse(MoveTo(close.x, close.y));
    EXPECT_EQ(f.tc.invalidations, before + 1);
    // One DIP further is still the same button, so no second repaint is asked for.
    m->OnMouse(MoveTo(close.x + 1, close.y));
    EXPECT_EQ(f.tc.invalidations, before + 1);
    RecordingRenderer r;
    // One second is well past the 0.15 s fade.
    f.tc.clock += 1;
    m->Paint(r);
    // The hovered close button gets the 8 % ink backing.
    bool backed = false;
    for (const gfx::RecordedCall* c : r.All(RecordedOp::FillRect)) {
        // The backing is picked out by the button's left edge, its width and its alpha, as the
        // frame and other fills are in the same list.
        backed |= c->rect.x == m->CloseButton().x && c->rect.w == 28 &&
                  std::abs(c->fill.color.a - 0.08f) < 1e-6;
    }
    EXPECT_TRUE(backed);
    m->OnMouse(Mouse(MT::Leave, close.x, close.y));
    // Leave drops the hover and asks for one repaint, although the point is still on the button.
    EXPECT_EQ(f.tc.invalidations, before + 2);
}

TEST(ModalHost, PaintsBackdropFrameHeaderAndContent) {
    ApplyTheme("deepblue");
    ModalFixture f;
    auto m = f.Make({0, 0, 1240, 784});
    f.tc.clock += 1;
    RecordingRenderer r;
    m->Paint(r);
    const auto fills = r.All(RecordedOp::FillRect);
    // Later lines index the list, so the test has to stop here if it is too short.
    ASSERT_GE(fills.size(), 3u);
    // Translucent scrim over the whole screen, outside the opacity layer.
    EXPECT_FLOAT_EQ(fills[0]->rect.w, 1240);
    EXPECT_NEAR(fills[0]->fill.color.a, 0.72f, 1e-6);
    // Depth 0 keeps the scrim out of the fade: the screen darkens at once while the dialog comes
    // in.
    EXPECT_EQ(fills[0]->depth, 0);
    // The frame gradient from dialogTop to dialogBottom.
    EXPECT_EQ(fills[1]->fill.kind, gfx::FillKind::Linear);
    EXPECT_FLOAT_EQ(fills[1]->fill.stops[0].color.r, Pal().dialogTop.r);
    EXPECT_FLOAT_EQ(fills[1]->fill.stops[1].color.r, Pal().dialogBottom.r);
    const gfx::RecordedCall* title = r.FindText("Test dialog");
    ASSERT_NE(title, nullptr);
    EXPECT_FLOAT_EQ(title->rect.x, 420 + 18);
    // The title leaves 80 of the 400 DIP free, which keeps it clear of the header buttons.
    EXPECT_FLOAT_EQ(title->rect.w, 400 - 80);
    EXPECT_FLOAT_EQ(title->rect.h, 52);
    EXPECT_EQ(title->style.weight, 800);
    EXPECT_FLOAT_EQ(title->style.size, 13.5f);
    EXPECT_EQ(m->contentPaints, 1);
    EXPECT_FLOAT_EQ(m->lastContent.y, m->Frame().y + 52);

    m->opaque = true;
    RecordingRenderer o;
    m->Paint(o);
    // An opaque dialog paints its backdrop with alpha 1, so nothing behind it shows through.
    EXPECT_FLOAT_EQ(o.First(RecordedOp::FillRect)->fill.color.r, Pal().dialogBackdrop.r);
    EXPECT_FLOAT_EQ(o.First(RecordedOp::FillRect)->fill.color.a, 1);
}

TEST(ModalHost, LayoutFollowsTheContentHeightAtEveryPaint) {
    ModalFixture f;
    auto m = f.Make({0, 0, 1240, 784});
    // Only the height changes, with no Layout call, so the new frame of 300 + 52 = 352 must come
    // from Paint.
    m->contentHeight = 300;
    RecordingRenderer r;
    m->Paint(r);
    EXPECT_FLOAT_EQ(m->Frame().h, 352);
}

}  // namespace
}  // namespace zx::ui::test
