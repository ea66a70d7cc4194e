// The real application under an X server (DISPLAY, e.g. from xvfb-run): it starts, shows a
// drawn frame, and ends in order with exit code 0 on a window close request and on SIGTERM or
// SIGINT; without a display it exits with 1. Each run gets its own HOME and XDG folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

// Xlib's macros (None, Bool, Status, ...) clash with GoogleTest's names: included last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Opening text that ExpectBannersAround searches for. The closing text is put together there
// instead, because it contains the exit code.
const char kStartBanner[] = "===== Zolvex 시작 =====";

// Generous limits: a slow CI machine only makes the test wait longer, never fail.
constexpr auto kStartLimit = 60s;
// When this runs out, WaitExit returns -1 but keeps the pid, so the destructor still kills the
// process.
constexpr auto kExitLimit = 60s;

// Owns one child process. The constructor starts it with a rebuilt environment and its output in a
// log file, the tests poll that log and the exit status, and the destructor kills and reaps a
// child that has not been reaped yet. Each test declares it after its TempDir, so it is destroyed
// first and the process is gone before the folder object is. Copying is deleted because two owners
// would kill and reap the same pid.
class AppRun {
  public:
    // `env` entries override (or, with an empty value and `unset`, remove) variables.
    AppRun(const zx::test::TempDir& dir, std::map<std::string, std::string> env,
           std::set<std::string> unset = {})
        : log_(dir / "zolvex.log") {
        // These three are set after the caller's entries and replace them, so a test cannot point
        // the program at other folders.
        env["HOME"] = dir.path();
        env["XDG_CONFIG_HOME"] = dir / "config";
        env["XDG_CACHE_HOME"] = dir / "cache";
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            const std::string name = v.substr(0, v.find('='));
            // An inherited variable that is overridden is left out here and appended below, so its
            // name occurs only once. "DISPLAY=:1" has the name "DISPLAY". A name in both `env` and
            // `unset` ends up set, because `unset` filters only the inherited ones.
            if (env.count(name) == 0 && unset.count(name) == 0) vars.push_back(v);
        }
        for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
        std::vector<char*> envp;
        // These pointers go into the strings of `vars`, so `vars` must be complete by now and must
        // outlive the spawn call.
        for (std::string& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // File actions run in the order they were added: descriptor 1 must already be the log when
        // 2 becomes its duplicate, or stderr would go to the test's own stdout. Sharing one open
        // file also gives both streams one write position, so neither overwrites the other.
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        std::string exe = ZX_ZOLVEX_PATH;
        char* argv[] = {exe.data(), nullptr};
        // posix_spawn returns an error number and leaves the pid unspecified on failure, hence the
        // explicit -1. The tests check for a pid above 0 before going on.
        if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~AppRun() {
        // WaitExit sets the pid to -1 once it has reaped the child, so no signal goes to a number
        // the system may have given to another process.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    pid_t Pid() const { return pid_; }
    std::string Log() const { return zx::test::ReadFile(log_); }

    bool WaitForLog(const std::string& text, std::chrono::seconds limit = kStartLimit) const {
        // The steady clock keeps the limit right even if the system time is changed during the
        // wait.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Log().find(text) != std::string::npos) return true;
            if (Exited()) return Log().find(text) != std::string::npos;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The exit code, or -1 when the program did not exit normally within the limit.
    int WaitExit() {
        const auto end = std::chrono::steady_clock::now() + kExitLimit;
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            int status = 0;
            // With WNOHANG the call returns 0 while the child is still running, which leads to
            // another round instead of blocking past the limit.
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                // Death by a signal also gives -1, so it can't pass for exit code 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

  private:
    bool Exited() const { return pid_ > 0 && kill(pid_, 0) != 0; }

    std::string log_;
    pid_t pid_ = -1;
};

// The application's top-level window, found by the process id SDL stores on it.
class XClient {
  public:
    // A null name makes Xlib use DISPLAY. The result is null when the connection fails, and the
    // other methods use it unchecked, so a test must check display() first.
    XClient() : display_(XOpenDisplay(nullptr)) {}
    ~XClient() {
        if (display_) XCloseDisplay(display_);
    }
    Display* display() const { return display_; }

    Window FindWindow(pid_t pid) {
        // True means the atom is looked up but not created. If it does not exist, no window can
        // have the property yet, and WaitForWindow simply tries again.
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", True);
        if (pidAtom == None) return 0;
        return Search(DefaultRootWindow(display_), pidAtom, pid, 0);
    }

    Window WaitForWindow(pid_t pid) {
        const auto end = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < end) {
            if (Window w = FindWindow(pid)) return w;
            std::this_thread::sleep_for(20ms);
        }
        return 0;
    }

    // Distinct colours among the window's pixels (a sample grid), 0 when unreadable.
    size_t DistinctColours(Window w, int* width = nullptr, int* height = nullptr) {
        XWindowAttributes a{};
        // XGetImage on a window that is not viewable raises an X error, and Xlib's default handler
        // ends the process, so the map state is checked first.
        if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) return 0;
        if (width) *width = a.width;
        if (height) *height = a.height;
        XImage* img = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width),
                                static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (!img) return 0;
        std::set<unsigned long> colours;
        // A step of 7 keeps the scan short: 1240x784 pixels give 178 columns and 112 rows, 19936
        // samples.
        for (int y = 0; y < a.height; y += 7) {
            for (int x = 0; x < a.width; x += 7) colours.insert(XGetPixel(img, x, y));
        }
        XDestroyImage(img);
        return colours.size();
    }

    // Sends the message a window manager sends when the user clicks the close button, so the
    // program can shut down by itself.
    void SendCloseRequest(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the event goes to the client that created the window.
        XSendEvent(display_, w, False, NoEventMask, &e);
        // Xlib buffers requests. The test makes no further Xlib call before waiting for the exit,
        // so without the flush the message could stay in the buffer.
        XFlush(display_);
    }

  private:
    // Depth-first search that tests the window itself before its children and returns the first
    // match, or 0.
    Window Search(Window w, Atom pidAtom, pid_t pid, int depth) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The call also succeeds when the property is absent, with `data` left null, so both are
        // checked. Xlib delivers 32-bit items as an array of long, even where long has 64 bits,
        // hence the cast to unsigned long.
        if (XGetWindowProperty(display_, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) == Success &&
            data) {
            const bool match = format == 32 && n == 1 &&
                               static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
            XFree(data);
            if (match) return w;
        }
        // The root has depth 0 and this check follows the property test, so windows down to depth
        // 4 are examined. Looking below the root's direct children matters because a window
        // manager may put the window inside a frame.
        if (depth > 3) return 0;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, w, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            found = Search(children[i], pidAtom, pid, depth + 1);
        }
        if (children) XFree(children);
        return found;
    }

    Display* display_;
};

