// The export progress dialog over the real editor screen: its zones and read-outs in every
// state (a failed job included), the log's limits and display form, the stop question and the
// engine controls it sends, the completion options and the preview's picture.
#include "ui/export_progress_modal.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "gfx/recording_renderer.h"
#include "ui/editor_screen.h"
#include "ui/theme.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using Zone = ExportProgressModal::Zone;
using State = ExportProgressModal::State;
using Ctl = core::ExportControl;

// A segment of a 10 s medium, from start to end in source seconds. The path is derived from the
// id, so items with different ids also have different files.
core::ExportItem Item(int mediaId, double start, double end) {
    core::ExportItem it;
    it.mediaId = mediaId;
    it.path = "/media/" + std::to_string(mediaId) + ".mp4";
    it.start = start;
    it.end = end;
    it.duration = 10;
    it.width = 160;
    it.height = 90;
    return it;
}

// Checks that the bytes form complete UTF-8 sequences. The lead byte gives the length: 0xEA, for
// example, has the top bits 1110, so two more bytes must follow. Only the structure is checked;
// overlong forms and surrogates pass.
bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80         ? 1
                              : (b >> 5) == 6  ? 2
                              : (b >> 4) == 14 ? 3
                              : (b >> 3) == 30 ? 4
                                               : 0;
        // A length of 0 means that the byte cannot start a character, and without this return the
        // loop would never move on. The second test keeps the inner loop from reading past a
        // sequence that is cut off at the end.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Drives the dialog from outside, the way the window and the export engine do: mouse and key
// events go through the screen, progress and results through the Deliver methods. What the dialog
// asks for in return is collected in controls and opened, in the order of the calls.
class ExportProgressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tc.ctx.controlExport = [this](Ctl c) { controls.push_back(c); };
        // The prefix records which hook was called, so a test can tell opening a folder from
        // revealing a file in it or opening the file itself.
        tc.ctx.openFolder = [this](const std::string& p) { opened.push_back("folder:" + p); };
        tc.ctx.revealInExplorer = [this](const std::string& p) { opened.push_back("reveal:" + p); };
        tc.ctx.openFile = [this](const std::string& p) { opened.push_back("file:" + p); };
        screen = std::make_unique<EditorScreen>(tc.ctx);
        screen->bounds = {0, 0, 1240, 784};
        screen->Layout();
    }
    // The language is shared by the whole process. Restoring it here also works when a test stops
    // early, and keeps the Korean texts expected by the other tests valid.
    void TearDown() override { core::SetLanguage("ko"); }

    // By default the job has a segment of 4 s and one of 3 s, which start at different places in
    // their media. Opening again replaces the dialog before it, so a pointer from an earlier call
    // must not be used any more.
    ExportProgressModal* Open(std::vector<core::ExportItem> items = {Item(1, 0, 4),
                                                                     Item(2, 2, 5)}) {
        screen->OpenExportProgress(items, "/out/folder");
        return Dialog();
    }
    // Null once the dialog has closed, which is how the tests detect closing.
    ExportProgressModal* Dialog() { return screen->ProgressDialog(); }
    // Media 1 and 2 answer through tc.frames.
    void Sources() {
        for (int id : {1, 2}) {
            screen->MediaSources()[id] = std::make_unique<FakeSource>(id, &tc.tiles, &tc.frames);
        }
    }
    core::ExportSettings& Settings() { return screen->Settings(); }

    // Press and release on a zone's centre, through the root as the window sends it.
    void Press(Zone z) {
        const Rect r = Dialog()->ZoneRect(z);
        ASSERT_GT(r.w, 0) << "zone not offered: " << static_cast<int>(z);
        // The point is fixed before the press, because the click may move the zones or close the
        // dialog.
        const Pt c = r.Center();
        screen->OnMouse(Down(c.x, c.y));
        screen->OnMouse(Up(c.x, c.y));
    }
    void Escape() { screen->OnKey(KeyOf(Key::Escape)); }

    // Returns the shared recorder with only the calls of this paint. Painted and TextsIn paint
    // too, so pointers to recorded calls must be used before any of the three runs again.
    gfx::RecordingRenderer& Paint() {
        rec.ClearCalls();
        screen->Paint(rec);
        return rec;
    }
    bool Painted(const std::string& text) { return Paint().FindText(text) != nullptr; }
    // The texts drawn inside a rectangle, in order.
    std::vector<std::string> TextsIn(Rect area) {
        std::vector<std::string> out;
        for (const gfx::RecordedCall* c : Paint().All(gfx::RecordedOp::DrawText)) {
            // A text belongs to the area when its top left corner, moved in by 1, lies inside. The
            // small shift keeps a text that starts exactly on the edge from depending on how the
            // edge is counted.
            const Pt p{c->rect.x + 1, c->rect.y + 1};
            if (area.Contains(p)) out.push_back(c->text);
        }
        return out;
    }

    TestContext tc;
    std::unique_ptr<EditorScreen> screen;
    gfx::RecordingRenderer rec;
    std::vector<Ctl> controls;
    std::vector<std::string> opened;
};

// Two outputs and 1.54 s, which the finished dialog shows as "2개 · 1.5초". The first output is the
// one that the buttons play and reveal.
ExportOutcome Success() {
    return {true, false, {"/out/folder/a_cut.mp4", "/out/folder/b_cut.mp4"}, 1.54, ""};
}
ExportOutcome Canceled() {
    return {false, true, {}, 0.7, ""};
}
// Neither successful nor canceled: with both flags false the outcome is a failure, and it carries
// a reason.
ExportOutcome Failure() {
    return {false, false, {}, 0.9, "출력 폴더가 없습니다: /out/folder"};
}

// ---- states ------------------------------------------------------------------------------

