// The export setup dialog over the real editor screen: the rules it applies to the settings
// when it opens, its painted layout against the height it asks for, every zone's action with
// its enabled rule, the dropdowns, the name editor with the input method's composition, and
// its opening and analysis delivery through the editor.
#include "ui/export_setup_modal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "gfx/recording_renderer.h"
#include "ui/editor_screen.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using Part = ExportSetupModal::Part;
using core::ExportItem;
using core::ExportMode;

// The fixed fields give every item the same medium and the range 1 to 3 of a 10 long source, so
// items differ just in path, extension, picture size and frame rate, which are what the
// compatibility rules in these tests react to.
ExportItem Video(const std::string& path, const std::string& ext, int w, int h, float fps) {
    ExportItem i;
    i.mediaId = 1;
    i.path = path;
    i.ext = ext;
    i.start = 1;
    i.end = 3;
    i.duration = 10;
    i.sizeMB = 100;
    i.width = w;
    i.height = h;
    i.fps = fps;
    return i;
}
// Repeated calls with different paths give items that can be merged without encoding; the tests
// break that on purpose by mixing in another size, extension or frame rate.
ExportItem Hd(const std::string& path = "/v/clip.mp4") {
    return Video(path, "mp4", 1920, 1080, 30);
}
// A zero picture size and frame rate are what set this item apart from a video besides its
// extension, so a test wanting an audio source must not give it a size.
ExportItem Audio(const std::string& path, const std::string& ext) {
    return Video(path, ext, 0, 0, 0);
}

// The tests drive the dialog through the screen rather than directly, so event routing, ownership
// of the settings and closing are exercised too. The usual cycle is Open, which paints, then
// Click, which looks up a zone placed by that painting and paints again, then checks on S().
class ExportSetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        screen = std::make_unique<EditorScreen>(tc.ctx);
        screen->bounds = {0, 0, 1240, 784};
        screen->Layout();
        // The hooks are put in the context after the screen is built, and tests replace them
        // later, so the code under test has to read them from the context when it needs them.
        tc.ctx.analyzeExportItems = [this] { ++analyses; };
        tc.ctx.startExport = [this](const core::ExportSettings& s) { started.push_back(s); };
    }
    // The language is global state that outlives the fixture. Resetting it here works even if a
    // test that changed it stops early on a failed assertion.
    void TearDown() override { core::SetLanguage("ko"); }

    // This is a reference to the screen's own settings, not a copy. They outlive the dialog, so
    // tests can write them before Open and read them after the dialog has closed.
    core::ExportSettings& S() { return screen->Settings(); }
    // Painting before returning matters because zone rectangles do not exist until a paint has
    // placed them. The screen owns the dialog, so take the returned pointer anew after each Open
    // and do not use it once the dialog has closed.
    ExportSetupModal* Open(std::vector<ExportItem> items) {
        screen->OpenExportSetup(std::move(items));
        PaintAll();
        return screen->SetupDialog();
    }
    ExportSetupModal* D() { return screen->SetupDialog(); }
    // Paints the screen (which places the zones) and returns the renderer with its calls.
    gfx::RecordingRenderer& PaintAll() {
        // Clearing first means that FindText sees this frame alone, never text left from an
        // earlier state. It also means a RecordedCall pointer must be used, or its data copied,
        // before the next PaintAll, Painted or Click.
        r.ClearCalls();
        screen->Paint(r);
        return r;
    }
    // Every query repaints, so it reflects settings a test has just written directly, without a
    // click.
    bool Painted(const std::string& text) { return PaintAll().FindText(text) != nullptr; }
    // Press and release fall on the same point, which is what makes it a click. The repaint
    // afterwards places the zones again, since an action may add, remove or move rows.
    void ClickAt(Pt p) {
        screen->OnMouse(Down(p.x, p.y));
        screen->OnMouse(Up(p.x, p.y));
        PaintAll();
    }
    // The ASSERT macros return from this helper alone, not from the calling test, so a test goes
    // on after a failed click and may report follow-up failures.
    void Click(Part part) {
        PaintAll();
        ASSERT_NE(D(), nullptr);
        const Rect z = D()->PartRect(part);
        // A zone that was not painted has zero width. Without this check its centre would be a
        // meaningless point and a click there could pass for "nothing happened".
        ASSERT_GT(z.w, 0) << "zone " << static_cast<int>(part) << " is not shown";
        ClickAt(z.Center());
    }
    // Calls such as Key(Key::Enter) still find the enum although this method shares its name,
    // because a lookup before :: ignores functions.
    void Key(Key k, bool ctrl = false) { screen->OnKey(KeyOf(k, ctrl)); }
    // Sends one Char event per code point, so a Hangul syllable arrives as a single key press,
    // although it takes three bytes in the UTF-8 buffer.
    void Type(const std::u32string& text) {
        for (char32_t c : text) {
            KeyEvent e;
            e.key = Key::Char;
            e.ch = static_cast<uint32_t>(c);
            screen->OnKey(e);
        }
    }

    // Declared before the screen because the screen is built on its context; members are destroyed
    // in reverse order, so the context is still there while the screen goes.
    TestContext tc;
    std::unique_ptr<EditorScreen> screen;
    gfx::RecordingRenderer r;
    int analyses = 0;
    // Copies taken at the moment of the start, so later changes to the live settings do not alter
    // what a test sees here.
    std::vector<core::ExportSettings> started;
};

// ---- the construction rules ----------------------------------------------------------------

