#pragma once
// A file opened for reading with libavformat whose every blocking call (the open, later reads)
// gives up once a time limit has passed, so a file on a stalled mount never holds the job.
#include <chrono>
#include <string>

struct AVFormatContext;

namespace zx::exporting {

class TimedInput {
  public:
    // Opens `path` when it is a regular file; get() is null when it is not or does not open.
    TimedInput(const std::string& path, std::chrono::seconds limit);
    ~TimedInput();
    TimedInput(const TimedInput&) = delete;
    TimedInput& operator=(const TimedInput&) = delete;

    AVFormatContext* get() const { return format_; }
    AVFormatContext* operator->() const { return format_; }
    explicit operator bool() const { return format_ != nullptr; }

  private:
    std::chrono::steady_clock::time_point deadline_;
    AVFormatContext* format_ = nullptr;
};

}  // namespace zx::exporting
