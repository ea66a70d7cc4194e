// The first frame fills the window at every interface scale, with and without a window
// manager: the window is sized for the scale before anything draws into it, so no start shows
// the interface shifted up with a black band below it. Several starts per scale, since a
// size that reaches the renderer late depends on timing.
#include <gtest/gtest.h>

#include <cmath>

#include "window_e2e_support.h"

namespace {

using namespace zx::e2e;
using namespace std::chrono_literals;

constexpr int kStartsPerScale = 3;

// A window read while it is being resized fails with BadMatch; the read returns nothing and is
// tried again instead of ending the test.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

struct Probe {
    bool ok = false;
    int width = 0;
    int height = 0;
    unsigned long top = 0;     // a point in the title bar
    unsigned long bottom = 0;  // a point in the footer, just above the bottom edge
};

// Starts the application on `display` at `scale`, waits for its first frame and reads
// two points given in DIPs from the window's top and bottom edges.
Probe StartAndProbe(const zx::test::TempDir& dir, const std::string& display,
                    const std::string& scale) {
    Probe p;
    XSetErrorHandler(IgnoreXErrors);
    AppRun app(dir, {{"DISPLAY", display}, {"ZOLVEX_SCALE", scale}});
    if (app.Pid() <= 0 || !app.WaitForLog("첫 프레임 표시")) {
        ADD_FAILURE() << app.Log();
        return p;
    }
    XClient x(display.c_str());
    const Window w = x.WaitForWindow(app.Pid());
    if (w == 0) {
        ADD_FAILURE() << "no window";
        return p;
    }
    // The frame is on screen when its log line is written; any late window event gets time
    // to arrive, since a frame that is wrong stays wrong until the next resize.
    std::this_thread::sleep_for(500ms);
    int left0 = 0;
    int top0 = 0;
    if (!x.Geometry(w, &left0, &top0, &p.width, &p.height)) {
        ADD_FAILURE() << "no geometry";
        return p;
    }
    const double s = std::stod(scale);
    const int left = static_cast<int>(std::lround(12 * s));
    p.ok = x.Pixel(w, left, static_cast<int>(std::lround(6 * s)), &p.top) &&
           x.Pixel(w, left, p.height - 1 - static_cast<int>(std::lround(4 * s)), &p.bottom);
    x.SendCloseRequest(w);
    EXPECT_EQ(app.WaitExit(), 0);
    return p;
}

void ExpectFirstFramesFillTheWindow(const zx::test::TempDir& dir, const std::string& display) {
    const Probe reference = StartAndProbe(dir, display, "1");
    ASSERT_TRUE(reference.ok);
    ASSERT_NE(reference.bottom, 0u) << "the footer is not black at scale 1";
    for (const char* scale : {"1", "1.25", "1.5", "2"}) {
        const double s = std::stod(scale);
        for (int i = 0; i < kStartsPerScale; ++i) {
            SCOPED_TRACE(std::string("scale ") + scale + ", start " + std::to_string(i + 1));
            const Probe p = StartAndProbe(dir, display, scale);
            ASSERT_TRUE(p.ok);
            EXPECT_EQ(p.width, std::lround(1240 * s));
            EXPECT_EQ(p.height, std::lround(784 * s));
            EXPECT_EQ(p.top, reference.top) << std::hex << p.top;
            EXPECT_EQ(p.bottom, reference.bottom) << std::hex << p.bottom;
        }
    }
}

TEST(WindowScaleE2E, FirstFrameFillsTheWindowAtEveryScale) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb not installed";
    zx::test::TempDir dir;
    PrivateXServer server(dir, "3000x2000x24");
    ASSERT_TRUE(server.Ok()) << server.Log();
    ExpectFirstFramesFillTheWindow(dir, server.Display());
}

TEST(WindowScaleE2E, FirstFrameFillsTheWindowUnderAWindowManager) {
    for (const char* tool : {"Xvfb", "openbox"}) {
        if (!OnPath(tool)) GTEST_SKIP() << tool << " not installed";
    }
    zx::test::TempDir dir;
    PrivateXServer server(dir, "3000x2000x24");
    ASSERT_TRUE(server.Ok()) << server.Log();
    AppRun::Options wo;
    wo.argv = {"openbox", "--sm-disable"};
    wo.env = {{"DISPLAY", server.Display()}};
    wo.logName = "openbox.log";
    AppRun wm(dir, wo, AppRun::WithOptions{});
    XClient x(server.Display().c_str());
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (!x.WindowManagerRunning() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(25ms);
    }
    ASSERT_TRUE(x.WindowManagerRunning()) << wm.Log();
    ExpectFirstFramesFillTheWindow(dir, server.Display());
}

}  // namespace
