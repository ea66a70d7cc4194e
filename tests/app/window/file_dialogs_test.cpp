// The file dialogs against a fake portal on a private session bus and fake dialog programs on
// PATH: what each kind of request asks for, what comes back (paths with spaces and Korean
// letters, several files, a folder, a cancel), the fallback order, and the answer arriving on
// the UI side through the message queue.
#include "app/window/file_dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/base/message_queue.h"
#include "app/window/app_commands.h"
#include "fake_portal.h"
#include "support/test_support.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;

// Prints the lines of $FAKE_ANSWER and exits with $FAKE_CODE; records its arguments.
constexpr const char* kFakeProgram = R"(#!/bin/sh
printf '%s\0' "$@" > "$FAKE_ARGS"
printf '%s' "$FAKE_ANSWER"
exit "${FAKE_CODE:-0}"
)";

// Checks the exact command lines without starting a program. Letters in a glob become two-case
// sets and digits stay as they are, so mp4 turns into *.[mM][pP]4.
TEST(DialogArgvTest, ZenityAndKdialogGetEachKindOfRequest) {
    // The kdialog command lines start in the home directory, so it is fixed to make the expected
    // paths the same everywhere.
    setenv("HOME", "/home/u", 1);
    DialogRequest media = MediaOpenRequest();
    // Keeps the first two of the four filter groups, which is enough to show that each group
    // becomes an option of its own.
    media.filters.resize(2);
    const std::vector<std::string> zenityMedia = {
        "zenity",
        "--file-selection",
        "--title=미디어 가져오기",
        "--multiple",
        "--separator=\n",
        "--file-filter=미디어 파일 | *.[mM][pP]4 *.[mM][oO][vV] *.[mM][kK][vV] *.[aA][vV][iI] "
        "*.[wW][eE][bB][mM] *.[mM]4[vV] *.[tT][sS] *.[mM][tT][sS] *.[mM]2[tT][sS] *.[mM]4[aA] "
        "*.[mM][pP]3 *.[wW][aA][vV] *.[aA][aA][cC] *.[fF][lL][aA][cC] *.[oO][gG][gG] "
        "*.[oO][pP][uU][sS] *.[wW][mM][aA]",
        "--file-filter=동영상 파일 | *.[mM][pP]4 *.[mM][oO][vV] *.[mM][kK][vV] *.[aA][vV][iI] "
        "*.[wW][eE][bB][mM] *.[mM]4[vV] *.[tT][sS] *.[mM][tT][sS] *.[mM]2[tT][sS]",
    };
    EXPECT_EQ(ZenityArgv(media), zenityMedia);
    // The suggested name gains the project extension, and zenity receives it without a directory.
    EXPECT_EQ(ZenityArgv(ProjectSaveRequest("여행")),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=프로젝트 저장",
                                        "--save", "--confirm-overwrite", "--filename=여행.zxp",
                                        "--file-filter=졸벡스 프로젝트 | *.[zZ][xX][pP]"}));
    EXPECT_EQ(ZenityArgv(ExportFolderRequest()),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=저장 폴더 선택",
                                        "--directory"}));
    // The two programs order a filter differently: kdialog wants "globs|label", zenity "label |
    // globs".
    EXPECT_EQ(KdialogArgv(ProjectOpenRequest()),
              (std::vector<std::string>{"kdialog", "--title", "프로젝트 열기", "--getopenfilename",
                                        "/home/u/", "*.[zZ][xX][pP]|졸벡스 프로젝트"}));
    // Unlike zenity, kdialog gets the suggested name joined to the home directory.
    EXPECT_EQ(KdialogArgv(ProjectSaveRequest("a")),
              (std::vector<std::string>{"kdialog", "--title", "프로젝트 저장", "--getsavefilename",
                                        "/home/u/a.zxp", "*.[zZ][xX][pP]|졸벡스 프로젝트"}));
    EXPECT_EQ(KdialogArgv(ExportFolderRequest()),
              (std::vector<std::string>{"kdialog", "--title", "저장 폴더 선택",
                                        "--getexistingdirectory", "/home/u/"}));
    DialogRequest several = ProjectOpenRequest();
    several.multiple = true;
    // Index 3 is the first place after the program name, "--title" and the title itself.
    EXPECT_EQ(KdialogArgv(several)[3], "--multiple");
    EXPECT_EQ(KdialogArgv(several)[4], "--separate-output");
    EXPECT_EQ(WithProjectExtension("/p/Trip"), "/p/Trip.zxp");
    // Neither the dot in the directory p.d nor the leading dot of .hidden counts as the start of
    // an extension, so .zxp is still added.
    EXPECT_EQ(WithProjectExtension("/p.d/.hidden"), "/p.d/.hidden.zxp");
    EXPECT_EQ(WithProjectExtension("/p/Trip.zxp"), "/p/Trip.zxp");
}

