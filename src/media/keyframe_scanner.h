#pragma once
// Builds the keyframe list of each video in the library on one background worker, first in,
// first out, and posts each list to the UI thread as kMsgKeyframes (wParam = media id,
// payload std::vector<double> of ascending seconds, possibly empty).
//
// Threads: Request and Stop belong to the owning (UI) thread. The worker starts on the first
// accepted Request and is joined by Stop (or the destructor). Results leave only through the
// message queue; a failed post frees the list.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/base/message_queue.h"

namespace zx::media {

class KeyframeScanner {
  public:
    // `queue` is not owned and must outlive the scanner (or its Stop). No thread runs yet.
    explicit KeyframeScanner(app::MessageQueue* queue);
    ~KeyframeScanner();  // Stop()
    KeyframeScanner(const KeyframeScanner&) = delete;
    KeyframeScanner& operator=(const KeyframeScanner&) = delete;

    // Queues a scan. Ignored when `path` is empty, the id was ever requested before, or the
    // scanner was stopped. A media id is scanned at most once per scanner.
    void Request(std::int32_t mediaId, const std::string& path);
    // Empties the queue, wakes and joins the worker; a scan in progress finishes and its result
    // is dropped. Returns at once when no worker ever ran. Must not be called from the worker.
    void Stop();
    // Whether the worker thread was started and not yet joined (owning thread).
    bool WorkerRunning() const { return worker_.joinable(); }

  private:
    struct Job {
        std::int32_t mediaId = 0;
        std::string path;
    };
    void WorkerLoop();

    app::MessageQueue* queue_;  // set at construction
    std::thread worker_;        // owner thread starts and joins it
    std::mutex mutex_;          // guards jobs_, requested_, stop_
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<std::int32_t> requested_;  // every id ever accepted; never pruned
    bool stop_ = false;
};

}  // namespace zx::media