TEST_F(ExportProgressTest, EachStateShowsItsTitleStatusPercentageAndButtons) {
    struct Case {
        const char* name;
        const char* language;
        // Brings a newly opened dialog into the state under test.
        std::function<void(ExportProgressModal&)> drive;
        State state;
        std::string title;
        std::string status;
        std::string percent;
        std::vector<Zone> buttons;  // of Pause, Stop, Close, Play
        Color percentColor;
    };
    const Palette& pal = Pal();
    // Progress arrives in thousandths and is cut, not rounded: 507 reads 50% and 429 reads 42%.
    // Segment numbers arrive counted from 0 and are shown from 1, so index 1 of 2 reads 2/2.
    const std::vector<Case> cases = {
        {"fresh",
         "ko",
         [](ExportProgressModal&) {},
         State::Running,
         "출력 내보내기 진행 중",
         "구간 1/2  ·  00:00:00.00",
         "0%",
         {Zone::PauseButton, Zone::StopButton},
         pal.accentTextStrong},
        {"progress",
         "ko",
         [](ExportProgressModal& d) { d.DeliverProgress(507, 3.5, 1, 2); },
         State::Running,
         "출력 내보내기 진행 중",
         "구간 2/2  ·  00:00:03.50",
         "50%",
         {Zone::PauseButton, Zone::StopButton},
         pal.accentTextStrong},
        {"clamped, one segment, no position",
         "en",
         [](ExportProgressModal& d) {
             // The second report is out of range in every way: 1800 is held at 100%, the negative
             // position leaves 00:00:02.00 standing, and a segment count of 0 still reads 1/1.
             d.DeliverProgress(400, 2.0, 0, 1);
             d.DeliverProgress(1800, -1.0, 0, 0);
         },
         State::Running,
         "Export in progress",
         "Segment 1/1  ·  00:00:02.00",
         "100%",
         {Zone::PauseButton, Zone::StopButton},
         pal.accentTextStrong},
        {"done",
         "ko",
         [](ExportProgressModal& d) {
             // The last report says 93%, but success always ends at 100%.
             d.DeliverProgress(930, 6.0, 1, 2);
             d.DeliverResult(Success());
         },
         State::Done,
         "출력 내보내기 완료",
         "완료",
         "100%",
         {Zone::CloseButton, Zone::PlayButton},
         pal.success},
        {"stopped",
         "en",
         [](ExportProgressModal& d) {
             // A stopped job keeps the percentage it had reached, cut from 310 to 31%.
             d.DeliverProgress(310, 1.0, 0, 2);
             d.DeliverResult(Canceled());
         },
         State::Stopped,
         "Export stopped",
         "Stopped",
         "31%",
         {Zone::CloseButton},
         pal.accentTextStrong},
        {"failed",
         "ko",
         [](ExportProgressModal& d) {
             d.DeliverProgress(429, 1.0, 0, 2);
             d.DeliverResult(Failure());
             d.DeliverProgress(1000, 7.0, 1, 2);  // late: the read-out stays
         },
         State::Failed,
         "출력 내보내기 실패",
         "실패",
         "42%",
         {Zone::CloseButton},
         pal.accentTextStrong},
        {"failed in English",
         "en",
         [](ExportProgressModal& d) {
             d.DeliverProgress(429, 1.0, 0, 2);
             d.DeliverResult(Failure());
         },
         State::Failed,
         "Export failed",
         "Failed",
         "42%",
         {Zone::CloseButton},
         pal.accentTextStrong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::SetLanguage(c.language);
        // Every case gets a new dialog, so no progress or result carries over from the case
        // before.
        ExportProgressModal* d = Open();
        ASSERT_NE(d, nullptr);
        c.drive(*d);
        EXPECT_EQ(d->CurrentState(), c.state);
        gfx::RecordingRenderer& r = Paint();
        EXPECT_EQ(d->Title(), c.title);
        EXPECT_NE(r.FindText(c.title), nullptr);
        const gfx::RecordedCall* status = r.FindText(c.status);
        ASSERT_NE(status, nullptr);
        const Rect preview = d->PreviewRect();
        // The status line starts 186 below the top of the preview. Checking the place as well as
        // the text makes sure that this is the status line and not the same words somewhere else.
        EXPECT_FLOAT_EQ(status->rect.y, preview.y + 186);
        const gfx::RecordedCall* pct = r.FindText(c.percent);
        ASSERT_NE(pct, nullptr);
        EXPECT_FLOAT_EQ(pct->color.r, c.percentColor.r);
        EXPECT_FLOAT_EQ(pct->color.g, c.percentColor.g);
        // "Done" is never shown for a job that did not succeed.
        if (c.state != State::Done) {
            EXPECT_EQ(r.FindText(std::string(core::Tr("완료"))), nullptr);
        }
        // Goes through all four buttons, so a button that the case does not list must really be
        // gone, with a zero width, and not merely be missing from the list.
        for (Zone z : {Zone::PauseButton, Zone::StopButton, Zone::CloseButton, Zone::PlayButton}) {
            const bool offered =
                std::find(c.buttons.begin(), c.buttons.end(), z) != c.buttons.end();
            EXPECT_EQ(d->ZoneRect(z).w > 0, offered) << static_cast<int>(z);
        }
        EXPECT_EQ(d->HasMinimizeButton(), c.state == State::Running);
    }
}

TEST_F(ExportProgressTest, AFailedJobKeepsItsReasonVisibleWithTheWholeTextAsTooltip) {
    ExportProgressModal* d = Open();
    // Fills the log box first, so the reason has to be shown in a place of its own and cannot rely
    // on free space in the log.
    for (int i = 0; i < 20; ++i) d->AppendLog("[SEGMENT] line " + std::to_string(i));
    ExportOutcome f = Failure();
    // Far too long for the line. The text is handed to the renderer whole with the ellipsis style,
    // so the recorded call still holds all of it, and the tooltip gives the user the part that is
    // cut off.
    f.reason = "디스크가 가득 찼습니다: " + std::string(300, 'x');
    d->DeliverResult(f);
    const Rect reason = d->ReasonRect();
    ASSERT_GT(reason.w, 0);
    const gfx::RecordedCall* drawn = Paint().FindText(f.reason);
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->style.ellipsis);
    EXPECT_FLOAT_EQ(drawn->rect.x, reason.x);
    EXPECT_FLOAT_EQ(drawn->color.r, kDanger.r);
    // Inside the content, left of the close button, never under it.
    EXPECT_LE(reason.x + reason.w, d->ZoneRect(Zone::CloseButton).x);
    // The reason is plain text with a tooltip, so the pointer must not turn into the hand that
    // marks something clickable.
    EXPECT_EQ(screen->CursorAt(reason.Center()), Cursor::Arrow);
    EXPECT_EQ(d->ContentTooltip(reason.Center()), f.reason);
    // A stopped job has no reason line.
    Open()->DeliverResult(Canceled());
    EXPECT_EQ(Dialog()->ReasonRect().w, 0);
}

