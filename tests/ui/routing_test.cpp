// The root's input routing: hover and leave, tooltips, capture, keys, the modal slot and its
// retired list, all with synthetic events and the hand-driven clock.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "gfx/recording_renderer.h"
#include "ui/editor_screen.h"
#include "ui/popup_list.h"
#include "ui/theme.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using gfx::RecordedOp;
using gfx::RecordingRenderer;
using MT = MouseEventType;

// Points inside each panel of the 1240 × 784 layout.
constexpr Pt kInTitle{600, 20};
constexpr Pt kInLibrary{184, 300};
constexpr Pt kInPlayer{700, 150};
constexpr Pt kInRangeBar{700, 450};
constexpr Pt kInTimeline{700, 700};

class RoutingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = std::make_unique<EditorScreen>(tc.ctx);
        const char* names[kPanelCount] = {"title",     "rail",     "library", "player",
                                          "transport", "rangebar", "timeline"};
        for (std::size_t i = 0; i < kPanelCount; ++i) {
            auto w = std::make_unique<ProbePanel>(tc.ctx, names[i], &journal);
            panels[i] = w.get();
            root->SetPanel(static_cast<PanelSlot>(i), std::move(w));
        }
        root->bounds = {0, 0, 1240, 784};
        root->Layout();
    }

    ProbePanel& P(PanelSlot s) { return *panels[static_cast<std::size_t>(s)]; }
    bool Send(MouseEvent e) { return root->OnMouse(e); }
    bool Move(Pt p) { return Send(MoveTo(p.x, p.y)); }
    // Opens a test dialog through the context, as a panel or the main window would.
    TestModal* Open(LifeCounter* life = nullptr) {
        auto m = std::make_unique<TestModal>(tc.ctx, life);
        TestModal* raw = m.get();
        tc.ctx.showModal(std::move(m));
        return raw;
    }

    TestContext tc;
    std::vector<Seen> journal;
    std::unique_ptr<EditorScreen> root;
    std::array<ProbePanel*, kPanelCount> panels{};
};

TEST_F(RoutingTest, LeaveReachesTheOldPanelBeforeTheNewOneSeesTheMove) {
    Move(kInLibrary);
    journal.clear();
    Move(kInPlayer);
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].who, "library");
    EXPECT_EQ(journal[0].type, MT::Leave);
    // The leave carries the new position.
    EXPECT_FLOAT_EQ(journal[0].pos.x, kInPlayer.x);
    EXPECT_FLOAT_EQ(journal[0].pos.y, kInPlayer.y);
    EXPECT_EQ(journal[1].who, "player");
    EXPECT_EQ(journal[1].type, MT::Move);

    // Moving within one panel sends no leave.
    journal.clear();
    Move({kInPlayer.x + 10, kInPlayer.y});
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].type, MT::Move);
}

TEST_F(RoutingTest, PanelHitTestIsHalfOpenAndFollowsTheLayout) {
    // x = 312 is the first column of the player, y = 46 the first row below the title bar.
    EXPECT_EQ(root->PanelAt(kInTitle), &P(PanelSlot::TitleBar));
    EXPECT_EQ(root->PanelAt({312, 46}), &P(PanelSlot::Player));
    EXPECT_EQ(root->PanelAt({311.9f, 46}), &P(PanelSlot::Library));
    EXPECT_EQ(root->PanelAt({312, 45.9f}), &P(PanelSlot::TitleBar));
    EXPECT_EQ(root->PanelAt({1239.9f, 783.9f}), &P(PanelSlot::Timeline));
    EXPECT_EQ(root->PanelAt({1240, 783}), nullptr);
    EXPECT_EQ(root->PanelAt({-1, 10}), nullptr);
}

TEST_F(RoutingTest, LeavingTheWindowSendsLeaveAndHidesTheTooltip) {
    P(PanelSlot::Player).tooltip = "play";
    Move(kInPlayer);
    tc.clock += 1.0;
    ASSERT_TRUE(root->TooltipVisible());
    Send(Mouse(MT::Leave, 1300, 150));
    EXPECT_EQ(P(PanelSlot::Player).CountOf(MT::Leave), 1);
    EXPECT_FALSE(root->TooltipVisible());
    EXPECT_TRUE(root->TooltipText().empty());
    // A second leave has nobody to reach.
    Send(Mouse(MT::Leave, 1300, 150));
    EXPECT_EQ(P(PanelSlot::Player).CountOf(MT::Leave), 1);
}

