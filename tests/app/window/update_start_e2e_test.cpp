// The automatic update check at start-up: the application asks the configured service unless
// AutoCheckUpdates is exactly "0", and a failing check stays silent. The service here is a
// listener that only counts connections (its TLS fails, as an unreachable service would).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "app/base/settings_store.h"
#include "window_e2e_support.h"

namespace {

using namespace zx::e2e;

class Listener {
  public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
            return;
        }
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { close(fd_); }
    int Port() const { return port_; }
    // Whether a connection arrives within `limit`.
    bool Connected(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                close(c);
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(UpdateStartE2E, TheStartUpCheckFollowsTheSetting) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb not installed";
    struct Case {
        const char* autoCheck;  // nullptr: not set
        bool asks;
    } cases[] = {{nullptr, true}, {"1", true}, {"yes", true}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoCheck ? c.autoCheck : "(not set)");
        zx::test::TempDir dir;
        PrivateXServer server(dir);
        ASSERT_TRUE(server.Ok());
        Listener service;
        ASSERT_GT(service.Port(), 0);
        // The settings the application will read: AppRun gives it dir/config.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        zx::app::WriteSetting("UpdateBaseUrl",
                              "https://127.0.0.1:" + std::to_string(service.Port()));
        if (c.autoCheck) zx::app::WriteSetting("AutoCheckUpdates", c.autoCheck);
        AppRun app(dir, {{"DISPLAY", server.Display()}});
        ASSERT_TRUE(app.WaitForLog("첫 프레임 표시")) << app.Log();
        EXPECT_EQ(service.Connected(c.asks ? kStartLimit : std::chrono::seconds(2)), c.asks);
        kill(app.Pid(), SIGTERM);
        EXPECT_EQ(app.WaitExit(), 0) << app.Log();
    }
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
