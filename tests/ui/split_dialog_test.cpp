// The split dialog opened from the editor model over the real editor screen: steppers and
// modes, the preview against what the split then really makes, and the ways it closes.
#include "ui/split_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "gfx/recording_renderer.h"
#include "ui/editor_screen.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using Zone = SplitModal::Zone;
using Mode = SplitModal::Mode;
constexpr int kId = 10;

class SplitDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        screen.reset();  // the old root clears the context's modal slot when it goes
        screen = std::make_unique<EditorScreen>(tc.ctx);
        screen->bounds = {0, 0, 1240, 784};
        screen->Layout();
    }
    void TearDown() override { core::SetLanguage("ko"); }
    core::EditorState& Ed() { return screen->Editor(); }

    // Adds a ready medium of that length and opens the dialog through the editor.
    SplitModal* Open(double dur) {
        Ed().doc.media.push_back(VideoMedia(kId, dur, 200));
        Ed().OpenSplit(kId);
        return Dialog();
    }
    SplitModal* Dialog() { return dynamic_cast<SplitModal*>(screen->ActiveDialog()); }
    void Press(Zone z) {
        const Pt c = Dialog()->ZoneRect(z).Center();
        screen->OnMouse(Down(c.x, c.y));
        screen->OnMouse(Up(c.x, c.y));
    }
    std::vector<std::string> PaintTexts() {
        gfx::RecordingRenderer r;
        screen->Paint(r);
        return r.Texts();
    }
    bool Painted(const std::string& text) {
        for (const std::string& t : PaintTexts()) {
            if (t == text) return true;
        }
        return false;
    }
    std::size_t Ranges() {
        auto it = Ed().doc.ranges.find(kId);
        return it == Ed().doc.ranges.end() ? 0 : it->second.size();
    }

    TestContext tc;
    std::unique_ptr<EditorScreen> screen;
};

TEST_F(SplitDialogTest, OpensForAReadyMediumOnlyAndKeepsTheEditorVisible) {
    core::MediaItem busy = VideoMedia(7, 60, 10);
    busy.analyzing = true;
    Ed().doc.media.push_back(busy);
    Ed().OpenSplit(7);
    EXPECT_EQ(screen->ActiveDialog(), nullptr);

    SplitModal* d = Open(1000);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Title(), "영상 나누기");
    EXPECT_FALSE(d->HidesEditor());
    EXPECT_FALSE(screen->CompactDialogOpen());
    EXPECT_EQ(d->CurrentMode(), Mode::EqualParts);
    EXPECT_FLOAT_EQ(d->Frame().w, 460);
    EXPECT_FLOAT_EQ(d->Frame().h, 244 + 52);
    EXPECT_TRUE(Painted("a.mp4  ·  16분 40초"));
    EXPECT_TRUE(Painted("3개"));
    EXPECT_TRUE(Painted("5분 00초"));
    EXPECT_TRUE(Painted("기존 구간 선택은 초기화됩니다"));
}

TEST_F(SplitDialogTest, SteppersStopAtTheirLimitsAndSelectTheirRow) {
    SplitModal* d = Open(7200);
    ASSERT_NE(d, nullptr);
    Press(Zone::IntervalOption);
    EXPECT_EQ(d->CurrentMode(), Mode::TimeInterval);

    Press(Zone::CountMinus);  // 3 → 2, and back to equal parts
    EXPECT_EQ(d->CurrentMode(), Mode::EqualParts);
    Press(Zone::CountMinus);
    EXPECT_EQ(d->Count(), 2);
    for (int i = 0; i < 120; ++i) Press(Zone::CountPlus);
    EXPECT_EQ(d->Count(), 99);
    EXPECT_TRUE(Painted("99개"));

    Press(Zone::IntervalPlus);
    EXPECT_EQ(d->CurrentMode(), Mode::TimeInterval);
    EXPECT_EQ(d->Interval(), 330);
    for (int i = 0; i < 150; ++i) Press(Zone::IntervalPlus);
    EXPECT_EQ(d->Interval(), 3600);
    EXPECT_TRUE(Painted("1시간 00분"));
    for (int i = 0; i < 150; ++i) Press(Zone::IntervalMinus);
    EXPECT_EQ(d->Interval(), 30);
    EXPECT_TRUE(Painted("30초"));

    Press(Zone::EqualOption);
    EXPECT_EQ(d->CurrentMode(), Mode::EqualParts);
    EXPECT_EQ(d->Count(), 99);  // a mode change keeps both values
    EXPECT_EQ(d->Interval(), 30);
    EXPECT_EQ(screen->ActiveDialog(), d);
}

