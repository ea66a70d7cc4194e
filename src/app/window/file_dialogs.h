#pragma once
// File and folder dialogs of the desktop: the portal's FileChooser over the session bus, else
// `zenity`, else `kdialog`. None of them present behaves like a cancel and logs one Warn line.
//
// Every dialog runs on a thread of its own and its answer comes back through the message queue
// (kMsgDialogDone), so the window keeps drawing while the user chooses; FileDialogs hands the
// answer to the completion given to Show, on the UI thread. One dialog is open at a time.
//
// Sections: the request and its pure pieces (argument vectors, filters, output parsing, portal
// paths), the blocking runners (any thread), FileDialogs (UI thread).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/base/message_queue.h"

namespace zx::platform {

// ---- the request ---------------------------------------------------------------------------

enum class DialogKind : std::uint8_t { OpenFiles, SaveFile, PickFolder };

struct DialogFilter {
    std::string label;
    std::vector<std::string> patterns;  // globs such as "*.mp4"; "*" for every file
};

struct DialogRequest {
    DialogKind kind = DialogKind::OpenFiles;
    std::string title;
    std::vector<DialogFilter> filters;  // the first one is selected
    bool multiple = false;              // OpenFiles only
    std::string currentName;            // SaveFile: the proposed file name
    std::string parentWindow;           // "x11:<hex id>" or "" (the portal's parent handle)
};

// The chosen paths (absolute, as bytes); empty when cancelled or when no dialog could be shown.
using DialogPaths = std::vector<std::string>;

// A glob whose letters match either case ("*.mp4" → "*.[mM][pP]4"): the dialogs compare
// patterns case-sensitively, and cameras write CLIP.MP4.
std::string CaseFreeGlob(const std::string& glob);

std::vector<std::string> ZenityArgv(const DialogRequest& request);
std::vector<std::string> KdialogArgv(const DialogRequest& request);
// The paths in a dialog program's standard output: one per line (trailing line end dropped).
DialogPaths ParseDialogOutput(const std::string& output);
// The object path a portal request with this handle token gets on a connection with this
// unique name (":1.42" → /org/freedesktop/portal/desktop/request/1_42/<token>).
std::string PortalRequestPath(const std::string& uniqueName, const std::string& token);

// The programs the dialogs run (for tests that put fakes on PATH).
inline constexpr const char* kZenity = "zenity";
inline constexpr const char* kKdialog = "kdialog";

// ---- blocking runners (any thread) ---------------------------------------------------------

// Outcome of one backend: shown (with the user's answer, possibly a cancel) or unavailable.
enum class DialogOutcome : std::uint8_t { Chosen, Cancelled, Unavailable };

// Asks the portal; Unavailable when there is no session bus or no FileChooser on it. Returns
// early with Cancelled once `stop` becomes true (the portal request is closed).
DialogOutcome RunPortalDialog(const DialogRequest& request, const std::atomic<bool>& stop,
                              DialogPaths& out);
// Runs a dialog program; Unavailable when it cannot be started. A stop ends the program.
DialogOutcome RunDialogProgram(const std::vector<std::string>& argv, const std::atomic<bool>& stop,
                               DialogPaths& out);
// Portal, then zenity, then kdialog; logs one Warn line when none is there and then sets
// `noBackend` (when given) to true.
DialogPaths RunDialog(const DialogRequest& request, const std::atomic<bool>& stop,
                      bool* noBackend = nullptr);

// ---- FileDialogs (UI thread) ---------------------------------------------------------------

class FileDialogs {
  public:
    using Done = std::function<void(DialogPaths paths)>;
    using NoBackend = std::function<void()>;

    // Answers are posted into `queue`, which must outlive this object.
    explicit FileDialogs(app::MessageQueue* queue);
    // Stop().
    ~FileDialogs();
    FileDialogs(const FileDialogs&) = delete;
    FileDialogs& operator=(const FileDialogs&) = delete;

    // Opens the dialog on its thread; `done` runs later on the UI thread (through Handle) with
    // the answer. False (and `done` never runs) while another dialog is open.
    bool Show(DialogRequest request, Done done);
    bool IsOpen() const { return open_; }
    // Runs on the UI thread, before the completion, when no dialog could be shown at all, so
    // that the user learns why nothing opened.
    void SetNoBackendHandler(NoBackend handler) { noBackend_ = std::move(handler); }
    // Takes a kMsgDialogDone message: runs the completion of the dialog it answers. True when
    // the message was one (whatever it carried).
    bool Handle(app::Message& m);
    // Closes an open dialog and waits for its thread; its completion never runs.
    void Stop();

  private:
    struct Answer {
        std::uint64_t serial = 0;
        DialogPaths paths;
        bool noBackend = false;
    };
    void Join();

    app::MessageQueue* queue_;
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> stop_;  // shared with the dialog thread
    std::uint64_t serial_ = 0;                 // of the open (or last) dialog
    bool open_ = false;
    Done done_;
    NoBackend noBackend_;
};

}  // namespace zx::platform
