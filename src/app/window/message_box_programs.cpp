/*
 * Turns an update box into the command line of a desktop dialog program, runs it as a child
 * process and reads the answer from its exit status. The two argv builders only assemble strings;
 * RunBoxProgram starts the child and blocks the calling thread until it is reaped. No state is
 * kept between calls.
 */
#include "app/window/message_box_programs.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "app/base/subprocess.h"
#include "app/window/file_dialogs.h"

namespace zx::platform {

std::vector<std::string> ZenityBoxArgv(const update::UpdateBox& box, const BoxLabels& labels) {
    using update::BoxKind;
    const char* kind = box.kind == BoxKind::Question  ? "--question"
                       : box.kind == BoxKind::Warning ? "--warning"
                       : box.kind == BoxKind::Error   ? "--error"
                                                      : "--info";
    // Without --no-markup zenity would parse the text as Pango markup, so a plain & or < in it
    // could break the message.
    std::vector<std::string> argv = {kZenity, kind, "--title=" + box.caption, "--text=" + box.text,
                                     "--no-markup"};
    if (box.kind == BoxKind::Question) {
        argv.push_back("--ok-label=" + labels.yes);
        argv.push_back("--cancel-label=" + labels.no);
    } else {
        argv.push_back("--ok-label=" + labels.ok);
    }
    return argv;
}

// labels.ok has no use here: the one-button boxes keep kdialog's own button text.
std::vector<std::string> KdialogBoxArgv(const update::UpdateBox& box, const BoxLabels& labels) {
    using update::BoxKind;
    std::vector<std::string> argv = {kKdialog, "--title", box.caption};
    switch (box.kind) {
        case BoxKind::Question:
            argv.insert(argv.end(),
                        {"--yesno", box.text, "--yes-label", labels.yes, "--no-label", labels.no});
            break;
        case BoxKind::Warning:
            argv.insert(argv.end(), {"--sorry", box.text});
            break;
        case BoxKind::Error:
            argv.insert(argv.end(), {"--error", box.text});
            break;
        case BoxKind::Information:
            argv.insert(argv.end(), {"--msgbox", box.text});
            break;
    }
    return argv;
}

BoxAnswer RunBoxProgram(const std::vector<std::string>& argv, const std::atomic<bool>& abort) {
    if (argv.empty()) return BoxAnswer::Unavailable;
    const pid_t pid = app::SpawnProcess(argv, app::SpawnOptions{});
    if (pid < 0) return BoxAnswer::Unavailable;
    int status = 0;
    bool ended = false;
    for (;;) {
        // WNOHANG keeps the wait from blocking, so the abort flag is looked at about every 20 ms.
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) return BoxAnswer::No;
        if (abort.load() && !ended) {
            // SIGTERM goes out once, to the child's process group; the loop then runs on until the
            // child is reaped.
            ended = true;
            ::kill(-pid, SIGTERM);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // An abort wins over a Yes that arrives while the program is ending.
    if (ended) return BoxAnswer::No;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? BoxAnswer::Yes : BoxAnswer::No;
}

BoxAnswer ShowBoxWithProgram(const update::UpdateBox& box, const BoxLabels& labels,
                             const std::atomic<bool>& abort) {
    const BoxAnswer zenity = RunBoxProgram(ZenityBoxArgv(box, labels), abort);
    // Only a failed start leads to kdialog; a No from zenity is final, or the user would be asked
    // twice.
    if (zenity != BoxAnswer::Unavailable) return zenity;
    return RunBoxProgram(KdialogBoxArgv(box, labels), abort);
}

}  // namespace zx::platform
