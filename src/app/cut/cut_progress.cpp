/*
 * Shows the job's progress on standard error, as a bar or as thinned-out plain lines. Update
 * estimates the time left, shows it and remembers what was shown; Line uses the remembered bar to
 * put a log line above it, and Finish ends the bar's line. These three hold the mutex while they
 * work. Write takes no lock itself, so it has to be called with the mutex held.
 */
#include "app/cut/cut_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app/base/file_util.h"

namespace zx::cut {
namespace {

std::string Remaining(double seconds) {
    // The negated test also catches NaN. The upper limit, 99:59:59 in seconds, keeps the
    // conversion to int in range.
    if (!(seconds >= 0) || seconds > 359999) return "--:--";
    // Rounded before the format is chosen, so 3599.6 gives "1:00:00" and not "60:00".
    int s = static_cast<int>(seconds + 0.5);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d", s / 60, s % 60);
    return buf;
}

}  // namespace

ProgressView::ProgressView(bool terminal)
    : terminal_(terminal), start_(std::chrono::steady_clock::now()), lastPlain_(start_) {}

std::string ProgressView::BarText(int permille, int segment, int segmentCount, double remainingSec,
                                  int width) {
    // Keeps both bar parts from having a negative length. With width 30, 455 gives 13 '#' and 17
    // '-'.
    permille = std::clamp(permille, 0, 1000);
    int filled = permille * width / 1000;
    std::string bar = "[" + std::string(filled, '#') + std::string(width - filled, '-') + "]";
    char buf[96];
    std::snprintf(buf, sizeof buf, " segment %d/%d %5.1f%% remaining %s", segment + 1,
                  std::max(segmentCount, 1), permille / 10.0, Remaining(remainingSec).c_str());
    return bar + buf;
}

void ProgressView::Write(const std::string& text) {
    app::WriteAll(STDERR_FILENO, text);  // nowhere to report a failed progress write
}

void ProgressView::Update(int permille, int segment, int segmentCount) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    double elapsed = std::chrono::duration<double>(now - start_).count();
    // Assumes a steady pace: 250 permille after 10 s leaves 10 * 750 / 250 = 30 s. At 0 there is
    // no pace yet, and -1 is shown as "--:--".
    double remaining = permille > 0 ? elapsed * (1000 - permille) / permille : -1;
    segmentCount_ = segmentCount;
    if (terminal_) {
        lastBar_ = BarText(permille, segment, segmentCount, remaining, 30);
        // Back to the first column and clear to the line's end, so a shorter bar leaves no old
        // characters behind.
        Write("\r\033[K" + lastBar_);
        drawn_ = true;
    } else {
        // One plain line per whole percent at most, and at most one a second, plus each new
        // segment and the end.
        bool newSegment = segment != lastSegment_;
        bool due = permille / 10 != lastPermille_ / 10 &&
                   (now - lastPlain_ >= std::chrono::seconds(1) || permille == 1000);
        // Nothing is remembered on this path, so a percent step held back by the one-second limit
        // is still due at the next update.
        if (!newSegment && !due) return;
        char buf[128];
        std::snprintf(buf, sizeof buf, "progress: segment %d/%d %.1f%% remaining %s\n", segment + 1,
                      std::max(segmentCount, 1), permille / 10.0, Remaining(remaining).c_str());
        Write(buf);
        lastPlain_ = now;
    }
    lastPermille_ = permille;
    lastSegment_ = segment;
}

void ProgressView::Line(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (terminal_ && drawn_) {
        Write("\r\033[K" + text + "\n" + lastBar_);
    } else {
        Write(text + "\n");
    }
}

void ProgressView::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (terminal_ && drawn_) Write("\n");
    // A later Line then prints plainly, and a second Finish adds no empty line.
    drawn_ = false;
}

}  // namespace zx::cut