// Gives each test a temporary directory with fake dialog programs, a PATH that leads only there
// and a session bus address that reaches nothing. A test that wants a bus starts one and overrides
// the address.
class DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir((dir_ / "bin").c_str(), 0755), 0);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        // PATH holds the fake programs and the bus daemon only: a dialog program installed on
        // the machine must never open a real window and wait for a user here.
        ASSERT_EQ(::mkdir((dir_ / "tools").c_str(), 0755), 0);
        // Searched on the saved PATH, since the new one holds nothing but this link and the fakes.
        const std::string daemon = OnOldPath("dbus-daemon");
        if (!daemon.empty()) ::symlink(daemon.c_str(), (dir_ / "tools/dbus-daemon").c_str());
        // The slash binds before the plus, so this yields "<dir>/bin:<dir>/tools".
        setenv("PATH", (dir_ / "bin:" + dir_ / "tools").c_str(), 1);
        setenv("FAKE_ARGS", (dir_ / "args").c_str(), 1);
        // No socket exists at this path, so a test without its own bus falls through to the
        // programs and cannot reach a portal of the machine.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ / "none").c_str(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

    // Walks the saved PATH entry by entry and returns the first executable match, or an empty
    // string. For ":/usr/bin" the first entry has start and end 0 and is skipped; the second spans
    // 1 to 9 and gives "/usr/bin/" plus the name. The next start, 10, is past the size and ends
    // the loop.
    std::string OnOldPath(const std::string& name) const {
        size_t start = 0;
        while (start <= oldPath_.size()) {
            const size_t end = std::min(oldPath_.find(':', start), oldPath_.size());
            const std::string file = oldPath_.substr(start, end - start) + "/" + name;
            if (end > start && ::access(file.c_str(), X_OK) == 0) return file;
            start = end + 1;
        }
        return {};
    }
    // Installs the recording script under the given name. Without the execute bit it could not be
    // started as a program.
    void Program(const std::string& name) {
        test::WriteFile(dir_ / "bin/" + name, kFakeProgram);
        ASSERT_EQ(::chmod((dir_ / "bin/" + name).c_str(), 0755), 0);
    }
    // Arguments of the latest fake run, without the program name. The script ends each with a NUL,
    // which no argument can contain, so spaces and newlines inside them survive.
    std::vector<std::string> Args() {
        const std::string all = test::ReadFile(dir_ / "args");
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
    // Runs the dialog to its end on the calling thread, with a stop flag that is never raised.
    DialogPaths Run(const DialogRequest& r) {
        std::atomic<bool> stop{false};
        return RunDialog(r, stop);
    }

    test::TempDir dir_;
    std::string oldPath_;
};

