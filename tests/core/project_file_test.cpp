/*
 * Saves and opens projects through real files in a temporary folder and checks what each call does
 * to the editor. A save writes the model's text first and then takes the project's name and path
 * from the file; an open replaces the model, clears the undo history and notifies the editor's
 * owner. When either fails, the model must stay as it was apart from the status text, which tells
 * the reason in the current language. The last test opens a file of extreme numbers and runs
 * editing operations on it.
 */
#include "core/project_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "core/editor_state.h"
#include "core/project_reader.h"
#include "core/project_writer.h"
#include "core/text_table.h"
#include "support/test_support.h"

namespace zx::core {
namespace {

// Supplies a hand-moved clock and a filled project, and undoes the language change that some tests
// make.
class ProjectFile : public ::testing::Test {
  protected:
    // The language is shared by the whole process, and tests that do not set it compare Korean
    // texts.
    void TearDown() override { SetLanguage("ko"); }

    // A clock the test moves by hand.
    double now = 100;
    // The lambda holds this and reads now at each call, so a later assignment to now is seen by
    // editors that already exist. The fixture must outlive them.
    EditorState::Clock Clock() {
        return [this] { return now; };
    }

    // Uses values that differ from the defaults, so a field lost on the way shows up. The quotes
    // and Korean letters in the name test escaping and UTF-8, and the ids 11 and 250 are the
    // highest ones, from which the next free ids follow after opening.
    static void Fill(EditorSnapshot& s) {
        MediaItem a;
        a.id = 10;
        a.path = "/videos/여행 \"1\".mp4";
        a.name = "여행 \"1\".mp4";
        a.ext = "MP4";
        a.dur = 30;
        a.fps = 29.97f;
        a.w = 1920;
        a.h = 1080;
        MediaItem b = a;
        b.id = 11;
        b.path = "/videos/b.mkv";
        b.name = "b.mkv";
        s.media = {a, b};
        s.activeId = 11;
        s.ranges[11] = {{1, 2}, {5, 9}};
        s.clips = {{250, 10, 0, 4}};
        s.speed = 1.25;
        s.volume = 40;
        s.muted = true;
        s.zoom = 2.0f;
    }
};

TEST_F(ProjectFile, SaveWritesTheTextAndRenamesTheProject) {
    test::TempDir dir;
    EditorState state(Clock());
    Fill(state.doc);
    // Taken before the save, because the save changes projectName, which is part of this text.
    std::string before = WriteProject(state.doc);
    std::string path = dir / "Trip.zxp";

    test::LogCapture log;
    ASSERT_TRUE(SaveProjectToFile(state, path));
    // The file holds the text made before the rename.
    EXPECT_EQ(test::ReadFile(path), before);
    // The stored name is still the one from before the save. That does no harm, as opening takes
    // the name from the file's path.
    EXPECT_NE(before.find("\"projectName\": \"새 프로젝트_01\""), std::string::npos);
    EXPECT_FALSE(test::FileExists(path + ".tmp"));
    EXPECT_EQ(state.doc.projectName, "Trip");
    EXPECT_EQ(state.doc.projectPath, path);
    EXPECT_FALSE(state.doc.modified);
    EXPECT_EQ(state.doc.statusText, "저장됨 — Trip.zxp");
    // The logged size is in bytes of UTF-8, not characters, so it equals the string's size().
    EXPECT_TRUE(
        log.Contains("프로젝트 저장: " + path + " (" + std::to_string(before.size()) + "바이트)"));
}

TEST_F(ProjectFile, FailedSaveLeavesTheProjectAsItWas) {
    test::TempDir dir;
    EditorState state(Clock());
    Fill(state.doc);
    // A missing parent folder makes the save fail for any user, whereas a permission test would
    // pass when run as root.
    std::string path = dir / "missing-folder/Trip.zxp";
    EXPECT_FALSE(SaveProjectToFile(state, path));
    EXPECT_FALSE(test::FileExists(path));
    EXPECT_TRUE(state.doc.modified);
    EXPECT_EQ(state.doc.projectName, "새 프로젝트_01");
    EXPECT_EQ(state.doc.projectPath, "");
    EXPECT_EQ(state.doc.statusText, "저장 실패 — 경로/권한을 확인하세요");

    // The status text is made in the language in force at the time of the call, so a second
    // attempt is needed to see the English one.
    SetLanguage("en");
    EXPECT_FALSE(SaveProjectToFile(state, path));
    EXPECT_EQ(state.doc.statusText, "Save failed — check the path/permissions");
}

TEST_F(ProjectFile, SavedProjectOpensInAnotherEditor) {
    test::TempDir dir;
    // Two dots, to show that just the last extension is cut: the name becomes Trip.v2.
    std::string path = dir / "Trip.v2.zxp";
    {
        // The writer lives in its own scope, so the file is the one thing that carries the project
        // to the next editor.
        EditorState writer(Clock());
        Fill(writer.doc);
        ASSERT_TRUE(SaveProjectToFile(writer, path));
    }

    EditorState state(Clock());
    // A playhead and undo entries from the earlier document, which opening must clear.
    state.doc.sourcePos = 3;
    state.undoStack.resize(3);
    int replaced = 0;
    state.onDocumentReplaced = [&] { ++replaced; };
    // Moved on from 100, so that statusTime can be told from a time taken when the editor was
    // built.
    now = 200;
    test::LogCapture log;
    ASSERT_TRUE(OpenProjectFromFile(state, path));

    const EditorSnapshot& s = state.doc;
    EXPECT_EQ(s.projectName, "Trip.v2");
    EXPECT_EQ(s.projectPath, path);
    EXPECT_FALSE(s.modified);
    ASSERT_EQ(s.media.size(), 2u);
    EXPECT_EQ(s.media[0].name, "여행 \"1\".mp4");
    EXPECT_EQ(s.media[1].fps, 29.97f);
    EXPECT_EQ(s.activeId, 11);
    // The first range is selected because the active media, 11, has ranges.
    EXPECT_EQ(s.selectedRange, 0);
    EXPECT_EQ(s.ranges.at(11).size(), 2u);
    ASSERT_EQ(s.clips.size(), 1u);
    EXPECT_EQ(s.speed, 1.25);
    EXPECT_EQ(s.volume, 40);
    EXPECT_TRUE(s.muted);
    EXPECT_EQ(s.zoom, 2.0f);
    EXPECT_EQ(s.sourcePos, 0);
    EXPECT_TRUE(state.undoStack.empty());
    // One above the highest ids in use: clip 250 gives 251, and media 10 and 11 give 12.
    EXPECT_EQ(state.nextClipId, 251);
    EXPECT_EQ(state.nextMediaId, 12);
    EXPECT_EQ(s.statusText, "프로젝트 열림 — Trip.v2.zxp");
    EXPECT_EQ(s.statusTime, 200);
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(log.Contains("프로젝트 열기: " + path + " (미디어 2, 클립 1)"));
}

TEST_F(ProjectFile, FailedOpenLeavesTheModelAndSaysWhy) {
    test::TempDir dir;
    test::WriteFile(dir / "cut.zxp", "{\"app\": \"Zolv");
    test::WriteFile(dir / "empty.zxp", "");
    test::WriteFile(dir / "other.zxp", "{}");
    // Beyond the reader's 64 MiB, without writing them: a sparse file.
    test::WriteFile(dir / "huge.zxp", "{");
    ASSERT_EQ(::truncate((dir / "huge.zxp").c_str(), 65 * 1024 * 1024), 0);
    // A file that cannot be opened has a message of its own; the others share a prefix followed by
    // the reader's reason.
    struct Case {
        std::string file;
        std::string korean;
        std::string english;
    } cases[] = {
        {"absent.zxp", "프로젝트 파일을 열 수 없습니다", "Cannot open the project file"},
        {"cut.zxp", "프로젝트 열기 실패 — 문자열 잘림",
         "Failed to open project — The file ends inside a text (truncated)"},
        {"huge.zxp", "프로젝트 열기 실패 — 프로젝트 파일이 너무 큽니다",
         "Failed to open project — The project file is too large"},
        {"empty.zxp", "프로젝트 열기 실패 — 구문 오류", "Failed to open project — Syntax error"},
        {"other.zxp", "프로젝트 열기 실패 — Zolvex 프로젝트 파일이 아닙니다",
         "Failed to open project — Not a Zolvex project file"},
    };
    // Each file is tried in both languages with a new editor, so a status text left by one attempt
    // cannot pass for the next.
    for (const Case& c : cases) {
        for (bool english : {false, true}) {
            SetLanguage(english ? "en" : "ko");
            EditorState state(Clock());
            Fill(state.doc);
            state.undoStack.resize(2);
            // Comparing written texts covers the stored fields at once. The status text is not
            // stored, so its change does not show here.
            std::string before = WriteProject(state.doc);
            test::LogCapture log;
            EXPECT_FALSE(OpenProjectFromFile(state, dir / c.file));
            EXPECT_EQ(state.doc.statusText, english ? c.english : c.korean);
            EXPECT_EQ(WriteProject(state.doc), before);
            EXPECT_EQ(state.undoStack.size(), 2u);
            EXPECT_TRUE(state.doc.modified);
            // The log line is expected in Korean for both languages; the language setting changes
            // the status text but not the log.
            if (c.file == "cut.zxp") {
                EXPECT_TRUE(
                    log.Contains("프로젝트 파싱 실패: " + (dir / c.file) + " — 문자열 잘림"));
            }
        }
    }
}

// A hand-made file full of numbers no editor would write opens, and the editor stays sound
// through the operations that use those numbers.
TEST_F(ProjectFile, AbsurdNumbersDoNotUpsetTheEditor) {
    test::TempDir dir;
    std::string path = dir / "absurd.zxp";
    // The number parser takes inf and nan, so they reach the repair step. The id 2147483647 is the
    // largest 32-bit int and leaves no room for a next id one higher unless reading lowers it.
    test::WriteFile(path, R"({"app": "Zolvex", "version": 1, "activeId": 10,
        "speed": inf, "volume": 1e30, "zoom": nan, "muted": true,
        "media": [{"id": 10, "dur": 1e308, "fps": inf, "w": -5, "h": 1e12},
                  {"id": 2147483647, "dur": nan, "fps": 1e-30},
                  {"id": 11, "dur": inf, "fps": nan}],
        "ranges": [{"id": 10, "s": -1e308, "e": 1e308}, {"id": 10, "s": nan, "e": 3},
                   {"id": 11, "s": 1, "e": inf}],
        "clips": [{"id": 2147483647, "videoId": 10, "s": 0, "e": inf},
                  {"id": 101, "videoId": 11, "s": -inf, "e": 1e300}]})");
    EditorState state(Clock());
    ASSERT_TRUE(OpenProjectFromFile(state, path)) << state.doc.statusText;

