#pragma once
// Helpers of the cutter's integration tests: output lines, folder listings, durations read
// back with ffprobe.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace zx::cut::testing {

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Every entry of a folder, hidden ones included, sorted.
inline std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The container duration ffprobe reports, -1 when it cannot say.
inline double Duration(const std::string& path) {
    auto r = zx::test::RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    return r.exitCode == 0 && !r.out.empty() ? std::stod(r.out) : -1;
}

}  // namespace zx::cut::testing
