/*
 * Gives the tests scratch folders, child programs with captured output, generated videos,
 * whole-file reads and writes, and a record of log lines. MakeVideo builds an argument list for
 * Ffmpeg, which runs it through RunProgram and reports a failure to the running test. TempDir and
 * LogCapture work by lifetime: the constructor sets up and the destructor undoes it.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/base/log.h"
#include "app/base/paths.h"

extern char** environ;

namespace zx::test {

TempDir::TempDir() {
    std::string tmpl = app::TempDir() + "zxtest-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, hence the mutable buffer. On failure
    // the path stays empty and the destructor removes nothing.
    char* made = ::mkdtemp(tmpl.data());
    path_ = made ? std::string(made) + "/" : std::string();
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code form reports a failed removal without throwing, which a destructor must not
    // do.
    std::filesystem::remove_all(path_, ec);
}

// Runs argv[0], looked up in PATH, and returns once both output pipes have ended and the child has
// exited. argv must not be empty.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input) {
    ProgramResult result;
    int outPipe[2], errPipe[2], inPipe[2];
    // Close-on-exec keeps the pipes' original descriptors out of the child; the copies dup2 makes
    // on 0, 1 and 2 stay open. If the child inherited the write end of its own stdin, it would
    // never see end of file there.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(inPipe, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // Passing environ lets the child see variables a test has changed with setenv.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::close(inPipe[0]);
    if (rc == 0 && !input.empty()) {
        ssize_t w = ::write(inPipe[1], input.data(), input.size());
        (void)w;
    }
    ::close(inPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buf[65536];
    // Both pipes are drained together, since a child blocked on a full stderr pipe would never
    // finish its stdout. End of file arrives only because the parent closed its own write ends
    // above.
    while (rc == 0 && open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hangup counts as readable too: the read then returns the remaining bytes, or 0 at
            // the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                // poll skips entries with a negative descriptor, so the finished pipe no longer
                // wakes the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (rc != 0) return result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and is reported as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool Ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg",    "-hide_banner", "-nostdin",
                                     "-loglevel", "error",        "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramResult r = RunProgram(argv);
    // Marks the test as failed with ffmpeg's error text but does not stop it; callers stop by
    // asserting on the result.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0;
}

bool MakeVideo(const std::string& path, double seconds, int fps, bool audio,
               const std::vector<std::string>& extraOutputArgs) {
    std::ostringstream video;
    video << "testsrc2=size=160x90:rate=" << fps << ":duration=" << seconds;
    std::vector<std::string> args = {"-f", "lavfi", "-i", video.str()};
    if (audio) {
        std::ostringstream sine;
        sine << "sine=frequency=440:sample_rate=48000:duration=" << seconds;
        args.insert(args.end(), {"-f", "lavfi", "-i", sine.str()});
    }
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (audio) args.insert(args.end(), {"-c:a", "aac", "-b:a", "64k"});
    // Placed after the codec options and before the path, so these apply to the output file.
    args.insert(args.end(), extraOutputArgs.begin(), extraOutputArgs.end());
    args.push_back(path);
    return Ffmpeg(args);
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

LogCapture::LogCapture() {
    // The observer holds this object's address, so it must stay in place until the destructor
    // unregisters it.
    app::SetLogObserver(&LogCapture::Observe, this);
}
LogCapture::~LogCapture() {
    app::SetLogObserver(nullptr, nullptr);
}

void LogCapture::Observe(int, const char* line, std::size_t length, void* user) {
    auto* self = static_cast<LogCapture*>(user);
    // Lines may be logged on other threads while the test reads them, so each access to lines_
    // takes the mutex.
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.emplace_back(line, length);
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

bool LogCapture::Contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace zx::test
