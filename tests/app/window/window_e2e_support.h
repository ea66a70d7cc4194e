#pragma once
// Helpers of the end-to-end tests: child processes with their own environment and log file,
// and an X client that finds the application's window, reads its pixels and talks to it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_support.h"

// Xlib's macros (None, Bool, Status, ...) clash with GoogleTest's and the toolkit's names:
// include this header after gtest; define ZX_E2E_NO_XLIB to leave Xlib and XClient out.
#ifndef ZX_E2E_NO_XLIB
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#endif

extern char** environ;

#ifndef ZX_ZOLVEX_PATH
#define ZX_ZOLVEX_PATH "zolvex"
#endif

namespace zx::e2e {
using namespace std::chrono_literals;

const char kStartBanner[] = "===== Zolvex 시작 =====";

// Generous limits: a slow CI machine only makes the test wait longer, never fail.
constexpr auto kStartLimit = 60s;
constexpr auto kExitLimit = 60s;

// A child process with the caller's environment changed by `env` (set) and `unset`
// (removed), HOME and the XDG folders inside `dir`, standard output and error in a log file
// there. Killed when it is still running at destruction.
class AppRun {
  public:
    struct Options {
        std::map<std::string, std::string> env;
        std::set<std::string> unset;
        std::vector<std::string> argv;  // empty: the application itself
        std::string logName = "zolvex.log";
        int passFd = -1;  // handed to the child as descriptor `passFdAs`
        int passFdAs = -1;
        int stopSignal = SIGKILL;  // sent when the child still runs at destruction
    };

    AppRun(const zx::test::TempDir& dir, std::map<std::string, std::string> env,
           std::set<std::string> unset = {})
        : AppRun(dir, Options{std::move(env), std::move(unset), {}, "zolvex.log", -1, -1, SIGKILL},
                 WithOptions{}) {}

    struct WithOptions {};
    AppRun(const zx::test::TempDir& dir, Options o, WithOptions)
        : log_(dir / o.logName), stopSignal_(o.stopSignal) {
        std::map<std::string, std::string>& env = o.env;
        const std::set<std::string>& unset = o.unset;
        env["HOME"] = dir.path();
        env["XDG_CONFIG_HOME"] = dir / "config";
        env["XDG_CACHE_HOME"] = dir / "cache";
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            const std::string name = v.substr(0, v.find('='));
            if (env.count(name) == 0 && unset.count(name) == 0) vars.push_back(v);
        }
        for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (std::string& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        if (o.passFd >= 0) posix_spawn_file_actions_adddup2(&fa, o.passFd, o.passFdAs);
        if (o.argv.empty()) o.argv.push_back(ZX_ZOLVEX_PATH);
        std::vector<char*> argv;
        for (std::string& a : o.argv) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~AppRun() {
        if (pid_ <= 0) return;
        // A polite signal first, so a server can remove its lock and socket.
        if (stopSignal_ != SIGKILL) {
            kill(pid_, stopSignal_);
            if (WaitExit(std::chrono::seconds(5)) != -1 || pid_ <= 0) return;
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    pid_t Pid() const { return pid_; }
    std::string Log() const { return zx::test::ReadFile(log_); }

    bool WaitForLog(const std::string& text, std::chrono::seconds limit = kStartLimit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Log().find(text) != std::string::npos) return true;
            if (Exited()) return Log().find(text) != std::string::npos;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The exit code, or -1 when the program did not exit normally within the limit.
    int WaitExit(std::chrono::seconds limit = kExitLimit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!Exited() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
        }
        return Exited() ? exitCode_ : -1;
    }

    // Reaps the child once it ended.
    bool Exited() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

  private:
    std::string log_;
    int stopSignal_ = SIGKILL;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

#ifndef ZX_E2E_NO_XLIB
// The application's top-level window, found by the process id SDL stores on it.
class XClient {
  public:
    explicit XClient(const char* name = nullptr) : display_(XOpenDisplay(name)) {}
    ~XClient() {
        if (display_) XCloseDisplay(display_);
    }
    Display* display() const { return display_; }

    Window FindWindow(pid_t pid) {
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
        if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) return 0;
        if (width) *width = a.width;
        if (height) *height = a.height;
        XImage* img = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width),
                                static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (!img) return 0;
        std::set<unsigned long> colours;
        for (int y = 0; y < a.height; y += 7) {
            for (int x = 0; x < a.width; x += 7) colours.insert(XGetPixel(img, x, y));
        }
        XDestroyImage(img);
        return colours.size();
    }

    // The 0xRRGGBB colour of one pixel of a viewable window; false when it cannot be read.
    bool Pixel(Window w, int x, int y, unsigned long* rgb) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) return false;
        if (x < 0 || y < 0 || x >= a.width || y >= a.height) return false;
        XImage* img = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return false;
        *rgb = XGetPixel(img, 0, 0) & 0xFFFFFFu;
        XDestroyImage(img);
        return true;
    }

    void SendCloseRequest(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &e);
        XFlush(display_);
    }

    // Position on the screen and size of a window; false when it cannot be read.
    bool Geometry(Window w, int* x, int* y, int* width, int* height) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display_, w, &a)) return false;
        Window child = 0;
        if (!XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, x, y, &child)) {
            return false;
        }
        *width = a.width;
        *height = a.height;
        return true;
    }

    // Whether a window manager announced itself on the root window.
    bool WindowManagerRunning() {
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long n = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const bool ok =
            XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &n, &after, &data) == Success &&
            data && n == 1;
        if (data) XFree(data);
        return ok;
    }

  private:
    Window Search(Window w, Atom pidAtom, pid_t pid, int depth) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) == Success &&
            data) {
            const bool match = format == 32 && n == 1 &&
                               static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
            XFree(data);
            if (match) return w;
        }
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

#endif  // ZX_E2E_NO_XLIB

inline bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string file = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// An X server of the test's own (Xvfb on a free display number), so that no other test's
// windows cover, expose or take the focus from the ones under test.
class PrivateXServer {
  public:
    explicit PrivateXServer(const zx::test::TempDir& dir,
                            const std::string& screen = "1600x1200x24") {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        AppRun::Options o;
        o.argv = {"Xvfb", "-displayfd", "5", "-screen", "0", screen, "-nolisten", "tcp"};
        o.logName = "xvfb.log";
        o.passFd = fds[1];
        o.passFdAs = 5;
        o.stopSignal = SIGTERM;
        xvfb_ = std::make_unique<AppRun>(dir, o, AppRun::WithOptions{});
        close(fds[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        const auto end = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    bool Ok() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }
    std::string Log() const { return xvfb_ ? xvfb_->Log() : std::string(); }

  private:
    std::unique_ptr<AppRun> xvfb_;
    std::string display_;
};

// For tests that run the main window in their own process. An X server of the test's own
// when Xvfb is there, made this process's DISPLAY; false when it did not start (the caller
// fails with its log). Without Xvfb *server stays empty and the given DISPLAY is used.
inline bool StartPrivateDisplay(const zx::test::TempDir& dir,
                                std::unique_ptr<PrivateXServer>* server) {
    if (!OnPath("Xvfb")) return true;
    *server = std::make_unique<PrivateXServer>(dir);
    if (!(*server)->Ok()) return false;
    setenv("DISPLAY", (*server)->Display().c_str(), 1);
    return true;
}

inline bool HasDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// HOME and the XDG folders inside `dir`, so that settings and caches are the test's own.
inline void UseTestFolders(const zx::test::TempDir& dir) {
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
}

}  // namespace zx::e2e