TEST_F(ExportSetupTest, OpeningAdjustsModeMergeAndRemoveAudioToTheItems) {
    // Each row gives the settings before opening and the state wanted after it. In Fast mode,
    // opening turns merging on when the items can be joined, or switches to Convert when a merge
    // needs encoding. In Convert mode a merge choice of false is respected where merging is
    // possible. A single item and a video with audio mix end unmerged in either mode. The second
    // row also shows that "MP4" and "mp4" count as one format.
    struct Case {
        const char* name;
        std::vector<ExportItem> items;
        ExportMode mode;  // before opening
        bool merge;
        bool removeAudio;
        ExportMode wantMode;
        bool wantMerge;
        // True just in the rows that start in Fast and are moved to Convert; a list that already
        // starts in Convert has the same blocker but counts as the user's choice.
        bool wantAuto;
        // A single video keeps a ticked box, while an all-audio list has it cleared, as removing
        // the audio would leave nothing to write.
        bool wantRemoveAudio;
        // In this table it matches wantAuto row by row, but the two are separate states: after a
        // click on the fast card the notice stays as a warning while AutoSwitched is false.
        bool wantNotice;
        bool mergeEnabled;
    } cases[] = {
        {"one item",
         {Hd()},
         ExportMode::Fast,
         true,
         true,
         ExportMode::Fast,
         false,
         false,
         true,
         false,
         false},
        {"two compatible",
         {Hd("/v/a.mp4"), Video("/v/b.MP4", "MP4", 1920, 1080, 30)},
         ExportMode::Fast,
         false,
         false,
         ExportMode::Fast,
         true,
         false,
         false,
         false,
         true},
        {"three compatible",
         {Hd("/v/a.mp4"), Hd("/v/b.mp4"), Hd("/v/c.mp4")},
         ExportMode::Fast,
         false,
         false,
         ExportMode::Fast,
         true,
         false,
         false,
         false,
         true},
        {"resolutions differ",
         {Hd("/v/a.mp4"), Video("/v/b.mp4", "mp4", 1280, 720, 30)},
         ExportMode::Fast,
         false,
         false,
         ExportMode::Convert,
         true,
         true,
         false,
         true,
         true},
        {"resolutions differ in convert mode",
         {Hd("/v/a.mp4"), Video("/v/b.mp4", "mp4", 1280, 720, 30)},
         ExportMode::Convert,
         false,
         false,
         ExportMode::Convert,
         false,
         false,
         false,
         false,
         true},
        {"mixed",
         {Hd("/v/a.mp4"), Audio("/v/s.mp3", "mp3")},
         ExportMode::Fast,
         true,
         false,
         ExportMode::Convert,
         false,
         true,
         false,
         true,
         false},
        {"mixed in convert mode",
         {Hd("/v/a.mp4"), Audio("/v/s.mp3", "mp3")},
         ExportMode::Convert,
         true,
         false,
         ExportMode::Convert,
         false,
         false,
         false,
         false,
         false},
        {"all audio",
         {Audio("/v/s.mp3", "mp3"), Audio("/v/t.mp3", "mp3")},
         ExportMode::Fast,
         false,
         true,
         ExportMode::Fast,
         true,
         false,
         false,
         false,
         true},
        {"all audio, formats differ",
         {Audio("/v/s.mp3", "mp3"), Audio("/v/t.flac", "flac")},
         ExportMode::Fast,
         false,
         true,
         ExportMode::Convert,
         true,
         true,
         false,
         true,
         true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings survive from one dialog to the next, so without this reset the clicks of
        // one row would leak into the next.
        S() = core::ExportSettings{};
        S().mode = c.mode;
        S().merge = c.merge;
        S().removeAudio = c.removeAudio;
        ExportSetupModal* d = Open(c.items);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(S().mode, c.wantMode);
        EXPECT_EQ(S().merge, c.wantMerge);
        EXPECT_EQ(d->AutoSwitched(), c.wantAuto);
        EXPECT_EQ(S().removeAudio, c.wantRemoveAudio);
        EXPECT_EQ(d->ShowsNotice(), c.wantNotice);
        EXPECT_EQ(d->PartEnabled(Part::MergeCheck), c.mergeEnabled);
        // The merge checkbox does what its enabled state says.
        const bool before = S().merge;
        Click(Part::MergeCheck);
        // An enabled box flips, a disabled one keeps its value. For "two compatible" merging goes
        // from true to false; for "one item" it stays false.
        EXPECT_EQ(S().merge, c.mergeEnabled ? !before : before);
    }
}

// Follows one blocked pair through both cards: the switch on opening, the forced return to fast
// mode, and the way back. The same blocker text has to appear in the notice and in the warning.
TEST_F(ExportSetupTest, AnAutomaticSwitchNamesTheBlockerAndTheFastCardWarnsAndUnmerges) {
    ExportSetupModal* d = Open({Hd("/v/a.mp4"), Video("/v/b.mp4", "mp4", 1280, 720, 30)});
    ASSERT_NE(d, nullptr);
    // The blocker names both sizes in item order, so swapping the two items in Open would change
    // this string.
    const std::string blocker = "해상도가 다릅니다 (1920x1080 · 1280x720)";
    EXPECT_EQ(d->Blocker(), blocker);
    const gfx::RecordedCall* notice =
        PaintAll().FindText("고속 모드를 쓸 수 없어 변환 모드로 전환했습니다 — " + blocker);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(
        Painted("변환 모드는 다시 인코딩하지만, 형식이 달라도 하나의 파일로 합칠 수 "
                "있습니다."));

    // Choosing fast mode by hand is allowed even though a merge is blocked; the price is that
    // merging is switched off, with a status message saying so.
    Click(Part::FastModeCard);
    EXPECT_EQ(S().mode, ExportMode::Fast);
    EXPECT_FALSE(S().merge);
    EXPECT_FALSE(d->AutoSwitched());
    EXPECT_EQ(screen->Editor().doc.statusText,
              "고속 모드에서는 합칠 수 없어 구간별로 나눠 저장합니다");
    const gfx::RecordedCall* warning =
        PaintAll().FindText("고속 모드로는 하나로 합칠 수 없습니다 — " + blocker);
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(
        Painted("구간 2개를 각각 별도 파일로 저장합니다. 합치려면 변환 모드를 사용하세요."));
    // Disabled as long as fast mode and the blocker hold together, so the user cannot tick a merge
    // that cannot be carried out.
    EXPECT_FALSE(d->PartEnabled(Part::MergeCheck));

    // Back to convert: merging is possible again, and there is no notice now.
    Click(Part::ConvertModeCard);
    // Merging was false after the fast card, so this true comes from the click on the convert card
    // and not from a value left over.
    EXPECT_TRUE(S().merge);
    EXPECT_FALSE(d->ShowsNotice());
}

TEST_F(ExportSetupTest, AMixedListNeverMergesAndExplainsWhy) {
    ExportSetupModal* d = Open({Hd("/v/a.mp4"), Audio("/v/s.mp3", "mp3")});
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Painted("영상과 오디오 소스는 합칠 수 없어 구간별로 나눠 저장합니다."));
    // Opening has already switched to Convert, so the first click picks the current mode again.
    // The way from fast back to convert is the step that restores merging for a list that differs
    // only in resolution; here it must not.
    for (Part mode : {Part::ConvertModeCard, Part::FastModeCard, Part::ConvertModeCard}) {
        Click(mode);
        EXPECT_FALSE(S().merge);
        EXPECT_FALSE(d->PartEnabled(Part::MergeCheck));
        // A click on the disabled box has to be ignored in either mode, not merely drawn as
        // disabled.
        Click(Part::MergeCheck);
        EXPECT_FALSE(S().merge);
    }
}

