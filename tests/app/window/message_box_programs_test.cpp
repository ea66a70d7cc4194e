// The update check's message boxes through fake dialog programs on PATH: what each program is
// asked, how its exit becomes the answer, the order zenity then kdialog, no program at all,
// and an abort that ends a box nobody answers.
#include "app/window/message_box_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/test_support.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;
using update::BoxKind;
using update::UpdateBox;

// In order: the label for yes, the label for no, and the single button of the boxes that only
// inform. The expected arguments below show which label each kind takes.
const BoxLabels kLabels{"예", "아니요", "확인"};

// Whole argument vectors are compared, so an added, missing or reordered argument fails. The line
// break in the text stays inside one argument.
TEST(BoxArgvTest, EachKindForZenityAndKdialog) {
    const UpdateBox ask{BoxKind::Question, "업데이트", "새 버전이 있습니다.\n지금?"};
    EXPECT_EQ(ZenityBoxArgv(ask, kLabels),
              (std::vector<std::string>{"zenity", "--question", "--title=업데이트",
                                        "--text=새 버전이 있습니다.\n지금?", "--no-markup",
                                        "--ok-label=예", "--cancel-label=아니요"}));
    EXPECT_EQ(KdialogBoxArgv(ask, kLabels),
              (std::vector<std::string>{"kdialog", "--title", "업데이트", "--yesno",
                                        "새 버전이 있습니다.\n지금?", "--yes-label", "예",
                                        "--no-label", "아니요"}));
    // Only zenity's arguments carry the third label for these kinds; kdialog's end with the text.
    const struct {
        BoxKind kind;
        const char* zenity;
        const char* kdialog;
    } kinds[] = {{BoxKind::Information, "--info", "--msgbox"},
                 {BoxKind::Warning, "--warning", "--sorry"},
                 {BoxKind::Error, "--error", "--error"}};
    for (const auto& k : kinds) {
        // Characters that mean something in markup must reach both programs unchanged, and
        // --no-markup makes zenity show them literally.
        const UpdateBox box{k.kind, "업데이트", "<b>5 & 6</b>"};
        EXPECT_EQ(
            ZenityBoxArgv(box, kLabels),
            (std::vector<std::string>{"zenity", k.zenity, "--title=업데이트", "--text=<b>5 & 6</b>",
                                      "--no-markup", "--ok-label=확인"}));
        EXPECT_EQ(KdialogBoxArgv(box, kLabels),
                  (std::vector<std::string>{"kdialog", "--title", "업데이트", k.kdialog,
                                            "<b>5 & 6</b>"}));
    }
}

class BoxProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir((dir_ / "bin").c_str(), 0755), 0);
        const char* path = std::getenv("PATH");
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        oldPath_ = path ? path : "";
        // Only the fakes: a dialog program of the machine must never wait for a user here.
        setenv("PATH", (dir_ / "bin").c_str(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

    // A program that records its first two arguments and exits with `code` (after `seconds`).
    void Program(const std::string& name, int code, int seconds = 0) {
        const std::string file = dir_ / ("bin/" + name);
        // PATH holds only the fakes, so the script names /bin/sleep in full. Calls are appended,
        // while a second Program with the same name replaces the script: Program("kdialog", 1)
        // after Program("kdialog", 0) changes the exit code and keeps the earlier record.
        test::WriteFile(file, "#!/bin/sh\necho \"" + name + " $1 $2\" >> " + (dir_ / "calls") +
                                  "\n/bin/sleep " + std::to_string(seconds) + "\nexit " +
                                  std::to_string(code) + "\n");
        ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
    }
    std::string Calls() { return test::ReadFile(dir_ / "calls"); }

    test::TempDir dir_;
    std::string oldPath_;
    // Set by a second thread while ShowBoxWithProgram runs, hence atomic.
    std::atomic<bool> abort_{false};
};

// The steps build on each other: an empty directory, then kdialog alone, then zenity beside a
// kdialog that still exits with 1.
TEST_F(BoxProgramTest, ZenityFirstThenKdialogAndTheExitIsTheAnswer) {
    const UpdateBox ask{BoxKind::Question, "업데이트", "지금?"};
    EXPECT_EQ(ShowBoxWithProgram(ask, kLabels, abort_), BoxAnswer::Unavailable);

    Program("kdialog", 0);
    EXPECT_EQ(ShowBoxWithProgram(ask, kLabels, abort_), BoxAnswer::Yes);
    Program("kdialog", 1);
    EXPECT_EQ(ShowBoxWithProgram(ask, kLabels, abort_), BoxAnswer::No);
    EXPECT_EQ(Calls(), "kdialog --title 업데이트\nkdialog --title 업데이트\n");

    Program("zenity", 1);
    EXPECT_EQ(ShowBoxWithProgram(ask, kLabels, abort_), BoxAnswer::No);
    Program("zenity", 0);
    EXPECT_EQ(ShowBoxWithProgram(ask, kLabels, abort_), BoxAnswer::Yes);
    // Still just two kdialog lines: zenity's exit of 1 counts as the answer No and does not lead
    // on to kdialog.
    EXPECT_EQ(Calls(),
              "kdialog --title 업데이트\nkdialog --title 업데이트\n"
              "zenity --question --title=업데이트\nzenity --question --title=업데이트\n");
}

TEST_F(BoxProgramTest, AnAbortEndsABoxNobodyAnswers) {
    // Sleeps 30 s, well past the 10 s limit checked below, so waiting for the program to finish by
    // itself would fail the test.
    Program("zenity", 0, 30);
    // ShowBoxWithProgram blocks the test's thread, so the flag has to come from another one.
    std::thread aborter([this] {
        std::this_thread::sleep_for(200ms);
        abort_ = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const BoxAnswer answer = ShowBoxWithProgram(
        {BoxKind::Information, "업데이트", "현재 최신 버전입니다."}, kLabels, abort_);
    // Joined before the fixture goes away, since the thread writes to it, and destroying a
    // joinable std::thread would terminate the process.
    aborter.join();
    EXPECT_EQ(answer, BoxAnswer::No);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace zx::platform
