/*
 * Passes owned messages in posting order from worker threads to one receiver, under a single
 * mutex. Closing takes the remaining messages out and makes later posts fail.
 */
#include "app/base/message_queue.h"

namespace zx::app {

void MessageQueue::SetWakeup(std::function<void()> wakeup) {
    wakeup_ = std::move(wakeup);
}

bool MessageQueue::Post(int kind, std::uint64_t wParam, Payload payload) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return false;  // payload is freed as it goes out of scope
        queue_.push_back(Message{kind, wParam, std::move(payload)});
    }
    ready_.notify_one();
    // Runs outside the lock, so the wakeup may itself use the queue.
    if (wakeup_) wakeup_();
    return true;
}

std::optional<Message> MessageQueue::TryTake() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    Message m = std::move(queue_.front());
    queue_.pop_front();
    return m;
}

std::optional<Message> MessageQueue::WaitTake(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A timeout and a closed queue both come back as an empty result.
    if (!ready_.wait_for(lock, timeout, [&] { return !queue_.empty() || closed_; })) return {};
    if (queue_.empty()) return std::nullopt;
    Message m = std::move(queue_.front());
    queue_.pop_front();
    return m;
}

std::size_t MessageQueue::Close() {
    std::deque<Message> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        left.swap(queue_);
    }
    // Ends a WaitTake in progress at once instead of leaving it to its timeout.
    ready_.notify_all();
    return left.size();  // freed here, outside the lock
}

std::size_t MessageQueue::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

}  // namespace zx::app
