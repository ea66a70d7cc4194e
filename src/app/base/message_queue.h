#pragma once
// Worker → UI thread messages. Each message carries its kind, a wParam and an owned payload.
// Ownership: a successful Post moves the payload into the queue and then to the receiver,
// which frees it (when the Message goes out of scope) also when it cannot use it; a failed
// Post frees the payload at once; Close frees everything still queued.
// Post may be called from any thread; Take/Wait/Close belong to the receiving thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <typeinfo>

namespace zx::app {

// Kinds keep the offsets of the window-message values they stand for.
enum MessageKind : int {
    kMsgProbeResult = 11,
    kMsgThumbTile = 12,
    kMsgPreviewFrame = 13,
    kMsgExportProgress = 14,
    kMsgExportLog = 15,
    kMsgExportDone = 16,
    kMsgExportAnalysis = 17,
    kMsgKeyframes = 18,
    kMsgDialogDone = 19,     // a file dialog's answer (the window's own dialog thread)
    kMsgUpdateBox = 20,      // a message box the update check asks the UI thread to show
    kMsgDesktopFailed = 21,  // the desktop could not show a file in its folder
};

// A type-erased owned value; As<T>() is checked against the type that was stored.
class Payload {
  public:
    Payload() = default;
    template <class T>
    static Payload Of(T value) {
        Payload p;
        p.ptr_ = std::shared_ptr<void>(new T(std::move(value)),
                                       [](void* v) { delete static_cast<T*>(v); });
        p.type_ = &typeid(T);
        return p;
    }
    template <class T>
    T* As() const {
        return type_ && *type_ == typeid(T) ? static_cast<T*>(ptr_.get()) : nullptr;
    }
    bool Empty() const { return !ptr_; }
    void Reset() {
        ptr_.reset();
        type_ = nullptr;
    }

  private:
    std::shared_ptr<void> ptr_;  // sole owner; shared_ptr only for its type-erased deleter
    const std::type_info* type_ = nullptr;
};

struct Message {
    int kind = 0;
    std::uint64_t wParam = 0;
    Payload payload;
};

class MessageQueue {
  public:
    // Called after every successful Post, on the posting thread (the window wakes its event
    // loop here). Set it before workers start.
    void SetWakeup(std::function<void()> wakeup);

    // False (and the payload freed) once the queue is closed.
    bool Post(int kind, std::uint64_t wParam, Payload payload);
    template <class T>
    bool Post(int kind, std::uint64_t wParam, T value) {
        return Post(kind, wParam, Payload::Of(std::move(value)));
    }

    std::optional<Message> TryTake();
    // Waits up to `timeout` for a message.
    std::optional<Message> WaitTake(std::chrono::milliseconds timeout);
    // Refuses further posts and frees what is still queued; returns how many were freed.
    std::size_t Close();
    std::size_t Size() const;

  private:
    mutable std::mutex mutex_;  // guards queue_, closed_
    std::condition_variable ready_;
    std::deque<Message> queue_;
    bool closed_ = false;
    std::function<void()> wakeup_;  // written before workers start, read by posters
};

}  // namespace zx::app
