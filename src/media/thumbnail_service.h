#pragma once
// ThumbnailService: the picture engine of every medium with a file. It probes each registered
// file (thumbnail cache, in-process reader, ffprobe), makes its 16-tile filmstrip, saves the
// filmstrip to the disk cache, and decodes preview frames on demand. Two workers do the work:
// the analysis worker (probe, tile and save jobs from one queue; probes first) and the preview
// worker (one frame at a time, always the newest request). Results reach the UI thread as
// messages (kMsgProbeResult, kMsgThumbTile, kMsgPreviewFrame, wParam = media id), each tagged
// with the registration it was made for; the Receive* calls drop the ones whose registration is
// no longer current, so a late picture never lands on another file that took the same id.
//
// Sections: registration (UI thread), picture queries (IThumbnailEngine, UI thread), message
// receipt (UI thread), shutdown, and the private worker state with its lock.
//
// Threads: everything public runs on the UI thread except the workers' own steps. One lock
// (mutex_) guards the job queue, the media table, the preview mailbox and the stop flag; the
// workers take it only to take work and to queue follow-up jobs. Decoding, tool runs and file
// access happen outside it. Each worker has its own reader table; the analysis worker hands a
// few tiles of the medium it works on to the tile helpers (TileHelpers), each with a reader of
// its own, and waits for them, so a strip's decodes run side by side. At most
// kMaxAnalysisReaders analysis readers and kMaxPreviewReaders preview readers are open at
// once (least recently used closed first), so importing many files keeps few decoders alive.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/base/message_queue.h"
#include "media/frame_image.h"
#include "media/i_thumbnail_engine.h"
#include "media/media_probe.h"
#include "media/thumb_messages.h"
#include "media/tile_helpers.h"

namespace zx::media {

class ThumbStore;
class AvFrameReader;

inline constexpr int kTileHeight = 216;
inline constexpr int kPreviewHeight = 480;
inline constexpr int kMaxAnalysisReaders = 3;
inline constexpr int kMaxPreviewReaders = 2;

class ThumbnailService : public IThumbnailEngine {
  public:
    // For tests: called on the analysis worker right before a tile is decoded (media id, tile
    // index), outside the lock.
    using TileHook = std::function<void(int mediaId, int index)>;

    // `queue` and `store` are not owned and must outlive the service. Starts both workers and
    // `tileHelpers` tile helpers (TileHelpers::DefaultCount() when negative).
    ThumbnailService(app::MessageQueue* queue, ThumbStore* store, TileHook beforeTile = {},
                     int tileHelpers = -1);
    ~ThumbnailService() override;  // Shutdown()
    ThumbnailService(const ThumbnailService&) = delete;
    ThumbnailService& operator=(const ThumbnailService&) = delete;

    // ---- registration (UI thread) ----
    // Registers the file under the id (replacing an earlier registration of the id) and queues
    // its probe ahead of all other work. Returns the new registration serial (never 0).
    std::uint64_t AddMedia(int mediaId, const std::string& path);
    // Cancels the medium's work: its queued jobs go, a decode in progress is dropped, nothing
    // more is posted for it, and its pictures leave the store.
    void RemoveMedia(int mediaId);
    // The probed duration, for the preview tolerance.
    void SetDuration(int mediaId, double seconds);
    // The id's current registration serial; 0 when the id is not registered.
    std::uint64_t Registration(int mediaId) const;
    // The path the id is registered with; empty when it is not.
    std::string RegisteredPath(int mediaId) const;

    // ---- pictures (IThumbnailEngine, UI thread) ----
    ImageRef GetTile(int mediaId, int index) override;
    ImageRef GetFrame(int mediaId, double t, bool immediate) override;

    // ---- message receipt (UI thread) ----
    // Whether a message of that registration belongs to the id's current registration.
    bool IsCurrent(int mediaId, std::uint64_t registration) const;
    // A tile or preview message: into the store when current; false when dropped.
    bool ReceiveTile(int mediaId, TileMessage& message);
    bool ReceivePreview(int mediaId, PreviewFrameMessage& message);

