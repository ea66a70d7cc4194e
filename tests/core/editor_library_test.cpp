// The media library: import, analysis results, selection, removal and the demo entries.
#include <gtest/gtest.h>

#include <limits>

#include "core/demo_library.h"
#include "editor_fixture.h"

namespace zx::core {
namespace {

using testing::EditorTest;

// Builds an import request only. Unlike the fixture's AddReady, it leaves the analysis to the
// test, which calls ApplyAnalysis itself. The folder also differs from AddReady's "/media/", so
// the two never produce the same path.
ImportRequest File(const std::string& name) {
    return ImportRequest{"/videos/" + name, name, "MP4", 12.5};
}

// Neither a removal nor an undo turns the id counter back. Analysis results are matched by id, so
// a reused one could let a late result for a removed file land on a new entry.
TEST_F(EditorTest, MediaIdsCountOnAndAreNeverReused) {
    EXPECT_EQ(ed.AddMedia(File("a.mp4")), 10);
    EXPECT_EQ(ed.AddMedia(File("b.mp4")), 11);
    ed.RemoveMedia(11);
    EXPECT_EQ(ed.AddMedia(File("c.mp4")), 12);
    ed.Undo();  // takes back the import of c
    EXPECT_EQ(ed.FindMedia(12), nullptr);
    EXPECT_EQ(ed.AddMedia(File("d.mp4")), 13);
    EXPECT_EQ(ed.AddMedia(File("e.mp4")), 14);  // the fifth import
}

TEST_F(EditorTest, AddMediaCreatesAnAnalysingEntry) {
    // Cleared first, so the check below shows that the import itself sets the flag.
    ed.doc.modified = false;
    const int id = ed.AddMedia(File("clip.mp4"));
    const MediaItem* m = ed.FindMedia(id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "clip.mp4");
    EXPECT_EQ(m->ext, "MP4");
    EXPECT_EQ(m->path, "/videos/clip.mp4");
    EXPECT_EQ(m->sizeMB, 12.5);
    EXPECT_TRUE(m->analyzing);
    EXPECT_EQ(m->dur, 0);
    EXPECT_FALSE(IsReady(*m));
    EXPECT_EQ(ed.doc.activeId, -1);  // not changed by the import
    EXPECT_TRUE(ed.doc.modified);
    EXPECT_EQ(ed.undoStack.size(), 1u);
}

TEST_F(EditorTest, ImportingTheSamePathAgainSelectsTheFirstEntry) {
    const int a = AddReady("a.mp4", 30);
    const int b = AddReady("b.mp4", 30);
    ed.SelectMedia(b);
    // Counted after the setup, because imports record undo steps of their own. The refused import
    // must add none.
    const std::size_t steps = ed.undoStack.size();
    // -1 reports the duplicate, yet the call still has an effect: b was active, and now the
    // existing entry for the path is.
    EXPECT_EQ(ed.AddMedia(ImportRequest{"/media/a.mp4", "a.mp4", "MP4", 1}), -1);
    EXPECT_EQ(ed.doc.activeId, a);
    EXPECT_EQ(ed.doc.statusText, "이미 불러온 파일입니다");
    EXPECT_EQ(ed.undoStack.size(), steps);
    EXPECT_EQ(ed.doc.media.size(), 2u);
    // Paths compare byte for byte, case included.
    EXPECT_NE(ed.AddMedia(ImportRequest{"/media/A.mp4", "A.mp4", "MP4", 1}), -1);
    SetLanguage("en");
    // The name "b" differs from the stored "b.mp4" and the import is still refused, so the path
    // alone decides.
    EXPECT_EQ(ed.AddMedia(ImportRequest{"/media/b.mp4", "b", "MP4", 1}), -1);
    EXPECT_EQ(ed.doc.statusText, "This file is already loaded");
}

TEST_F(EditorTest, AnalysisResultFillsTheEntryAndActivatesTheFirst) {
    const int a = ed.AddMedia(File("a.mp4"));
    const int b = ed.AddMedia(File("b.mp4"));
    ed.doc.modified = false;
    // The second import gets its result first. With nothing active yet, the first successful
    // result picks the active entry, not the import order.
    ed.ApplyAnalysis(b, true, 42.5, 160, 90, 29.97f);
    const MediaItem* m = ed.FindMedia(b);
    EXPECT_FALSE(m->analyzing);
    EXPECT_EQ(m->dur, 42.5);
    EXPECT_EQ(m->w, 160);
    EXPECT_EQ(m->h, 90);
    EXPECT_FLOAT_EQ(m->fps, 29.97f);
    EXPECT_EQ(ed.doc.activeId, b);
    EXPECT_EQ(ed.doc.statusText, "b.mp4 불러옴");
    // The fixture's clock moves only when a test changes `now`, so an exact comparison works.
    EXPECT_EQ(ed.doc.statusTime, now);
    EXPECT_FALSE(ed.doc.modified);  // not a user change
    SetLanguage("en");
    // Zero for size and frame rate still counts as success; the positive duration is enough.
    ed.ApplyAnalysis(a, true, 10, 0, 0, 0);
    EXPECT_EQ(ed.doc.activeId, b);  // an active entry stays active
    EXPECT_EQ(ed.doc.statusText, "a.mp4 loaded");
    ed.ApplyAnalysis(999, true, 10, 0, 0, 0);  // unknown ids are ignored
    EXPECT_EQ(ed.doc.media.size(), 2u);
}

// The media of an opened project are ready already; their second look (the window probes
// them again for keyframes and tiles) updates the facts without covering the project's message.
TEST_F(EditorTest, AnalysisOfAnEntryFromAProjectKeepsTheOpenedMessage) {
    EditorSnapshot project;
    project.projectName = "trip";
    MediaItem m;
    m.id = 10;
    m.path = "/videos/a.mp4";
    m.name = "a.mp4";
    m.ext = "MP4";
    m.dur = 6;
    m.w = 160;
    m.h = 90;
    m.fps = 25;
    project.media.push_back(m);
    project.activeId = 10;
    ed.LoadDocument(project);
    const std::string opened = ed.doc.statusText;
    // An empty message would make the comparison below say little.
    ASSERT_FALSE(opened.empty());
    // The duration goes from 6 to 6.04, which shows that the result was applied although the
    // message stays.
    ed.ApplyAnalysis(10, true, 6.04, 160, 90, 25);
    EXPECT_EQ(ed.doc.statusText, opened);
    EXPECT_DOUBLE_EQ(ed.FindMedia(10)->dur, 6.04);
    // A file imported into the project afterwards is still announced.
    const int b = ed.AddMedia(File("b.mp4"));
    ed.ApplyAnalysis(b, true, 3, 160, 90, 25);
    EXPECT_EQ(ed.doc.statusText, "b.mp4 불러옴");
}

TEST_F(EditorTest, FailedAnalysisRemovesTheEntry) {
    // Success needs both the flag and a finite duration above 0. NaN and infinity have their own
    // cases because a plain `dur <= 0` test is false for both.
    struct Case {
        bool ok;
        double dur;
    } cases[] = {{false, 10},
                 {true, 0},
                 {true, -1},
                 {true, std::numeric_limits<double>::quiet_NaN()},
                 {true, std::numeric_limits<double>::infinity()}};
    for (const Case& c : cases) {
        // The counter in the names gives each pass new paths: keep10 and bad11, then keep12 and
        // bad13. The kept entries stay in the library, so a repeated path would be refused as a
        // duplicate.
        const int keep = AddReady("keep" + std::to_string(ed.nextMediaId) + ".mp4", 10);
        const int bad = ed.AddMedia(File("bad" + std::to_string(ed.nextMediaId) + ".mp4"));
        // Made active by hand so that the removal has to choose a replacement, which is the first
        // entry in the list.
        ed.doc.activeId = bad;
        // Copied now, because the entry is gone by the time the message is compared.
        const std::string name = ed.FindMedia(bad)->name;
        removed.clear();
        ed.ApplyAnalysis(bad, c.ok, c.dur, 160, 90, 25);
        EXPECT_EQ(ed.FindMedia(bad), nullptr) << c.dur;
        EXPECT_EQ(removed, std::vector<int>{bad});
        EXPECT_EQ(ed.doc.activeId, ed.doc.media.front().id);
        EXPECT_EQ(ed.doc.statusText, "불러올 수 없는 파일입니다 — " + name);
        EXPECT_NE(ed.FindMedia(keep), nullptr);
    }
    SetLanguage("en");
    const int bad = ed.AddMedia(File("x.mov"));
    ed.ApplyAnalysis(bad, false, 0, 0, 0, 0);
    EXPECT_EQ(ed.doc.statusText, "Cannot load this file — x.mov");
    while (!ed.doc.media.empty()) ed.RemoveMedia(ed.doc.media.front().id);
    const int last = ed.AddMedia(File("y.mov"));
    ed.doc.activeId = last;
    ed.ApplyAnalysis(last, false, 0, 0, 0, 0);
    // With the list empty there is no entry to fall back on, so the active id returns to -1.
    EXPECT_EQ(ed.doc.activeId, -1);
}

TEST_F(EditorTest, SelectMediaShowsTheSourceFromItsStart) {
    const int a = AddReady("a.mp4", 30);
    const int b = AddReady("b.mp4", 30);
    SetRanges(b, {{1, 2}, {3, 4}});
    // The position, view and play mode all start out different from what is expected below, so
    // each check shows a real reset.
    ed.doc.sourcePos = 12;
    ed.doc.timelineView = true;
    ed.doc.playMode = PlayMode::PlayTimeline;
    ed.SelectMedia(b);
    EXPECT_EQ(ed.doc.activeId, b);
    EXPECT_EQ(ed.doc.sourcePos, 0);
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    EXPECT_FALSE(ed.doc.timelineView);
    // A source with ranges starts with its first one selected; one without, like a, gets -1.
    EXPECT_EQ(ed.doc.selectedRange, 0);
    ed.SelectMedia(a);
    EXPECT_EQ(ed.doc.selectedRange, -1);
    // An unknown id leaves the selection alone.
    ed.SelectMedia(12345);
    EXPECT_EQ(ed.doc.activeId, a);
}

TEST_F(EditorTest, RemovingMediaTakesItsClipsAndRangesAsOneStep) {
    const int a = AddReady("a.mp4", 30);
    const int b = AddReady("b.mp4", 30);
    ed.SelectMedia(a);
    SetRanges(a, {{0, 5}});
    ed.AddRangesToTimeline();
    ed.SelectMedia(b);
    SetRanges(b, {{0, 3}});
    ed.AddRangesToTimeline();
    // Selecting comes before the positions are set, since SelectMedia would put the source back to
    // 0 and stop playback.
    ed.SelectMedia(a);
    ed.doc.timelinePos = 6;
    // 25 would also be a valid position in the 30 s source b, so the 0 expected later can't come
    // from clamping to b's length.
    ed.doc.sourcePos = 25;
    ed.doc.playMode = PlayMode::PlaySource;
    const std::size_t steps = ed.undoStack.size();

    ed.RemoveMedia(a);
    EXPECT_EQ(ed.FindMedia(a), nullptr);
    ASSERT_EQ(ed.doc.clips.size(), 1u);
    EXPECT_EQ(ed.doc.clips[0].videoId, b);
    EXPECT_EQ(ed.doc.ranges.count(a), 0u);
    EXPECT_EQ(ed.doc.activeId, b);
    // Neither a's selection index nor its playhead carry over to b.
    EXPECT_EQ(ed.SelectedRange(), nullptr);
    EXPECT_EQ(ed.doc.sourcePos, 0);
    EXPECT_EQ(ed.doc.selectedClipId, -1);
    // The range left on the timeline is 3 s long. Clamping the old position 6 would give 3, so 0
    // means the playhead is reset.
    EXPECT_EQ(ed.doc.timelinePos, 0);
    EXPECT_EQ(ed.doc.playMode, PlayMode::Stopped);
    EXPECT_EQ(removed, std::vector<int>{a});
    EXPECT_EQ(ed.doc.statusText, "목록에서 삭제했습니다 (연결된 타임라인 구간 포함)");
    EXPECT_EQ(ed.undoStack.size(), steps + 1);

    // One undo brings back the entry, its clip and its range together, which is why the removal
    // may record only one step.
    ed.Undo();
    EXPECT_NE(ed.FindMedia(a), nullptr);
    EXPECT_EQ(ed.doc.clips.size(), 2u);
    EXPECT_EQ(RangesOf(a).size(), 1u);

    SetLanguage("en");
    ed.RemoveMedia(b);
    EXPECT_EQ(ed.doc.statusText, "Removed from list (including linked timeline segments)");
    ed.RemoveMedia(b);  // gone already: ignored
    // One call for a and one for b: removing an id that is already gone does not trigger the
    // callback.
    EXPECT_EQ(removed.size(), 2u);
}

TEST_F(EditorTest, DemoEntriesArriveOneByOneWithoutUndoSteps) {
    const auto demo = DemoLibrary();
    for (std::size_t i = 0; i < demo.size(); ++i) {
        // Cleared in each pass, so every single demo entry has to set the flag again.
        ed.doc.modified = false;
        ed.LoadDemo();
        ASSERT_EQ(ed.doc.media.size(), i + 1);
        EXPECT_EQ(ed.doc.media.back().id, demo[i].id);
        EXPECT_EQ(ed.doc.statusText, demo[i].name + " 불러옴");
        EXPECT_TRUE(ed.doc.modified);
    }
    ed.LoadDemo();
    EXPECT_EQ(ed.doc.media.size(), 4u);
    EXPECT_EQ(ed.doc.statusText, "데모의 모든 파일을 이미 불러왔습니다");
    EXPECT_TRUE(ed.undoStack.empty());
    // Unlike a first successful analysis, loading demo entries makes none of them active.
    EXPECT_EQ(ed.doc.activeId, -1);

    // The next load brings back exactly the missing entry. It keeps its fixed id 2 but goes to the
    // end of the list, and the load after that finds the set complete again.
    ed.RemoveMedia(2);
    SetLanguage("en");
    ed.LoadDemo();
    EXPECT_EQ(ed.doc.media.back().id, 2);
    EXPECT_EQ(ed.doc.media.back().hue, 158.0f);
    EXPECT_EQ(ed.doc.statusText, "Tokyo_Subway_Timelapse.mov loaded");
    ed.LoadDemo();
    EXPECT_EQ(ed.doc.statusText, "All demo files have already been loaded");
}

}  // namespace
}  // namespace zx::core