    // Media 10 is selected first so that the source operations have something to work on, and its
    // repaired duration is finite although the file says 1e308.
    state.SelectMedia(10);
    state.SeekSource(1e308);
    state.TogglePlaySource();
    for (int i = 0; i < 5; ++i) state.Tick(1e6);
    state.StepFrames(1000000000);
    state.JumpKeyframe(1);
    state.MarkIn();
    state.MarkOut();
    state.NudgeRange(true, 1e308);
    state.AddRangesToTimeline();
    state.SplitInterval(10, 0.5);
    state.SplitEqual(11, 7);
    state.TogglePlayTimeline();
    for (int i = 0; i < 5; ++i) state.Tick(1e6);
    state.SeekTimeline(-1e308);
    state.ZoomBy(1e30f);
    state.ZoomToFit(1000);
    state.Undo();
    state.Redo();

    const EditorSnapshot& s = state.doc;
    EXPECT_TRUE(std::isfinite(s.sourcePos));
    EXPECT_TRUE(std::isfinite(s.timelinePos));
    // The last seek asked for -1e308, so the playhead has to be held between 0 and the timeline's
    // length.
    EXPECT_GE(s.timelinePos, 0);
    EXPECT_LE(s.timelinePos, state.TimelineLength());
    EXPECT_TRUE(std::isfinite(state.TimelineLength()));
    EXPECT_TRUE(std::isfinite(s.zoom));
    for (const MediaItem& m : s.media) {
        EXPECT_TRUE(std::isfinite(m.dur));
        EXPECT_LE(m.dur, kProjectMaxSeconds);
    }
    // These hold for ranges read from the file as well as for those made by marking, nudging and
    // splitting: finite ends and a length above zero.
    for (const auto& [id, list] : s.ranges) {
        for (const Range& r : list) {
            EXPECT_TRUE(std::isfinite(r.s) && std::isfinite(r.e));
            EXPECT_LT(r.s, r.e);
        }
    }
    for (const Clip& c : s.clips) {
        EXPECT_TRUE(std::isfinite(c.s) && std::isfinite(c.e));
        EXPECT_LT(c.s, c.e);
    }
}

}  // namespace
}  // namespace zx::core