TEST_F(ExportProgressTest, PaintedLabelsSitInTheZonesTheHitTestUses) {
    ExportProgressModal* d = Open();
    const Rect content = d->ContentRect();
    struct Label {
        Zone zone;
        std::string text;
    };
    // Ties three things together for each label: the text is painted inside the zone's rectangle,
    // the hit test finds the same zone at its centre, and the hand cursor shows there. If painting
    // and hit testing drifted apart, a click would act on another button than the one seen.
    auto check = [&](const std::vector<Label>& labels) {
        gfx::RecordingRenderer& r = Paint();
        for (const Label& l : labels) {
            SCOPED_TRACE(l.text);
            const gfx::RecordedCall* t = r.FindText(l.text);
            ASSERT_NE(t, nullptr);
            const Rect z = d->ZoneRect(l.zone);
            EXPECT_TRUE(z.Contains({t->rect.x + 1, t->rect.y + 1}));
            EXPECT_EQ(d->ZoneAt(z.Center()), l.zone);
            EXPECT_EQ(screen->CursorAt(z.Center()), Cursor::Hand);
            EXPECT_LE(z.y + z.h, content.y + content.h);
        }
    };
    check({{Zone::OpenButton, "열기"},
           {Zone::CloseOption, "닫기"},
           {Zone::SoundOption, "소리 알림"},
           {Zone::OpenFolderOption, "폴더 열기"},
           {Zone::PauseButton, "일시 중지"},
           {Zone::StopButton, "작업 중단"}});
    // The button row: stop at the right edge, pause 8 to its left.
    const Rect stop = d->ZoneRect(Zone::StopButton);
    const Rect pause = d->ZoneRect(Zone::PauseButton);
    // The buttons are placed from the right: stop ends 18 before the content's edge and pause is
    // set against stop.
    EXPECT_FLOAT_EQ(stop.x + stop.w, content.x + content.w - 18);
    EXPECT_FLOAT_EQ(pause.x + pause.w + 8, stop.x);
    EXPECT_FLOAT_EQ(d->Frame().h, 522 + 52);
    EXPECT_FLOAT_EQ(d->Frame().w, 560);

    Press(Zone::StopButton);
    check({{Zone::ContinueButton, "계속 진행"}, {Zone::ConfirmStopButton, "중단"}});
    // While the question is shown only its two buttons can be hit.
    for (Zone z : {Zone::OpenButton, Zone::SoundOption, Zone::PauseButton, Zone::StopButton}) {
        EXPECT_EQ(d->ZoneRect(z).w, 0);
    }
    Press(Zone::ConfirmStopButton);
    // Success after a confirmed stop is possible when the job finishes before the stop reaches it.
    // The dialog then follows the result and offers Close and Play.
    d->DeliverResult(Success());
    check({{Zone::CloseButton, "✓  닫기"}, {Zone::PlayButton, "▶  재생"}});
    EXPECT_NE(Paint().FindText("2개 · 1.5초"), nullptr);
}

TEST_F(ExportProgressTest, FrameDragAreaIsTheEmptyContentOnly) {
    ExportProgressModal* d = Open();
    const Rect preview = d->PreviewRect();
    EXPECT_TRUE(d->IsFrameDragArea(preview.Center()));
    EXPECT_FALSE(d->IsFrameDragArea(d->LogRect().Center()));
    EXPECT_FALSE(d->IsFrameDragArea(d->ZoneRect(Zone::StopButton).Center()));
    Press(Zone::StopButton);
    // The same point could be dragged a moment ago; the stop question takes that away.
    EXPECT_FALSE(d->IsFrameDragArea(preview.Center()));
}

// ---- the log -----------------------------------------------------------------------------