TEST_F(DialogsTest, ThePortalAnswersEveryKindOfRequest) {
    test::PrivateBus bus(dir_);
    ASSERT_TRUE(bus.Ok()) << "dbus-daemon";
    // Must follow the start of the bus, as its address is known only then; it replaces the dead
    // address from SetUp.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    test::FakePortal portal(bus.Address());
    ASSERT_TRUE(portal.Ok());
    Program("zenity");  // present, but the portal comes first

    DialogRequest media = MediaOpenRequest();
    media.parentWindow = "x11:4a0001";
    // The URIs are percent-encoded UTF-8: %20 has to come back as a space and %EC%98%81 as one
    // Korean letter, with the file order kept.
    portal.Answer(
        0, {"file:///srv/%EC%98%81%EC%83%81%20%ED%8F%B4%EB%8D%94/a%20b.MP4", "file:///srv/c.mkv"});
    EXPECT_EQ(Run(media), (DialogPaths{"/srv/영상 폴더/a b.MP4", "/srv/c.mkv"}));

    portal.Answer(0, {"file:///home/u/%ED%94%84%EB%A1%9C%EC%A0%9D%ED%8A%B8.zxp"});
    // The result is the file the portal names, not the name suggested in the request.
    EXPECT_EQ(Run(ProjectSaveRequest("새 프로젝트_01")), (DialogPaths{"/home/u/프로젝트.zxp"}));

    portal.Answer(0, {"file:///home/u/Videos/out%20dir"});
    EXPECT_EQ(Run(ExportFolderRequest()), (DialogPaths{"/home/u/Videos/out dir"}));

    portal.Answer(0, {"https://example.com/x.mp4"});  // not a local file
    EXPECT_TRUE(Run(ProjectOpenRequest()).empty());
    portal.Answer(1, {});
    EXPECT_TRUE(Run(ProjectOpenRequest()).empty());

    const std::vector<test::FakePortal::Call> calls = portal.Calls();
    // One call for each Run above, including the cancelled one and the one with a web address:
    // neither is asked again.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].method, "OpenFile");
    EXPECT_EQ(calls[0].parent, "x11:4a0001");
    EXPECT_EQ(calls[0].title, "미디어 가져오기");
    EXPECT_TRUE(calls[0].multiple);
    EXPECT_FALSE(calls[0].directory);
    EXPECT_EQ(calls[0].filterLabels,
              (std::vector<std::string>{"미디어 파일", "동영상 파일", "오디오 파일", "모든 파일"}));
    EXPECT_EQ(calls[0].filterPatterns[1].front(), "*.[mM][pP]4");
    EXPECT_EQ(calls[0].filterPatterns[3], (std::vector<std::string>{"*"}));
    EXPECT_EQ(calls[1].method, "SaveFile");
    EXPECT_EQ(calls[1].currentName, "새 프로젝트_01.zxp");
    EXPECT_EQ(calls[1].filterPatterns, (std::vector<std::vector<std::string>>{{"*.[zZ][xX][pP]"}}));
    // A folder is requested through OpenFile with the directory option, and without filters.
    EXPECT_EQ(calls[2].method, "OpenFile");
    EXPECT_TRUE(calls[2].directory);
    EXPECT_TRUE(calls[2].filterLabels.empty());
    EXPECT_FALSE(calls[3].multiple);
    // The fake zenity writes this file whenever it starts, so its absence shows that an empty
    // portal answer does not lead to a second dialog.
    EXPECT_FALSE(test::FileExists(dir_ / "args")) << "zenity was not asked";
}

TEST_F(DialogsTest, WithoutThePortalZenityThenKdialogThenACancel) {
    // A bus without a portal on it.
    test::PrivateBus bus(dir_);
    ASSERT_TRUE(bus.Ok());
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);

    // Only kdialog exists at this point, so the search has to pass both the portal and zenity.
    Program("kdialog");
    setenv("FAKE_ANSWER", "/m/첫 번째.mp4\n/m/b c.mov\n", 1);
    // The output is split at newlines only: spaces stay in the names, and the final newline adds
    // no empty third path.
    EXPECT_EQ(Run(MediaOpenRequest()), (DialogPaths{"/m/첫 번째.mp4", "/m/b c.mov"}));
    // The first argument tells which program ran: kdialog starts with --title, zenity with
    // --file-selection.
    EXPECT_EQ(Args().at(0), "--title");

    // With both programs installed, zenity is preferred.
    Program("zenity");
    setenv("FAKE_ANSWER", "/m/z.mp4\n", 1);
    EXPECT_EQ(Run(MediaOpenRequest()), (DialogPaths{"/m/z.mp4"}));
    EXPECT_EQ(Args().at(0), "--file-selection");

    // The script still prints /m/z.mp4, so the empty result shows that the exit code outweighs the
    // output.
    setenv("FAKE_CODE", "1", 1);  // the user cancelled
    EXPECT_TRUE(Run(MediaOpenRequest()).empty());
    unsetenv("FAKE_CODE");

    ::unlink((dir_ / "bin/zenity").c_str());
    ::unlink((dir_ / "bin/kdialog").c_str());
    // Both fakes are gone and the tools directory is dropped too, so no dialog program can be
    // found.
    setenv("PATH", (dir_ / "bin").c_str(), 1);
    test::LogCapture log;
    EXPECT_TRUE(Run(ExportFolderRequest()).empty());
    int warnings = 0;
    for (const std::string& line : log.Lines())
        warnings += line.find("파일 대화상자 없음") != std::string::npos;
    // Exactly one line: the failure must be reported, and not once per program tried.
    EXPECT_EQ(warnings, 1);
    unsetenv("FAKE_ANSWER");
}