// Outputs that are MP3 files already get no extra MP3: ticking the box says so.
TEST_F(ExportSetupTest, TickingMp3ExtractionForMp3OutputsSaysNothingIsExtracted) {
    const std::string said = "출력 파일이 이미 MP3라 오디오를 따로 추출하지 않습니다";
    struct Case {
        const char* name;
        std::vector<ExportItem> items;
        ExportMode mode;
        // An empty brace gives the enumerator with value zero. That matters for the MP3 and FLAC
        // row, which starts in Fast but is switched to Convert when it opens because the formats
        // differ.
        core::AudioCodec codec;
        bool says;
    } cases[] = {
        {"fast, mp3 source", {Audio("/v/s.mp3", "mp3")}, ExportMode::Fast, {}, true},
        {"fast, two mp3",
         {Audio("/v/s.mp3", "mp3"), Audio("/v/t.MP3", "MP3")},
         ExportMode::Fast,
         {},
         true},
        {"fast, mp3 and flac",
         {Audio("/v/s.mp3", "mp3"), Audio("/v/t.flac", "flac")},
         ExportMode::Fast,
         {},
         false},
        {"convert to mp3",
         {Audio("/v/s.flac", "flac")},
         ExportMode::Convert,
         core::AudioCodec::MP3,
         true},
        {"convert to aac",
         {Audio("/v/s.mp3", "mp3")},
         ExportMode::Convert,
         core::AudioCodec::AAC,
         false},
        {"video", {Hd("/v/a.mp4")}, ExportMode::Fast, {}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        S() = core::ExportSettings{};
        S().mode = c.mode;
        S().audioCodec = c.codec;
        // The status text lives in the editor, not in the dialog. Left alone, the message of one
        // row would make the next row, which expects none, fail.
        screen->Editor().SetStatus("");
        ExportSetupModal* d = Open(c.items);
        ASSERT_NE(d, nullptr);
        Click(Part::ExtractMp3Check);
        EXPECT_TRUE(S().extractMp3);  // the box still follows the click
        // Comparing the equality with the flag checks both directions, so a message shown where
        // none belongs fails as well.
        EXPECT_EQ(screen->Editor().doc.statusText == said, c.says);
    }
    // Unticking says nothing.
    screen->Editor().SetStatus("");
    // The dialog of the last row is still open with its box ticked, so this click is the one that
    // unticks it.
    Click(Part::ExtractMp3Check);
    EXPECT_FALSE(S().extractMp3);
    EXPECT_EQ(screen->Editor().doc.statusText, "");
}

// With no picture to encode, the video fields and the presets are disabled, and the remove-audio
// setting, true beforehand, is cleared on opening.
TEST_F(ExportSetupTest, AllAudioInConvertModeOffersOnlyAudioCodecAndSpeed) {
    S().mode = ExportMode::Convert;
    S().removeAudio = true;
    ExportSetupModal* d = Open({Audio("/v/s.mp3", "mp3")});
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(S().removeAudio);
    struct Case {
        Part part;
        bool opens;
    } cases[] = {{Part::VideoCodecSelect, false}, {Part::AudioCodecSelect, true},
                 {Part::QualitySelect, false},    {Part::FrameRateSelect, false},
                 {Part::ResolutionSelect, false}, {Part::SpeedSelect, true},
                 {Part::PresetSelect, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.part));
        // Disabled fields are clicked too: the zone is painted and has a size, but the click must
        // not open a list.
        Click(c.part);
        EXPECT_EQ(d->Dropdown() != nullptr, c.opens);
        EXPECT_EQ(d->PartEnabled(c.part), c.opens);
        // A press inside the frame but outside the list closes the list only.
        if (d->Dropdown()) ClickAt({d->Frame().x + 4, d->Frame().y + 4});
        EXPECT_EQ(d->Dropdown(), nullptr);
        EXPECT_EQ(screen->SetupDialog(), d);  // the dialog itself stays
    }
    // The box is still painted, which Click requires, but it is disabled, so the value cleared on
    // opening cannot be set again.
    Click(Part::RemoveAudioCheck);
    EXPECT_FALSE(S().removeAudio);
    EXPECT_FALSE(d->PartEnabled(Part::RemoveAudioCheck));
}

// ---- the layout against the height ---------------------------------------------------------

