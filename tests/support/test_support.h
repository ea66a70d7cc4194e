#pragma once
// Helpers shared by the tests: temporary folders, running programs, making small media with
// ffmpeg's lavfi sources, and capturing log lines.
#include <mutex>
#include <string>
#include <vector>

namespace zx::test {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }  // ends with '/'
    std::string operator/(const std::string& name) const { return path_ + name; }

  private:
    std::string path_;
};

struct ProgramResult {
    int exitCode = -1;  // -1 when the program could not start or was killed
    std::string out;    // standard output
    std::string err;    // standard error
};

// Runs a program found on PATH with the argument vector (argv[0] is the program).
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input = {});

// Runs `ffmpeg -hide_banner -loglevel error -y <args>`; fails the current test when it fails.
bool Ffmpeg(const std::vector<std::string>& args);

// A small test video made from lavfi sources: `seconds` long, `fps` frames per second, H.264
// in the container given by the extension of `path`, with a sine tone when `audio` is set.
bool MakeVideo(const std::string& path, double seconds = 2.0, int fps = 25, bool audio = true,
               const std::vector<std::string>& extraOutputArgs = {});

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Collects every log line written while it lives.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& text) const;

  private:
    static void Observe(int level, const char* line, std::size_t length, void* user);
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace zx::test