// SetUp's dead bus address sends the request to the fake zenity. The dialog's thread only posts a
// message; the completion runs when the owner of the queue passes that message to Handle.
TEST_F(DialogsTest, TheAnswerComesBackThroughTheQueueOnce) {
    Program("zenity");
    setenv("FAKE_ANSWER", "/m/a.mp4\n", 1);
    // Declared before the dialogs, so it outlives the object that holds a pointer to it.
    app::MessageQueue queue;
    FileDialogs dialogs(&queue);
    std::vector<DialogPaths> answers;
    ASSERT_TRUE(dialogs.Show(MediaOpenRequest(), [&](DialogPaths p) { answers.push_back(p); }));
    EXPECT_TRUE(dialogs.IsOpen());
    // Refused while the first request is open, and the refused completion must never run, even
    // later.
    EXPECT_FALSE(dialogs.Show(MediaOpenRequest(), [&](DialogPaths) { ADD_FAILURE(); }))
        << "one dialog at a time";
    auto m = queue.WaitTake(10s);
    ASSERT_TRUE(m);
    EXPECT_TRUE(answers.empty()) << "nothing runs on the dialog thread";
    EXPECT_TRUE(dialogs.Handle(*m));
    EXPECT_FALSE(dialogs.IsOpen());
    EXPECT_EQ(answers, (std::vector<DialogPaths>{{"/m/a.mp4"}}));
    // The message is still recognised as a dialog answer, hence true, but its completion has
    // already been used.
    EXPECT_TRUE(dialogs.Handle(*m));  // a repeated answer runs nothing
    EXPECT_EQ(answers.size(), 1u);
    unsetenv("FAKE_ANSWER");
}

TEST_F(DialogsTest, StoppingEndsAnOpenDialogWithoutItsCompletion) {
    test::WriteFile(dir_ / "bin/zenity", "#!/bin/sh\nsleep 30\n");
    ASSERT_EQ(::chmod((dir_ / "bin/zenity").c_str(), 0755), 0);
    test::PrivateBus bus(dir_);
    ASSERT_TRUE(bus.Ok());
    // The same bus serves both rounds: first with no portal on it, so the request goes to zenity,
    // then with one. The portal is destroyed at the end of its round.
    for (const bool portalThere : {false, true}) {
        SCOPED_TRACE(portalThere ? "portal" : "zenity");
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
        std::unique_ptr<test::FakePortal> portal;
        if (portalThere) {
            portal = std::make_unique<test::FakePortal>(bus.Address());
            ASSERT_TRUE(portal->Ok());
            // Set before Show, so the request is accepted but gets no Response and stays open
            // until Stop.
            portal->Hold(true);
        }
        app::MessageQueue queue;
        FileDialogs dialogs(&queue);
        bool ran = false;
        ASSERT_TRUE(dialogs.Show(ProjectOpenRequest(), [&](DialogPaths) { ran = true; }));
        std::this_thread::sleep_for(300ms);  // the dialog is up
        const auto start = std::chrono::steady_clock::now();
        dialogs.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_FALSE(dialogs.IsOpen());
        while (auto m = queue.TryTake()) dialogs.Handle(*m);
        // Checked after the queue has been drained, so an answer posted around the time of the
        // stop must not reach the completion either.
        EXPECT_FALSE(ran);
        if (portal) {
            // Shows that the request did reach the portal before the stop; otherwise this round
            // could pass without any dialog having been asked for.
            EXPECT_EQ(portal->Calls().size(), 1u);
        }
    }
}

}  // namespace
}  // namespace zx::platform
