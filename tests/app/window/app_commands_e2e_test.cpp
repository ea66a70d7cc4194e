// The application commands in the real main window under an X server, with a fake `zenity` on
// PATH as the desktop's dialog (no session bus, so the portal is not there): saving through the
// dialog and reopening in a new window, failed saves, the open command, and the editor taking
// no input while a dialog is open. Saved files are read back with a JSON library.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/base/settings_store.h"
#include "app/window/sdl_main_window.h"
#include "core/editor_state.h"
#include "fake_portal.h"
#include "support/test_support.h"
#define ZX_E2E_NO_XLIB
#include "window_e2e_support.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;

// Records its arguments (NUL-separated), waits while a "hold" file exists, then prints the
// "answer" file and exits with the code in "code" (0 when absent).
constexpr const char* kFakeZenity = R"(#!/bin/sh
printf '%s\0' "$@" > "$FAKE_DIALOG_DIR/args"
while [ -e "$FAKE_DIALOG_DIR/hold" ]; do sleep 0.02; done
[ -e "$FAKE_DIALOG_DIR/answer" ] && cat "$FAKE_DIALOG_DIR/answer"
code=0
[ -e "$FAKE_DIALOG_DIR/code" ] && code=$(cat "$FAKE_DIALOG_DIR/code")
exit "$code"
)";

