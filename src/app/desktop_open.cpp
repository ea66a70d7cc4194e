/*
 * Hands a path or address to xdg-open in a child process and returns without waiting for it. The
 * result tells only whether the child was started; what xdg-open makes of the target is not seen
 * here. A detached thread collects the child's exit status later.
 */
#include "app/desktop_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "app/log.h"

extern char** environ;

namespace zx::platform {

std::vector<std::string> XdgOpenArgv(const std::string& target) {
    if (!target.empty() && target[0] == '-') return {"xdg-open", "./" + target};
    return {"xdg-open", target};
}

bool OpenWithDesktop(const std::string& target) {
    if (target.empty()) return false;
    std::vector<std::string> args = XdgOpenArgv(target);
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which has to stay unchanged until the spawn
    // has returned.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and output go to /dev/null; standard error stays the application's.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: closing the application does not take the opened program with it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        Log(app::kLogWarn, "xdg-open 실행 실패 (%s): %s", std::strerror(rc), target.c_str());
        return false;
    }
    // Without the wait the ended child would stay a zombie while the application runs. The pid is
    // captured by copy, as this function returns first.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace zx::platform
