#pragma once
// What the benchmark programs share about their media: the folder that keeps it between runs
// and running the tools that make it.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "media/tool_runner.h"

namespace zx::bench {

// $ZX_BENCH_DIR, else $TMPDIR/zolvex_bench (made when missing); ends with a slash.
inline std::string BenchDir() {
    if (const char* d = std::getenv("ZX_BENCH_DIR"); d && *d) return std::string(d) + "/";
    const char* t = std::getenv("TMPDIR");
    std::string dir = std::string(t && *t ? t : "/tmp") + "/zolvex_bench/";
    mkdir(dir.c_str(), 0755);
    return dir;
}

inline bool Exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// Runs a tool to its end (an hour at most), its output thrown away.
inline bool RunTool(const std::vector<std::string>& argv) {
    std::string out;
    return zx::media::RunCaptured(argv, out, 3600 * 1000);
}

}  // namespace zx::bench
