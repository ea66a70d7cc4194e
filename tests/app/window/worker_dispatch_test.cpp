/*
 * Feeds hand-built messages to WorkerDispatch::Handle and checks the changes in a real
 * EditorState, the hooks called and the log lines written. The fixture's hooks append a line of
 * text per call to one shared list, so a single vector comparison covers both the calls and their
 * order. Tests that need more hooks start from that set, fill in further members and move it into
 * their own dispatcher. The hooks hold pointers to the fixture and to locals of the test, so those
 * locals are declared before the dispatcher that uses them.
 */
#include "app/window/worker_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/editor_state.h"
#include "core/text_table.h"
#include "media/keyframe_scanner.h"
#include "media/media_probe.h"
#include "support/test_support.h"

namespace zx::platform {
namespace {

// What wParam carries depends on the kind: the media id for probe results and keyframes, the
// permille for export progress. The tests pass 0 for the other kinds.
app::Message Msg(int kind, uint64_t wParam, app::Payload payload) {
    app::Message m;
    m.kind = kind;
    m.wParam = wParam;
    m.payload = std::move(payload);
    return m;
}

// Counts how many live copies of a payload exist, to see that each message frees its own.
struct Tracked {
    static inline int live = 0;
    Tracked() { ++live; }
    // Declaring the copy constructor suppresses the implicit move constructor, so a move also
    // lands here and is counted. Each construction is thus matched by one destructor call.
    Tracked(const Tracked&) { ++live; }
    ~Tracked() { --live; }
};

class WorkerDispatchTest : public ::testing::Test {
  protected:
    // The callable returns a constant, so nothing the editor derives from it differs between runs.
    // Entries added this way are still being analysed, which later tests rely on.
    WorkerDispatchTest() : editor([] { return 100.0; }) {
        videoId = editor.AddMedia({"/media/a.mp4", "a.mp4", "MP4", 1.0});
        audioId = editor.AddMedia({"/media/b.mp3", "b.mp3", "MP3", 1.0});
    }

    // Builds a new set on each call, so a test can change its own without affecting another. The
    // export hooks, the service hooks and isCurrentProbe stay empty; without isCurrentProbe a
    // probe result is accepted whatever its registration.
    DispatchHooks Hooks() {
        DispatchHooks h;
        h.editor = &editor;
        h.requestKeyframes = [this](int id, const std::string& path) {
            calls.push_back("keyframes " + std::to_string(id) + " " + path);
        };
        // std::to_string writes a double with six decimals, so 12.5 appears in the expected calls
        // as "12.500000".
        h.setThumbDuration = [this](int id, double d) {
            calls.push_back("duration " + std::to_string(id) + " " + std::to_string(d));
        };
        h.putTile = [this](int id, int index, const media::FrameImage& f) {
            calls.push_back("tile " + std::to_string(id) + " " + std::to_string(index) + " " +
                            std::to_string(f.width));
        };
        h.refreshSource = [this](int id) { calls.push_back("refresh " + std::to_string(id)); };
        h.applyPendingCommandLine = [this](int id) {
            calls.push_back("pending " + std::to_string(id));
        };
        return h;
    }

