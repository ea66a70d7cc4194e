#pragma once
// Bounds the blocking work a thread does while a ScopedCancel lives on it: libav calls
// (opening, probing, reading packets) and external tool runs (RunCaptured) give up once the
// cancel flag or the stop flag is set, or once the time limit has passed since the scope
// began. Every format context opened through detail::OpenInput carries the callback that asks
// the current scope, so a reader opened in one job and read in the next obeys the scope of the
// job that reads it; a tool run is killed as on its own time limit.
//
// Threads: a scope belongs to the thread that made it; scopes nest (the inner one holds until
// it ends). The flags are read from libav's callback and must outlive the scope.
#include <atomic>
#include <chrono>

namespace zx::media {

class ScopedCancel {
  public:
    // Either flag may be null. A limit of zero or less means no time limit.
    ScopedCancel(const std::atomic<bool>* cancel, const std::atomic<bool>* stop,
                 std::chrono::milliseconds limit);
    ~ScopedCancel();
    ScopedCancel(const ScopedCancel&) = delete;
    ScopedCancel& operator=(const ScopedCancel&) = delete;

    // True when the work of this thread must give up now (false without a scope).
    static bool Requested();

  private:
    const std::atomic<bool>* cancel_;
    const std::atomic<bool>* stop_;
    std::chrono::steady_clock::time_point deadline_;
    bool limited_;
    ScopedCancel* previous_;
};

// The time limit of one in-process open or read, as long as ffprobe's.
inline constexpr std::chrono::milliseconds kAvOperationLimit{15000};

}  // namespace zx::media