TEST_F(ExportProgressTest, LogKeeps200LinesAndShowsTheLast8InTheirColours) {
    ExportProgressModal* d = Open();
    for (int i = 1; i <= 201; ++i) d->AppendLog("line " + std::to_string(i));
    ASSERT_EQ(d->LogLines().size(), 200u);
    EXPECT_EQ(d->LogLines().front(), "line 2");
    EXPECT_EQ(d->LogLines().back(), "line 201");
    std::vector<std::string> expected;
    // 194 to 201 are the last eight. The list is compared exactly, so nothing else, the block
    // cursor included, may draw text in the box.
    for (int i = 194; i <= 201; ++i) expected.push_back("line " + std::to_string(i));
    EXPECT_EQ(TextsIn(d->LogRect()), expected);

    struct Colour {
        std::string line;
        Color color;
    };
    // The colour comes from the bracketed tag at the start of the line. "plain DONE" contains the
    // word without a tag and stays in the default grey.
    const std::vector<Colour> colours = {
        {"[DONE] 출력 2개 생성 완료", Color::FromRgb(0x6FCF97)},
        {"[ERROR] 내보내기 실패", kDanger},
        {"[STOP] 작업이 중단되었습니다", kDanger},
        {"[SMART] 구간 1/2", Color::FromRgb(0x8ABAFF)},
        {"[ENCODER] libx264", Color::FromRgb(0x8ABAFF)},
        {"[SYSTEM] 시작", Color::FromRgb(0x8A8F99)},
        {"plain DONE", Color::FromRgb(0x8A8F99)},
    };
    // Seven lines, so all of them fit into the eight that are shown.
    for (const Colour& c : colours) d->AppendLog(c.line);
    gfx::RecordingRenderer& r = Paint();
    for (const Colour& c : colours) {
        SCOPED_TRACE(c.line);
        const gfx::RecordedCall* t = r.FindText(c.line);
        ASSERT_NE(t, nullptr);
        EXPECT_FLOAT_EQ(t->color.r, c.color.r);
        EXPECT_FLOAT_EQ(t->color.g, c.color.g);
        EXPECT_FLOAT_EQ(t->color.b, c.color.b);
    }
}

TEST_F(ExportProgressTest, ThousandsOfLinesStillLayOutOnlyTheShownOnes) {
    ExportProgressModal* d = Open();
    for (int i = 0; i < 5000; ++i) d->AppendLog(std::string(2000, 'a' + i % 26));
    EXPECT_EQ(d->LogLines().size(), 200u);
    const std::vector<std::string> shown = TextsIn(d->LogRect());
    ASSERT_EQ(shown.size(), 8u);
    // The extra 3 bytes are the ellipsis character that is added to a shortened line.
    for (const std::string& s : shown)
        EXPECT_LE(s.size(), ExportProgressModal::kLogDisplayBytes + 3);
    EXPECT_EQ(shown.back().front(), 'a' + 4999 % 26);
}

