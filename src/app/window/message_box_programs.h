#pragma once
// The update check's message boxes through the desktop's dialog programs (zenity, then
// kdialog). They draw text with the desktop's fonts; SDL's own X11 box draws with the server's
// core fonts, which hold no Hangul on a usual desktop, so a Korean text came out as junk.
// Any thread: the update check runs them on its own.
#include <atomic>
#include <string>
#include <vector>

#include "update/update_check.h"

namespace zx::platform {

// The button texts, already translated.
struct BoxLabels {
    std::string yes, no, ok;
};

std::vector<std::string> ZenityBoxArgv(const update::UpdateBox& box, const BoxLabels& labels);
std::vector<std::string> KdialogBoxArgv(const update::UpdateBox& box, const BoxLabels& labels);

enum class BoxAnswer { Yes, No, Unavailable };

// Runs one program: Yes when it exits 0 (OK or Yes), No for any other end or once `abort` is
// set (the program is ended then), Unavailable when it cannot be started.
BoxAnswer RunBoxProgram(const std::vector<std::string>& argv, const std::atomic<bool>& abort);

// zenity, then kdialog; Unavailable when neither can be started.
BoxAnswer ShowBoxWithProgram(const update::UpdateBox& box, const BoxLabels& labels,
                             const std::atomic<bool>& abort);

}  // namespace zx::platform