    // Sets the stop flag and every medium's cancel flag (so no decode or tool run is waited
    // out), wakes and joins both workers and closes their readers. Logs INFO
    // "ThumbnailService 종료". A second call does nothing.
    void Shutdown();

    // Readers open right now (either worker or a tile helper); for tests and the benchmark.
    int OpenReaders() const { return openReaders_.load(); }
    // Threads that decode tiles beside the analysis worker.
    int TileHelperCount() const { return helpers_ ? helpers_->Count() : 0; }

  private:
    struct MediaCtx {
        std::string path;
        std::uint64_t registration = 0;
        std::atomic<bool> cancelled{false};
        std::atomic<bool> usesFfmpeg{false};
        std::atomic<bool> audioOnly{false};
        // Written by the analysis worker only.
        double duration = 0;
        int width = 0;
        int height = 0;
        float fps = 0;
        std::uint64_t cacheKey = 0;
        FrameImage tiles[kFilmstripTileCount];
        int tilesDone = 0;
        bool tilesCached = false;
    };
    enum class JobKind : std::uint8_t { kProbe = 0, kTile = 1, kSave = 2 };
    struct Job {
        JobKind kind = JobKind::kProbe;
        int mediaId = 0;
        int index = 0;
        std::uint64_t registration = 0;
    };
    // One worker's open readers, most recently used last. Keyed by registration, so a reused
    // id never reads through another file's reader.
    struct ReaderEntry {
        std::uint64_t registration = 0;
        std::unique_ptr<AvFrameReader> reader;
    };
    using ReaderTable = std::vector<ReaderEntry>;

    void AnalysisLoop();
    void PreviewLoop();
    void RunProbe(const std::shared_ptr<MediaCtx>& ctx, int mediaId);
    void RunTile(const std::shared_ptr<MediaCtx>& ctx, int mediaId, int index);
    // Stores and posts a decoded tile; queues the save once the strip is complete.
    void DeliverTile(MediaCtx& c, int mediaId, int index, FrameImage picture);
    void RunSave(const std::shared_ptr<MediaCtx>& ctx);
    void RunPreview(const std::shared_ptr<MediaCtx>& ctx, int mediaId, double t,
                    std::uint64_t sequence);
    // The table's reader for the registration, opened when there is none (null when it can't
    // be opened); the table then holds at most `limit` readers.
    AvFrameReader* ReaderFor(ReaderTable& table, const MediaCtx& ctx, std::size_t limit);
    void KeepReader(ReaderTable& table, std::uint64_t registration,
                    std::unique_ptr<AvFrameReader> reader, std::size_t limit);
    void CloseReader(ReaderTable& table, std::uint64_t registration);
    void CloseAll(ReaderTable& table);
    void RequestPreview(int mediaId, double t);
    template <class T>
    void PostToUi(int kind, int mediaId, T payload);

    app::MessageQueue* queue_;
    ThumbStore* store_;
    TileHook beforeTile_;

    mutable std::mutex mutex_;  // guards everything down to previewPending_
    std::condition_variable analysisWake_;
    std::condition_variable previewWake_;
    std::deque<Job> jobs_;
    std::map<int, std::shared_ptr<MediaCtx>> media_;
    int previewId_ = -1;
    double previewTime_ = 0;
    std::uint64_t previewSequence_ = 0;
    std::uint64_t sequenceCounter_ = 0;
    bool previewPending_ = false;
    std::atomic<bool> stop_{false};  // written under mutex_; read lock-free by libav callbacks

    // UI thread only.
    std::map<int, double> durations_;
    std::map<int, std::uint64_t> registrations_;
    std::map<int, std::string> paths_;
    std::uint64_t nextRegistration_ = 1;
    double lastThrottledRequest_ = -1e9;
    int askedId_ = -1;  // the last preview asked for, so that it is not asked again meanwhile
    double askedTime_ = 0;

    // Worker-owned.
    ReaderTable analysisReaders_;  // analysis worker
    ReaderTable previewReaders_;   // preview worker
    std::atomic<int> openReaders_{0};
    std::unique_ptr<TileHelpers> helpers_;  // driven by the analysis worker

    std::thread analysis_;
    std::thread preview_;
};

}  // namespace zx::media