TEST_F(RoutingTest, TooltipAppearsAfterTheDelayWithoutFurtherMovement) {
    P(PanelSlot::Library).tooltip = "Import media files";
    const int before = tc.invalidations;
    Move(kInLibrary);
    EXPECT_GT(tc.invalidations, before);
    EXPECT_EQ(root->TooltipText(), "Import media files");
    EXPECT_TRUE(root->IsAnimating());  // frames keep coming so the delay is reached

    RecordingRenderer r;
    tc.clock += 0.54;
    EXPECT_FALSE(root->TooltipVisible());
    root->Paint(r);
    EXPECT_EQ(r.FindText("Import media files"), nullptr);

    tc.clock += 0.011;
    EXPECT_TRUE(root->TooltipVisible());
    r.ClearCalls();
    root->Paint(r);
    const gfx::RecordedCall* text = r.FindText("Import media files");
    ASSERT_NE(text, nullptr);
    // Box at the anchor + (12, 22); text 9 inside it, measured at 13 / 500.
    EXPECT_FLOAT_EQ(text->rect.x, kInLibrary.x + 12 + 9);
    EXPECT_FLOAT_EQ(text->rect.y, kInLibrary.y + 22);
    EXPECT_FLOAT_EQ(text->style.size, 13);
    EXPECT_EQ(text->style.weight, 500);
    const float textW = RecordingRenderer::ModelWidth("Import media files", text->style);
    EXPECT_FLOAT_EQ(text->rect.w, textW);
    EXPECT_FLOAT_EQ(text->rect.h, 13 * 1.25f + 11);

    tc.clock += 0.1;
    EXPECT_FALSE(root->IsAnimating());

    // Another move with the same text keeps the start time; a different text restarts it.
    Move({kInLibrary.x + 5, kInLibrary.y});
    EXPECT_TRUE(root->TooltipVisible());
    P(PanelSlot::Player).tooltip = "Other";
    Move(kInPlayer);
    EXPECT_EQ(root->TooltipText(), "Other");
    EXPECT_FALSE(root->TooltipVisible());
}

TEST_F(RoutingTest, TooltipBoxStaysInsideTheRightAndBottomEdges) {
    P(PanelSlot::Timeline).tooltip = "near the corner";
    const Pt anchor{1230, 780};
    Move(anchor);
    tc.clock += 0.6;
    RecordingRenderer r;
    root->Paint(r);
    const gfx::RecordedCall* text = r.FindText("near the corner");
    ASSERT_NE(text, nullptr);
    const float boxW = text->rect.w + 18;
    const float boxH = text->rect.h;
    const float boxX = text->rect.x - 9;
    EXPECT_FLOAT_EQ(boxX, 1240 - 6 - boxW);
    EXPECT_FLOAT_EQ(text->rect.y, anchor.y - 10 - boxH);
}

TEST_F(RoutingTest, AnyOtherEventClearsTheTooltip) {
    P(PanelSlot::Player).tooltip = "tip";
    for (MT type : {MT::LeftDown, MT::RightDown, MT::Wheel, MT::LeftUp, MT::LeftDoubleClick}) {
        Move(kInPlayer);
        ASSERT_EQ(root->TooltipText(), "tip");
        Send(Mouse(type, kInPlayer.x, kInPlayer.y));
        EXPECT_TRUE(root->TooltipText().empty()) << static_cast<int>(type);
        Move(kInRangeBar);  // a different tooltip (none) so the next move sets it again
    }
}

TEST_F(RoutingTest, CaptureRoutesEverythingToTheHolderAndSuspendsHover) {
    ProbePanel& bar = P(PanelSlot::RangeBar);
    bar.capturesOnDown = true;
    P(PanelSlot::Timeline).tooltip = "timeline tip";
    Move(kInRangeBar);
    Send(Down(kInRangeBar.x, kInRangeBar.y));
    ASSERT_EQ(tc.ctx.captured, &bar);
    journal.clear();

    Move(kInTimeline);             // over another panel
    Move({1500, 900});             // outside the window
    Send(Mouse(MT::Wheel, 5, 5));  // over the rail
    ASSERT_EQ(journal.size(), 3u);
    for (const Seen& s : journal) EXPECT_EQ(s.who, "rangebar");
    EXPECT_EQ(bar.CountOf(MT::Leave), 0);  // no hover change while captured
    EXPECT_TRUE(root->TooltipText().empty());

    Send(Up(1500, 900));
    EXPECT_EQ(tc.ctx.captured, nullptr);
    EXPECT_FALSE(bar.dragging);
    // Hover resumes: the range bar is left when the pointer reaches the timeline.
    Move(kInTimeline);
    EXPECT_EQ(bar.CountOf(MT::Leave), 1);
    EXPECT_EQ(root->TooltipText(), "timeline tip");
}

