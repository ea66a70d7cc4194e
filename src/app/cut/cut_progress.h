#pragma once
// Progress of an export on standard error: a bar redrawn in place on a terminal, plain lines
// otherwise.
#include <chrono>
#include <mutex>
#include <string>

namespace zx::cut {

// Update and Finish belong to the thread that drains the job's messages; Line may come from any
// thread (log lines), so drawing is serialised.
class ProgressView {
  public:
    explicit ProgressView(bool terminal);
    // permille of the whole job, 0-based segment index and the segment count.
    void Update(int permille, int segment, int segmentCount);
    // A log line: on a terminal the bar is cleared first and drawn again below the line.
    void Line(const std::string& text);
    // Ends the bar's line.
    void Finish();

    // The text of one bar, exposed for tests.
    static std::string BarText(int permille, int segment, int segmentCount, double remainingSec,
                               int width);

  private:
    void Write(const std::string& text);
    std::mutex mutex_;  // guards everything below and the writes
    bool terminal_;
    bool drawn_ = false;
    int lastPermille_ = -1, lastSegment_ = -1, segmentCount_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastPlain_;
    std::string lastBar_;
};

}  // namespace zx::cut
