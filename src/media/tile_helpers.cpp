/*
 * Decodes one batch of tiles on a fixed set of threads, one task per slot. Start publishes the
 * batch fields and task pointers under the mutex, each Loop takes its own slot's task and decodes
 * it unlocked, and Wait returns once the busy count is back to zero. Helpers read the batch fields
 * and their readers without the lock, so a Wait must come between a Start and the next Start or
 * Close.
 */
#include "media/tile_helpers.h"

#include <sched.h>

#include <algorithm>

#include "media/av_frame_reader.h"
#include "media/cancel_scope.h"
#include "media/thumb_frames.h"

namespace zx::media {

TileHelpers::TileHelpers(int count, std::atomic<int>* openReaders) : openReaders_(openReaders) {
    for (int i = 0; i < count; ++i) slots_.push_back(std::make_unique<Slot>());
    for (auto& slot : slots_) {
        Slot* s = slot.get();
        s->thread = std::thread([this, s] { Loop(*s); });
    }
}

TileHelpers::~TileHelpers() {
    Stop();
}

int TileHelpers::DefaultCount() {
    int cpus = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
    // One processor is left for the coordinating thread: 1 gives 0 helpers, 2 gives 1, 8 gives 3.
    // An unknown count of 0 gives -1, which clamps to 0.
    return std::clamp(cpus - 1, 0, 3);
}

void TileHelpers::Start(const std::string& path, std::uint64_t registration, int mediaId,
                        int height, const std::atomic<bool>* cancel, const std::atomic<bool>* stop,
                        std::span<Task> tasks, const TileHook& beforeTile) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        path_ = path;
        registration_ = registration;
        mediaId_ = mediaId;
        height_ = height;
        cancel_ = cancel;
        stopFlag_ = stop;
        beforeTile_ = beforeTile;
        // Tasks beyond the helper count are not taken: with 3 helpers and 5 tasks, the last two
        // stay untouched. The slots point into the caller's span, so it must stay alive until Wait
        // returns.
        const std::size_t n = std::min(tasks.size(), slots_.size());
        for (std::size_t i = 0; i < n; ++i) {
            slots_[i]->task = &tasks[i];
            ++busy_;
        }
    }
    wake_.notify_all();
}

void TileHelpers::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
}

void TileHelpers::Loop(Slot& slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || slot.task != nullptr; });
        // A task already handed out is still finished after a stop, so busy_ reaches zero and Wait
        // cannot hang.
        if (stop_ && slot.task == nullptr) break;
        Task* task = slot.task;
        lock.unlock();
        Decode(slot, *task);
        lock.lock();
        slot.task = nullptr;
        if (--busy_ == 0) done_.notify_all();
    }
}

// Runs on the helper; the batch fields are not written while it is busy.
void TileHelpers::Decode(Slot& slot, Task& task) {
    task.ok = false;
    if ((cancel_ && cancel_->load()) || (stopFlag_ && stopFlag_->load())) return;
    ScopedCancel bound(cancel_, stopFlag_, kAvOperationLimit);
    if (!slot.reader || slot.registration != registration_) {
        CloseSlot(slot);
        auto reader = std::make_unique<AvFrameReader>();
        // Slice threads would idle here: the helpers are the parallelism.
        reader->decoderThreads = 1;
        if (!reader->Open(path_)) return;
        slot.reader = std::move(reader);
        // Set only after a successful open; a failed one leaves the slot empty, and the next batch
        // tries again.
        slot.registration = registration_;
        if (openReaders_) ++*openReaders_;
    }
    if (beforeTile_) beforeTile_(mediaId_, task.index);
    task.ok =
        thumbs::ReadWithReader(*slot.reader, task.time, height_, cancel_, false, task.picture) &&
        !task.picture.pixels.empty();
}

void TileHelpers::CloseSlot(Slot& slot) {
    if (!slot.reader) return;
    slot.reader.reset();
    slot.registration = 0;
    if (openReaders_) --*openReaders_;
}

void TileHelpers::Close(std::uint64_t registration) {
    for (auto& slot : slots_) {
        if (slot->registration == registration) CloseSlot(*slot);
    }
}

void TileHelpers::CloseAll() {
    for (auto& slot : slots_) CloseSlot(*slot);
}

void TileHelpers::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& slot : slots_) {
        if (slot->thread.joinable()) slot->thread.join();
    }
    // The threads are joined by now, so no decode can still be using a reader.
    CloseAll();
}

}  // namespace zx::media