TEST_F(RoutingTest, LosingTheCaptureEndsTheDragAtTheCursor) {
    ProbePanel& tl = P(PanelSlot::Timeline);
    tl.capturesOnDown = true;
    Send(Down(kInTimeline.x, kInTimeline.y));
    Move({800, 300});
    ASSERT_TRUE(tl.dragging);

    root->OnCaptureLost({812, 333});
    EXPECT_FALSE(tl.dragging);
    EXPECT_EQ(tc.ctx.captured, nullptr);
    ASSERT_FALSE(tl.events.empty());
    const MouseEvent& last = tl.events.back();
    EXPECT_EQ(last.type, MT::LeftUp);
    EXPECT_FLOAT_EQ(last.pos.x, 812);
    EXPECT_FLOAT_EQ(last.pos.y, 333);
    EXPECT_FALSE(last.shift);
    EXPECT_FALSE(last.ctrl);
    EXPECT_EQ(last.wheelY, 0);

    // Without a holder nothing is sent.
    const std::size_t n = tl.events.size();
    root->OnCaptureLost({0, 0});
    EXPECT_EQ(tl.events.size(), n);
}

TEST_F(RoutingTest, TimeEntryCommitsBeforeAnotherPanelSeesAPress) {
    ProbePanel& bar = P(PanelSlot::RangeBar);
    bar.timeEntry = true;
    journal.clear();
    Send(Down(kInTimeline.x, kInTimeline.y));
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].who, "rangebar.commit");
    EXPECT_EQ(journal[1].who, "timeline");

    // A press on the range bar itself does not commit; moves never do.
    bar.timeEntry = true;
    Send(Down(kInRangeBar.x, kInRangeBar.y));
    Move(kInTimeline);
    EXPECT_EQ(bar.commits, 1);
    Send(RightDown(kInPlayer.x, kInPlayer.y));
    EXPECT_EQ(bar.commits, 2);
}

TEST_F(RoutingTest, TimeEntryDecidesEveryKey) {
    ProbePanel& bar = P(PanelSlot::RangeBar);
    root->Editor().LoadDemo();
    const auto undoDepth = root->Editor().undoStack.size();
    bar.timeEntry = true;
    bar.consumesKeys = true;
    EXPECT_TRUE(root->OnKey(KeyOf(Key::Enter)));
    EXPECT_TRUE(root->OnKey(KeyOf(Key::Escape)));
    bar.consumesKeys = false;
    EXPECT_FALSE(root->OnKey(KeyOf(Key::BracketLeft)));
    EXPECT_EQ(bar.keys.size(), 3u);
    // None of them reached the shortcuts.
    EXPECT_EQ(root->Editor().undoStack.size(), undoDepth);
    EXPECT_TRUE(root->Editor().doc.clips.empty());
}

TEST_F(RoutingTest, CursorComesFromTheModalThenThePanelThenArrow) {
    P(PanelSlot::Player).cursor = Cursor::Cross;
    EXPECT_EQ(root->CursorAt(kInPlayer), Cursor::Cross);
    EXPECT_EQ(root->CursorAt({2000, 2000}), Cursor::Arrow);
    TestModal* m = Open();
    EXPECT_EQ(root->CursorAt(kInPlayer), m->CursorAt(kInPlayer));
    EXPECT_EQ(root->CursorAt(m->CloseButton().Center()), Cursor::Hand);
    tc.ctx.closeModal();
    EXPECT_EQ(root->CursorAt(kInPlayer), Cursor::Cross);  // a closing modal counts as absent
}

TEST_F(RoutingTest, WithAModalOpenNeitherMouseNorKeysReachThePanels) {
    root->Editor().LoadDemo();
    root->Editor().SelectMedia(root->Editor().doc.media.at(0).id);
    TestModal* m = Open();
    m->closesOutside = false;  // so that the press below the frame leaves it open
    journal.clear();
    EXPECT_TRUE(Move(kInPlayer));
    EXPECT_TRUE(Send(Down(kInTimeline.x, kInTimeline.y)));
    EXPECT_TRUE(Send(Up(kInTimeline.x, kInTimeline.y)));
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(m->contentEvents.size(), 2u);  // the outside press goes nowhere

    for (Key k : {Key::Space, Key::Enter, Key::Left, Key::Right, Key::BracketLeft}) {
        EXPECT_TRUE(root->OnKey(KeyOf(k)));
    }
    EXPECT_EQ(root->Editor().doc.playMode, core::PlayMode::Stopped);
    EXPECT_TRUE(root->Editor().doc.ranges.empty());
    EXPECT_EQ(root->Editor().doc.sourcePos, 0);
    EXPECT_EQ(m->keys.size(), 5u);
    EXPECT_EQ(root->ActiveModal(), m);  // none of them closed it
}