    core::EditorState editor;
    int videoId = 0;
    int audioId = 0;
    std::vector<std::string> calls;
};

TEST_F(WorkerDispatchTest, ProbeResultAppliesAnalysisAndStartsTheFollowUps) {
    WorkerDispatch d(Hooks());
    media::ProbeResult r;
    r.ok = true;
    r.duration = 12.5;
    r.width = 320;
    r.height = 180;
    r.fps = 25;
    // Tile 0 keeps its default width of 0 and tile 1 gets 7, so a swapped index or picture would
    // show in the recorded calls.
    r.tiles.resize(2);
    r.tiles[1].width = 7;
    app::Message m = Msg(app::kMsgProbeResult, static_cast<uint64_t>(videoId), app::Payload::Of(r));
    EXPECT_TRUE(d.Handle(m));
    const core::MediaItem* item = editor.FindMedia(videoId);
    ASSERT_NE(item, nullptr);
    EXPECT_DOUBLE_EQ(item->dur, 12.5);
    EXPECT_EQ(item->w, 320);
    EXPECT_FALSE(item->analyzing);
    const std::string id = std::to_string(videoId);
    // The order is part of the check: the duration and the refresh come before the scan request,
    // then the tiles by index, and the pending command line last.
    const std::vector<std::string> want = {
        "duration " + id + " 12.500000", "refresh " + id,       "keyframes " + id + " /media/a.mp4",
        "tile " + id + " 0 0",           "tile " + id + " 1 7", "pending " + id,
    };
    EXPECT_EQ(calls, want);
}

TEST_F(WorkerDispatchTest, ProbeResultWithoutPictureOrFailedSkipsTheScan) {
    WorkerDispatch d(Hooks());
    // Width and height stay at their defaults, which is what marks a result without a picture.
    media::ProbeResult audio;
    audio.ok = true;
    audio.duration = 3;
    app::Message m =
        Msg(app::kMsgProbeResult, static_cast<uint64_t>(audioId), app::Payload::Of(audio));
    d.Handle(m);
    media::ProbeResult failed;
    app::Message f =
        Msg(app::kMsgProbeResult, static_cast<uint64_t>(videoId), app::Payload::Of(failed));
    d.Handle(f);
    const std::string a = std::to_string(audioId);
    const std::string v = std::to_string(videoId);
    // The sound file gets its duration but no scan. The failed probe gets neither, yet still
    // triggers the refresh and the pending command line, so work waiting on the entry is not held
    // up by a failure.
    const std::vector<std::string> want = {"duration " + a + " 3.000000", "refresh " + a,
                                           "pending " + a, "refresh " + v, "pending " + v};
    EXPECT_EQ(calls, want);
}

TEST_F(WorkerDispatchTest, ProbeResultForRemovedMediaChangesNothingAndIsFreed) {
    WorkerDispatch d(Hooks());
    const core::EditorSnapshot before = editor.doc;
    media::ProbeResult r;
    r.ok = true;
    r.duration = 5;
    r.width = 64;
    {
        // The id 999 belongs to no entry. The inner block destroys the message, and its payload
        // with it, before the document is compared.
        app::Message m = Msg(app::kMsgProbeResult, 999, app::Payload::Of(r));
        d.Handle(m);
    }
    EXPECT_EQ(editor.doc.media.size(), before.media.size());
    // rfind with position 0 can match only at the start, so this tests for a prefix. It rules out
    // a scan request and leaves other hook calls open.
    for (const std::string& c : calls) EXPECT_EQ(c.rfind("keyframes", 0), std::string::npos) << c;
}

TEST_F(WorkerDispatchTest, StaleRegistrationsAreDroppedAndKnownEntriesSurviveAFailedProbe) {
    // An entry that came from a project: not being analysed, with its facts.
    core::EditorSnapshot doc = editor.doc;
    core::MediaItem known;
    known.id = 50;
    known.name = "gone.mp4";
    known.path = "/media/gone.mp4";
    known.dur = 30;
    known.w = 640;
    known.h = 360;
    doc.media.push_back(known);
    // One clip, so that the count at the end shows whether a failed probe took it out of the
    // document.
    doc.clips.push_back(core::Clip{200, 50, 1, 4});
    editor.LoadDocument(doc);

    DispatchHooks h = Hooks();
    // The accepted registration depends on the id: 57 for id 50. A check that ignored either
    // argument would fail one of the rows below.
    h.isCurrentProbe = [](int id, uint64_t registration) { return registration == 7u + id; };
    WorkerDispatch d(std::move(h));
    test::LogCapture log;
    struct Case {
        int id;
        uint64_t registration;
        bool ok;
        bool handled;
    };
    // The rows share one editor and run in order. The first must leave the video entry as it was,
    // because the third uses the same entry for the failing import.
    const Case cases[] = {
        {videoId, 1, true, false},             // an earlier registration of the id: dropped unread
        {50, 57, false, true},                 // the project's file is missing: the entry stays
        {videoId, 7u + videoId, false, true},  // an import that fails: the entry goes
    };
    for (const Case& c : cases) {
        media::ProbeResult r;
        r.ok = c.ok;
        // Duration and width are filled in even for failed results; the 30 and 640 expected below
        // show that a failed probe does not write its values over known ones.
        r.duration = 9;
        r.width = 32;
        r.registration = c.registration;
        app::Message m =
            Msg(app::kMsgProbeResult, static_cast<uint64_t>(c.id), app::Payload::Of(r));
        EXPECT_EQ(d.Handle(m), c.handled) << c.id;
    }
    const core::MediaItem* kept = editor.FindMedia(50);
    ASSERT_NE(kept, nullptr);
    EXPECT_DOUBLE_EQ(kept->dur, 30);
    EXPECT_EQ(kept->w, 640);
    EXPECT_EQ(editor.doc.clips.size(), 1u);
    EXPECT_TRUE(log.Contains("프로브 실패 — 항목 유지 (id=50): /media/gone.mp4"));
    EXPECT_EQ(editor.FindMedia(videoId), nullptr);
}

TEST_F(WorkerDispatchTest, KeyframesAreSortedAndStoredOnlyForLibraryMedia) {
    WorkerDispatch d(Hooks());
    app::Message m = Msg(app::kMsgKeyframes, static_cast<uint64_t>(videoId),
                         app::Payload::Of(media::KeyframeList{"/media/a.mp4", {4.0, 0.0, 2.0}}));
    // False although the list is stored: for keyframes the return value does not tell whether the
    // entry changed.
    EXPECT_FALSE(d.Handle(m));
    EXPECT_EQ(editor.FindMedia(videoId)->keyframes, (std::vector<double>{0.0, 2.0, 4.0}));
    // An unknown id with the path of an existing entry: the path alone must not select an entry.
    app::Message gone =
        Msg(app::kMsgKeyframes, 4242, app::Payload::Of(media::KeyframeList{"/media/a.mp4", {1}}));
    d.Handle(gone);
    EXPECT_EQ(editor.FindMedia(audioId)->keyframes.size(), 0u);
    // A list scanned for the file that had the id before: the entry keeps its own.
    app::Message stale = Msg(app::kMsgKeyframes, static_cast<uint64_t>(videoId),
                             app::Payload::Of(media::KeyframeList{"/media/other.mp4", {9.0}}));
    d.Handle(stale);
    EXPECT_EQ(editor.FindMedia(videoId)->keyframes, (std::vector<double>{0.0, 2.0, 4.0}));
}

TEST_F(WorkerDispatchTest, WrongPayloadsAndUnknownKindsAreOnlyFreed) {
    WorkerDispatch d(Hooks());
    ASSERT_EQ(Tracked::live, 0);
    {
        app::Message a =
            Msg(app::kMsgKeyframes, static_cast<uint64_t>(videoId), app::Payload::Of(Tracked{}));
        app::Message b =
            Msg(app::kMsgProbeResult, static_cast<uint64_t>(videoId), app::Payload::Of(Tracked{}));
        app::Message c = Msg(77, 0, app::Payload::Of(Tracked{}));
        // The temporaries passed to Of are already destroyed here, so three means one live copy
        // per message.
        EXPECT_EQ(Tracked::live, 3);
        d.Handle(a);
        EXPECT_FALSE(d.Handle(c));
        d.Handle(b);
    }
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_TRUE(calls.empty());
    // A probe message with the wrong payload does not end the analysis; the entry goes on waiting
    // for a real result.
    EXPECT_TRUE(editor.FindMedia(videoId)->analyzing);
}

TEST_F(WorkerDispatchTest, ProgressIsLoggedOncePerWholePercentFromTheFirstTenth) {
    WorkerDispatch d(Hooks());
    test::LogCapture log;
    exporting::ProgressReport report;
    // The index counts from zero and is logged from one, so 1 of 3 reads "2/3".
    report.segmentIndex = 1;
    report.segmentCount = 3;
    report.timelinePos = 1.5;
    // The values lie on both sides of the steps: 0, 50 and 99 log nothing, 100 logs 10.0%, 150 and
    // 199 stay quiet, 205 and 1000 log again. The 205 step has no report and so shows the fallback
    // 0/0 and -1.00s.
    const struct {
        uint64_t permille;
        bool withReport;
    } steps[] = {{0, true},   {50, true},  {99, true},   {100, true},
                 {150, true}, {199, true}, {205, false}, {1000, true}};
    for (const auto& s : steps) {
        app::Message m = Msg(app::kMsgExportProgress, s.permille,
                             s.withReport ? app::Payload::Of(report) : app::Payload{});
        // True also for the steps that write no log line.
        EXPECT_TRUE(d.Handle(m));
    }
    std::vector<std::string> lines;
    for (const std::string& l : log.Lines()) {
        // Cuts off whatever the logger puts before the text and skips unrelated lines.
        const size_t at = l.find("내보내기 진행");
        if (at != std::string::npos) lines.push_back(l.substr(at));
    }
    const std::vector<std::string> want = {
        "내보내기 진행 10.0% (구간 2/3, tl=1.50s)",
        "내보내기 진행 20.5% (구간 0/0, tl=-1.00s)",
        "내보내기 진행 100.0% (구간 2/3, tl=1.50s)",
    };
    ASSERT_EQ(lines.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i].rfind(want[i], 0), 0u) << lines[i];
    EXPECT_EQ(d.LastLoggedPermille(), 1000);

