// The dialog programs (zenity, kdialog), the backend order and the dialog thread. The portal
// backend is in portal_dialogs.cpp.
#include "app/window/file_dialogs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "app/base/log.h"
#include "app/base/paths.h"
#include "app/base/subprocess.h"

namespace zx::platform {
namespace {

// Joins with single spaces, the form both programs expect: "*.mp4" and "*.mov" give "*.[mM][pP]4
// *.[mM][oO][vV]" when caseFree is set.
std::string JoinPatterns(const DialogFilter& f, bool caseFree) {
    std::string out;
    for (const std::string& p : f.patterns) {
        if (!out.empty()) out += ' ';
        out += caseFree ? CaseFreeGlob(p) : p;
    }
    return out;
}

}  // namespace

// ---- pure pieces ---------------------------------------------------------------------------

std::string CaseFreeGlob(const std::string& glob) {
    std::string out;
    for (const char c : glob) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Only ASCII letters are expanded, so the bytes of a UTF-8 character stay together in any
        // locale. The unsigned copy matters because isalpha is undefined for negative values.
        if (std::isalpha(u) && u < 0x80) {
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> ZenityArgv(const DialogRequest& r) {
    std::vector<std::string> argv = {kZenity, "--file-selection", "--title=" + r.title};
    switch (r.kind) {
        case DialogKind::OpenFiles:
            if (r.multiple) {
                argv.push_back("--multiple");
                // One path per line is what ParseDialogOutput splits on; zenity's own default
                // separator is '|'.
                argv.push_back("--separator=\n");
            }
            break;
        case DialogKind::SaveFile:
            argv.push_back("--save");
            argv.push_back("--confirm-overwrite");
            if (!r.currentName.empty()) argv.push_back("--filename=" + r.currentName);
            break;
        case DialogKind::PickFolder:
            argv.push_back("--directory");
            break;
    }
    // A folder choice has no use for file patterns. Otherwise each filter becomes its own
    // argument, such as "--file-filter=Video | *.[mM][pP]4".
    if (r.kind != DialogKind::PickFolder) {
        for (const DialogFilter& f : r.filters) {
            argv.push_back("--file-filter=" + f.label + " | " + JoinPatterns(f, true));
        }
    }
    return argv;
}

std::vector<std::string> KdialogArgv(const DialogRequest& r) {
    std::vector<std::string> argv = {kKdialog, "--title", r.title};
    std::string filter;
    // kdialog takes all filters in one argument, one per line with the patterns before the label:
    // "*.[mM][pP]4|Video". This is the reverse of zenity's order.
    for (const DialogFilter& f : r.filters) {
        if (!filter.empty()) filter += '\n';
        filter += JoinPatterns(f, true) + '|' + f.label;
    }
    std::string home = app::HomeDir();
    switch (r.kind) {
        case DialogKind::OpenFiles:
            if (r.multiple) {
                argv.push_back("--multiple");
                // Makes kdialog print each chosen file on its own line, as ParseDialogOutput
                // needs.
                argv.push_back("--separate-output");
            }
            argv.push_back("--getopenfilename");
            argv.push_back(home);
            argv.push_back(filter);
            break;
        case DialogKind::SaveFile:
            argv.push_back("--getsavefilename");
            argv.push_back(home + r.currentName);
            argv.push_back(filter);
            break;
        case DialogKind::PickFolder:
            argv.push_back("--getexistingdirectory");
            argv.push_back(home);
            break;
    }
    return argv;
}

DialogPaths ParseDialogOutput(const std::string& output) {
    DialogPaths paths;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        // Empty lines are skipped, so "/a\n\n/b\n" gives two paths. A last line without a line end
        // still counts.
        if (end > start) paths.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

std::string PortalRequestPath(const std::string& uniqueName, const std::string& token) {
    std::string sender =
        uniqueName.size() > 0 && uniqueName[0] == ':' ? uniqueName.substr(1) : uniqueName;
    // A D-Bus object path element may not contain '.', so the portal replaces it with '_' and this
    // must match.
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

// ---- dialog programs -----------------------------------------------------------------------

DialogOutcome RunDialogProgram(const std::vector<std::string>& argv, const std::atomic<bool>& stop,
                               DialogPaths& out) {
    out.clear();
    int pipeFds[2];
    // The empty check comes first so that no pipe is opened for nothing. O_CLOEXEC keeps these
    // descriptors out of other programs the process starts.
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) return DialogOutcome::Unavailable;
    app::SpawnOptions options;
    options.stdoutFd = pipeFds[1];  // standard error stays at /dev/null: toolkit warnings
    // The parent's write end is closed right after the spawn, whether or not it worked: while this
    // process held it, the read below would never see end of file.
    const pid_t pid = app::SpawnProcess(argv, options);
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return DialogOutcome::Unavailable;
    }
    std::string output;
    bool stopped = false;
    for (;;) {
        // The negative pid signals the whole process group, so helpers of the dialog end too. It
        // is sent once; the loop then keeps draining until the pipe closes, and the child is still
        // reaped below.
        if (stop.load() && !stopped) {
            stopped = true;
            ::kill(-pid, SIGTERM);
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // The 100 ms timeout bounds how long a stop request goes unnoticed while the user is still
        // choosing.
        const int n = ::poll(&p, 1, 100);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        char buf[4096];
        const ssize_t got = ::read(pipeFds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        // End of file means that no process holds the write end any more, normally because the
        // dialog has exited.
        if (got <= 0) break;
        output.append(buf, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped) return DialogOutcome::Cancelled;
    // A failing exit counts as a cancel and not as Unavailable, otherwise RunDialog would open the
    // next backend right after the user dismissed this one. A zero exit without a path is a cancel
    // too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return DialogOutcome::Cancelled;
    out = ParseDialogOutput(output);
    return out.empty() ? DialogOutcome::Cancelled : DialogOutcome::Chosen;
}

DialogPaths RunDialog(const DialogRequest& request, const std::atomic<bool>& stop,
                      bool* noBackend) {
    DialogPaths paths;
    // Only Unavailable moves on to the next backend. A cancel returns here with its empty path
    // list, so the user is not asked twice.
    if (RunPortalDialog(request, stop, paths) != DialogOutcome::Unavailable) return paths;
    if (RunDialogProgram(ZenityArgv(request), stop, paths) != DialogOutcome::Unavailable) {
        return paths;
    }
    if (RunDialogProgram(KdialogArgv(request), stop, paths) != DialogOutcome::Unavailable) {
        return paths;
    }
    app::Log(app::kLogWarn, "파일 대화상자 없음 (포털, zenity, kdialog) — 취소로 처리: %s",
             request.title.c_str());
    if (noBackend) *noBackend = true;
    return {};
}

// ---- FileDialogs ---------------------------------------------------------------------------

FileDialogs::FileDialogs(app::MessageQueue* queue) : queue_(queue) {}

FileDialogs::~FileDialogs() {
    Stop();
}

bool FileDialogs::Show(DialogRequest request, Done done) {
    if (open_) return false;
    // Assigning to a std::thread that is still joinable terminates the program, so the previous
    // one is joined first.
    Join();
    // Each dialog gets its own flag. The thread holds a share of it and copies of the queue
    // pointer and request, so it never touches this object.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    const uint64_t serial = ++serial_;
    open_ = true;
    done_ = std::move(done);
    thread_ = std::thread([queue = queue_, stop = stop_, serial, request = std::move(request)] {
        bool noBackend = false;
        DialogPaths paths = RunDialog(request, *stop, &noBackend);
        // A stop can still arrive between this check and the post. Handle then discards the answer
        // through open_ and the serial.
        if (!stop->load())
            queue->Post(app::kMsgDialogDone, serial, Answer{serial, std::move(paths), noBackend});
    });
    return true;
}

bool FileDialogs::Handle(app::Message& m) {
    if (m.kind != app::kMsgDialogDone) return false;
    Answer* a = m.payload.As<Answer>();
    // Late answers are consumed without effect. If dialog 1 was stopped just after posting and
    // dialog 2 is open, serial 1 differs from 2 and dialog 2 stays open.
    if (!a || !open_ || a->serial != serial_) return true;
    open_ = false;
    // Posting is the last thing the thread does, so this wait is short.
    Join();
    // The completion is moved out and open_ is already false, so it may call Show for a follow-up
    // dialog without overwriting the function that is running.
    Done done = std::move(done_);
    done_ = nullptr;
    if (a->noBackend && noBackend_) noBackend_();
    if (done) done(std::move(a->paths));
    return true;
}

void FileDialogs::Stop() {
    // The flag must be set before the join, or the join would wait until the user answered the
    // dialog.
    if (stop_) stop_->store(true);
    Join();
    open_ = false;
    done_ = nullptr;
}

void FileDialogs::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace zx::platform
