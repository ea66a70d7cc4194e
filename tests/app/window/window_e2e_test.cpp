// The real application under an X server (its own Xvfb, else DISPLAY): it starts, shows a
// drawn frame, and ends in order with exit code 0 on a window close request and on SIGTERM or
// SIGINT; without a display it exits with 1. Each run gets its own HOME and XDG folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "window_e2e_support.h"

namespace {

using namespace zx::e2e;
using namespace std::chrono_literals;

// The display a test runs the application on: an X server of its own when Xvfb is there,
// else the one it was given; empty when there is none.
struct TestDisplay {
    explicit TestDisplay(const zx::test::TempDir& dir) {
        if (OnPath("Xvfb")) {
            server = std::make_unique<PrivateXServer>(dir);
            if (server->Ok()) name = server->Display();
            return;
        }
        const char* d = std::getenv("DISPLAY");
        if (d) name = d;
    }
    std::unique_ptr<PrivateXServer> server;
    std::string name;
};

void ExpectBannersAround(const std::string& log, int rc) {
    const std::string end = "===== Zolvex 종료 (rc=" + std::to_string(rc) + ") =====";
    const size_t start = log.find(kStartBanner);
    const size_t stop = log.find(end);
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(stop, std::string::npos) << log;
    EXPECT_LT(start, stop);
    // The closing banner is the last line.
    EXPECT_EQ(log.find('\n', stop), log.size() - 1) << log;
}

TEST(WindowE2E, DrawsAFrameAndClosesOnTheWindowCloseRequest) {
    zx::test::TempDir dir;
    const TestDisplay display(dir);
    if (display.name.empty()) GTEST_SKIP() << "no display";
    AppRun app(dir, {{"DISPLAY", display.name}});
    ASSERT_GT(app.Pid(), 0);
    ASSERT_TRUE(app.WaitForLog("첫 프레임 표시")) << app.Log();
    XClient x(display.name.c_str());
    ASSERT_NE(x.display(), nullptr);
    const Window w = x.WaitForWindow(app.Pid());
    ASSERT_NE(w, 0u) << "no window with the program's pid";
    int width = 0;
    int height = 0;
    // The editor screen's panels have several background colours; a blank or unpainted
    // window has one.
    size_t colours = 0;
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (colours < 3 && std::chrono::steady_clock::now() < end) {
        colours = x.DistinctColours(w, &width, &height);
        if (colours < 3) std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(colours, 3u);
    EXPECT_EQ(width, 1240);
    EXPECT_EQ(height, 784);

    x.SendCloseRequest(w);
    EXPECT_EQ(app.WaitExit(), 0);
    ExpectBannersAround(app.Log(), 0);
}

TEST(WindowE2E, ClickOnTheCloseButtonEndsTheRun) {
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool not installed";
    zx::test::TempDir dir;
    const TestDisplay display(dir);
    if (display.name.empty()) GTEST_SKIP() << "no display";
    // The click must reach the title bar, not the first-run guide.
    std::filesystem::create_directories(dir / "config/zolvex");
    zx::test::WriteFile(dir / "config/zolvex/settings.json", R"({"HideWelcomeGuide":"1"})");
    AppRun app(dir, {{"DISPLAY", display.name}});
    ASSERT_GT(app.Pid(), 0);
    ASSERT_TRUE(app.WaitForLog("첫 프레임 표시")) << app.Log();
    XClient x(display.name.c_str());
    const Window w = x.WaitForWindow(app.Pid());
    ASSERT_NE(w, 0u);
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(x.Geometry(w, &left, &top, &width, &height));
    // The close button is the right-most 46 × 46 DIPs of the title bar.
    AppRun::Options click;
    click.argv = {"xdotool",
                  "mousemove",
                  std::to_string(left + width - 23),
                  std::to_string(top + 23),
                  "sleep",
                  "0.2",
                  "mousedown",
                  "1",
                  "sleep",
                  "0.1",
                  "mouseup",
                  "1"};
    click.env = {{"DISPLAY", display.name}};
    click.logName = "xdotool.log";
    AppRun tool(dir, click, AppRun::WithOptions{});
    EXPECT_EQ(tool.WaitExit(), 0) << tool.Log();
    EXPECT_EQ(app.WaitExit(), 0);
    ExpectBannersAround(app.Log(), 0);
}

TEST(WindowE2E, TerminationSignalsCloseInOrderWithExitCodeZero) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        zx::test::TempDir dir;
        const TestDisplay display(dir);
        if (display.name.empty()) GTEST_SKIP() << "no display";
        AppRun app(dir, {{"DISPLAY", display.name}});
        ASSERT_GT(app.Pid(), 0);
        ASSERT_TRUE(app.WaitForLog("MainWindow 생성 완료")) << app.Log();
        kill(app.Pid(), sig);
        EXPECT_EQ(app.WaitExit(), 0);
        const std::string log = app.Log();
        ExpectBannersAround(log, 0);
        EXPECT_NE(log.find("종료 시그널 수신"), std::string::npos) << log;
    }
}

TEST(WindowE2E, ScaleVariableSizesTheWindowInPixels) {
    zx::test::TempDir dir;
    const TestDisplay display(dir);
    if (display.name.empty()) GTEST_SKIP() << "no display";
    AppRun app(dir, {{"ZOLVEX_SCALE", "1.5"}, {"DISPLAY", display.name}});
    ASSERT_GT(app.Pid(), 0);
    ASSERT_TRUE(app.WaitForLog("첫 프레임 표시")) << app.Log();
    const std::string log = app.Log();
    EXPECT_NE(log.find("MainWindow 생성 완료 (dpi=144, 커스텀 크롬)"), std::string::npos) << log;
    EXPECT_NE(log.find("첫 프레임 표시 (1860x1176 px)"), std::string::npos) << log;
    kill(app.Pid(), SIGTERM);
    EXPECT_EQ(app.WaitExit(), 0);
}

TEST(WindowE2E, WithoutADisplayTheStartFailsWithExitCodeOne) {
    zx::test::TempDir dir;
    AppRun app(dir, {{"SDL_VIDEODRIVER", "x11"}}, {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_GT(app.Pid(), 0);
    EXPECT_EQ(app.WaitExit(), 1);
    const std::string log = app.Log();
    EXPECT_NE(log.find("메인 윈도우 생성 실패"), std::string::npos) << log;
    ExpectBannersAround(log, 1);
    EXPECT_EQ(log.find("MainWindow 생성 완료"), std::string::npos) << log;
}

TEST(WindowE2E, HelpPrintsTheUsageAndExitsWithoutOpeningAWindow) {
    // No display at all: a help request must not need one.
    const zx::test::ProgramResult r =
        zx::test::RunProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                              "SDL_VIDEODRIVER=x11", ZX_ZOLVEX_PATH, "a.mp4", "--help"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("usage: zolvex ", 0), 0u) << r.out;
    EXPECT_EQ(r.err.find("Zolvex 시작"), std::string::npos) << r.err;
}

}  // namespace