TEST_F(ExportProgressTest, LongAndMalformedLinesAreCutAtACharacterBoundary) {
    const std::string hangul = "가";  // three bytes
    struct Case {
        const char* name;
        std::string line;
        bool cut;
    };
    // The cases sit around the byte limit. The mixed one is the sharpest: after limit - 1 letters
    // only one byte of the three-byte character would fit, so the whole character has to go. The
    // 400 syllables come to 1200 bytes.
    const std::vector<Case> cases = {
        {"short", "[SMART] 구간 1/2", false},
        {"exactly the limit", std::string(ExportProgressModal::kLogDisplayBytes, 'x'), false},
        {"one byte over", std::string(ExportProgressModal::kLogDisplayBytes + 1, 'x'), true},
        {"hangul across the limit",
         [&] {
             std::string s;
             for (int i = 0; i < 400; ++i) s += hangul;
             return s;
         }(),
         true},
        {"ascii then hangul", std::string(ExportProgressModal::kLogDisplayBytes - 1, 'x') + hangul,
         true},
        {"a megabyte", std::string(1 << 20, 'y'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = ExportProgressModal::DisplayLine(c.line);
        EXPECT_TRUE(ValidUtf8(shown));
        // A line that fits must come back unchanged, without an ellipsis.
        if (!c.cut) {
            EXPECT_EQ(shown, c.line);
            continue;
        }
        ASSERT_GE(shown.size(), 3u);
        // The ellipsis takes three bytes in UTF-8, which is why three are compared here and
        // removed below. The byte limit applies to the kept text alone, without the ellipsis.
        EXPECT_EQ(shown.substr(shown.size() - 3), "…");
        const std::string kept = shown.substr(0, shown.size() - 3);
        EXPECT_LE(kept.size(), ExportProgressModal::kLogDisplayBytes);
        EXPECT_EQ(c.line.compare(0, kept.size(), kept), 0);  // a prefix of the line
    }
    // Control characters and broken sequences do not reach the text layout.
    EXPECT_EQ(ExportProgressModal::DisplayLine("a\tb\rc\x1b[0m"), "a b c [0m");
    // Every bad byte becomes one U+FFFD (EF BF BD). C3 is replaced but the '(' after it is kept,
    // since it is a valid character of its own; the encoded surrogate ED A0 80 gives three marks,
    // and the cut-off E4 B8 gives two.
    EXPECT_EQ(ExportProgressModal::DisplayLine("ok \xC3\x28 \xED\xA0\x80 \xE4\xB8"),
              "ok \xEF\xBF\xBD( \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(ExportProgressTest, BlockCursorBlinksBelowTheLastLineWhileThereIsRoom) {
    ExportProgressModal* d = Open();
    d->AppendLog("[SYSTEM] 시작");
    // The cursor shows in the first half of each second and hides in the second half, so 100.2 is
    // on and 100.7 is off.
    tc.clock = 100.2;
    EXPECT_TRUE(Painted("▋"));
    tc.clock = 100.7;
    EXPECT_FALSE(Painted("▋"));
    // Back in the visible half, so a missing cursor can now be explained only by the full box: one
    // line plus seven make eight.
    tc.clock = 101.1;
    for (int i = 0; i < 7; ++i) d->AppendLog("more");
    EXPECT_FALSE(Painted("▋"));  // eight lines fill the box
    Open();
    Dialog()->AppendLog("x");
    // One line and the visible half of the second would allow a cursor; it is missing only because
    // the job has ended.
    Dialog()->DeliverResult(Success());
    EXPECT_FALSE(Painted("▋"));
}

TEST_F(ExportProgressTest, LogLinesReachOnlyTheOpenProgressDialog) {
    // No dialog is open, so the line is dropped. It must not be kept for later either: the dialog
    // opened next holds just the one line sent after it.
    screen->AppendExportLog("dropped without a dialog");
    ExportProgressModal* d = Open();
    screen->AppendExportLog("[SYSTEM] one");
    ASSERT_EQ(d->LogLines().size(), 1u);
    d->DeliverResult(Success());
    // Steps over the short time after the end in which the new buttons ignore presses.
    tc.clock += 1;
    Press(Zone::CloseButton);  // close pending until the root retires it
    EXPECT_EQ(screen->ProgressDialog(), nullptr);
    screen->AppendExportLog("after close");
    EXPECT_EQ(screen->ProgressDialog(), nullptr);
}

// ---- the stop question and the controls --------------------------------------------------

TEST_F(ExportProgressTest, StopQuestionFlowsSendTheRightControls) {
    enum Step { PauseBtn, StopBtn, ContinueBtn, ConfirmBtn, Esc, CloseX };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Ctl> sent;
        bool question;
        bool paused;
    };
    // The rule behind the table: the question pauses the job while it waits for an answer, but
    // sends Pause only when the user had not already paused, and continuing sends Resume only when
    // the question was what paused it. So pause, stop, continue sends a single Pause and leaves
    // the job paused.
    const std::vector<Case> cases = {
        {"stop then continue", {StopBtn, ContinueBtn}, {Ctl::Pause, Ctl::Resume}, false, false},
        {"stop then stop", {StopBtn, ConfirmBtn}, {Ctl::Pause, Ctl::Stop}, false, false},
        {"user pause, stop, continue: stays paused",
         {PauseBtn, StopBtn, ContinueBtn},
         {Ctl::Pause},
         false,
         true},
        {"user pause, stop, stop",
         {PauseBtn, StopBtn, ConfirmBtn},
         {Ctl::Pause, Ctl::Stop},
         false,
         true},
        {"pause and resume", {PauseBtn, PauseBtn}, {Ctl::Pause, Ctl::Resume}, false, false},
        {"escape asks, escape answers continue",
         {Esc, Esc},
         {Ctl::Pause, Ctl::Resume},
         false,
         false},
        {"escape while user paused", {PauseBtn, Esc, Esc}, {Ctl::Pause}, false, true},
        {"close button asks once", {CloseX, CloseX}, {Ctl::Pause}, true, false},
        {"close button then continue",
         {CloseX, ContinueBtn},
         {Ctl::Pause, Ctl::Resume},
         false,
         false},
        {"stop asked twice",
         {StopBtn, Esc, StopBtn},
         {Ctl::Pause, Ctl::Resume, Ctl::Pause},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportProgressModal* d = Open();
        // The list belongs to the fixture and still holds what the case before sent.
        controls.clear();
        for (Step s : c.steps) {
            switch (s) {
                case PauseBtn:
                    Press(Zone::PauseButton);
                    break;
                case StopBtn:
                    Press(Zone::StopButton);
                    EXPECT_NE(Paint().FindText("진행 중인 작업을 중단하시겠습니까?"), nullptr);
                    break;
                case ContinueBtn:
                    Press(Zone::ContinueButton);
                    break;
                case ConfirmBtn:
                    Press(Zone::ConfirmStopButton);
                    break;
                case Esc:
                    Escape();
                    break;
                // The frame's own close button is not one of the dialog's zones, so it is clicked
                // by its rectangle. While the job runs it asks the stop question instead of
                // closing, and a second click changes nothing.
                case CloseX: {
                    const Pt x = d->CloseButton().Center();
                    screen->OnMouse(Down(x.x, x.y));
                    screen->OnMouse(Up(x.x, x.y));
                    break;
                }
            }
        }
        EXPECT_EQ(controls, c.sent);
        EXPECT_EQ(d->ConfirmingStop(), c.question);
        EXPECT_EQ(d->Paused(), c.paused);
        // The dialog stays open while the job runs, whatever was pressed.
        EXPECT_EQ(screen->ProgressDialog(), d);
        // The pause button offers to continue only when the user paused; the pause that belongs to
        // the question does not change its label.
        EXPECT_EQ(Painted("▶  작업 계속"), c.paused);
    }
}

TEST_F(ExportProgressTest, TheResultEndsTheQuestionAndThenEscapeAndOutsideClicksClose) {
    ExportProgressModal* d = Open();
    // A click outside the frame does not close a running job's dialog.
    screen->OnMouse(Down(5, 5));
    screen->OnMouse(Up(5, 5));
    EXPECT_EQ(screen->ProgressDialog(), d);
    Press(Zone::StopButton);
    // The job can end while the question is still waiting. The result removes the question but
    // leaves the dialog open, so that the outcome can be read.
    d->DeliverResult(Canceled());
    EXPECT_FALSE(d->ConfirmingStop());
    EXPECT_EQ(screen->ProgressDialog(), d);
    Escape();
    EXPECT_EQ(screen->ProgressDialog(), nullptr);
    EXPECT_EQ(screen->ActiveModal(), nullptr);

    d = Open();
    d->DeliverResult(Failure());
    // The press alone closes the dialog here; no release is sent.
    screen->OnMouse(Down(5, 5));
    EXPECT_EQ(screen->ProgressDialog(), nullptr);
    // The one Pause came from the stop question. Neither a result that arrives during the question
    // nor closing the finished dialog may send a Resume or a Stop to a job that is over.
    EXPECT_EQ(controls, std::vector<Ctl>{Ctl::Pause});
}

TEST_F(ExportProgressTest, ThePressMustBeReleasedOnTheSameZone) {
    ExportProgressModal* d = Open();
    const Pt stop = d->ZoneRect(Zone::StopButton).Center();
    const Pt pause = d->ZoneRect(Zone::PauseButton).Center();
    // The press starts on Stop and ends on Pause, and neither button may act.
    screen->OnMouse(Down(stop.x, stop.y));
    screen->OnMouse(Up(pause.x, pause.y));
    EXPECT_TRUE(controls.empty());
    EXPECT_FALSE(d->ConfirmingStop());
}

TEST_F(ExportProgressTest, AClickAimedAtStopOrPauseWhenTheJobEndsActsOnNothing) {
    // The job ends while the pointer rests on Stop or Pause: the press that follows within the
    // guard lands on Close or Play and is swallowed; once the guard has passed, they work.
    for (Zone aimed : {Zone::StopButton, Zone::PauseButton}) {
        SCOPED_TRACE(static_cast<int>(aimed));
        opened.clear();
        ExportProgressModal* d = Open();
        controls.clear();
        Paint();
        const Pt p = d->ZoneRect(aimed).Center();
        screen->OnMouse(MoveTo(p.x, p.y));
        d->DeliverResult(Success());
        // Read from the dialog rather than written down, because it depends on the layout which of
        // the new buttons takes the place of the old one. The branch below follows it.
        const Zone now = d->ZoneAt(p);
        ASSERT_TRUE(now == Zone::CloseButton || now == Zone::PlayButton);
        // 0.8 of the guard time is still inside it. The 0.4 added later makes 1.2, just past its
        // end, so the two clicks differ only in time.
        tc.clock += ExportProgressModal::kFreshButtonSeconds * 0.8;
        screen->OnMouse(Down(p.x, p.y));
        screen->OnMouse(Up(p.x, p.y));
        EXPECT_EQ(screen->ProgressDialog(), d);
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(controls.empty());
        tc.clock += ExportProgressModal::kFreshButtonSeconds * 0.4;
        screen->OnMouse(Down(p.x, p.y));
        screen->OnMouse(Up(p.x, p.y));
        if (now == Zone::PlayButton) {
            // Play opens the first output and leaves the dialog open.
            EXPECT_EQ(opened, std::vector<std::string>{"file:/out/folder/a_cut.mp4"});
            EXPECT_EQ(screen->ProgressDialog(), d);
        } else {
            EXPECT_EQ(screen->ProgressDialog(), nullptr);
        }
    }
    // A press on Stop released after the end on the Close button in its place does nothing.
    ExportProgressModal* d = Open();
    const Pt stop = d->ZoneRect(Zone::StopButton).Center();
    screen->OnMouse(Down(stop.x, stop.y));
    d->DeliverResult(Canceled());
    // Long after the guard has passed, so only the rule that press and release must meet on the
    // same zone can stop this click.
    tc.clock += 5;
    screen->OnMouse(Up(stop.x, stop.y));
    EXPECT_EQ(screen->ProgressDialog(), d);
}

TEST_F(ExportProgressTest, EnterConfirmsTheStopQuestionAndOtherwiseDoesNothing) {
    ExportProgressModal* d = Open();
    controls.clear();
    screen->OnKey(KeyOf(Key::Enter));  // no question: nothing is sent, the dialog stays
    EXPECT_TRUE(controls.empty());
    EXPECT_FALSE(d->ConfirmingStop());
    // Escape raises the question, which sends the Pause expected below.
    Escape();
    ASSERT_TRUE(d->ConfirmingStop());
    screen->OnKey(KeyOf(Key::Enter));
    EXPECT_EQ(controls, (std::vector<Ctl>{Ctl::Pause, Ctl::Stop}));
    // The question disappears with the answer and does not wait for the result of the stop.
    EXPECT_FALSE(d->ConfirmingStop());
    EXPECT_FALSE(Painted("진행 중인 작업을 중단하시겠습니까?"));
    d->DeliverResult(Canceled());
    screen->OnKey(KeyOf(Key::Enter));  // after the end Enter neither closes nor sends
    EXPECT_EQ(screen->ProgressDialog(), d);
    EXPECT_EQ(controls, (std::vector<Ctl>{Ctl::Pause, Ctl::Stop}));
}

// ---- completion options and the end -----------------------------------------------------

TEST_F(ExportProgressTest, CompletionOptionsToggleTheSharedSettingsAndActAtTheEnd) {
    struct Case {
        const char* name;
        bool close, folder;
        ExportOutcome outcome;
        std::vector<std::string> opened;
        bool stillOpen;
    };
    // The options act only on success. With outputs the first file is revealed in its folder;
    // without any, the output folder itself is opened. Closing comes on top of that, not instead
    // of it.
    const std::vector<Case> cases = {
        {"folder then close", true, true, Success(), {"reveal:/out/folder/a_cut.mp4"}, false},
        {"folder without outputs",
         false,
         true,
         {true, false, {}, 1, ""},
         {"folder:/out/folder"},
         true},
        {"close only", true, false, Success(), {}, false},
        {"neither", false, false, Success(), {}, true},
        {"failure opens and closes nothing", true, true, Failure(), {}, true},
        {"stop opens and closes nothing", true, true, Canceled(), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings belong to the screen and outlast the dialog, so they are reset for every
        // case. Each press below then turns its option from off to on.
        Settings().closeOnComplete = false;
        Settings().openFolderOnComplete = false;
        ExportProgressModal* d = Open();
        opened.clear();
        if (c.close) Press(Zone::CloseOption);
        if (c.folder) Press(Zone::OpenFolderOption);
        EXPECT_EQ(Settings().closeOnComplete, c.close);
        EXPECT_EQ(Settings().openFolderOnComplete, c.folder);
        d->DeliverResult(c.outcome);
        EXPECT_EQ(opened, c.opened);
        // No button is pressed after the result, so a dialog that is gone has closed by itself.
        EXPECT_EQ(screen->ProgressDialog() != nullptr, c.stillOpen);
    }
    Settings().soundOnComplete = true;
    Open();
    Press(Zone::SoundOption);
    EXPECT_FALSE(Settings().soundOnComplete);
    Press(Zone::SoundOption);
    EXPECT_TRUE(Settings().soundOnComplete);
}

TEST_F(ExportProgressTest, OpenPlayAndCloseButtons) {
    ExportProgressModal* d = Open();
    // While the job runs there is no finished file to point at, so the button opens the folder.
    // After success the same button reveals the first output.
    Press(Zone::OpenButton);
    EXPECT_EQ(opened, std::vector<std::string>{"folder:/out/folder"});
    d->DeliverResult(Success());
    tc.clock += 1;
    Press(Zone::OpenButton);
    Press(Zone::PlayButton);
    EXPECT_EQ(opened,
              (std::vector<std::string>{"folder:/out/folder", "reveal:/out/folder/a_cut.mp4",
                                        "file:/out/folder/a_cut.mp4"}));
    Press(Zone::CloseButton);
    EXPECT_EQ(screen->ActiveModal(), nullptr);
}

TEST_F(ExportProgressTest, OpeningStopsPlaybackAndReplacesTheOpenModal) {
    // Set directly in the document; opening the dialog must stop this playback, whatever started
    // it.
    screen->Editor().doc.playMode = core::PlayMode::PlaySource;
    ExportProgressModal* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(screen->Editor().doc.playMode, core::PlayMode::Stopped);
    EXPECT_TRUE(d->OpaqueBackdrop());
    EXPECT_TRUE(screen->CompactDialogOpen());
    EXPECT_EQ(d->Permille(), 0);
}

// ---- the preview -------------------------------------------------------------------------

// Pictures as the picture store hands them out: one preview slot; a new picture releases the
// renderer image of the one before.
struct PreviewStore {
    // Must be set before the first Arrive, which creates its image there. It has to be the
    // recorder that the dialog paints into, or the image would be unknown when it is drawn.
    gfx::RecordingRenderer* renderer = nullptr;
    int media = -1;
    double time = -1;
    gfx::ImageId image = gfx::kNoImage;
    // Every request in order, including those answered with nothing.
    std::vector<std::pair<int, double>> asked;

    void Arrive(int id, double t) {
        // Released before the new image exists, so anyone who still holds the old id holds a dead
        // image. The test of the kept picture depends on this.
        if (image != gfx::kNoImage) renderer->ReleaseImage(image);
        const std::vector<uint8_t> px(16 * 9 * 4, 200);
        image = renderer->CreateImageBgra(16, 9, px.data());
        media = id;
        time = t;
    }
    FilmstripTile Answer(int id, double t) {
        asked.emplace_back(id, t);
        // Answers with the stored picture whenever the medium matches, whatever time was asked
        // for. For another medium the tile is empty, which means not decoded yet.
        if (id != media || image == gfx::kNoImage) return {};
        return {image, 16, 9};
    }
};

TEST_F(ExportProgressTest, PreviewMapsTheOutputPositionBackToTheSource) {
    struct Case {
        const char* name;
        core::ExportMode mode;
        double speed;
        int segment;
        double pos;
        int media;
        double time;
    };
    // The position is in output seconds. Fast ignores the speed: the first segment lasts 4 s, so
    // 5.0 is 1 s into the second, which starts at 2, giving 3.0. Converting at 2x, the first lasts
    // 2 s, so 2.5 is 0.5 s of output or 1 s of source, again 3.0. Positions outside the segment
    // are held at its ends, and index 7 falls back to the last item, where 4.5 gives 2.5.
    const std::vector<Case> cases = {
        {"fast, first segment", core::ExportMode::Fast, 2.0, 0, 1.5, 1, 1.5},
        {"fast, second segment", core::ExportMode::Fast, 2.0, 1, 5.0, 2, 3.0},
        {"convert at 2x, second segment", core::ExportMode::Convert, 2.0, 1, 2.5, 2, 3.0},
        {"before the segment's base", core::ExportMode::Convert, 2.0, 1, 1.0, 2, 2.0},
        {"beyond the segment's end", core::ExportMode::Fast, 1.0, 1, 60.0, 2, 5.0},
        {"index beyond the items", core::ExportMode::Fast, 1.0, 7, 4.5, 2, 2.5},
    };
    PreviewStore store;
    store.renderer = &rec;
    tc.frames = [&store](int id, double t, bool) { return store.Answer(id, t); };
    Sources();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().mode = c.mode;
        Settings().speed = c.speed;
        ExportProgressModal* d = Open();
        d->DeliverProgress(100, c.pos, c.segment, 2);
        // Enough time for the limit on new requests not to hold this one back.
        tc.clock += 1.0;
        store.asked.clear();
        Paint();
        ASSERT_FALSE(store.asked.empty());
        EXPECT_EQ(store.asked.front().first, c.media);
        EXPECT_NEAR(store.asked.front().second, c.time, 1e-9);
    }
}

TEST_F(ExportProgressTest, PreviewAsksForNewFramesOnlyWhileRunningAndNotTooOften) {
    PreviewStore store;
    store.renderer = &rec;
    tc.frames = [&store](int id, double t, bool) { return store.Answer(id, t); };
    Sources();
    ExportProgressModal* d = Open();
    // Reports a position, lets time pass, paints once and returns the source time that this paint
    // asked for, or -1 when it asked for nothing. The order matters: the clock has to move before
    // the paint that reads it.
    auto askedAfter = [&](double pos, double advance) {
        d->DeliverProgress(100, pos, 0, 2);
        tc.clock += advance;
        store.asked.clear();
        Paint();
        return store.asked.empty() ? -1.0 : store.asked.front().second;
    };
    EXPECT_DOUBLE_EQ(askedAfter(0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(askedAfter(2.0, 0.3), 0.0);  // too soon: the last time again
    // Now 0.9 s after the first request, which is long enough for a new one.
    EXPECT_DOUBLE_EQ(askedAfter(2.0, 0.6), 2.0);
    // Enough time has passed, but 2.3 is only 0.3 s away from the 2.0 asked for last, so the old
    // time is used again.
    EXPECT_DOUBLE_EQ(askedAfter(2.3, 1.0), 2.0);  // within 0.5 s of the last request
    Press(Zone::PauseButton);
    EXPECT_DOUBLE_EQ(askedAfter(3.5, 1.0), 2.0);  // paused: no new request
    Press(Zone::PauseButton);
    // The position did not change during the pause; resuming is enough to ask for it.
    EXPECT_DOUBLE_EQ(askedAfter(3.5, 1.0), 3.5);
}

TEST_F(ExportProgressTest, PreviewKeepsTheLastPictureWhileTheNextIsDecoded) {
    PreviewStore store;
    store.renderer = &rec;
    tc.frames = [&store](int id, double t, bool) { return store.Answer(id, t); };
    Sources();
    ExportProgressModal* d = Open();
    const Rect box = d->PreviewRect();
    // The one picture drawn in the box: its id, and whether it was a live image when drawn.
    auto drawn = [&]() -> std::pair<gfx::ImageId, bool> {
        std::vector<const gfx::RecordedCall*> in;
        for (const gfx::RecordedCall* c : Paint().All(gfx::RecordedOp::DrawImage)) {
            if (box.Contains(c->rect.Center())) in.push_back(c);
        }
        // Anything other than exactly one picture in the box counts as none, so drawing the old
        // and the new picture together fails too.
        if (in.size() != 1) return {gfx::kNoImage, false};
        return {in[0]->image, in[0]->imageKnown};
    };
    EXPECT_EQ(drawn().first, gfx::kNoImage);  // nothing decoded yet: the placeholder
    store.Arrive(1, 0.0);
    const auto first = drawn();
    EXPECT_EQ(first.first, store.image);
    EXPECT_TRUE(first.second);

    // The second segment, from another medium: until its frame arrives the first stays.
    d->DeliverProgress(600, 4.5, 1, 2);
    tc.clock += 1.0;
    const auto waiting = drawn();
    // The store answers nothing for medium 2 yet. The dialog must go on drawing the image it has,
    // and PreviewMedia names the medium of the picture shown, not of the one wanted.
    EXPECT_EQ(waiting.first, first.first);
    EXPECT_TRUE(waiting.second);
    EXPECT_EQ(d->PreviewMedia(), 1);
    store.Arrive(2, 2.5);  // releases the first image
    // The old id is dead from here on, so the next paint has to switch to the new image and must
    // not draw the kept one again.
    EXPECT_FALSE(rec.IsLive(first.first));
    const auto second = drawn();
    EXPECT_EQ(second.first, store.image);
    EXPECT_TRUE(second.second);
    EXPECT_EQ(d->PreviewMedia(), 2);
    EXPECT_DOUBLE_EQ(d->PreviewTime(), 2.5);
    // After the end the last picture stays too.
    d->DeliverResult(Success());
    tc.clock += 5.0;
    EXPECT_EQ(drawn().first, second.first);
}

TEST_F(ExportProgressTest, ProgressBarFillsAndItsStripesMoveOnlyWhileRunning) {
    ExportProgressModal* d = Open();
    const Rect preview = d->PreviewRect();
    const float barY = preview.y + 186 + 28;
    auto filled = [&]() -> float {
        for (const gfx::RecordedCall* c : Paint().All(gfx::RecordedOp::FillRoundRect)) {
            // The gradient tells the filled part from the track behind it, which lies at the same
            // height. When nothing is filled, no such call exists and the result is 0.
            if (c->rect.y == barY && c->fill.kind == gfx::FillKind::Linear) return c->rect.w;
        }
        return 0;
    };
    auto stripes = [&] {
        int n = 0;
        // Counts in the last recorded paint and does not paint itself, so filled() has to run
        // first. The stripes are recognised by their white at 13% opacity.
        for (const gfx::RecordedCall* c : rec.All(gfx::RecordedOp::FillPath)) {
            n += c->fill.color.a == 0.13f && c->fill.color.r == 1.0f;
        }
        return n;
    };
    tc.clock += 1;  // past the fade-in, which asks for frames of its own
    EXPECT_EQ(filled(), 0);
    d->DeliverProgress(250, 1, 0, 2);
    // Set to zero before the paint, so that only requests made while painting are counted.
    tc.invalidations = 0;
    // 250 thousandths fill a quarter of the bar, which is as wide as the preview.
    EXPECT_FLOAT_EQ(filled(), preview.w / 4);
    EXPECT_GT(tc.invalidations, 0);  // the stripes ask for the next frame
    EXPECT_GT(stripes(), 0);
    Press(Zone::PauseButton);
    tc.invalidations = 0;
    EXPECT_FLOAT_EQ(filled(), preview.w / 4);
    // A paused bar keeps its width but has no stripes and asks for no further frames, so a paused
    // dialog does not repaint without need.
    EXPECT_EQ(tc.invalidations, 0);
    EXPECT_EQ(stripes(), 0);
}

}  // namespace
}  // namespace zx::ui::test