    // A finished export starts the count again.
    app::Message done = Msg(app::kMsgExportDone, 0, app::Payload::Of(exporting::ExportResult{}));
    EXPECT_TRUE(d.Handle(done));
    EXPECT_EQ(d.LastLoggedPermille(), -1);
}

TEST_F(WorkerDispatchTest, FinishedExportWithoutItsDialogBecomesAStatusMessage) {
    // The expected texts are Korean, so the language is set here instead of depending on what an
    // earlier test selected.
    core::SetLanguage("ko");
    struct Case {
        bool ok, canceled;
        size_t outputs;
        bool dialogOpen;
        const char* status;  // empty: unchanged
        bool sound;
        const char* reason = "";
    };
    // A failure names its reason when there is one and otherwise points to the log. The sound
    // follows success alone, so it also plays while the dialog is open.
    const Case cases[] = {
        {true, false, 3, false, "출력 완료 — 3개 파일 생성됨", true},
        {false, true, 0, false, "내보내기가 중단되었습니다", false},
        {false, false, 0, false, "내보내기 실패 — 로그를 확인하세요", false},
        {false, false, 0, false, "내보내기 실패 — 디스크 공간이 부족합니다: /out", false,
         "디스크 공간이 부족합니다: /out"},
        {true, false, 2, true, "", true},  // the progress dialog shows it instead
    };
    for (const Case& c : cases) {
        DispatchHooks h = Hooks();
        bool soundWanted = true;
        int sounds = 0;
        h.soundOnComplete = &soundWanted;
        h.completionSound = [&sounds] { ++sounds; };
        h.exportDone = [&c](const exporting::ExportResult&) { return c.dialogOpen; };
        WorkerDispatch d(std::move(h));
        // The editor is shared by all rows, so the status is cleared first; otherwise the last row
        // would see the text of the row before it.
        editor.SetStatus("");
        exporting::ExportResult r;
        r.ok = c.ok;
        r.canceled = c.canceled;
        // Only the number of outputs matters here: three default entries give the 3 in the
        // message.
        r.outputs.resize(c.outputs);
        r.reason = c.reason;
        app::Message m = Msg(app::kMsgExportDone, 0, app::Payload::Of(r));
        EXPECT_TRUE(d.Handle(m));
        EXPECT_EQ(editor.doc.statusText, c.status) << c.status;
        EXPECT_EQ(sounds, c.sound ? 1 : 0) << c.status;
    }
    // With the sound switched off when the job ends, no sound.
    DispatchHooks h = Hooks();
    bool soundWanted = false;
    int sounds = 0;
    h.soundOnComplete = &soundWanted;
    h.completionSound = [&sounds] { ++sounds; };
    WorkerDispatch d(std::move(h));
    exporting::ExportResult r;
    r.ok = true;
    app::Message m = Msg(app::kMsgExportDone, 0, app::Payload::Of(r));
    d.Handle(m);
    EXPECT_EQ(sounds, 0);
}

TEST_F(WorkerDispatchTest, OnlyTheCurrentAnalysisReachesTheSetupDialog) {
    DispatchHooks h = Hooks();
    std::vector<int32_t> seen;
    // Generations 3 and 5 are both dropped, so the match must be exact: a newer number is refused
    // just like an older one.
    h.exportGeneration = [] { return 4; };
    h.exportAnalysis = [&seen](const exporting::AnalysisResult& a) {
        seen.push_back(a.generation);
    };
    WorkerDispatch d(std::move(h));
    for (int32_t g : {3, 4, 5}) {
        exporting::AnalysisResult a;
        a.generation = g;
        app::Message m = Msg(app::kMsgExportAnalysis, 0, app::Payload::Of(a));
        EXPECT_TRUE(d.Handle(m));
    }
    EXPECT_EQ(seen, std::vector<int32_t>{4});
    // Without an engine nothing is current.
    DispatchHooks none = Hooks();
    none.exportAnalysis = [&seen](const exporting::AnalysisResult& a) {
        seen.push_back(a.generation);
    };
    WorkerDispatch d2(std::move(none));
    // The generation keeps its default and exportGeneration is unset, so this result must not
    // reach the hook and the list stays at one entry.
    exporting::AnalysisResult a;
    app::Message m = Msg(app::kMsgExportAnalysis, 0, app::Payload::Of(a));
    d2.Handle(m);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(WorkerDispatchTest, ServiceMessagesReachTheirHooksAndRepaint) {
    DispatchHooks h = Hooks();
    std::vector<std::string> seen;
    // This hook and the preview hook receive the message itself, not an unpacked payload, and are
    // called even when the payload is empty.
    h.thumbTile = [&seen](app::Message&) { seen.push_back("tile"); };
    h.previewFrame = [&seen](app::Message&) { seen.push_back("preview"); };
    h.exportLog = [&seen](const std::string& line) { seen.push_back("log " + line); };
    // The report is passed as a pointer, which lets the hook tell a message with a report from one
    // without.
    h.exportProgress = [&seen](int permille, const exporting::ProgressReport* r) {
        seen.push_back("progress " + std::to_string(permille) + (r ? " report" : ""));
    };
    WorkerDispatch d(std::move(h));
    app::Message msgs[] = {
        Msg(app::kMsgThumbTile, 0, app::Payload{}),
        Msg(app::kMsgPreviewFrame, 0, app::Payload{}),
        Msg(app::kMsgExportProgress, 250, app::Payload::Of(exporting::ProgressReport{})),
        Msg(app::kMsgExportLog, 0, app::Payload::Of(std::string("[DONE] ok"))),
        Msg(app::kMsgExportLog, 0, app::Payload::Of(7)),  // not a line: dropped
    };
    // The integer sent as a log line also returns true, although no hook sees it: five messages
    // give four recorded calls.
    for (app::Message& m : msgs) EXPECT_TRUE(d.Handle(m)) << m.kind;
    const std::vector<std::string> want = {"tile", "preview", "progress 250 report",
                                           "log [DONE] ok"};
    EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace zx::platform
