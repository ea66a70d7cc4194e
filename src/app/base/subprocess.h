#pragma once
// The one way this program starts another: an argument vector (never a shell), and in the
// child, before the program runs, every rule a hidden helper needs in one place:
//   - default handling for every signal and an empty signal mask, whatever this process set
//     up for itself (a writer on a closed pipe must die of SIGPIPE, not spin);
//   - a process group of its own, so that Ctrl+C in a terminal reaches this program, which
//     stops its tools in order, instead of killing them behind its back;
//   - no descriptors but 0, 1 and 2 (pipes and files of other threads stay closed to it);
//   - for tools, death with the thread that started it (PR_SET_PDEATHSIG, checked against a
//     parent that died before the request took hold), so that not even a SIGKILL of this
//     program leaves a tool running; a detached program instead gets a session of its own
//     and outlives us.
// The caller reaps the child (waitpid). Any thread; nothing is kept between calls. A tool's
// starting thread must outlive it, or the tool is killed when the thread ends: every caller
// here waits for its tool on the thread that started it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace zx::app {

struct SpawnOptions {
    // The child's standard descriptors; -1 gives /dev/null.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    // A program for the user (a file manager, a browser): its own session, and it stays when
    // this program ends. Otherwise a tool that dies with us.
    bool detached = false;
};

// Starts argv: argv[0] is a path when it holds '/', else it is looked up in the absolute
// folders of $PATH. Returns the child's id, or -1 with *error (an errno value) set when the
// program cannot be found or started; the exec failure of the child is reported here too.
pid_t SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options,
                   int* error = nullptr);

// The executable file that argv[0] names by the rule above, or "" when there is none.
std::string ResolveProgram(const std::string& name);

// Tells when a child of ours has ended, without reaping it: its id stays taken until the
// caller's waitpid. Wakes the moment the child ends (a pidfd), or on kernels without pidfds
// looks every millisecond.
class ChildExitWatch {
  public:
    explicit ChildExitWatch(pid_t pid);
    ~ChildExitWatch();
    ChildExitWatch(const ChildExitWatch&) = delete;
    ChildExitWatch& operator=(const ChildExitWatch&) = delete;

    // Waits up to `ms` milliseconds (0: only looks); true once the child has ended or is
    // no longer ours to wait for.
    bool Wait(int ms);

  private:
    pid_t pid_;
    int fd_;
};

}  // namespace zx::app