// Gives each test its own folder, display and main window, all driven from the test's thread: keys
// are only queued, and the window acts on them when a pump helper runs its event loop. The fake
// dialog is a separate process that talks to the test through files in the "dialog" folder.
class AppCommandsTest : public ::testing::Test {
  protected:
    // The environment has to be complete before StartWindow, and the dialog script later inherits
    // it from this process.
    void SetUp() override {
        ASSERT_TRUE(e2e::StartPrivateDisplay(dir_, &server_)) << server_->Log();
        if (!e2e::HasDisplay()) GTEST_SKIP() << "no DISPLAY";
        e2e::UseTestFolders(dir_);
        setenv("LANGUAGE", "ko_KR", 1);              // the texts below are the Korean ones
        app::WriteSetting("HideWelcomeGuide", "1");  // the editor itself, not the first-run guide
        // No session bus: the dialogs fall through to zenity.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ / "no-bus").c_str(), 1);
        ASSERT_EQ(::mkdir((dir_ / "bin").c_str(), 0755), 0);
        test::WriteFile(dir_ / "bin/zenity", kFakeZenity);
        // Without the execute bit a search along PATH would not run the script.
        ASSERT_EQ(::chmod((dir_ / "bin/zenity").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((dir_ / "dialog").c_str(), 0755), 0);
        setenv("FAKE_DIALOG_DIR", (dir_ / "dialog").c_str(), 1);
        const char* path = std::getenv("PATH");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned.
        oldPath_ = path ? path : "";
        // The fake folder comes first to win over an installed zenity. The old path stays behind
        // it because the script itself needs sleep and cat.
        setenv("PATH", (dir_ / "bin:" + oldPath_).c_str(), 1);
        StartWindow();
    }
    // Also runs when SetUp stopped early or skipped the test; oldPath_ is then still empty and
    // PATH was not changed.
    void TearDown() override {
        window_.reset();
        if (!oldPath_.empty()) setenv("PATH", oldPath_.c_str(), 1);
    }

    // A test that reopens the window resets window_ first: the assignment alone would build the
    // new window while the old one still exists.
    void StartWindow() {
        window_ = std::make_unique<MainWindow>();
        ASSERT_TRUE(window_->Create());
        Pump();
    }
    // The reference points into the current window's screen and dies with it, so whatever must
    // outlive the window has to be copied.
    core::EditorState& Ed() { return window_->Screen()->Editor(); }

    // Five short rounds, roughly 10 ms, are meant for events already queued. Anything that waits
    // for another process or a probe belongs in PumpUntil.
    void Pump() {
        for (int i = 0; i < 5; ++i) {
            window_->ProcessEvents();
            std::this_thread::sleep_for(2ms);
        }
    }
    // Handles events first and tests the condition after each round, so it returns as soon as the
    // effect shows. The 20 seconds are only the limit for a failing test.
    template <class F>
    bool PumpUntil(F condition) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            window_->ProcessEvents();
            if (condition()) return true;
            std::this_thread::sleep_for(2ms);
        }
        // A last look, since the condition may have become true during the final sleep.
        return condition();
    }
    // Queues a key press without a release; nothing reacts until the next pump. The zeroed event
    // leaves the fields not set here at 0.
    void Key(SDL_Keycode sym, SDL_Scancode code, uint16_t mod) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void CtrlS() { Key(SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL); }
    void CtrlO() { Key(SDLK_o, SDL_SCANCODE_O, KMOD_LCTRL); }

    // What the fake dialog answers next.
    void Answer(const std::string& text, int code = 0) {
        // Removing the args file as well makes DialogRan mean "since the last Answer". Call this
        // before the key that opens the dialog, or the script may print the previous answer.
        test::WriteFile(dir_ / "dialog/answer", text);
        test::WriteFile(dir_ / "dialog/code", std::to_string(code));
        ::unlink((dir_ / "dialog/args").c_str());
    }
    // The script writes its arguments before it looks at the hold file, so this is already true
    // while the dialog is being held open.
    bool DialogRan() { return test::FileExists(dir_ / "dialog/args"); }
    // Each argument ends with a NUL, a byte no argument can contain, so spaces and Korean names
    // come back intact. For "a", NUL, "bc", NUL the cuts are substr(0, 1) and substr(2, 2), and
    // nothing is left over after the loop.
    std::vector<std::string> DialogArgs() {
        const std::string all = test::ReadFile(dir_ / "dialog/args");
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == '\0') {
                out.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        }
        return out;
    }
    bool HasArg(const std::string& arg) {
        for (const std::string& a : DialogArgs()) {
            if (a == arg) return true;
        }
        return false;
    }
    // Runs one dialog command to its end.
    void RunDialog() {
        // Waiting for the opening first matters: right after the key is queued no dialog is open
        // yet, and the second wait alone would succeed at once.
        ASSERT_TRUE(PumpUntil([&] { return window_->Dialogs()->IsOpen(); }));
        ASSERT_TRUE(PumpUntil([&] { return !window_->Dialogs()->IsOpen(); }));
        Pump();
    }

    // A document with two media, ranges on both and three clips.
    void MakeDocument() {
        // Fills the document directly, without going through the editor's commands; the media
        // files need not exist. The tests below rely on the ids 10 and 11 and on the totals of
        // three ranges and three clips.
        core::EditorSnapshot& d = Ed().doc;
        core::MediaItem a;
        a.id = 10;
        a.name = "여행 1.mp4";
        a.ext = "MP4";
        a.path = dir_ / "영상/여행 1.mp4";
        a.dur = 12.5;
        a.w = 160;
        a.h = 90;
        a.fps = 25;
        core::MediaItem b = a;
        b.id = 11;
        b.name = "b.mkv";
        b.ext = "MKV";
        b.path = dir_ / "b.mkv";
        b.dur = 30;
        d.media = {a, b};
        d.activeId = 10;
        d.ranges[10] = {{1, 2.5}, {4, 6}};
        d.ranges[11] = {{0.5, 20}};
        // Clip id, media id, start and end in seconds.
        d.clips = {{100, 10, 1, 2.5}, {101, 11, 0.5, 20}, {102, 10, 4, 6}};
        d.modified = true;
    }

    // Members are destroyed in reverse order: the window before the display it draws on, and the
    // display before the folder.
    test::TempDir dir_;
    std::unique_ptr<e2e::PrivateXServer> server_;
    std::unique_ptr<MainWindow> window_;
    std::string oldPath_;
};

