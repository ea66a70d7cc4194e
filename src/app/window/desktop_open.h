#pragma once
// Opening files, folders and web addresses with the desktop's handlers: `xdg-open`, started
// detached (its own session, reaped by a background thread this file owns and joins), with
// the target as its one argument and never through a shell; and selecting a file in the file
// manager. Nothing is reported to the user; failures are logged. Any thread.
#include <string>
#include <vector>

namespace zx::platform {

// The argument vector for a target. A relative path that begins with '-' gets "./" in front,
// so it cannot pass for an option.
std::vector<std::string> XdgOpenArgv(const std::string& target);

// Starts xdg-open for the target; false when it could not be started (then logged). An empty
// target starts nothing and returns false.
bool OpenWithDesktop(const std::string& target);

// Starts a program for the user, detached (its own session; it outlives this one) and reaped
// in the background; false when it could not be started (then logged).
bool StartDesktopProgram(const std::vector<std::string>& argv);

// Shows the file selected in the file manager, on a background thread: the desktop's
// org.freedesktop.FileManager1.ShowItems over the session bus, else xdg-open of its folder.
// Logs "탐색기에서 파일 선택: <path> (rc=N)" with N = 0 when the file manager showed it, 1 when
// the folder was opened instead, 2 when neither could be started. `done`, when given, runs on
// that thread with N afterwards (for tests).
void RevealInFileManager(const std::string& path, void (*done)(int rc, void* user) = nullptr,
                         void* user = nullptr);

// Stops this file's background work and joins its threads: pending reapers give up (a
// program still open is left to the system) and a pending file-manager call is cancelled.
// Runs by itself when the program ends; the window calls it when it closes. Any thread but
// one of those tasks.
void StopDesktopTasks();

// The folder xdg-open shows when the file manager cannot select the file: the text before the
// last '/', "/" for a file in the root, the path itself when it has no '/'.
std::string RevealFallbackFolder(const std::string& path);

}  // namespace zx::platform
