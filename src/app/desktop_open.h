#pragma once
// Opening files, folders and web addresses with the desktop's handlers: `xdg-open`, started
// detached (its own session, reaped in the background), with the target as its one argument
// and never through a shell. Nothing is reported to the user; a start failure is logged.
// Any thread.
#include <string>
#include <vector>

namespace zx::platform {

// The argument vector for a target. A relative path that begins with '-' gets "./" in front,
// so it cannot pass for an option.
std::vector<std::string> XdgOpenArgv(const std::string& target);

// Starts xdg-open for the target; false when it could not be started (then logged). An empty
// target starts nothing and returns false.
bool OpenWithDesktop(const std::string& target);

}  // namespace zx::platform