TEST_F(ExportSetupTest, ContentHeightEndsWhereThePaintedLayoutEnds) {
    struct Case {
        const char* name;
        std::vector<ExportItem> items;
        ExportMode mode;
        bool merge;
        bool chapters;
        // One entry per segment: 1 means it starts on a keyframe, 0 means it does not and may
        // bring the smart cut row.
        std::vector<std::uint8_t> keyframes;  // empty: no analysis yet
    } cases[] = {
        {"fast, one item", {Hd()}, ExportMode::Fast, false, false, {}},
        {"fast, merged with chapters",
         {Hd("/v/a.mp4"), Hd("/v/b.mp4")},
         ExportMode::Fast,
         true,
         true,
         {}},
        {"fast, merged, smart cut row",
         {Hd("/v/a.mp4"), Hd("/v/b.mp4")},
         ExportMode::Fast,
         true,
         false,
         {1, 0}},
        {"fast, all on keyframes",
         {Hd("/v/a.mp4"), Hd("/v/b.mp4")},
         ExportMode::Fast,
         true,
         false,
         {1, 1}},
        {"convert", {Hd()}, ExportMode::Convert, false, false, {0}},
        {"convert, merged with chapters",
         {Hd("/v/a.mp4"), Hd("/v/b.mp4")},
         ExportMode::Convert,
         true,
         true,
         {0, 0}},
        {"convert after a switch, notice",
         {Hd("/v/a.mp4"), Video("/v/b.mkv", "mkv", 1920, 1080, 30)},
         ExportMode::Fast,
         true,
         true,
         {0, 0}},
        {"fast warning notice, smart cut",
         {Hd("/v/a.mp4"), Video("/v/b.mkv", "mkv", 1920, 1080, 30)},
         ExportMode::Fast,
         false,
         false,
         {0, 1}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        S() = core::ExportSettings{};
        S().mode = c.mode;
        S().chapters = c.chapters;
        ExportSetupModal* d = Open(c.items);
        ASSERT_NE(d, nullptr);
        // The row's name selects the extra click: rfind with position 0 is a starts-with test.
        // Renaming that row would silently drop the step and check a different layout.
        if (std::string(c.name).rfind("fast warning", 0) == 0) Click(Part::FastModeCard);
        // This can turn merging off but never on, so a row asking for a merge the dialog has
        // refused cannot force an invalid state.
        S().merge = S().merge && c.merge;
        // The codec lists have two names even for rows with one item; the dialog has to cope with
        // more names than items.
        if (!c.keyframes.empty()) d->DeliverAnalysis(c.keyframes, {"h264", "h264"}, {"aac", ""});
        // The merge flag and the analysis were changed without a click, so the zones must be
        // placed again before they are measured.
        PaintAll();
        const Rect content = d->ContentRect();
        EXPECT_FLOAT_EQ(content.h, d->ContentHeight());
        // The buttons close the layout, 12 DIPs above the frame's bottom, as the first row
        // starts 12 below its top.
        const Rect start = d->PartRect(Part::StartButton);
        const Rect cancel = d->PartRect(Part::CancelButton);
        // Start is the lowest zone: its bottom plus the 12 margin has to meet the end of the
        // content exactly. A row counted but not painted, or the reverse, shows up here.
        EXPECT_FLOAT_EQ(start.Bottom() + 12, content.Bottom());
        EXPECT_FLOAT_EQ(cancel.Bottom(), start.Bottom());
        EXPECT_FLOAT_EQ(d->PartRect(Part::FastModeCard).y, content.y + 12);
        EXPECT_FLOAT_EQ(start.Right(), content.Right() - 18);
        // Every zone lies inside the content, above the buttons.
        for (int i = 1; i < static_cast<int>(Part::CancelButton); ++i) {
            const Rect z = d->PartRect(static_cast<Part>(i));
            // A zone that this mode or list does not show has no width, and its position says
            // nothing.
            if (z.w <= 0) continue;
            EXPECT_GE(z.x, content.x + 18) << i;
            // The small tolerance absorbs float rounding where widths are divided among columns.
            EXPECT_LE(z.Right(), content.Right() - 18 + 0.01f) << i;
            EXPECT_LE(z.Bottom(), start.y) << i;
        }
        // Each optional zone is compared with its condition in both directions, so a row that is
        // shown needlessly fails just like one that is missing.
        EXPECT_EQ(d->PartRect(Part::ChaptersCheck).w > 0, S().merge);
        EXPECT_EQ(d->PartRect(Part::SmartCutCheck).w > 0, d->ShowsSmartCut());
        EXPECT_EQ(d->PartRect(Part::VideoCodecSelect).w > 0, S().mode == ExportMode::Convert);
    }
}

TEST_F(ExportSetupTest, TheSmartCutRowAppearsOnlyForASegmentOffAKeyframe) {
    ExportSetupModal* d = Open({Hd("/v/a.mp4"), Hd("/v/b.mp4")});
    ASSERT_NE(d, nullptr);
    // Baseline height without the smart cut row. The checks below compare with it, which holds as
    // long as the items, the mode and the notice are the same.
    const float before = d->ContentHeight();
    EXPECT_FALSE(d->ShowsSmartCut());  // nothing known yet
    EXPECT_FALSE(Painted("H264, 1920x1080, 30.000fps"));
    // Size and frame rate come from the item and are known at once; the codec alone waits for the
    // analysis and has a placeholder until then.
    EXPECT_TRUE(Painted("확인 중…, 1920x1080, 30.000fps"));

    d->DeliverAnalysis({1, 1}, {"h264", "h264"}, {"aac", "aac"});
    EXPECT_FLOAT_EQ(d->ContentHeight(), before);
    EXPECT_TRUE(Painted("H264, 1920x1080, 30.000fps"));
    EXPECT_TRUE(Painted("AAC"));
    EXPECT_EQ(d->PartRect(Part::SmartCutCheck).w, 0);

    // A source the analysis could not read (moved or gone) has no codec name.
    d->DeliverAnalysis({1, 1}, {"", ""}, {"", ""});
    EXPECT_TRUE(Painted("1920x1080, 30.000fps"));

    // The second segment is off its keyframe and is H.264, so the row appears and adds 40 to the
    // height.
    d->DeliverAnalysis({1, 0}, {"h264", "h264"}, {"", ""});
    EXPECT_FLOAT_EQ(d->ContentHeight(), before + 40);
    EXPECT_TRUE(Painted("(오디오 없음)"));
    Click(Part::SmartCutCheck);
    // The box is ticked by default, so the first click turns smart cut off and brings up the text
    // about the earlier start.
    EXPECT_FALSE(S().smartCut);
    EXPECT_TRUE(
        Painted("구간이 직전 키프레임부터 시작됩니다 — 지정 지점보다 앞부분이 조금 포함될 "
                "수 있습니다"));
    // Convert mode never offers it.
    Click(Part::ConvertModeCard);
    EXPECT_FALSE(d->ShowsSmartCut());
    // Needed for the table below: in convert mode the row is never shown and the baseline height
    // would not apply.
    Click(Part::FastModeCard);

    // Only a segment off a keyframe whose video the job can smart-cut (H.264, H.265) brings
    // the row; a VP9 or AV1 segment starts at its keyframe before whatever the box says.
    struct Case {
        // Entry i belongs to codec i. {1, 0} with h264 and vp9 shows nothing, because the segment
        // off its keyframe is the VP9 one; with the codecs swapped it is the H.264 one and the row
        // appears. One suitable segment is enough, as in vp9 with hevc.
        std::vector<std::uint8_t> onKeyframe;
        std::vector<std::string> codecs;
        bool shown;
    } cases[] = {
        {{1, 0}, {"h264", "vp9"}, false}, {{0, 1}, {"vp9", "h264"}, false},
        {{0, 0}, {"vp9", "av1"}, false},  {{0, 0}, {"", ""}, false},
        {{0, 0}, {"vp9", "hevc"}, true},  {{1, 0}, {"vp9", "h264"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codecs[0] + "/" + c.codecs[1]);
        d->DeliverAnalysis(c.onKeyframe, c.codecs, {"", ""});
        EXPECT_EQ(d->ShowsSmartCut(), c.shown);
        // Smart cut was switched off above and the row still takes its 40, so the height depends
        // on the segments and not on the tick.
        EXPECT_FLOAT_EQ(d->ContentHeight(), before + (c.shown ? 40 : 0));
        PaintAll();
        EXPECT_EQ(d->PartRect(Part::SmartCutCheck).w > 0, c.shown);
        EXPECT_FLOAT_EQ(d->ContentRect().h, d->ContentHeight());
    }
}

// Fast mode copies the streams, so these rows report instead of offering choices. Just the first
// source is described; a second one with another format adds a suffix to the format and to the
// video line.
TEST_F(ExportSetupTest, TheFastInformationRowsDescribeTheFirstSource) {
    struct Case {
        const char* name;
        std::vector<ExportItem> items;
        bool analysed;
        std::string audioName;
        std::string format;
        std::string video;
        std::string audio;
    } cases[] = {
        {"before the analysis",
         {Hd()},
         false,
         "",
         "MP4",
         "확인 중…, 1920x1080, 30.000fps",
         "확인 중…"},
        {"after it", {Hd()}, true, "aac", "MP4", "H264, 1920x1080, 30.000fps", "AAC"},
        {"without audio", {Hd()}, true, "", "MP4", "H264, 1920x1080, 30.000fps", "(오디오 없음)"},
        {"formats differ",
         {Hd(), Video("/v/b.mkv", "mkv", 1920, 1080, 30)},
         true,
         "aac",
         "MP4 외",
         "H264, 1920x1080, 30.000fps  (+ 형식 다른 소스)",
         "AAC"},
        {"an audio source",
         {Audio("/v/s.m4a", "m4a")},
         true,
         "aac",
         "M4A",
         "오디오 전용 (비디오 없음)",
         "AAC"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        S() = core::ExportSettings{};
        ExportSetupModal* d = Open(c.items);
        ASSERT_NE(d, nullptr);
        // The row with differing formats was switched to Convert on opening, where these rows are
        // not painted, so the test returns to fast mode by hand.
        if (S().mode != ExportMode::Fast) Click(Part::FastModeCard);
        // The video codec is given as h264 even for the audio source. Its video row must still say
        // there is no video, so the item decides this and not the analysis.
        if (c.analysed) d->DeliverAnalysis({1, 1}, {"h264", "h264"}, {c.audioName, c.audioName});
        EXPECT_TRUE(Painted(c.format));
        EXPECT_TRUE(Painted(c.video));
        EXPECT_TRUE(Painted(c.audio));
    }
}

// ---- the other zones -----------------------------------------------------------------------

TEST_F(ExportSetupTest, AudioOptionsExcludeEachOtherAndChaptersFollowMerging) {
    ExportSetupModal* d = Open({Hd("/v/a.mp4"), Hd("/v/b.mp4")});
    ASSERT_NE(d, nullptr);
    Click(Part::ExtractMp3Check);
    EXPECT_TRUE(S().extractMp3);
    Click(Part::RemoveAudioCheck);
    // The click was ignored because extraction is on. The next one unticks extraction, after which
    // the same click on removal works.
    EXPECT_FALSE(S().removeAudio);
    Click(Part::ExtractMp3Check);
    Click(Part::RemoveAudioCheck);
    EXPECT_TRUE(S().removeAudio);
    Click(Part::ExtractMp3Check);
    EXPECT_FALSE(S().extractMp3);

    Click(Part::ChaptersCheck);
    EXPECT_TRUE(S().chapters);
    EXPECT_TRUE(Painted("유튜브 설명란에 붙여넣으면 챕터로 인식되는 형식 (0:00 부터 시작)"));
    Click(Part::MergeCheck);
    EXPECT_FALSE(S().merge);
    // Chapters belong to a single joined file, so the row goes away with merging, and the name
    // preview changes to the first numbered file plus a count of the others.
    EXPECT_EQ(d->PartRect(Part::ChaptersCheck).w, 0);
    EXPECT_TRUE(Painted("→ a_cut_01.mp4  외 1개"));
}

TEST_F(ExportSetupTest, FolderButtonsPickAndOpenTheRightFolder) {
    // The picker hook does not answer at once; it keeps the callbacks, so the test decides when
    // each one replies, even after the dialog is gone.
    std::vector<std::function<void(std::string)>> pickers;
    std::vector<std::string> opened;
    tc.ctx.pickExportFolder = [&](std::function<void(std::string)> done) {
        pickers.push_back(std::move(done));
    };
    tc.ctx.openFolder = [&](const std::string& f) { opened.push_back(f); };
    // Has to be set before Open, since the empty output folder is filled in while the dialog
    // opens.
    tc.ctx.defaultExportFolder = [] { return std::string("/home/u/Videos/Zolvex"); };
    ExportSetupModal* d = Open({Hd("/media/src/a.mp4")});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(S().outputDir, "/home/u/Videos/Zolvex");

    Click(Part::ChangeFolderButton);
    ASSERT_EQ(pickers.size(), 1u);
    // An empty string stands for a cancelled picker and must leave the folder as it was.
    pickers[0]("");  // cancelled
    EXPECT_EQ(S().outputDir, "/home/u/Videos/Zolvex");
    Click(Part::ChangeFolderButton);
    ASSERT_EQ(pickers.size(), 2u);
    pickers[1]("/out");
    EXPECT_EQ(S().outputDir, "/out");
    EXPECT_TRUE(Painted("/out"));
    Click(Part::OpenFolderButton);

    Click(Part::SourceFolderCheck);
    EXPECT_TRUE(S().saveToSourceFolder);
    EXPECT_FALSE(d->PartEnabled(Part::ChangeFolderButton));
    Click(Part::ChangeFolderButton);
    // The count is still two, so the click on the disabled button never reached the picker.
    EXPECT_EQ(pickers.size(), 2u);
    EXPECT_TRUE(Painted("(원본 파일 위치)"));
    Click(Part::OpenFolderButton);
    // The second entry is the folder of the source although outputDir still holds "/out": the tick
    // has priority and leaves the stored folder untouched.
    EXPECT_EQ(opened, (std::vector<std::string>{"/out", "/media/src"}));

    // A picker that answers after the dialog closed still sets the folder.
    Click(Part::SourceFolderCheck);
    // The click before this one unticked the source folder box, without which this button would
    // still be disabled.
    Click(Part::ChangeFolderButton);
    Click(Part::CancelButton);
    EXPECT_EQ(screen->SetupDialog(), nullptr);
    ASSERT_EQ(pickers.size(), 3u);
    // The dialog that asked no longer exists, so the callback must not depend on it; it writes to
    // the settings, which the screen keeps.
    pickers[2]("/later");
    EXPECT_EQ(S().outputDir, "/later");
}

// In "/a.mp4" nothing stands before the last slash, so cutting the path there would give an empty
// folder. The slash itself has to be kept.
TEST_F(ExportSetupTest, AFileInTheRootFolderOpensTheRoot) {
    std::vector<std::string> opened;
    tc.ctx.openFolder = [&](const std::string& f) { opened.push_back(f); };
    Open({Hd("/a.mp4")});
    Click(Part::OpenFolderButton);  // outputDir is empty: the source's folder
    EXPECT_EQ(opened, (std::vector<std::string>{"/"}));
}

// The rows share one dialog and build on each other, so their order matters: the first preset row
// expects the 2.0 speed chosen just before it and has to overwrite the quality, frame rate,
// resolution and codec picked earlier.
TEST_F(ExportSetupTest, DropdownsWriteTheirFieldAndClose) {
    S().mode = ExportMode::Convert;
    S().speed = 1.6;  // no entry matches: 1.0x is shown
    ExportSetupModal* d = Open({Hd()});
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Painted("1.0x"));
    struct Case {
        Part part;
        int row;
        std::size_t rows;
        // Index of the row marked when the list opens. Speed gives 3, the 1.0x row, because 1.6
        // matches no entry; the presets give -1, as none of them is ever the current one.
        int current;
        std::function<bool(const core::ExportSettings&)> check;
    } cases[] = {
        {Part::VideoCodecSelect, 1, 3, 0,
         [](const auto& s) { return s.videoCodec == core::VideoCodec::H265; }},
        {Part::AudioCodecSelect, 2, 3, 0,
         [](const auto& s) { return s.audioCodec == core::AudioCodec::Copy; }},
        {Part::QualitySelect, 3, 4, 0, [](const auto& s) { return s.quality == 3; }},
        {Part::FrameRateSelect, 2, 3, 0,
         [](const auto& s) { return s.frameRate == core::FrameRateChoice::Fps60; }},
        {Part::ResolutionSelect, 2, 4, 0,
         [](const auto& s) { return s.resolution == core::ResolutionChoice::P720; }},
        {Part::SpeedSelect, 6, 9, 3, [](const auto& s) { return s.speed == 2.0; }},
        // Preset 1 keeps the chosen speed and sets the rest.
        {Part::PresetSelect, 1, 4, -1,
         [](const auto& s) {
             // Quality was 3, resolution P720, frame rate Fps60 and codec H265 before this, so
             // each of these values proves that the preset wrote it.
             return s.speed == 2.0 && s.quality == 1 &&
                    s.resolution == core::ResolutionChoice::P1080 &&
                    s.frameRate == core::FrameRateChoice::Fps30 &&
                    s.videoCodec == core::VideoCodec::H264;
         }},
        {Part::PresetSelect, 0, 4, -1, [](const auto& s) { return s.speed == 1.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.part));
        Click(c.part);
        PopupList* list = d->Dropdown();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(d->DropdownPart(), c.part);
        EXPECT_EQ(list->Items().size(), c.rows);
        EXPECT_EQ(list->Selected(), c.current);
        EXPECT_FALSE(list->MenuStyle());
        // It opens under its field, the field's width.
        const Rect field = d->PartRect(c.part);
        EXPECT_FLOAT_EQ(list->bounds.y, field.Bottom() + 2);
        EXPECT_FLOAT_EQ(list->bounds.w, field.w);
        EXPECT_LE(list->bounds.Bottom(), d->Frame().Bottom());
        // While a list is open the frame must not count as a drag area, or the press meant to
        // close the list would start moving the window.
        EXPECT_FALSE(d->IsFrameDragArea({d->Frame().x + 4, d->Frame().y + 60}));
        // Aims at the middle of the row: 1 for the border, 26 per row and 13 for half a row. Row 6
        // of the speed list is 1 + 156 + 13 = 170 below the top of the list.
        const Pt row{list->bounds.x + 20, list->bounds.y + 1 + 26.0f * c.row + 13};
        ClickAt(row);
        EXPECT_EQ(d->Dropdown(), nullptr);
        EXPECT_TRUE(c.check(S()));
    }
    EXPECT_TRUE(Painted("원본 유지"));  // the preset field always reads so
    EXPECT_TRUE(Painted("H.264 (AVC)"));
}

// Press and release on different zones trigger neither. The second half checks that hover, cursor
// and drag area agree about the same points.
TEST_F(ExportSetupTest, AClickActsOnlyWhereItWasPressed) {
    ExportSetupModal* d = Open({Hd("/v/a.mp4"), Hd("/v/b.mp4")});
    ASSERT_NE(d, nullptr);
    const Pt merge = d->PartRect(Part::MergeCheck).Center();
    const Pt mp3 = d->PartRect(Part::ExtractMp3Check).Center();
    screen->OnMouse(Down(merge.x, merge.y));
    EXPECT_EQ(d->Pressed(), Part::MergeCheck);
    screen->OnMouse(Up(mp3.x, mp3.y));
    // Opening turned merging on for two compatible items, so true here means the press alone did
    // not toggle it.
    EXPECT_TRUE(S().merge);
    EXPECT_FALSE(S().extractMp3);
    EXPECT_EQ(d->Pressed(), Part::None);

    screen->OnMouse(MoveTo(mp3.x, mp3.y));
    EXPECT_EQ(d->Hovered(), Part::ExtractMp3Check);
    EXPECT_EQ(screen->CursorAt(mp3), Cursor::Hand);
    const Pt name = d->PartRect(Part::NameField).Center();
    EXPECT_EQ(screen->CursorAt(name), Cursor::IBeam);
    // A bare point: 4 in from the frame, inside the 18 side margin where no zone lies, and 10
    // above the merge box.
    const Pt empty{d->Frame().x + 4, d->PartRect(Part::MergeCheck).y - 10};
    EXPECT_EQ(screen->CursorAt(empty), Cursor::Arrow);
    EXPECT_TRUE(d->IsFrameDragArea(empty));
    EXPECT_FALSE(d->IsFrameDragArea(mp3));
    screen->OnMouse(Mouse(MouseEventType::Leave, 0, 0));
    EXPECT_EQ(d->Hovered(), Part::None);
}

// Start hands over the settings and leaves the dialog open; closing it is left to whoever takes
// the start command. Cancel closes it but undoes nothing.
TEST_F(ExportSetupTest, StartAndCancel) {
    ExportSetupModal* d = Open({Hd()});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(analyses, 1);
    Click(Part::MergeCheck);  // one item: nothing to merge
    Click(Part::StartButton);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_FALSE(started[0].merge);
    // Ctrl+Enter does the same; plain Enter does nothing.
    Key(Key::Enter);
    // The count stays at one, so plain Enter outside the name editor does not start an export.
    EXPECT_EQ(started.size(), 1u);
    Key(Key::Enter, true);
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(screen->SetupDialog(), d);  // the start command replaces it, not the dialog

    // Set directly so that the following click surely ticks the box, whatever the default is.
    S().extractMp3 = false;
    Click(Part::ExtractMp3Check);
    Click(Part::CancelButton);
    EXPECT_EQ(screen->SetupDialog(), nullptr);
    EXPECT_TRUE(S().extractMp3);  // the settings keep every change

    // Without a start command, Start closes the dialog.
    tc.ctx.startExport = nullptr;
    Open({Hd()});
    Click(Part::StartButton);
    EXPECT_EQ(screen->SetupDialog(), nullptr);
}

// When the window is shrunk to the dialog, the status message (here the one the fast card
// shows when it undoes merging) must leave Start and Cancel visible.
TEST_F(ExportSetupTest, AStatusInTheShrunkWindowLeavesTheButtonsVisible) {
    S().mode = ExportMode::Convert;
    S().merge = true;
    // The items differ in frame rate alone, 30 against 60. That blocks a fast merge, so the fast
    // card later undoes it and produces the status message.
    ASSERT_NE(Open({Hd("/v/a.mp4"), Video("/v/b.mp4", "mp4", 1920, 1080, 60)}), nullptr);
    // The window follows the dialog's height, as the main window does.
    auto shrink = [&] {
        screen->bounds = {0, 0, ExportSetupModal::kWidth, D()->ContentHeight() + 52};
        screen->Layout();
    };
    shrink();
    Click(Part::FastModeCard);
    const std::string status = screen->Editor().doc.statusText;
    ASSERT_FALSE(status.empty());
    // The mode card swaps the convert fields for the fast rows, so the content height changed and
    // the window has to follow it again.
    shrink();
    tc.clock += 1;  // past the slide-in
    const gfx::RecordedCall* text = PaintAll().FindText(status);
    ASSERT_NE(text, nullptr);
    // Copied, because the next PaintAll clears the recorded calls that the pointer leads to.
    const Rect box = text->rect;
    for (Part part : {Part::StartButton, Part::CancelButton}) {
        const Rect b = D()->PartRect(part);
        ASSERT_GT(b.w, 0);
        // Two rectangles overlap when they do so on both axes. The comparisons are strict, so a
        // message that just touches a button's edge is allowed.
        const bool overlaps =
            b.x < box.x + box.w && box.x < b.x + b.w && b.y < box.y + box.h && box.y < b.y + b.h;
        EXPECT_FALSE(overlaps) << static_cast<int>(part);
    }
    // Moving the message clear of the buttons must not push it out through the top of the window.
    EXPECT_GE(box.y, 0);
    // In a window the dialog does not fill, the message keeps its place at the bottom.
    screen->bounds = {0, 0, 1920, 1080};
    screen->Layout();
    // Set again so that the message is shown afresh in the resized window; the clock then moves on
    // once more to get past its slide-in.
    screen->Editor().SetStatus(status);
    tc.clock += 1;
    text = PaintAll().FindText(status);
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->rect.y, 1080 - 52);
}

// Builds the dialog directly, without the screen, so an empty list reaches it regardless of what
// the editor would let through. The fixture's start hook is still in the context and would record
// a start.
TEST_F(ExportSetupTest, WithoutItemsStartDoesNothing) {
    // Declared before the dialog, which works on these settings by reference, so that they outlive
    // it.
    core::ExportSettings settings;
    ExportSetupModal d(tc.ctx, settings, {});
    d.bounds = {0, 0, 1240, 784};
    gfx::RecordingRenderer rec;
    d.Paint(rec);
    EXPECT_FALSE(d.PartEnabled(Part::StartButton));
    // A disabled button is still painted and has a zone, so the press really lands on it and the
    // enabled rule is what stops it.
    const Pt start = d.PartRect(Part::StartButton).Center();
    d.OnMouse(Down(start.x, start.y));
    d.OnMouse(Up(start.x, start.y));
    d.OnKey(KeyOf(Key::Enter, true));
    EXPECT_TRUE(started.empty());
    EXPECT_NE(rec.FindText("-"), nullptr);
}

// ---- the name editor -----------------------------------------------------------------------

TEST_F(ExportSetupTest, NameEditingCases) {
    struct Case {
        const char* name;
        std::string before;  // outputName when editing starts
        // The steps run later, inside the loop, against the fixture as it is then; they must leave
        // the editor by themselves, since the loop does not commit for them.
        std::function<void()> edit;
        std::string want;
        bool wantKeep;
    } cases[] = {
        {"a colon and the other forbidden characters are ignored", "",
         [&] {
             Type(U"a:b\"*/<>?\\|c");
             Key(Key::Enter);
         },
         "abc", false},
        {"Escape keeps the typed name", "",
         [&] {
             Type(U"clip");
             // While a name is being edited, Escape ends the edit and keeps the text, and the
             // dialog stays open. Outside an edit the same key closes the dialog.
             Key(Key::Escape);
         },
         "clip", false},
        {"Backspace removes whole characters", "끝",
         [&] {
             // The buffer starts as "끝". Two syllables are added and removed, then x is added and
             // removed, and the last Backspace takes "끝" itself, so only "é" remains. Removing
             // single bytes would leave broken UTF-8 here.
             Type(U"한글");
             Key(Key::Backspace);
             Key(Key::Backspace);
             Type(U"x");
             Key(Key::Backspace);
             Key(Key::Backspace);
             Type(U"é");
             Key(Key::Enter);
         },
         "é", false},
        {"an empty commit keeps the source name again", "old",
         [&] {
             // Five presses for three letters: Backspace on an empty buffer has to do nothing.
             for (int i = 0; i < 5; ++i) Key(Key::Backspace);
             Key(Key::Enter);
         },
         "", true},
        {"a click elsewhere commits", "",
         [&] {
             Type(U"x");
             Click(Part::SourceFolderCheck);
         },
         "x", false},
        {"letter keys and control characters type nothing", "",
         [&] {
             // These carry a key but no Char event. The tab after them does arrive as a character
             // and must be filtered by its value.
             Key(Key::S);
             Key(Key::Z, true);
             Type(U"\t");
             Type(U"q");
             Key(Key::Enter);
         },
         "q", false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        S() = core::ExportSettings{};
        S().outputName = c.before;
        S().keepSourceName = false;
        ExportSetupModal* d = Open({Hd("/v/a.mp4")});
        ASSERT_NE(d, nullptr);
        Click(Part::NameField);
        ASSERT_TRUE(d->Editing());
        EXPECT_EQ(d->EditBuffer(), c.before);
        c.edit();
        ASSERT_EQ(screen->SetupDialog(), d) << "the dialog stays open";
        EXPECT_FALSE(d->Editing());
        EXPECT_EQ(S().outputName, c.want);
        EXPECT_EQ(S().keepSourceName, c.wantKeep);
    }
}

// The limit is tested on the length before a character is added, not after. At 119 bytes the
// three-byte syllable still fits the rule and gives 122; at 122 the "b" is refused. Characters are
// never cut in half this way.
TEST_F(ExportSetupTest, TheNameStopsGrowingAt120Bytes) {
    ExportSetupModal* d = Open({Hd()});
    Click(Part::NameField);
    Type(std::u32string(119, U'a'));
    Type(U"한");  // 119 < 120: accepted, now 122 bytes
    Type(U"b");
    EXPECT_EQ(d->EditBuffer().size(), 122u);
    Key(Key::Enter);
    EXPECT_EQ(S().outputName.size(), 122u);
}

// A name derived from the source gets the "_cut" suffix, while a typed name is used as it is:
// "holiday_cut.mp4" against "trip.mp4".
TEST_F(ExportSetupTest, TheFieldShowsCaretPlaceholderAndTheNamesItLeadsTo) {
    S().keepSourceName = false;
    S().outputName.clear();
    ExportSetupModal* d = Open({Hd("/v/holiday.mp4")});
    ASSERT_NE(d, nullptr);
    // An empty name still names the outputs after the first source.
    EXPECT_TRUE(Painted("(원본 파일명)"));
    EXPECT_TRUE(Painted("→ holiday_cut.mp4"));
    Click(Part::NameField);
    Type(U"trip");
    // Without a composition the caret is a "_" drawn in the same text as the buffer, so the whole
    // string is searched for.
    EXPECT_TRUE(Painted("trip_"));
    Key(Key::Enter);
    EXPECT_TRUE(Painted("trip"));
    EXPECT_TRUE(Painted("→ trip.mp4"));
    // Keeping the source name clears the typed one, also in the middle of an edit.
    Click(Part::NameField);
    Type(U"zz");
    Click(Part::KeepNameCheck);
    EXPECT_TRUE(S().keepSourceName);
    // Clicking outside the field normally commits the edit, so this checks that "tripzz" does not
    // come back as the name once the box is ticked.
    EXPECT_TRUE(S().outputName.empty());
    EXPECT_FALSE(d->Editing());
    EXPECT_TRUE(Painted("→ holiday_cut.mp4"));
    // Escape while not editing closes the dialog.
    Key(Key::Escape);
    EXPECT_EQ(screen->SetupDialog(), nullptr);
}

// The composition is text the input method has not finished. It is drawn between buffer and caret
// but kept apart from the buffer, so it can neither be stored as the name nor remain after the
// edit.
TEST_F(ExportSetupTest, ACompositionIsShownUnderlinedButNotTyped) {
    ExportSetupModal* d = Open({Hd()});
    ASSERT_NE(d, nullptr);
    d->SetComposition("ㅎ", 1);  // not editing: ignored
    EXPECT_TRUE(d->Composition().empty());
    Click(Part::NameField);
    Type(U"가");
    d->SetComposition("하", 1);
    EXPECT_EQ(d->EditBuffer(), "가");
    gfx::RecordingRenderer& rec = PaintAll();
    const gfx::RecordedCall* buffer = rec.FindText("가");
    const gfx::RecordedCall* compose = rec.FindText("하");
    const gfx::RecordedCall* caret = rec.FindText("_");
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(compose, nullptr);
    ASSERT_NE(caret, nullptr);
    EXPECT_LT(buffer->rect.x, compose->rect.x);
    EXPECT_LT(compose->rect.x, caret->rect.x);
    // The underline runs under the composition only.
    bool underlined = false;
    // Other lines are painted too, so it is enough that one starts at the composition's left edge,
    // ends no later than the caret and lies in the lower half of the text.
    for (const gfx::RecordedCall* l : rec.All(gfx::RecordedOp::DrawLine)) {
        underlined |= l->a.x == compose->rect.x && l->b.x > l->a.x && l->b.x <= caret->rect.x &&
                      l->a.y > compose->rect.y + compose->rect.h / 2;
    }
    EXPECT_TRUE(underlined);
    // The input method commits the syllable as a typed character.
    Type(U"하");
    EXPECT_EQ(d->EditBuffer(), "가하");
    // Typing the finished syllable has to clear the composition, or "하" would be shown twice.
    EXPECT_TRUE(d->Composition().empty());
    d->SetComposition("ㄴ", 1);
    Key(Key::Enter);  // a commit drops what is still being composed
    EXPECT_EQ(S().outputName, "가하");
    EXPECT_TRUE(d->Composition().empty());
}

// The focus is what tells the platform side where text goes, so it exists during the edit and ends
// with the commit.
TEST_F(ExportSetupTest, TheTextFocusFollowsTheNameEditor) {
    ExportSetupModal* d = Open({Hd()});
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(screen->TextInputFocus().has_value());
    Click(Part::NameField);
    auto focus = screen->TextInputFocus();
    ASSERT_TRUE(focus.has_value());
    // The cast compares pointers of the interface type, which may differ in address from the
    // dialog pointer when a class has several bases.
    EXPECT_EQ(focus->field, static_cast<ITextInput*>(d));
    EXPECT_FLOAT_EQ(focus->rect.y, d->PartRect(Part::NameField).y);
    Key(Key::Enter);
    EXPECT_FALSE(screen->TextInputFocus().has_value());
}

// ---- opening through the editor and the analysis -------------------------------------------

TEST_F(ExportSetupTest, TheEditorOpensItAndHandsItTheAnalysisWhileItIsOpen) {
    core::EditorState& ed = screen->Editor();
    core::MediaItem m = VideoMedia(10, 20, 100);
    ed.doc.media.push_back(m);
    ed.doc.clips.push_back({1, 10, 2.0, 5.0});
    ed.doc.playMode = core::PlayMode::PlaySource;
    // The same shortcut starts the export once the dialog is open, so sending it twice here would
    // do something else.
    screen->OnKey(KeyOf(Key::Enter, true));
    ExportSetupModal* d = screen->SetupDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ed.doc.playMode, core::PlayMode::Stopped);
    EXPECT_EQ(analyses, 1);
    ASSERT_EQ(screen->ExportItems().size(), 1u);
    EXPECT_EQ(d->Items().size(), 1u);
    EXPECT_EQ(d->Items()[0].path, "/media/a.mp4");
    EXPECT_DOUBLE_EQ(d->Items()[0].start, 2.0);
    EXPECT_EQ(d->Title(), "출력 설정");
    EXPECT_TRUE(d->HasMinimizeButton());
    EXPECT_TRUE(screen->CompactDialogOpen());
    EXPECT_FLOAT_EQ(d->Frame().w, 560);

    EXPECT_TRUE(screen->DeliverExportAnalysis({0}, {"hevc"}, {"opus"}));
    EXPECT_TRUE(d->AnalysisReady());
    EXPECT_TRUE(Painted("OPUS"));

    // Replaced by another modal, or closed: a late result is dropped.
    screen->OpenAppMenu({100, 100});
    // False tells the caller that nobody took the result. The app menu has replaced the dialog, so
    // d must not be used from here on.
    EXPECT_FALSE(screen->DeliverExportAnalysis({1}, {"h264"}, {"aac"}));
    screen->CloseModal();
    PaintAll();
    EXPECT_FALSE(screen->DeliverExportAnalysis({1}, {"h264"}, {"aac"}));

    // The selection's export opens it with the active medium's ranges.
    ed.doc.activeId = 10;
    // Two ranges on the active medium give two items although the timeline holds a single clip, so
    // this opening does not read the clips.
    ed.doc.ranges[10] = {{1.0, 4.0}, {6.0, 8.0}};
    ed.ExportSelection();
    ASSERT_NE(screen->SetupDialog(), nullptr);
    EXPECT_EQ(screen->SetupDialog()->Items().size(), 2u);
    // Two openings, two requests: the rejected deliveries in between did not ask for another
    // analysis.
    EXPECT_EQ(analyses, 2);
}

TEST_F(ExportSetupTest, NothingExportableShowsAMessageInstead) {
    core::EditorState& ed = screen->Editor();
    core::MediaItem m = VideoMedia(10, 20, 100);
    // A medium without a path cannot be exported, so its clip yields no item and the list ends up
    // empty.
    m.path.clear();
    ed.doc.media.push_back(m);
    ed.doc.clips.push_back({1, 10, 2.0, 5.0});
    ed.OpenExport();
    EXPECT_EQ(screen->SetupDialog(), nullptr);
    EXPECT_EQ(ed.doc.statusText, "내보낼 수 있는 구간이 없습니다");
    // The dialog never opened, so no analysis may be requested either.
    EXPECT_EQ(analyses, 0);
}

TEST_F(ExportSetupTest, EnglishTexts) {
    // Set before Open so that everything the dialog prepares while opening is in English as well;
    // TearDown restores the language.
    core::SetLanguage("en");
    S().mode = ExportMode::Convert;
    ExportSetupModal* d = Open({Hd("/v/a.mp4"), Hd("/v/b.mp4")});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Title(), "Output settings");
    for (const char* t :
         {"Convert mode (encoding)", "Video codec", "Quick settings (presets)", "Keep original",
          "Save options", "Merge into a single file", "▶  Start", "Cancel", "Change", "Open"}) {
        EXPECT_TRUE(Painted(t)) << t;
    }
    // A single name without a number or a count shows that the two clips are merged; unmerged they
    // would start with "a_cut_01.mp4".
    EXPECT_TRUE(Painted("→ a_cut.mp4"));
}

}  // namespace
}  // namespace zx::ui::test
