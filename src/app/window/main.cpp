// The entry point: brings the process-wide services up and down in a fixed order around the
// one MainWindow, and turns SIGTERM and SIGINT into the same orderly close as the close
// command. Exit code 0 after a normal close, 1 when the window could not be created.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/base/log.h"
#include "app/window/command_line.h"
#include "app/window/sdl_main_window.h"
#include "update/net_library.h"

namespace {

// The signal handler only writes one byte into this pipe (async-signal-safe); a watcher
// thread turns it into a close request on the window's event queue.
int g_signalPipe[2] = {-1, -1};

void OnTerminateSignal(int) {
    const int saved = errno;
    const char byte = 't';
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

class SignalWatcher {
  public:
    explicit SignalWatcher(zx::platform::MainWindow& window) {
        if (pipe2(g_signalPipe, O_CLOEXEC) != 0) {
            zx::app::Log(zx::app::kLogWarn, "시그널 파이프 생성 실패 (errno=%d)", errno);
            return;
        }
        thread_ = std::thread([&window] {
            char byte = 0;
            for (;;) {
                const ssize_t n = read(g_signalPipe[0], &byte, 1);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0 || byte == 'q') return;
                zx::app::Log(zx::app::kLogInfo, "종료 시그널 수신 → 창 닫기");
                window.RequestClose();
            }
        });
        struct sigaction sa {};
        sa.sa_handler = OnTerminateSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }
    // Stops the watcher before the window goes away; a late signal only fills the pipe.
    ~SignalWatcher() {
        if (!thread_.joinable()) return;
        const char byte = 'q';
        [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
        thread_.join();
    }
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

  private:
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zolvex %s\n", ZX_VERSION);
        return 0;
    }
    if (zx::platform::AsksForHelp(std::vector<std::string>(argv + 1, argv + argc))) {
        const std::string_view usage = zx::platform::UsageText();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    zx::app::Log(zx::app::kLogInfo, "===== Zolvex 시작 =====");
    // libcurl is opened and initialised by the update check's first transfer, not here: loading
    // it at start cost a third of the time before main.
    int rc = 0;
    {
        zx::platform::MainWindow window;
        SignalWatcher signals(window);
        if (!window.Create()) {
            zx::app::Log(zx::app::kLogError, "메인 윈도우 생성 실패");
            rc = 1;
        } else {
            if (argc >= 2) window.HandleCommandLine(argc, argv);
            rc = window.Run();
        }
    }
    zx::app::Log(zx::app::kLogInfo, "===== Zolvex 종료 (rc=%d) =====", rc);
    zx::update::ReleaseNetLibraries();
    return rc;
}
