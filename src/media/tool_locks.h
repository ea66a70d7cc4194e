#pragma once
// Two process-wide locks that keep particular tool runs from overlapping: the ffprobe probe
// holds lock 0; an ffmpeg frame extraction holds the lock of its thread's parity, so runs
// from threads whose ids share a parity never overlap.
#include <mutex>

namespace zx::media {

class ToolLocks {
  public:
    // index 0 or 1 (other values are taken modulo 2). Lives for the whole process.
    static std::mutex& Lock(int index);
    // Lock (calling thread id AND 1).
    static std::mutex& ForCurrentThread();
};

}  // namespace zx::media
