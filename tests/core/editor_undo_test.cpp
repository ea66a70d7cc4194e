// Undo and redo, the status message, and the project and dialog requests.
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace zx::core {
namespace {

using testing::EditorTest;

// Checks the editor's starting state, its undo and redo stacks, status messages, and the requests
// it passes to the window. Undo and redo swap the current document with a stored one but keep some
// live settings, and they count as a replacement of the document. Save, export and split first
// check their own conditions and then call a callback if one is set. Loading a document resets the
// history and moves the id counters. The fixture's `now`, `changed` and `replaced` make the clock
// and the notifications visible to the tests.
TEST_F(EditorTest, InitialStateIsANewUnsavedProject) {
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    EXPECT_EQ(ed.doc.activeId, -1);
    EXPECT_EQ(ed.doc.selectedRange, -1);
    EXPECT_EQ(ed.doc.speed, 1.0);
    EXPECT_EQ(ed.doc.volume, 70);
    EXPECT_EQ(ed.doc.zoom, 1.0f);
    EXPECT_EQ(ed.doc.projectName, "새 프로젝트_01");
    EXPECT_TRUE(ed.doc.modified);
    EXPECT_EQ(ed.doc.statusTime, -1e9);
    EXPECT_EQ(ed.nextClipId, 100);
    EXPECT_EQ(ed.nextMediaId, 10);
    // A plain instance, because the fixture's `ed` reads the test's own `now` as its clock.
    EditorState plain;  // the default clock is monotonic
    const double a = plain.clock();
    // Two readings may be equal, so the check is not for a strict increase.
    EXPECT_LE(a, plain.clock());
}

TEST_F(EditorTest, TheHistoryKeepsFiftyStepsAndTheOldestGoesFirst) {
    const int id = Source60();
    // One step more than the limit. Seeks record nothing; otherwise fifty undos would not get back
    // to the first marks.
    for (int i = 0; i < 51; ++i) {
        ed.SeekSource(i);
        ed.MarkIn();
    }
    ASSERT_EQ(ed.undoStack.size(), 50u);
    // The first MarkIn (at 0) made [0, 60]; it fell off, so the oldest state has it already.
    for (int i = 0; i < 50; ++i) ed.Undo();
    EXPECT_EQ(ed.doc.statusText, "실행 취소");
    ExpectSpans(RangesOf(id), {{0, 60}});
    ed.Undo();
    EXPECT_EQ(ed.doc.statusText, "되돌릴 작업이 없습니다");
    SetLanguage("en");
    ed.Undo();
    EXPECT_EQ(ed.doc.statusText, "Nothing to undo");
    // The undos that found an empty history added nothing here.
    EXPECT_EQ(ed.redoStack.size(), 50u);
    ed.Redo();
    EXPECT_EQ(ed.doc.statusText, "Redo");
}

TEST_F(EditorTest, UndoRestoresTheModelButNotTransportOrIdentity) {
    const int id = Source60();
    ed.SeekSource(10);
    ed.MarkIn();
    // These values change after the recorded step. Undo must carry them over from the live
    // document rather than bring back the stored ones.
    ed.doc.volume = 20;
    ed.doc.zoom = 3.0f;
    ed.doc.speed = 1.5;
    ed.doc.muted = true;
    ed.doc.projectName = "kept";
    ed.doc.modified = false;
    ed.doc.playMode = PlayMode::PlaySource;
    ed.doc.timelineView = true;
    const int replacedBefore = replaced;
    ed.Undo();
    EXPECT_TRUE(RangesOf(id).empty());
    EXPECT_EQ(ed.doc.volume, 20);
    EXPECT_EQ(ed.doc.zoom, 3.0f);
    EXPECT_EQ(ed.doc.speed, 1.5);
    EXPECT_TRUE(ed.doc.muted);
    EXPECT_EQ(ed.doc.projectName, "kept");
    // An undo is itself a change to the project, even right after a save.
    EXPECT_TRUE(ed.doc.modified);
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    EXPECT_FALSE(ed.doc.timelineView);  // as it was stored
    EXPECT_EQ(replaced, replacedBefore + 1);
    EXPECT_EQ(ed.doc.statusText, "실행 취소");
    EXPECT_EQ(ed.doc.statusTime, now);

    // Moving the clock shows that redo stamps its own message instead of keeping the time of the
    // undo.
    now += 5;
    ed.Redo();
    // With no range present, marking in at 10 had created one up to the end of the source.
    ExpectSpans(RangesOf(id), {{10, 60}});
    EXPECT_EQ(ed.doc.statusText, "다시 실행");
    EXPECT_EQ(ed.doc.statusTime, now);
    EXPECT_EQ(ed.doc.volume, 20);
    ed.Redo();
    EXPECT_EQ(ed.doc.statusText, "다시 실행할 작업이 없습니다");
    SetLanguage("en");
    ed.Redo();
    EXPECT_EQ(ed.doc.statusText, "Nothing to redo");
}

TEST_F(EditorTest, ANewStepAfterUndoDropsTheRedoHistory) {
    Source60();
    ed.SeekSource(10);
    ed.MarkIn();
    ed.SeekSource(20);
    ed.MarkOut();
    ed.Undo();
    ed.Undo();
    EXPECT_EQ(ed.redoStack.size(), 2u);
    ed.SeekSource(30);
    ed.MarkIn();
    EXPECT_TRUE(ed.redoStack.empty());
    // Redo puts steps back without the limit and without touching the redo stack.
    ed.undoStack.assign(50, ed.doc);
    ed.redoStack.assign(3, ed.doc);
    ed.Redo();
    EXPECT_EQ(ed.undoStack.size(), 51u);
    EXPECT_EQ(ed.redoStack.size(), 2u);
}

TEST_F(EditorTest, StatusMessagesCarryTheClockAndRepaint) {
    const int before = changed;
    now = 1234.5;
    ed.SetStatus("hello");
    EXPECT_EQ(ed.doc.statusText, "hello");
    EXPECT_EQ(ed.doc.statusTime, 1234.5);
    EXPECT_EQ(changed, before + 1);
}

TEST_F(EditorTest, SavingWithAndWithoutTheWindow) {
    // With no callback set, saving just clears the flag and shows a message.
    ed.SaveProject();
    EXPECT_FALSE(ed.doc.modified);
    EXPECT_EQ(ed.doc.statusText, "프로젝트 저장됨 — 새 프로젝트_01.zxp");
    SetLanguage("en");
    ed.SaveProject();
    EXPECT_EQ(ed.doc.statusText, "Project saved — 새 프로젝트_01.zxp");

    std::vector<bool> asked;
    ed.onSaveProject = [&](bool saveAs) { asked.push_back(saveAs); };
    ed.doc.modified = true;
    ed.doc.statusText.clear();
    ed.SaveProject();
    EXPECT_EQ(asked, std::vector<bool>{false});
    EXPECT_TRUE(ed.doc.modified);  // the window decides once the file is written
    EXPECT_EQ(ed.doc.statusText, "");

    // This is how the window reports a finished write, and only now are the name, path and flag
    // updated.
    ed.ProjectSaved("cut", "/home/u/cut.zxp");
    EXPECT_EQ(ed.doc.projectName, "cut");
    EXPECT_EQ(ed.doc.projectPath, "/home/u/cut.zxp");
    EXPECT_FALSE(ed.doc.modified);
    EXPECT_EQ(ed.doc.statusText, "Saved — cut.zxp");
    SetLanguage("ko");
    // The message is built from the project name plus .zxp; the path doesn't appear in it.
    ed.ProjectSaved("cut2", "/p");
    EXPECT_EQ(ed.doc.statusText, "저장됨 — cut2.zxp");
}

TEST_F(EditorTest, LoadingADocumentReplacesEverythingAndMovesTheCounters) {
    Source60();
    ed.SeekSource(3);
    ed.MarkIn();
    ed.Undo();
    // Set by hand as if a grouped edit were still open; loading must end it along with the
    // history.
    ed.undoGroupOpen = ed.undoGroupPushed = true;

    EditorSnapshot s;
    MediaItem m;
    m.id = 40;
    m.name = "x.mp4";
    m.dur = 100;
    s.media.push_back(m);
    s.activeId = 40;
    // The higher id comes first, so the counter must be taken from the maximum, 250, and not from
    // the last clip.
    s.clips = {Clip{250, 40, 0, 10}, Clip{120, 40, 20, 30}};
    // Positions, selection, view and play mode in a loaded snapshot are discarded, as is its
    // modified flag; the project name is kept.
    s.playMode = PlayMode::PlayTimeline;
    s.timelineView = true;
    s.sourcePos = 50;
    s.timelinePos = 5;
    s.selectedClipId = 250;
    s.projectName = "trip";
    s.modified = true;
    ed.LoadDocument(s);

    EXPECT_EQ(ed.doc.media.size(), 1u);
    EXPECT_EQ(ed.doc.activeId, 40);
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    EXPECT_FALSE(ed.doc.timelineView);
    EXPECT_EQ(ed.doc.sourcePos, 0);
    EXPECT_EQ(ed.doc.timelinePos, 0);
    EXPECT_EQ(ed.doc.selectedClipId, -1);
    EXPECT_FALSE(ed.doc.modified);
    EXPECT_TRUE(ed.undoStack.empty());
    EXPECT_TRUE(ed.redoStack.empty());
    EXPECT_FALSE(ed.undoGroupOpen);
    EXPECT_FALSE(ed.undoGroupPushed);
    EXPECT_EQ(ed.doc.statusText, "프로젝트 열림 — trip.zxp");
    EXPECT_EQ(replaced, 2);  // the undo above, then the load
    EXPECT_EQ(ed.nextMediaId, 41);
    EXPECT_EQ(ed.nextClipId, 251);
    SetRanges(40, {{0, 1}});
    ed.AddRangesToTimeline();
    EXPECT_EQ(ed.doc.clips.back().id, 251);

    // Counters never go back.
    SetLanguage("en");
    EditorSnapshot small;
    small.projectName = "small";
    small.clips = {Clip{5, 1, 0, 1}};
    ed.LoadDocument(small);
    EXPECT_EQ(ed.nextMediaId, 41);
    // The clip added above used 251. The small document's highest id is 5, which must not pull the
    // counter back.
    EXPECT_EQ(ed.nextClipId, 252);
    EXPECT_EQ(ed.doc.statusText, "Project opened — small.zxp");
}

TEST_F(EditorTest, ExportAndSplitRequestsCheckWhatTheyNeed) {
    int exports = 0, selections = 0;
    std::vector<int> splits;
    ed.OpenExport();
    EXPECT_EQ(ed.doc.statusText, "타임라인에 구간을 먼저 추가하세요");
    const int id = Source60();
    ed.doc.clips = {Clip{100, id, 0, 5}};
    // There are clips now but no callback yet, so the call only shows a message.
    ed.OpenExport();
    EXPECT_EQ(ed.doc.statusText, "출력 설정 — 다음 단계에서 지원됩니다");
    ed.onOpenExport = [&] { ++exports; };
    ed.OpenExport();
    EXPECT_EQ(exports, 1);

    ed.onExportSelection = [&] { ++selections; };
    ed.ExportSelection();
    EXPECT_EQ(ed.doc.statusText, "먼저 구간을 지정하세요");
    SetRanges(id, {{0, 5}});
    ed.ExportSelection();
    EXPECT_EQ(selections, 1);
    // The demo's medium 1 has no real file behind it, so exporting is refused although a range and
    // a callback are present. Opening the split for it further down still works.
    ed.LoadDemo();
    ed.SelectMedia(1);
    SetRanges(1, {{0, 5}});
    SetLanguage("en");
    ed.ExportSelection();
    EXPECT_EQ(ed.doc.statusText, "Cannot export media that is not an actual file");
    EXPECT_EQ(selections, 1);

    ed.onOpenSplit = [&](int m) { splits.push_back(m); };
    ed.OpenSplit(1);
    // An unknown id never reaches the callback.
    ed.OpenSplit(777);
    // A newly added entry has no usable duration until it has been analyzed, so it can't be split
    // yet.
    const int pending = ed.AddMedia(ImportRequest{"/p.mp4", "p.mp4", "MP4", 1});
    ed.doc.statusText.clear();
    ed.OpenSplit(pending);
    EXPECT_EQ(ed.doc.statusText, "This media is still being analyzed");
    EXPECT_EQ(splits, std::vector<int>{1});
    SetLanguage("ko");
    ed.OpenSplit(pending);
    EXPECT_EQ(ed.doc.statusText, "아직 분석 중인 미디어입니다");
    ed.doc.clips.clear();
    ed.OpenExport();
    // The callback is set, but the empty timeline stops the request first, so the count stays at
    // 1.
    EXPECT_EQ(exports, 1);
}

}  // namespace
}  // namespace zx::core
