/*
 * Runs keyframe scans one at a time away from the calling thread. Request records the id and
 * queues a job under the mutex; WorkerLoop takes it, calls ReadKeyframeMap with the mutex
 * released, so callers aren't held up by a long read, then posts the list. Nothing clears stop_,
 * so a stopped scanner stays stopped.
 */
#include "media/keyframe_scanner.h"

#include <algorithm>
#include <chrono>

#include "app/base/log.h"
#include "media/keyframe_map.h"
#include "media/tool_runner.h"

namespace zx::media {

KeyframeScanner::KeyframeScanner(app::MessageQueue* queue) : queue_(queue) {}

KeyframeScanner::~KeyframeScanner() {
    Stop();
}

void KeyframeScanner::Request(std::int32_t mediaId, const std::string& path) {
    if (path.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        // Ids stay here after their scan ends, even a failed one, so only Forget allows another
        // try.
        if (std::find(requested_.begin(), requested_.end(), mediaId) != requested_.end()) return;
        requested_.push_back(mediaId);
        jobs_.push_back(Job{mediaId, path});
    }
    // A notify sent before the new thread waits is not lost: the wait tests jobs_ before sleeping.
    if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
    wake_.notify_one();
}

void KeyframeScanner::Forget(std::int32_t mediaId) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(requested_, mediaId);
    // A job the worker has already taken is no longer here, so its list is still posted.
    std::erase_if(jobs_, [mediaId](const Job& j) { return j.mediaId == mediaId; });
}

void KeyframeScanner::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so the worker can't miss it between testing the condition and going
        // to sleep.
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (!worker_.joinable()) return;
    // A thread can't join itself; std::thread::join would throw.
    if (worker_.get_id() == std::this_thread::get_id()) {
        app::Log(app::kLogError, "KeyframeScanner: Stop called from the worker");
        return;
    }
    worker_.join();
}

void KeyframeScanner::WorkerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        const auto start = std::chrono::steady_clock::now();
        std::vector<double> times;
        KeyframeSource source = KeyframeSource::kNone;
        if (ReadKeyframeMap(job.path, times, &source)) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            app::Log(app::kLogDebug, "KeyframeScanner: id=%d 키프레임 %zu개 (%lums)", job.mediaId,
                     times.size(), static_cast<unsigned long>(ms));
        } else if (!FindToolPath("ffprobe").empty()) {
            // Unreadable in process and by ffprobe. Without ffprobe the empty list goes out
            // silently, as for a missing tool.
            app::Log(app::kLogWarn, "KeyframeScanner: 스캔 실패 — %s", job.path.c_str());
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Stop may have come during the unlocked scan.
            if (stop_) return;  // the list is dropped with the stack
        }
        // A failed scan posts too, with empty times.
        if (queue_)
            queue_->Post(app::kMsgKeyframes, static_cast<std::uint64_t>(job.mediaId),
                         app::Payload::Of(KeyframeList{std::move(job.path), std::move(times)}));
    }
}

}  // namespace zx::media
