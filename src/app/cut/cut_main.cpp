// zolvex-cut: cutting and joining from the command line, for scripts and machines without a
// display. The same engine as the application's, driven by a message queue instead of a window.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/cut/cut_commands.h"
#include "app/cut/cut_options.h"

namespace {

void OnSignal(int) {
    zx::cut::RequestStop();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (args.size() == 2 && args[1] == "--version") {
        std::printf("zolvex-cut %s\n", ZX_VERSION);
        return 0;
    }
    zx::cut::ParseOutcome parsed = zx::cut::ParseCommandLine(args);
    if (!parsed.ok) {
        std::fprintf(stderr, "zolvex-cut: %s\n", parsed.error.c_str());
        return zx::cut::kExitUsage;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A closed terminal stops the export the same way: its tools and files go with it.
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return zx::cut::RunInvocation(parsed.invocation);
}
