// The window chrome with a window manager: on its own Xvfb with openbox, a drag on the caption
// moves the window, a drag on the corner resizes it (never below the minimum size) and the new
// size is painted, and a double click on the caption maximises and restores it. Moving and
// resizing are the window manager's work, started from the application's hit test; the title
// bar's maximise button maximises and restores it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "window_e2e_support.h"

namespace {

using namespace zx::e2e;
using namespace std::chrono_literals;

struct Geom {
    int x = 0, y = 0, w = 0, h = 0;
};

class WindowManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "openbox", "xdotool"}) {
            if (!OnPath(tool)) GTEST_SKIP() << tool << " not installed";
        }
        server_ = std::make_unique<PrivateXServer>(dir_);
        ASSERT_TRUE(server_->Ok()) << server_->Log();
        display_ = server_->Display();

        AppRun::Options wo;
        wo.argv = {"openbox", "--sm-disable"};
        wo.env = {{"DISPLAY", display_}};
        wo.logName = "openbox.log";
        wm_ = std::make_unique<AppRun>(dir_, wo, AppRun::WithOptions{});
        x_ = std::make_unique<XClient>(display_.c_str());
        ASSERT_NE(x_->display(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return x_->WindowManagerRunning(); })) << wm_->Log();
    }

    template <class F>
    static bool WaitFor(F condition) {
        const auto end = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < end) {
            if (condition()) return true;
            std::this_thread::sleep_for(25ms);
        }
        return condition();
    }

    // Runs xdotool on the test's display and waits for it.
    void Xdotool(std::vector<std::string> args) {
        AppRun::Options o;
        o.argv = {"xdotool"};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.env = {{"DISPLAY", display_}};
        o.logName = "xdotool.log";
        AppRun run(dir_, o, AppRun::WithOptions{});
        ASSERT_EQ(run.WaitExit(), 0) << run.Log();
    }

    // Press, move in two steps, and hold the button until the window manager has followed:
    // on a loaded machine the move may start only after the pointer got there, and the window
    // manager moves the window on motion only, so meanwhile the pointer is nudged in place.
    // Released at the end either way; says whether it followed.
    template <class F>
    bool Drag(int x, int y, int dx, int dy, F followed) {
        Xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.3", "mousedown",
                 "1", "sleep", "0.4", "mousemove", std::to_string(x + dx / 2),
                 std::to_string(y + dy / 2), "sleep", "0.2", "mousemove", std::to_string(x + dx),
                 std::to_string(y + dy), "sleep", "0.2"});
        const auto end = std::chrono::steady_clock::now() + kStartLimit;
        bool done = followed();
        while (!done && std::chrono::steady_clock::now() < end) {
            Xdotool({"mousemove_relative", "1", "0", "sleep", "0.05", "mousemove_relative", "--",
                     "-1", "0", "sleep", "0.25"});
            done = followed();
        }
        Xdotool({"mouseup", "1", "sleep", "0.2"});
        return done && followed();
    }

    // At a person's pace: each press is held briefly, so the window manager's move started by
    // the first press has ended before the second one.
    void DoubleClick(int x, int y) {
        Xdotool({"mousemove",
                 std::to_string(x),
                 std::to_string(y),
                 "sleep",
                 "0.3",
                 "mousedown",
                 "1",
                 "sleep",
                 "0.06",
                 "mouseup",
                 "1",
                 "sleep",
                 "0.12",
                 "mousedown",
                 "1",
                 "sleep",
                 "0.06",
                 "mouseup",
                 "1",
                 "sleep",
                 "0.3"});
    }

    void Click(int x, int y) {
        Xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.3", "mousedown",
                 "1", "sleep", "0.1", "mouseup", "1", "sleep", "0.2"});
    }

    // Waits for the window to take the size; on failure says the size it has.
    ::testing::AssertionResult ReachesSize(Window w, int width, int height) {
        if (WaitFor([&] {
                const Geom g = GeometryOf(w);
                return g.w == width && g.h == height;
            })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << GeometryOf(w).w << "x" << GeometryOf(w).h;
    }

    Geom GeometryOf(Window w) {
        Geom g;
        x_->Geometry(w, &g.x, &g.y, &g.w, &g.h);
        return g;
    }

    zx::test::TempDir dir_;
    std::unique_ptr<PrivateXServer> server_;
    std::unique_ptr<AppRun> wm_;
    std::unique_ptr<XClient> x_;
    std::string display_;
};