TEST_F(AppCommandsTest, SaveThroughTheDialogThenReopenInANewWindow) {
    MakeDocument();
    const std::string folder = dir_ / "서울 프로젝트";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    Answer(folder + "/Trip\n");  // typed without the extension
    // The document has no path yet, so this save has to ask for one.
    CtrlS();
    RunDialog();
    EXPECT_TRUE(HasArg("--save"));
    EXPECT_TRUE(HasArg("--filename=새 프로젝트_01.zxp"));
    EXPECT_TRUE(HasArg("--file-filter=졸벡스 프로젝트 | *.[zZ][xX][pP]"));
    const std::string saved = folder + "/Trip.zxp";
    ASSERT_TRUE(test::FileExists(saved));
    EXPECT_EQ(Ed().doc.projectName, "Trip");
    EXPECT_EQ(Ed().doc.projectPath, saved);
    EXPECT_FALSE(Ed().doc.modified);
    EXPECT_EQ(Ed().doc.statusText, "저장됨 — Trip.zxp");

    const nlohmann::json j = nlohmann::json::parse(test::ReadFile(saved));
    EXPECT_EQ(j["app"], "Zolvex");
    ASSERT_EQ(j["media"].size(), 2u);
    EXPECT_EQ(j["media"][0]["path"], dir_ / "영상/여행 1.mp4");
    // The file holds one flat list for all media: two ranges of media 10 and one of media 11.
    EXPECT_EQ(j["ranges"].size(), 3u);
    ASSERT_EQ(j["clips"].size(), 3u);
    EXPECT_EQ(j["clips"][1]["videoId"], 11);

    // A later save writes to the same file without asking.
    Ed().doc.ranges[11].push_back({22, 25});
    Ed().doc.modified = true;
    // Clears the record of the first dialog, so that DialogRan below can only report a new one.
    Answer("");
    CtrlS();
    ASSERT_TRUE(PumpUntil([&] { return !Ed().doc.modified; }));
    EXPECT_FALSE(DialogRan());
    EXPECT_EQ(nlohmann::json::parse(test::ReadFile(saved))["ranges"].size(), 4u);

    // A copy, because resetting the window destroys the editor that holds the document. It
    // includes the range added after the first save.
    const core::EditorSnapshot before = Ed().doc;
    window_.reset();
    StartWindow();
    // The argument array needs writable characters, so the texts live in strings that outlast the
    // call.
    std::string arg0 = "zolvex";
    std::string arg1 = saved;
    char* argv[] = {arg0.data(), arg1.data()};
    window_->HandleCommandLine(2, argv);
    // Read without pumping: a project given on the command line is loaded by the time the call
    // returns.
    const core::EditorSnapshot& after = Ed().doc;
    EXPECT_EQ(after.projectName, "Trip");
    EXPECT_EQ(after.projectPath, saved);
    EXPECT_FALSE(after.modified);
    ASSERT_EQ(after.media.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(after.media[i].id, before.media[i].id);
        EXPECT_EQ(after.media[i].path, before.media[i].path);
        EXPECT_EQ(after.media[i].dur, before.media[i].dur);
    }
    EXPECT_EQ(after.activeId, 10);
    ASSERT_EQ(after.ranges.size(), before.ranges.size());
    for (const auto& [id, list] : before.ranges) {
        ASSERT_EQ(after.ranges.at(id).size(), list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            // Compared exactly, not within a tolerance: times must survive the trip through the
            // file unchanged.
            EXPECT_EQ(after.ranges.at(id)[i].s, list[i].s);
            EXPECT_EQ(after.ranges.at(id)[i].e, list[i].e);
        }
    }
    ASSERT_EQ(after.clips.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(after.clips[i].videoId, before.clips[i].videoId);
        EXPECT_EQ(after.clips[i].s, before.clips[i].s);
        EXPECT_EQ(after.clips[i].e, before.clips[i].e);
    }
}

TEST_F(AppCommandsTest, AFailedSaveKeepsTheProjectAndSaysWhy) {
    const std::string readOnly = dir_ / "locked";
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0755), 0);
    test::WriteFile(readOnly + "/old.zxp", "previous");
    // Mode 0555 forbids creating, renaming or deleting entries in the folder. It is lifted again
    // at the end, since removing old.zxp needs write permission on its folder.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
    // Root writes into read-only folders; that case then proves nothing and is left out.
    const bool folderProtects = ::access(readOnly.c_str(), W_OK) != 0;
    // A path that goes through a plain file cannot be opened, whoever runs the test; the same
    // holds for writing to a folder as if it were a file.
    test::WriteFile(dir_ / "plain-file", "x");
    ASSERT_EQ(::mkdir((dir_ / "a-folder.zxp").c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::string target;
        bool run;
    };
    const Case cases[] = {
        {"read-only folder", readOnly + "/old.zxp", folderProtects},
        {"below a plain file", dir_ / "plain-file/p.zxp", true},
        {"the target is a folder", dir_ / "a-folder.zxp", true},
    };
    for (const Case& c : cases) {
        if (!c.run) continue;
        SCOPED_TRACE(c.what);
        MakeDocument();
        Ed().doc.projectName = "Before";
        // With a path already set, Ctrl+S goes straight to the file and no dialog takes part.
        Ed().doc.projectPath = c.target;
        // Created anew for each case, so a line logged for an earlier target cannot satisfy the
        // check.
        test::LogCapture log;
        CtrlS();
        ASSERT_TRUE(PumpUntil([&] { return !Ed().doc.statusText.empty(); }));
        EXPECT_EQ(Ed().doc.statusText, "저장 실패 — 경로/권한을 확인하세요");
        EXPECT_TRUE(Ed().doc.modified);
        EXPECT_EQ(Ed().doc.projectName, "Before");
        EXPECT_EQ(Ed().doc.projectPath, c.target);
        // No temporary file may stay beside the target after a failure.
        EXPECT_FALSE(test::FileExists(c.target + ".tmp"));
        EXPECT_TRUE(log.Contains(c.target)) << "the log names the file";
        // The wait above ends on any text, so the message of this case must not be there for the
        // next one.
        Ed().doc.statusText.clear();
    }
    EXPECT_EQ(test::ReadFile(readOnly + "/old.zxp"), "previous");
    ::chmod(readOnly.c_str(), 0755);
}

