// Window start to first frame, and the memory of the idle window, for the two ways of
// presenting (ZOLVEX_RENDERER=software and ZOLVEX_RENDERER=accelerated), in paired,
// alternating runs of the real application, each a process of its own, with the load average
// of the machine before and after:
//   startup_bench [runs]        (default 7 pairs; needs a display, Xvfb will do)
// The time runs from the spawn to the log line of the first presented frame; the resident
// memory is read 1.5 s later, with the window idle. Settings and caches live in a temporary
// home, so the runs start alike. Prints the medians and the ratio of the two.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double firstFrameMs = -1;
    double rssMb = -1;
};

double RssMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return -1;
}

Run Start(const std::string& app, const std::string& home, bool gpu) {
    Run run;
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return run;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("HOME=", 0) == 0 || v.rfind("XDG_", 0) == 0 ||
            v.rfind("ZOLVEX_RENDERER=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_CACHE_HOME=" + home + "/cache");
    env.push_back(gpu ? "ZOLVEX_RENDERER=accelerated" : "ZOLVEX_RENDERER=software");
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = app;
    char* argv[] = {arg0.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto t0 = Clock::now();
    const int rc = posix_spawn(&pid, app.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(err[1]);
    if (rc != 0) {
        close(err[0]);
        return run;
    }
    std::string text;
    char buf[4096];
    while (run.firstFrameMs < 0) {
        pollfd p{err[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        const ssize_t n = read(err[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.find("첫 프레임 표시") != std::string::npos)
            run.firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    if (run.firstFrameMs >= 0) {
        // Keep draining the log while the window idles.
        const auto until = Clock::now() + std::chrono::milliseconds(1500);
        while (Clock::now() < until) {
            pollfd p{err[0], POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && read(err[0], buf, sizeof buf) <= 0) break;
        }
        run.rssMb = RssMb(pid);
    }
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(err[0]);
    return run;
}

// The first three fields of /proc/loadavg.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string app = ZX_APP_PATH;
    char tmpl[] = "/tmp/zx-startup-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string home = tmpl;
    const std::string loadBefore = LoadAverage();
    std::vector<double> swMs, gpuMs, swRss, gpuRss;
    Start(app, home, false);  // the first start fills the font and file caches
    for (int i = 0; i < runs; ++i) {
        for (bool gpu : {i % 2 == 1, i % 2 == 0}) {
            const Run r = Start(app, home, gpu);
            if (r.firstFrameMs < 0) {
                std::fprintf(stderr, "no first frame (%s)\n", gpu ? "gpu" : "software");
                continue;
            }
            (gpu ? gpuMs : swMs).push_back(r.firstFrameMs);
            (gpu ? gpuRss : swRss).push_back(r.rssMb);
        }
    }
    std::filesystem::remove_all(home);
    const double sw = Median(swMs);
    const double gl = Median(gpuMs);
    std::printf(
        "window start -> first frame, median of %d: software %.0f ms, gpu %.0f ms "
        "(software %.2fx of gpu)\n",
        runs, sw, gl, gl > 0 ? sw / gl : 0.0);
    std::printf("idle RSS, median: software %.0f MB, gpu %.0f MB\n", Median(swRss), Median(gpuRss));
    std::printf("load average before: %s, after: %s\n", loadBefore.c_str(), LoadAverage().c_str());
    std::printf("goal: first frame <= 150 ms, idle RSS <= 100 MB\n");
    return swMs.empty() ? 1 : 0;
}