TEST_F(WindowManagerTest, CaptionMovesCornerResizesAndDoubleClickOrButtonMaximises) {
    AppRun app(dir_, {{"DISPLAY", display_}});
    ASSERT_TRUE(app.WaitForLog("첫 프레임 표시")) << app.Log();
    const Window w = x_->WaitForWindow(app.Pid());
    ASSERT_NE(w, 0u);
    Geom g0;
    ASSERT_TRUE(WaitFor([&] {
        g0 = GeometryOf(w);
        return g0.w == 1240 && g0.h == 784;
    }));

    // The empty part of the title bar (between the undo group and the export button) is the
    // caption.
    auto near = [](int v, int want) { return std::abs(v - want) <= 3; };
    Geom g1;
    EXPECT_TRUE(Drag(g0.x + 760, g0.y + 20, 80, 60,
                     [&] {
                         g1 = GeometryOf(w);
                         return near(g1.x - g0.x, 80) && near(g1.y - g0.y, 60);
                     }))
        << "moved by " << g1.x - g0.x << "," << g1.y - g0.y;
    g1 = GeometryOf(w);
    EXPECT_NEAR(g1.x - g0.x, 80, 3);
    EXPECT_NEAR(g1.y - g0.y, 60, 3);
    EXPECT_EQ(g1.w, 1240);

    // The bottom-right corner resizes; the grown window is painted to its new edges.
    Geom g2;
    EXPECT_TRUE(Drag(g1.x + g1.w - 3, g1.y + g1.h - 3, 100, 50,
                     [&] {
                         g2 = GeometryOf(w);
                         return near(g2.w, 1340) && near(g2.h, 834);
                     }))
        << "resized to " << g2.w << "x" << g2.h;
    g2 = GeometryOf(w);
    EXPECT_NEAR(g2.w, 1340, 3);
    EXPECT_NEAR(g2.h, 834, 3);
    const std::string resized = "OnResize " + std::to_string(g2.w) + "x" + std::to_string(g2.h);
    EXPECT_TRUE(app.WaitForLog(resized)) << app.Log();
    EXPECT_GE(x_->DistinctColours(w), 3u);

    // Dragging the corner far inward stops at the minimum size.
    Drag(g2.x + g2.w - 3, g2.y + g2.h - 3, -300, -300, [&] {
        const Geom g = GeometryOf(w);
        return g.w == 1240 && g.h == 784;
    });
    EXPECT_TRUE(ReachesSize(w, 1240, 784));

    // A double click on the caption maximises; another one restores.
    const Geom g3 = GeometryOf(w);
    DoubleClick(g3.x + 760, g3.y + 20);
    EXPECT_TRUE(ReachesSize(w, 1600, 1200));
    const Geom g4 = GeometryOf(w);
    DoubleClick(g4.x + 760, g4.y + 20);
    EXPECT_TRUE(ReachesSize(w, 1240, 784));

    // The title bar's maximise button does the same, on release.
    const Geom g5 = GeometryOf(w);
    Click(g5.x + g5.w - 69, g5.y + 23);
    EXPECT_TRUE(ReachesSize(w, 1600, 1200));
    const Geom g6 = GeometryOf(w);
    Click(g6.x + g6.w - 69, g6.y + 23);
    EXPECT_TRUE(ReachesSize(w, 1240, 784));

    x_->SendCloseRequest(w);
    EXPECT_EQ(app.WaitExit(), 0);
    EXPECT_NE(app.Log().find("===== Zolvex 종료 (rc=0) ====="), std::string::npos);
}

}  // namespace