TEST_F(AppCommandsTest, TheOpenCommandOpensReportsAndCancels) {
    MakeDocument();
    const std::string good = dir_ / "good.zxp";
    ASSERT_TRUE(window_->Commands()->SaveProjectTo(good));
    test::WriteFile(dir_ / "broken.zxp", "{\"app\": \"Zol");
    // One media is left here against two in good.zxp, so the count tells whether a project was
    // loaded or the current one was kept.
    Ed().doc.media.pop_back();
    Ed().doc.modified = true;

    Answer("", 1);  // cancelled
    CtrlO();
    RunDialog();
    EXPECT_TRUE(HasArg("--title=프로젝트 열기"));
    EXPECT_EQ(Ed().doc.media.size(), 1u);

    Answer(dir_ / "broken.zxp\n");
    CtrlO();
    RunDialog();
    EXPECT_EQ(Ed().doc.statusText, "프로젝트 열기 실패 — 문자열 잘림");
    EXPECT_EQ(Ed().doc.media.size(), 1u);
    EXPECT_TRUE(Ed().doc.modified);

    // Plants a waiting seek for media 10. The opened project also has a media with that id, so a
    // leftover seek would hit the wrong project.
    window_->Commands()->Pending().pos = 12;
    window_->Commands()->Pending().posMediaId = 10;
    Answer(good + "\n");
    CtrlO();
    RunDialog();
    EXPECT_EQ(Ed().doc.media.size(), 2u);
    EXPECT_EQ(Ed().doc.projectName, "good");
    EXPECT_FALSE(Ed().doc.modified);
    EXPECT_EQ(window_->Commands()->Pending().posMediaId, -1) << "opening drops pending actions";
    EXPECT_EQ(window_->Commands()->Pending().pos, -1);
}

