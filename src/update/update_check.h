#pragma once
// The update check: one HTTPS question to the service named by the UpdateBaseUrl setting (an
// empty setting means no check), the auxiliary files it lists downloaded into place when their
// recorded version is older, and the main package, when the user agrees (or the update is
// forced), downloaded and handed to the desktop's opener, which lets a package manager ask
// before installing. Every download is verified against the SHA-256 the answer gives for it;
// every target must lie inside the allowed folders (update_paths.h); a program is started only
// with an argument vector and only from inside those folders.
//
// Threads: Start and Stop on the UI thread; the check runs on a thread of its own, which this
// object owns and joins. The hooks are called on the check's thread.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "update/update_answer.h"

namespace zx::update {

enum class BoxKind { Information, Warning, Error, Question };

struct UpdateBox {
    BoxKind kind = BoxKind::Information;
    std::string caption;
    std::string text;
};

struct UpdateHooks {
    // Shows a box and waits for the user: true for Yes (or OK). Must return false soon after
    // the abort flag is set (the window shows boxes on its own thread).
    std::function<bool(const UpdateBox&, const std::atomic<bool>& abort)> showBox;
    // Opens the downloaded main package with the desktop's opener.
    std::function<bool(const std::string& path)> openPackage;
    // Starts a program: argv[0] is its absolute path; never through a shell.
    std::function<bool(const std::vector<std::string>& argv)> startProgram;
};

class UpdateCheck {
  public:
    explicit UpdateCheck(UpdateHooks hooks);
    ~UpdateCheck();  // Stop()
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Starts a check ("A" automatic, "U" user); false (and nothing started) while one runs.
    bool Start(bool silent, const std::string& trigger);
    // Aborts a running transfer or question and joins the thread. Quick.
    void Stop();
    bool Running() const { return running_.load(); }
    // Waits for the running check to end (tests).
    void Wait();

  private:
    void Run(bool silent, const std::string& trigger);

    UpdateHooks hooks_;
    std::thread thread_;  // UI thread only
    std::atomic<bool> running_{false};
    std::atomic<bool> abort_{false};
};

// The automatic check at start-up is on unless the AutoCheckUpdates setting is exactly "0".
bool AutoCheckEnabled();

}  // namespace zx::update
