#pragma once
// Test helper: a private tool folder for the lookup of the external tools.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace zx::media {

// Points the tool lookup at a folder of our own for one test: $ZOLVEX_FFMPEG_DIR set to it and
// $PATH emptied, so only a fake ffprobe placed there (or none) can be found.
class ToolFolder {
  public:
    ToolFolder() {
        if (const char* p = std::getenv("PATH")) path_ = p;
        ::setenv("ZOLVEX_FFMPEG_DIR", dir_.path().c_str(), 1);
        ::setenv("PATH", "", 1);
    }
    ~ToolFolder() {
        ::unsetenv("ZOLVEX_FFMPEG_DIR");
        ::setenv("PATH", path_.c_str(), 1);
    }
    void AddScript(const std::string& name, const std::string& body) {
        test::WriteFile(dir_ / name, "#!/bin/sh\n" + body);
        ::chmod((dir_ / name).c_str(), 0755);
    }

  private:
    test::TempDir dir_;
    std::string path_;
};

}  // namespace zx::media
