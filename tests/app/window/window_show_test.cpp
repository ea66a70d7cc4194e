// Showing the window on a private X server whose "window manager" is this test: a client
// that redirects the root window's map requests and answers them as told. A manager that
// holds the first request (as one that is itself starting can) gets the repeated request and
// maps the window; one that never maps it costs the time limit, not the application; without
// a manager the window maps at once.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

#include "app/window/window_show.h"
#include "window_e2e_support.h"

namespace {

using namespace zx::e2e;
using namespace std::chrono_literals;

// Takes the root window's substructure redirect and maps a window on its `mapOn`-th map
// request (never when 0); counts the requests.
class FakeManager {
  public:
    FakeManager(const char* display, int mapOn) : x_(display), mapOn_(mapOn) {
        XSelectInput(x_.display(), DefaultRootWindow(x_.display()), SubstructureRedirectMask);
        XSync(x_.display(), False);
        thread_ = std::thread([this] { Loop(); });
    }
    ~FakeManager() {
        stop_ = true;
        thread_.join();
    }
    int Requests() const { return requests_; }
    // From now on every request is answered.
    void Relent() { mapOn_ = 1; }

  private:
    void Loop() {
        Display* d = x_.display();
        while (!stop_) {
            if (XPending(d) == 0) {
                pollfd p{ConnectionNumber(d), POLLIN, 0};
                poll(&p, 1, 10);
                continue;
            }
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapRequest) {
                const int n = ++requests_;
                if (mapOn_ > 0 && n >= mapOn_) XMapWindow(d, e.xmaprequest.window);
            } else if (e.type == ConfigureRequest) {
                XWindowChanges c{};
                c.x = e.xconfigurerequest.x;
                c.y = e.xconfigurerequest.y;
                c.width = e.xconfigurerequest.width;
                c.height = e.xconfigurerequest.height;
                XConfigureWindow(d, e.xconfigurerequest.window,
                                 static_cast<unsigned>(e.xconfigurerequest.value_mask) &
                                     (CWX | CWY | CWWidth | CWHeight),
                                 &c);
            }
            XFlush(d);
        }
    }

    XClient x_;
    std::atomic<int> mapOn_;
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class WindowShowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb not installed";
        server_ = std::make_unique<PrivateXServer>(dir_);
        ASSERT_TRUE(server_->Ok()) << server_->Log();
        setenv("DISPLAY", server_->Display().c_str(), 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("show", 10, 10, 200, 100, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        probe_ = std::make_unique<XClient>(server_->Display().c_str());
    }
    void TearDown() override {
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    bool XMapped() {
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        if (!SDL_GetWindowWMInfo(window_, &wm)) return false;
        XWindowAttributes a{};
        return XGetWindowAttributes(probe_->display(), wm.info.x11.window, &a) &&
               a.map_state != IsUnmapped;
    }
    bool SdlShown() { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }

    zx::test::TempDir dir_;
    std::unique_ptr<PrivateXServer> server_;
    std::unique_ptr<XClient> probe_;
    SDL_Window* window_ = nullptr;
};

TEST_F(WindowShowTest, MapsAtOnceWithoutAManager) {
    EXPECT_TRUE(zx::platform::ShowWindowBounded(window_));
    EXPECT_TRUE(XMapped());
    EXPECT_TRUE(SdlShown());
}

TEST_F(WindowShowTest, AManagerHoldingTheFirstRequestMapsOnTheRepeat) {
    FakeManager manager(server_->Display().c_str(), 2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(zx::platform::ShowWindowBounded(window_, 60000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_GE(manager.Requests(), 2);
    EXPECT_TRUE(XMapped());
    EXPECT_TRUE(SdlShown());
}

TEST_F(WindowShowTest, AManagerThatNeverMapsCostsTheLimitAndALaterMapIsNoticed) {
    FakeManager manager(server_->Display().c_str(), 0);
    const auto start = std::chrono::steady_clock::now();
    // A limit of several repeat intervals, so that a thread held off the processor for a while
    // still sends the request again before it.
    EXPECT_FALSE(zx::platform::ShowWindowBounded(window_, 1000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 990ms);  // millisecond ticks
    // The repeated request is sent within the limit; the manager's thread may read it later.
    const auto counted = std::chrono::steady_clock::now() + kStartLimit;
    while (manager.Requests() < 2 && std::chrono::steady_clock::now() < counted)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(manager.Requests(), 2);
    EXPECT_FALSE(XMapped());
    EXPECT_FALSE(SdlShown());

    // The manager maps the window on a later request: SDL learns it from the map event.
    manager.Relent();
    SDL_RaiseWindow(window_);
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &wm));
    XMapWindow(wm.info.x11.display, wm.info.x11.window);
    XFlush(wm.info.x11.display);
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (!SdlShown() && std::chrono::steady_clock::now() < end) {
        SDL_PumpEvents();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(SdlShown());
    EXPECT_TRUE(XMapped());
}

}  // namespace