TEST_F(RoutingTest, EscClosesAModalThatDoesNotHandleIt) {
    root->Editor().LoadDemo();
    root->Editor().SelectMedia(root->Editor().doc.media.at(0).id);
    root->Editor().MarkIn();
    ASSERT_EQ(root->Editor().doc.ranges.size(), 1u);
    LifeCounter life;
    TestModal* m = Open(&life);
    int* closeCalls = &m->closeCalls;
    int closeCallsSeen = -1;
    m->onKey = [&](const KeyEvent&) { closeCallsSeen = *closeCalls; };
    const int before = tc.invalidations;
    EXPECT_TRUE(root->OnKey(KeyOf(Key::Escape)));
    EXPECT_EQ(root->ActiveModal(), nullptr);
    EXPECT_EQ(life.alive, 0);  // retired and destroyed after the key
    EXPECT_GT(tc.invalidations, before);
    EXPECT_EQ(closeCallsSeen, 0);  // its own Close is not used
    // The editor's own Esc (delete the selected range) did not run.
    EXPECT_EQ(root->Editor().doc.ranges.size(), 1u);
    for (ProbePanel* p : panels) EXPECT_TRUE(p->keys.empty());

    // A dialog that handles Esc stays open.
    TestModal* keeper = Open(&life);
    keeper->handlesKeys = true;
    EXPECT_TRUE(root->OnKey(KeyOf(Key::Escape)));
    EXPECT_EQ(root->ActiveModal(), keeper);
    // Other keys it does not handle are swallowed without closing it.
    keeper->handlesKeys = false;
    EXPECT_TRUE(root->OnKey(KeyOf(Key::Enter)));
    EXPECT_EQ(root->ActiveModal(), keeper);
}

TEST_F(RoutingTest, ModalClosedFromItsKeyHandlerIsRetired) {
    LifeCounter life;
    TestModal* m = Open(&life);
    m->handlesKeys = true;
    m->onKey = [m](const KeyEvent&) { m->Close(); };
    EXPECT_TRUE(root->OnKey(KeyOf(Key::Enter)));
    EXPECT_EQ(root->ActiveModal(), nullptr);
    EXPECT_EQ(life.alive, 0);
}