// An empty DISPLAY counts as no display.
bool HaveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// The ASSERTs leave only this helper, not the calling test. They come first so that the order
// check never compares a position that was not found.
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
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    zx::test::TempDir dir;
    AppRun app(dir, {});
    ASSERT_GT(app.Pid(), 0);
    ASSERT_TRUE(app.WaitForLog("첫 프레임 표시")) << app.Log();
    XClient x;
    ASSERT_NE(x.display(), nullptr);
    const Window w = x.WaitForWindow(app.Pid());
    ASSERT_NE(w, 0u) << "no window with the program's pid";
    int width = 0;
    int height = 0;
    // The editor screen's panels have several background colours; a blank or unpainted
    // window has one.
    size_t colours = 0;
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    // The log line comes from the program, while the pixels are read over a separate connection,
    // so the colours are polled until they show up. If the window never becomes viewable, width
    // and height stay 0 and the size checks fail too.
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

TEST(WindowE2E, TerminationSignalsCloseInOrderWithExitCodeZero) {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        zx::test::TempDir dir;
        AppRun app(dir, {});
        ASSERT_GT(app.Pid(), 0);
        // A signal that arrives before the program handles it would end it by default action, and
        // WaitExit would give -1. The test therefore waits for the window first.
        ASSERT_TRUE(app.WaitForLog("MainWindow 생성 완료")) << app.Log();
        kill(app.Pid(), sig);
        EXPECT_EQ(app.WaitExit(), 0);
        // Read after the exit, when the closing lines have been written.
        const std::string log = app.Log();
        ExpectBannersAround(log, 0);
        EXPECT_NE(log.find("종료 시그널 수신"), std::string::npos) << log;
    }
}

TEST(WindowE2E, ScaleVariableSizesTheWindowInPixels) {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    zx::test::TempDir dir;
    AppRun app(dir, {{"ZOLVEX_SCALE", "1.5"}});
    ASSERT_GT(app.Pid(), 0);
    ASSERT_TRUE(app.WaitForLog("첫 프레임 표시")) << app.Log();
    const std::string log = app.Log();
    // 144 is 1.5 times the usual 96 dpi. The size below follows the same factor: 1240 * 1.5 = 1860
    // and 784 * 1.5 = 1176.
    EXPECT_NE(log.find("MainWindow 생성 완료 (dpi=144, 커스텀 크롬)"), std::string::npos) << log;
    EXPECT_NE(log.find("첫 프레임 표시 (1860x1176 px)"), std::string::npos) << log;
    kill(app.Pid(), SIGTERM);
    EXPECT_EQ(app.WaitExit(), 0);
}

// Needs no skip, as it removes both display variables itself. Naming the x11 driver keeps SDL from
// choosing another one that works without a display. Both banners are still expected, now with
// rc=1.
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

}  // namespace
