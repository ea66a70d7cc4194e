#pragma once
// TileHelpers: a few threads that decode filmstrip tiles beside the thumbnail service's
// analysis worker, so a strip's 16 keyframe decodes run several at a time. Each helper keeps one
// reader of its own, opened on the helper's first tile of a registration and kept for the next
// batches of the same medium.
//
// Threads: Run, Close and CloseAll are called by one coordinating thread only (the analysis
// worker). Run blocks until every task has finished, so between two calls the helpers are idle
// and their readers may be closed from the coordinator. The cancel and stop flags passed to Run
// may be set from any thread; a helper's read gives up at its next packet then.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "media/frame_image.h"

namespace zx::media {

class AvFrameReader;

class TileHelpers {
  public:
    // One tile to decode: in are the index and the time, out the picture and whether it worked.
    struct Task {
        int index = 0;
        double time = 0;
        FrameImage picture;
        bool ok = false;
    };
    // Called on the helper right before its tile is decoded (media id, tile index).
    using TileHook = std::function<void(int mediaId, int index)>;

    // Starts `count` helpers (none when count <= 0). `openReaders`, when given, counts the
    // readers the helpers hold.
    TileHelpers(int count, std::atomic<int>* openReaders);
    ~TileHelpers();  // Stop()
    TileHelpers(const TileHelpers&) = delete;
    TileHelpers& operator=(const TileHelpers&) = delete;

    int Count() const { return static_cast<int>(slots_.size()); }

    // Decodes tasks[i] on helper i (at most Count() tasks) from the file `path`, at most
    // `height` rows high, while the caller does its own share; Wait() then returns once all are
    // done. The flags must outlive the Wait.
    void Start(const std::string& path, std::uint64_t registration, int mediaId, int height,
               const std::atomic<bool>* cancel, const std::atomic<bool>* stop,
               std::span<Task> tasks, const TileHook& beforeTile);
    void Wait();

    // Closes the helpers' readers of that registration (every reader for CloseAll).
    void Close(std::uint64_t registration);
    void CloseAll();
    // Ends and joins the helpers, closing their readers. A second call does nothing.
    void Stop();

    // The number of helpers for this process: one fewer than the processors it may run on,
    // at most 3.
    static int DefaultCount();

  private:
    struct Slot {
        std::thread thread;
        std::unique_ptr<AvFrameReader> reader;
        std::uint64_t registration = 0;  // of the open reader
        Task* task = nullptr;            // the task to do; null when idle
    };
    void Loop(Slot& slot);
    void Decode(Slot& slot, Task& task);
    void CloseSlot(Slot& slot);

    std::atomic<int>* openReaders_;
    std::vector<std::unique_ptr<Slot>> slots_;

    std::mutex mutex_;  // guards everything below, and the slots' task pointers
    std::condition_variable wake_;
    std::condition_variable done_;
    bool stop_ = false;
    int busy_ = 0;
    // The batch being run.
    std::string path_;
    std::uint64_t registration_ = 0;
    int mediaId_ = 0;
    int height_ = 0;
    const std::atomic<bool>* cancel_ = nullptr;
    const std::atomic<bool>* stopFlag_ = nullptr;
    TileHook beforeTile_;
};

}  // namespace zx::media