TEST_F(RoutingTest, ModalOpenedFromAModalHandlerReplacesItAfterTheHandlerReturns) {
    LifeCounter first;
    LifeCounter second;
    TestModal* a = Open(&first);
    TestModal* b = nullptr;
    bool aliveInHandler = false;
    a->onContent = [&](const MouseEvent& e) {
        if (e.type != MT::LeftDown) return;
        auto next = std::make_unique<TestModal>(tc.ctx, &second);
        b = next.get();
        tc.ctx.showModal(std::move(next));
        // Still inside a's handler: a must be alive and usable.
        aliveInHandler = first.alive == 1;
        a->contentTip = "touched after replacement";
    };
    const Pt inside = a->ContentRect().Center();
    Send(Down(inside.x, inside.y));
    EXPECT_TRUE(aliveInHandler);
    EXPECT_EQ(first.alive, 0);  // destroyed once the event was routed
    EXPECT_EQ(first.destroyed, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(root->ActiveModal(), b);
    EXPECT_EQ(second.alive, 1);
    // The new dialog gets the root's bounds and the next events.
    EXPECT_FLOAT_EQ(b->bounds.w, 1240);
    Send(Up(inside.x, inside.y));
    EXPECT_EQ(b->contentEvents.size(), 1u);
}

TEST_F(RoutingTest, ClosingIsDeferredAndAClosingModalIsAbsent) {
    LifeCounter life;
    TestModal* m = Open(&life);
    // Close requested outside any event (a worker message, say): the dialog stays alive
    // until the next safe point but gets no input and is not painted.
    tc.ctx.closeModal();
    tc.ctx.closeModal();  // asking twice changes nothing
    EXPECT_EQ(root->ActiveModal(), nullptr);
    EXPECT_EQ(life.alive, 1);
    RecordingRenderer r;
    root->Paint(r);
    EXPECT_EQ(m->contentPaints, 0);
    EXPECT_EQ(P(PanelSlot::Player).paints, 1);  // the editor shows again
    Move(kInPlayer);
    EXPECT_EQ(P(PanelSlot::Player).CountOf(MT::Move), 1);  // panels get input again
    EXPECT_EQ(life.alive, 0);                              // retired after that event
    EXPECT_EQ(life.destroyed, 1);
}

TEST_F(RoutingTest, RetiredWidgetsAreDestroyedAtTheStartOfPaint) {
    LifeCounter life;
    Open(&life);
    // showModal outside any event retires the old one; it lives until the next paint.
    Open(&life);
    EXPECT_EQ(root->RetiredCount(), 1u);
    EXPECT_EQ(life.alive, 2);
    RecordingRenderer r;
    root->Paint(r);
    EXPECT_EQ(root->RetiredCount(), 0u);
    EXPECT_EQ(life.alive, 1);
}

TEST_F(RoutingTest, TooltipIsNeverShownUnderAModal) {
    P(PanelSlot::Player).tooltip = "tip";
    Move(kInPlayer);
    tc.clock += 1;
    ASSERT_TRUE(root->TooltipVisible());
    TestModal* m = Open();
    // Opening a modal clears the text; a modal's own tooltip is not drawn either.
    EXPECT_TRUE(root->TooltipText().empty());
    m->contentTip = "inside";
    Move(m->ContentRect().Center());
    tc.clock += 1;
    EXPECT_FALSE(root->TooltipVisible());
    RecordingRenderer r;
    root->Paint(r);
    EXPECT_EQ(r.FindText("tip"), nullptr);
    EXPECT_EQ(r.FindText("inside"), nullptr);
}

TEST_F(RoutingTest, ScreenFillingDialogHidesThePanelsOnlyWhenItSaysSo) {
    RecordingRenderer r;
    TestModal* m = Open();
    EXPECT_EQ(root->ActiveDialog(), m);
    EXPECT_TRUE(root->CompactDialogOpen());
    root->Paint(r);
    EXPECT_EQ(P(PanelSlot::Player).paints, 0);
    m->hides = false;
    EXPECT_FALSE(root->CompactDialogOpen());
    root->Paint(r);
    EXPECT_EQ(P(PanelSlot::Player).paints, 1);
    EXPECT_EQ(r.Depth(), 0);
    // The root clears with the theme background first.
    ASSERT_FALSE(r.Calls().empty());
    EXPECT_EQ(r.Calls().front().op, RecordedOp::Clear);
}

TEST_F(RoutingTest, ModalLaidOutAgainWithTheRoot) {
    TestModal* m = Open();
    root->bounds = {0, 0, 1600, 900};
    root->Layout();
    EXPECT_FLOAT_EQ(m->bounds.w, 1600);
    EXPECT_FLOAT_EQ(m->Frame().x, (1600 - 400) / 2.0f);
}

TEST_F(RoutingTest, PopupOpenedThroughTheSlotRetiresTheDialog) {
    LifeCounter life;
    Open(&life);
    auto list = std::make_unique<PopupList>(tc.ctx, std::vector<std::string>{"a", "b"}, -1,
                                            Rect{100, 300, 120, 0}, 46, nullptr, true);
    PopupList* raw = list.get();
    tc.ctx.showModal(std::move(list));
    EXPECT_EQ(root->ActiveModal(), raw);
    RecordingRenderer r;
    root->Paint(r);
    EXPECT_EQ(life.alive, 0);
    // A popup keeps the bounds it gave itself.
    EXPECT_FLOAT_EQ(raw->bounds.w, 120);
    // Esc closes it through the root's rule.
    EXPECT_TRUE(root->OnKey(KeyOf(Key::Escape)));
    EXPECT_EQ(root->ActiveModal(), nullptr);
}

TEST_F(RoutingTest, CapturedModalReleasesTheCaptureWhenDestroyed) {
    TestModal* m = Open();
    tc.ctx.setCapture(m);
    tc.ctx.closeModal();
    Move(kInPlayer);  // the close is carried out after this event
    EXPECT_EQ(tc.ctx.captured, nullptr);
}

TEST_F(RoutingTest, ContextIsClearedWhenTheRootGoes) {
    EXPECT_EQ(tc.ctx.editor, &root->Editor());
    ASSERT_TRUE(static_cast<bool>(tc.ctx.showModal));
    root.reset();
    EXPECT_EQ(tc.ctx.editor, nullptr);
    EXPECT_FALSE(static_cast<bool>(tc.ctx.showModal));
    EXPECT_FALSE(static_cast<bool>(tc.ctx.closeModal));
}

}  // namespace
}  // namespace zx::ui::test
