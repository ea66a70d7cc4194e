#pragma once
// Whole-file reading and atomic writing. Failures are logged here and returned as false.
#include <string>
#include <string_view>

namespace zx::app {

constexpr unsigned long long kMaxReadFileSize = 0x4000000;  // 64 MiB

// Writes every byte to `fd`, retrying short writes and interruptions; false on an error.
bool WriteAll(int fd, std::string_view bytes);

// Reads the whole file into `out`. Files over 64 MiB are refused. An empty file succeeds.
bool ReadWholeFile(const std::string& path, std::string& out);

// Creates the folder and every missing folder above it. True when `dir` is a folder afterwards.
bool MakeFolders(const std::string& dir, unsigned mode = 0755);

// Writes `bytes` to path + ".tmp", flushes it to disk, renames it over `path` and flushes the
// folder, so that either the old file or the complete new one is at `path` at every moment.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace zx::app