TEST_F(AppCommandsTest, TheEditorTakesNoInputWhileADialogIsOpenButKeepsPainting) {
    MakeDocument();
    Ed().doc.ranges.clear();
    // Has to exist before the dialog starts, otherwise the script would finish at once.
    test::WriteFile(dir_ / "dialog/hold", "");
    Answer("", 1);
    CtrlO();
    ASSERT_TRUE(PumpUntil([&] { return DialogRan(); }));
    ASSERT_TRUE(window_->Dialogs()->IsOpen());
    Key(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_NONE);  // mark in
    // The baseline for the painting check: each round below asks for a repaint, and the counter
    // must grow while the dialog is still held.
    const uint64_t frames = window_->FramesDrawn();
    for (int i = 0; i < 5; ++i) {
        window_->Screen()->ctx->invalidate();
        Pump();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(window_->FramesDrawn(), frames);
    EXPECT_TRUE(Ed().doc.ranges[10].empty());

    ::unlink((dir_ / "dialog/hold").c_str());
    ASSERT_TRUE(PumpUntil([&] { return !window_->Dialogs()->IsOpen(); }));
    // The same key as before now has an effect, which shows that the dialog, not a dead shortcut,
    // blocked it the first time. The held dialog ended with code 1, a cancel, so the document is
    // still the one from the start.
    Key(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_NONE);
    Pump();
    EXPECT_FALSE(Ed().doc.ranges[10].empty()) << "input comes through again";
}

TEST_F(AppCommandsTest, TheChosenExportFolderIsRememberedAndBecomesTheDefault) {
    const std::string folder = dir_ / "내보내기 폴더";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ui::UIContext& ctx = *window_->Screen()->ctx;
    std::vector<std::string> answers;
    Answer("", 1);
    // A cancelled dialog still calls back, with an empty string, and must leave the remembered
    // folder unset.
    ctx.pickExportFolder([&](std::string f) { answers.push_back(f); });
    RunDialog();
    EXPECT_TRUE(HasArg("--directory"));
    EXPECT_TRUE(app::ReadSetting("LastExportDir").empty());
    Answer(folder + "\n");
    ctx.pickExportFolder([&](std::string f) { answers.push_back(f); });
    RunDialog();
    EXPECT_EQ(answers, (std::vector<std::string>{"", folder}));
    EXPECT_EQ(app::ReadSetting("LastExportDir"), folder);
    EXPECT_EQ(ctx.defaultExportFolder(), folder);
}

TEST_F(AppCommandsTest, TheCommandLineImportsAndActsOnceTheProbeArrives) {
    const std::string clip = dir_ / "클립 1.mp4";  // 2 s at 25 fps: the last frame at 1.96 s
    ASSERT_TRUE(test::MakeVideo(clip, 2.0, 25, false));
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);  // the clip is given by a relative path
    // Uses both ways of giving a value, a separate word and an equals sign.
    std::vector<std::string> args = {"zolvex", "--split", "4", "--pos=9999", "--", "클립 1.mp4"};
    std::vector<char*> argv;
    // The pointers refer into args, which must not change or go away before the call is over.
    for (std::string& a : args) argv.push_back(a.data());
    window_->HandleCommandLine(static_cast<int>(argv.size()), argv.data());
    // The working directory belongs to the whole process, so it is put back at once. The relative
    // name must have been resolved during the call, as the absolute path checked below shows.
    ASSERT_EQ(::chdir(old), 0);
    ASSERT_EQ(Ed().doc.media.size(), 1u);
    EXPECT_EQ(Ed().doc.media[0].path, clip);
    const int id = Ed().doc.media[0].id;
    ASSERT_TRUE(PumpUntil([&] { return Ed().doc.ranges[id].size() == 4; }));
    // 9999 lies past the end, so the position becomes half a frame before the last frame: 1.96 -
    // 0.02 = 1.94.
    EXPECT_NEAR(Ed().doc.sourcePos, 1.94, 0.005);
    EXPECT_EQ(window_->Commands()->Pending().posMediaId, -1);
}

TEST_F(AppCommandsTest, TheWindowKeepsPaintingWhileThePortalDialogIsOpen) {
    test::PrivateBus bus(dir_);
    ASSERT_TRUE(bus.Ok()) << "dbus-daemon";
    // Replaces the dead address from SetUp, so the portal answers here instead of zenity.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    test::FakePortal portal(bus.Address());
    ASSERT_TRUE(portal.Ok());
    portal.Hold(true);
    // The answer is prepared now but held back until Hold(false). %ED%95%9C is the UTF-8 form of 한
    // and %20 a space, so the import must receive decoded paths.
    portal.Answer(0, {"file:///m/%ED%95%9C%20a.mp4", "file:///m/b.MOV"});
    std::vector<std::vector<std::string>> imported;
    // Records the paths in place of a real import, as the files under /m do not exist.
    window_->Commands()->SetImporter([&](const std::vector<std::string>& p) {
        imported.push_back(p);
        return std::vector<int>{};
    });
    MakeDocument();
    Ed().doc.ranges.clear();

    window_->Screen()->ctx->pickMediaFiles([&](std::vector<std::string> paths) {
        if (!paths.empty()) window_->Screen()->ctx->importFiles(paths);
    });
    ASSERT_TRUE(PumpUntil([&] { return !portal.Calls().empty(); }));
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(portal.Calls()[0].parent.rfind("x11:", 0), 0u) << "the window is the parent";
    EXPECT_TRUE(portal.Calls()[0].multiple);

    const uint64_t frames = window_->FramesDrawn();
    for (int i = 0; i < 5; ++i) {
        window_->Screen()->ctx->invalidate();
        Pump();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(window_->FramesDrawn(), frames) << "the UI thread is not waiting on the dialog";
    Key(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_NONE);
    Pump();
    EXPECT_TRUE(Ed().doc.ranges[10].empty()) << "the editor takes no input meanwhile";
    EXPECT_TRUE(imported.empty());

    portal.Hold(false);
    // Only the released answer can trigger the import, which was still empty just before.
    ASSERT_TRUE(PumpUntil([&] { return !imported.empty(); }));
    EXPECT_EQ(imported[0], (std::vector<std::string>{"/m/한 a.mp4", "/m/b.MOV"}));
    EXPECT_FALSE(window_->Dialogs()->IsOpen());
}

}  // namespace
}  // namespace zx::platform