// The preview promises what the split then makes: the same number of ranges, or the same
// refusal as the status message and no change.
TEST_F(SplitDialogTest, PreviewAgreesWithTheSplitItStarts) {
    struct Case {
        double dur;
        std::vector<Zone> presses;
        std::string preview;
        std::size_t ranges;  // 0: refused
    } cases[] = {
        {1000, {Zone::IntervalOption}, "→ 약 5분 00초 길이의 구간 4개가 만들어집니다", 4},
        // The last second is not counted: 901 s makes three pieces of 300 s.
        {901, {Zone::IntervalOption}, "→ 약 5분 00초 길이의 구간 3개가 만들어집니다", 3},
        {100, {}, "→ 약 33초 길이의 구간 3개가 만들어집니다", 3},
        {7300, {Zone::CountMinus}, "→ 약 1시간 00분 길이의 구간 2개가 만들어집니다", 2},
        // An interval as long as the medium, or one that leaves no cut before its last
        // second: nothing to cut.
        {300, {Zone::IntervalOption}, "간격이 영상 길이보다 깁니다", 0},
        {120, {Zone::IntervalOption}, "간격이 영상 길이보다 깁니다", 0},
        {300.5, {Zone::IntervalOption}, "간격이 영상 길이보다 깁니다", 0},
        // Very short media: fewer parts than asked, or none at all.
        {0.4, {}, "→ 약 0초 길이의 구간 2개가 만들어집니다", 2},
        {0.2, {}, "영상이 너무 짧아 나눌 수 없습니다", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dur);
        SetUp();
        SplitModal* d = Open(c.dur);
        ASSERT_NE(d, nullptr);
        for (Zone z : c.presses) Press(z);
        EXPECT_EQ(d->PreviewText(), c.preview);
        EXPECT_TRUE(Painted(c.preview));
        Ed().doc.statusText.clear();
        Press(Zone::Split);
        EXPECT_EQ(Ranges(), c.ranges);
        if (c.ranges == 0) {
            EXPECT_EQ(Ed().doc.statusText, c.preview);
        }
        PaintTexts();  // the root retires the closed dialog at a safe point
        EXPECT_EQ(screen->ActiveDialog(), nullptr);
    }
}

TEST_F(SplitDialogTest, EnglishPreviewAndUnitWords) {
    core::SetLanguage("en");
    SplitModal* d = Open(1000);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Title(), "Split Video");
    Press(Zone::IntervalOption);
    EXPECT_EQ(d->PreviewText(), "→ About 5m 00s long segments: 4 will be created");
    EXPECT_TRUE(Painted("3"));  // the count's suffix is empty in English
    EXPECT_EQ(SplitModal::UnitDuration(3725), "1h 02m");
    EXPECT_EQ(SplitModal::UnitDuration(59.4), "59s");
}

TEST(SplitModalUnits, RoundToWholeSecondsBeforeChoosingTheUnits) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0초"},           {0.49, "0초"},         {59.5, "1분 00초"},
        {61, "1분 01초"},     {3599.4, "59분 59초"}, {3599.5, "1시간 00분"},
        {3661, "1시간 01분"}, {-3, "0초"},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitModal::UnitDuration(c.seconds), c.text) << c.seconds;
}

TEST_F(SplitDialogTest, EveryWayOutButSplitLeavesTheRangesAlone) {
    enum class Way { Esc, OutsideLeft, OutsideRight, Cancel, CloseButton };
    for (Way way : {Way::Esc, Way::OutsideLeft, Way::OutsideRight, Way::Cancel, Way::CloseButton}) {
        SCOPED_TRACE(static_cast<int>(way));
        SetUp();
        SplitModal* d = Open(1000);
        ASSERT_NE(d, nullptr);
        Press(Zone::CountPlus);
        const Rect f = d->Frame();
        switch (way) {
            case Way::Esc:
                screen->OnKey(KeyOf(Key::Escape));
                break;
            case Way::OutsideLeft:
                screen->OnMouse(Down(f.x - 20, f.y + 10));
                break;
            case Way::OutsideRight:
                screen->OnMouse(RightDown(f.x + f.w + 20, f.y + 10));
                break;
            case Way::Cancel:
                Press(Zone::Cancel);
                break;
            case Way::CloseButton: {
                const Pt c = d->CloseButton().Center();
                screen->OnMouse(Down(c.x, c.y));
                screen->OnMouse(Up(c.x, c.y));
                break;
            }
        }
        PaintTexts();
        EXPECT_EQ(screen->ActiveDialog(), nullptr);
        EXPECT_EQ(Ranges(), 0u);
    }
}

TEST_F(SplitDialogTest, HoverAndCursorFollowTheZonesAndOtherPressesAreNotTaken) {
    SplitModal* d = Open(1000);
    ASSERT_NE(d, nullptr);
    PaintTexts();
    const Pt plus = d->ZoneRect(Zone::IntervalPlus).Center();
    const int before = tc.invalidations;
    screen->OnMouse(MoveTo(plus.x, plus.y));
    EXPECT_EQ(d->Hovered(), Zone::IntervalPlus);
    EXPECT_GT(tc.invalidations, before);
    EXPECT_EQ(screen->CursorAt(plus), Cursor::Hand);
    const int afterHover = tc.invalidations;
    screen->OnMouse(MoveTo(plus.x + 1, plus.y));
    EXPECT_EQ(tc.invalidations, afterHover);

    // Between the preview and the buttons there is no zone.
    const Rect c = d->ContentRect();
    const Pt blank{c.x + 30, c.y + 160};
    screen->OnMouse(MoveTo(blank.x, blank.y));
    EXPECT_EQ(d->Hovered(), Zone::None);
    EXPECT_EQ(screen->CursorAt(blank), Cursor::Arrow);
    EXPECT_FALSE(d->OnContentMouse(Down(blank.x, blank.y)));
    screen->OnMouse(MoveTo(plus.x, plus.y));
    screen->OnMouse(Mouse(MouseEventType::Leave, plus.x, plus.y));
    EXPECT_EQ(d->Hovered(), Zone::None);
    EXPECT_EQ(screen->ActiveDialog(), d);
    EXPECT_EQ(d->Interval(), 300);
    EXPECT_EQ(d->Count(), 3);
}

}  // namespace
}  // namespace zx::ui::test
