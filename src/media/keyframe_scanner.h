#pragma once
// Builds the keyframe list of each video in the library on one background worker, first in,
// first out, and posts each list to the UI thread as kMsgKeyframes (wParam = media id,
// payload KeyframeList: the path that was scanned and ascending seconds, possibly empty). The
// receiver stores a list only on the entry that still has that path: ids come back after an
// undo or a project open, and a late list must not land on another file.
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

struct KeyframeList {
    std::string path;
    std::vector<double> times;
};

class KeyframeScanner {
  public:
    // `queue` is not owned and must outlive the scanner (or its Stop). No thread runs yet.
    explicit KeyframeScanner(app::MessageQueue* queue);
    ~KeyframeScanner();  // Stop()
    KeyframeScanner(const KeyframeScanner&) = delete;
    KeyframeScanner& operator=(const KeyframeScanner&) = delete;

    // Queues a scan. Ignored when `path` is empty, the id was requested before and not
    // forgotten since, or the scanner was stopped. A media id is scanned at most once while it
    // stays in the library.
    void Request(std::int32_t mediaId, const std::string& path);
    // The medium left the library: its queued scan goes, and a later Request for the id scans
    // again. A scan in progress finishes; its list carries its path.
    void Forget(std::int32_t mediaId);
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
    std::vector<std::int32_t> requested_;  // ids accepted and not forgotten
    bool stop_ = false;
};

}  // namespace zx::media
