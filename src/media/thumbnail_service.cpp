// The thumbnail service: registration and picture queries on the UI thread, then the two
// workers (analysis: probe, tile, save; preview) and their reader tables.
#include "media/thumbnail_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/base/log.h"
#include "media/av_frame_reader.h"
#include "media/cancel_scope.h"
#include "media/ffprobe_probe.h"
#include "media/thumb_frames.h"
#include "media/thumb_store.h"

namespace zx::media {
namespace {

// The steady clock doesn't jump when the system time is set, so differences between two calls are
// real elapsed time.
double MonotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ElapsedMs(double start) {
    return (MonotonicSeconds() - start) * 1000.0;
}

// Tile 2 is the one the library shows; it goes first.
constexpr int kTileOrder[kFilmstripTileCount] = {2, 0, 1,  3,  4,  5,  6,  7,
                                                 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

ThumbnailService::ThumbnailService(app::MessageQueue* queue, ThumbStore* store, TileHook beforeTile,
                                   int tileHelpers)
    : queue_(queue), store_(store), beforeTile_(std::move(beforeTile)) {
    // The helpers must exist before the analysis thread starts, because its loop uses helpers_
    // without a null check. A negative count selects the default.
    helpers_ = std::make_unique<TileHelpers>(
        tileHelpers < 0 ? TileHelpers::DefaultCount() : tileHelpers, &openReaders_);
    analysis_ = std::thread([this] { AnalysisLoop(); });
    preview_ = std::thread([this] { PreviewLoop(); });
}

ThumbnailService::~ThumbnailService() {
    Shutdown();
}

// ---- registration --------------------------------------------------------------------------

std::uint64_t ThumbnailService::AddMedia(int mediaId, const std::string& path) {
    auto ctx = std::make_shared<MediaCtx>();
    ctx->path = path;
    // A fresh serial for each call, also when the same id is added again; jobs, readers and
    // messages are matched by it, not by the media id alone.
    ctx->registration = nextRegistration_++;
    registrations_[mediaId] = ctx->registration;
    paths_[mediaId] = path;
    // Forgets the last asked position, so the new registration can ask for the same time again.
    if (askedId_ == mediaId) askedId_ = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A worker may still be using the old context. Its shared_ptr keeps the object alive, and
        // the flag makes the worker drop its results.
        if (auto it = media_.find(mediaId); it != media_.end()) it->second->cancelled = true;
        std::erase_if(jobs_, [mediaId](const Job& j) { return j.mediaId == mediaId; });
        media_[mediaId] = ctx;
        jobs_.push_front(Job{JobKind::kProbe, mediaId, 0, ctx->registration});
    }
    analysisWake_.notify_one();
    return ctx->registration;
}

void ThumbnailService::RemoveMedia(int mediaId) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = media_.find(mediaId); it != media_.end()) {
            it->second->cancelled = true;
            media_.erase(it);
        }
        std::erase_if(jobs_, [mediaId](const Job& j) { return j.mediaId == mediaId; });
        // A pending request for the removed medium is withdrawn; one the worker has already taken
        // ends through the cancelled flag.
        if (previewPending_ && previewId_ == mediaId) previewPending_ = false;
    }
    durations_.erase(mediaId);
    if (askedId_ == mediaId) askedId_ = -1;
    registrations_.erase(mediaId);
    paths_.erase(mediaId);
    if (store_) store_->RemoveMedia(mediaId);
}

void ThumbnailService::SetDuration(int mediaId, double seconds) {
    // GetFrame derives its tolerance from this value; without it the duration counts as 0 and the
    // smallest tolerance applies.
    durations_[mediaId] = seconds;
}

std::uint64_t ThumbnailService::Registration(int mediaId) const {
    auto it = registrations_.find(mediaId);
    return it == registrations_.end() ? 0 : it->second;
}

std::string ThumbnailService::RegisteredPath(int mediaId) const {
    auto it = paths_.find(mediaId);
    return it == paths_.end() ? std::string() : it->second;
}

// ---- pictures ------------------------------------------------------------------------------

ImageRef ThumbnailService::GetTile(int mediaId, int index) {
    // The cast folds both bounds into one test: -1 becomes 4294967295 and fails like any index
    // that is too large.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(kFilmstripTileCount)) return {};
    if (store_) {
        const ImageRef ref = store_->Tile(mediaId, index);
        if (ref.image != 0) return ref;
    }
    // The tiles being drawn are made before the others (probe jobs still go first).
    std::lock_guard<std::mutex> lock(mutex_);
    // No picture yet: the tile's job, if still queued, moves to the front. When several tiles are
    // missing in one draw, the one asked for last ends up first.
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) {
        return j.kind == JobKind::kTile && j.mediaId == mediaId && j.index == index;
    });
    if (it != jobs_.end() && it != jobs_.begin()) {
        // Copied before the erase, which invalidates the iterator.
        const Job job = *it;
        jobs_.erase(it);
        jobs_.push_front(job);
    }
    return {};
}

ImageRef ThumbnailService::GetFrame(int mediaId, double t, bool immediate) {
    if (!store_) return {};
    // The caller gets whatever the preview slot holds for this medium, even a frame from another
    // time. A request made below shows up in a later call, once its message was received.
    const ImageRef answer = store_->Preview(mediaId);
    const ThumbStore::PreviewInfo shown = store_->PreviewState();
    auto d = durations_.find(mediaId);
    const double duration = d == durations_.end() ? 0.0 : d->second;
    // 0.2 percent of the duration, but at least 0.04 s: a 600 s medium allows 1.2 s, a 10 s one
    // would give 0.02 s and gets 0.04 s.
    const double tolerance = std::max(0.002 * duration, 0.04);
    const bool held = shown.mediaId == mediaId && shown.hasPixels;
    // A still picture is the frame at its position (a step of one frame is well within the
    // tolerance); while playing, a picture close to the position will do.
    const bool needed = !held || (immediate ? std::abs(shown.requestedTime - t) > 1e-9
                                            : !(std::abs(shown.requestedTime - t) <= tolerance ||
                                                std::abs(shown.frameTime - t) <= tolerance));
    // Remembers the last position asked for, so redrawing the same position doesn't queue it again
    // while the answer is on its way or after a decode that gave nothing.
    const bool asked = askedId_ == mediaId && std::abs(askedTime_ - t) <= 1e-9;
    if (needed && !asked) {
        // An immediate request goes out at once. Otherwise requests are at least half a second
        // apart, and a position skipped by that limit is not recorded as asked, so a later call
        // can still request it.
        if (immediate) {
            RequestPreview(mediaId, t);
            askedId_ = mediaId;
            askedTime_ = t;
        } else if (const double now = MonotonicSeconds(); now - lastThrottledRequest_ > 0.5) {
            RequestPreview(mediaId, t);
            lastThrottledRequest_ = now;
            askedId_ = mediaId;
            askedTime_ = t;
        }
    }
    return answer;
}

void ThumbnailService::RequestPreview(int mediaId, double t) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = media_.find(mediaId);
        // Audio-only media have no frames, and an unknown id has no context to decode from.
        if (it == media_.end() || it->second->audioOnly) return;
        // There is one request slot, not a queue: if 1.0 s, 1.5 s and 2.0 s are asked for while
        // the worker is busy, it decodes only 2.0 s next.
        previewId_ = mediaId;
        previewTime_ = t;
        // The number rises with each request across all media, which lets the store refuse an
        // answer older than the frame it holds.
        previewSequence_ = ++sequenceCounter_;
        previewPending_ = true;
    }
    previewWake_.notify_one();
}

// ---- message receipt -----------------------------------------------------------------------

bool ThumbnailService::IsCurrent(int mediaId, std::uint64_t registration) const {
    // Registration returns 0 for an unknown medium, so without the first test a message with
    // serial 0 would pass for a removed one.
    return registration != 0 && Registration(mediaId) == registration;
}

bool ThumbnailService::ReceiveTile(int mediaId, TileMessage& message) {
    // The payload is moved from only after this check; a refused message keeps its picture.
    if (!IsCurrent(mediaId, message.registration) || !store_) return false;
    store_->PutTile(mediaId, message.index, std::move(message.tile));
    return true;
}

bool ThumbnailService::ReceivePreview(int mediaId, PreviewFrameMessage& message) {
    if (!IsCurrent(mediaId, message.registration) || !store_) return false;
    // The serial rules out an old registration; PutPreview then rules out an older request of the
    // same one, so this can still be false.
    return store_->PutPreview(mediaId, std::move(message));
}

// ---- shutdown ------------------------------------------------------------------------------

void ThumbnailService::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        // Set under the mutex, so a worker can't test its wait condition, miss the change and then
        // sleep through the notification.
        stop_ = true;
        // A decode or tool run in progress gives up instead of running to its limit.
        for (auto& [id, ctx] : media_) ctx->cancelled = true;
    }
    analysisWake_.notify_all();
    previewWake_.notify_all();
    // Joined without holding the mutex, which both workers need in order to leave their loops.
    if (preview_.joinable()) preview_.join();
    if (analysis_.joinable()) analysis_.join();
    // Stopped after the analysis thread has ended, since that thread closes the helpers' readers
    // on its way out.
    if (helpers_) helpers_->Stop();
    app::Log(app::kLogInfo, "ThumbnailService 종료");
}

// ---- posting -------------------------------------------------------------------------------

template <class T>
void ThumbnailService::PostToUi(int kind, int mediaId, T payload) {
    // A failed post (queue closed at shutdown) frees the payload inside Post.
    if (queue_)
        queue_->Post(kind, static_cast<std::uint64_t>(static_cast<std::uint32_t>(mediaId)),
                     std::move(payload));
}

// ---- readers -------------------------------------------------------------------------------

AvFrameReader* ThumbnailService::ReaderFor(ReaderTable& table, const MediaCtx& ctx,
                                           std::size_t limit) {
    auto it = std::find_if(table.begin(), table.end(), [&](const ReaderEntry& e) {
        return e.registration == ctx.registration;
    });
    if (it != table.end()) {
        // Most recently used last.
        std::rotate(it, it + 1, table.end());
        return table.back().reader.get();
    }
    auto reader = std::make_unique<AvFrameReader>();
    // A reader that fails to open is neither counted nor kept, so the table is unchanged and the
    // next call tries again.
    if (!reader->Open(ctx.path)) return nullptr;
    // Counted before KeepReader, which lowers the count for each reader it closes.
    ++openReaders_;
    KeepReader(table, ctx.registration, std::move(reader), limit);
    return table.back().reader.get();
}

void ThumbnailService::KeepReader(ReaderTable& table, std::uint64_t registration,
                                  std::unique_ptr<AvFrameReader> reader, std::size_t limit) {
    // The caller has already counted the new reader. An older one of the same registration goes
    // first, so a registration has at most one entry.
    CloseReader(table, registration);
    table.push_back(ReaderEntry{registration, std::move(reader)});
    // The front is the least recently used: with a limit of 2, adding C to A, B closes A. The
    // limit must be at least 1, or the new reader itself would be closed and ReaderFor would find
    // no last entry.
    while (table.size() > limit) {
        table.front().reader.reset();
        --openReaders_;
        table.erase(table.begin());
    }
}

void ThumbnailService::CloseReader(ReaderTable& table, std::uint64_t registration) {
    for (auto it = table.begin(); it != table.end();) {
        if (it->registration == registration) {
            it->reader.reset();
            --openReaders_;
            it = table.erase(it);
        } else {
            ++it;
        }
    }
}

// Each worker calls this for its own table as its loop ends.
void ThumbnailService::CloseAll(ReaderTable& table) {
    for (ReaderEntry& e : table) {
        e.reader.reset();
        --openReaders_;
    }
    table.clear();
}

// ---- analysis worker -----------------------------------------------------------------------

void ThumbnailService::AnalysisLoop() {
    for (;;) {
        Job job;
        std::shared_ptr<MediaCtx> ctx;
        std::vector<std::uint64_t> gone;  // readers of media no longer registered
        {
            std::unique_lock<std::mutex> lock(mutex_);
            analysisWake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            // Stopping wins over queued work: jobs still in the queue are dropped.
            if (stop_) break;
            // Probes run before tiles and saves wherever they stand in the queue, so a new import
            // gets its duration and size without waiting for other media's strips.
            auto it = std::find_if(jobs_.begin(), jobs_.end(),
                                   [](const Job& j) { return j.kind == JobKind::kProbe; });
            if (it == jobs_.end()) it = jobs_.begin();
            job = *it;
            jobs_.erase(it);
            // The id may have been registered again since the job was queued. Without a matching
            // serial ctx stays null and the job is discarded below.
            if (auto m = media_.find(job.mediaId);
                m != media_.end() && m->second->registration == job.registration) {
                ctx = m->second;
            }
            // media_ needs the lock, so the stale serials are only collected here; the readers are
            // closed after it is released, and the UI thread doesn't wait for that.
            for (const ReaderEntry& e : analysisReaders_) {
                const bool live = std::any_of(media_.begin(), media_.end(), [&](const auto& kv) {
                    return kv.second->registration == e.registration && !kv.second->cancelled;
                });
                if (!live) gone.push_back(e.registration);
            }
        }
        for (std::uint64_t r : gone) {
            CloseReader(analysisReaders_, r);
            helpers_->Close(r);
        }
        // The job's own medium was removed, replaced or cancelled: its readers are closed here and
        // in the helpers, and the job is dropped.
        if (!ctx || ctx->cancelled) {
            CloseReader(analysisReaders_, job.registration);
            helpers_->Close(job.registration);
            continue;
        }
        switch (job.kind) {
            case JobKind::kProbe:
                RunProbe(ctx, job.mediaId);
                break;
            case JobKind::kTile:
                RunTile(ctx, job.mediaId, job.index);
                break;
            case JobKind::kSave:
                RunSave(ctx);
                break;
        }
    }
    CloseAll(analysisReaders_);
    helpers_->CloseAll();
}

// Tries the strip cache, then the in-process reader, then ffprobe. A cache hit posts all tiles
// with the result and ends there; otherwise the result is posted first and the tile jobs are
// queued after it.
void ThumbnailService::RunProbe(const std::shared_ptr<MediaCtx>& ctx, int mediaId) {
    const double start = MonotonicSeconds();
    MediaCtx& c = *ctx;
    c.cacheKey = thumbs::CacheKeyFor(c.path);

    thumbs::CachedStrip cached;
    if (c.cacheKey != 0 && thumbs::LoadStrip(c.cacheKey, cached)) {
        // A strip with a different tile count is treated as a miss, and the medium is probed and
        // its tiles made anew.
        if (cached.tiles.size() == static_cast<size_t>(kFilmstripTileCount)) {
            c.duration = cached.duration;
            c.width = cached.width;
            c.height = cached.height;
            c.fps = cached.fps;
            c.tilesCached = true;
            ProbeResult r;
            r.ok = true;
            r.duration = cached.duration;
            r.width = cached.width;
            r.height = cached.height;
            r.fps = cached.fps;
            r.fromCache = true;
            r.tiles = std::move(cached.tiles);
            r.registration = c.registration;
            if (c.cancelled) return;
            PostToUi(app::kMsgProbeResult, mediaId, std::move(r));
            app::Log(app::kLogInfo, "프로브: 캐시 히트 %.0fms — %s", ElapsedMs(start),
                     c.path.c_str());
            return;
        }
    }

    MediaInfo info;
    bool ok = false;
    {
        ScopedCancel bound(&c.cancelled, &stop_, kAvOperationLimit);
        auto reader = std::make_unique<AvFrameReader>();
        if (reader->Open(c.path)) {
            ok = true;
            // Copied out before the reader is moved into the table.
            info = reader->info;
            // A reader with video is kept open for the tile jobs that follow. An audio-only one
            // closes at the end of this block.
            if (info.hasVideo) {
                ++openReaders_;
                KeepReader(analysisReaders_, c.registration, std::move(reader),
                           kMaxAnalysisReaders);
            }
        }
    }
    // The tests run left to right, so ffprobe starts only when the reader failed, the medium is
    // still wanted and the tool exists. The lambda limits the ScopedCancel to this one call.
    if (!ok && !c.cancelled && FfprobeAvailable() && [&] {
            ScopedCancel bound(&c.cancelled, &stop_, std::chrono::milliseconds(0));
            return ProbeWithFfprobe(c.path, info);
        }()) {
        ok = true;
        // From here on RunTile and RunPreview skip the in-process reader for this medium.
        c.usesFfmpeg = true;
        app::Log(app::kLogInfo, "프로브: MF 실패 → ffmpeg 경로 — %s", c.path.c_str());
    }
    // Clears anything a failed probe may have written into info.
    if (!ok) info = MediaInfo{};
    c.audioOnly = ok && !info.hasVideo;

    ProbeResult r;
    r.ok = ok;
    r.duration = info.duration;
    r.width = info.width;
    r.height = info.height;
    r.fps = info.fps;
    r.usesFfmpeg = c.usesFfmpeg;
    r.registration = c.registration;
    if (c.cancelled) return;
    PostToUi(app::kMsgProbeResult, mediaId, std::move(r));

    if (!ok) {
        app::Log(app::kLogWarn, "프로브 실패: %s", c.path.c_str());
        return;
    }
    // Filled before the tile jobs are queued: RunTile computes its times from the duration, and
    // RunSave writes all four values.
    c.duration = info.duration;
    c.width = info.width;
    c.height = info.height;
    c.fps = info.fps;
    if (c.audioOnly) {
        app::Log(app::kLogInfo, "프로브 완료 %.0fms (오디오 전용 dur=%.1fs) — %s", ElapsedMs(start),
                 info.duration, c.path.c_str());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Appended behind the tiles of media probed earlier; GetTile can still pull single ones
        // forward.
        for (int i : kTileOrder) jobs_.push_back(Job{JobKind::kTile, mediaId, i, c.registration});
    }
    analysisWake_.notify_one();
    app::Log(app::kLogInfo, "프로브 완료 %.0fms (dur=%.1fs %dx%d) — %s", ElapsedMs(start),
             info.duration, info.width, info.height, c.path.c_str());
}

void ThumbnailService::RunTile(const std::shared_ptr<MediaCtx>& ctx, int mediaId, int index) {
    MediaCtx& c = *ctx;
    if (index < 0 || index >= kFilmstripTileCount || !c.tiles[index].pixels.empty()) return;
    // The middle of each sixteenth of the duration: for 160 s tile 0 is at 5 s, tile 2 at 25 s and
    // tile 15 at 155 s.
    const auto timeOf = [&](int i) { return (i + 0.5) * 0.0625 * c.duration; };
    // Here each tile is an ffmpeg run of its own, made on this thread without the helpers.
    if (c.usesFfmpeg) {
        if (beforeTile_) beforeTile_(mediaId, index);
        FrameImage picture;
        ScopedCancel bound(&c.cancelled, &stop_, std::chrono::milliseconds(0));
        if (thumbs::ReadWithFfmpeg(c.path, timeOf(index), kTileHeight, picture))
            DeliverTile(c, mediaId, index, std::move(picture));
        return;
    }
    // The medium's next queued tiles go to the helpers, one each, in queue order.
    std::vector<TileHelpers::Task> more;
    if (const auto helpers = static_cast<std::size_t>(helpers_->Count()); helpers > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Takes at most one tile per helper and steps over other jobs. With three helpers and tile
        // 2 in hand, an untouched queue gives 0, 1 and 3. Taken jobs leave the queue, so they
        // don't run a second time.
        for (auto it = jobs_.begin(); it != jobs_.end() && more.size() < helpers;) {
            if (it->kind == JobKind::kTile && it->registration == c.registration &&
                it->index != index && it->index >= 0 && it->index < kFilmstripTileCount &&
                c.tiles[it->index].pixels.empty()) {
                more.push_back(TileHelpers::Task{it->index, timeOf(it->index), {}, false});
                it = jobs_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!more.empty()) {
        helpers_->Start(c.path, c.registration, mediaId, kTileHeight, &c.cancelled, &stop_, more,
                        beforeTile_);
    }
    const auto readHere = [&](int i, FrameImage& picture) {
        ScopedCancel bound(&c.cancelled, &stop_, kAvOperationLimit);
        if (beforeTile_) beforeTile_(mediaId, i);
        AvFrameReader* reader = ReaderFor(analysisReaders_, c, kMaxAnalysisReaders);
        return reader && thumbs::ReadWithReader(*reader, timeOf(i), kTileHeight, &c.cancelled,
                                                false, picture);
    };
    // This worker's tile goes out at once; the strip can't be complete before the helpers'
    // tiles are delivered, so their readers are not closed under them.
    FrameImage picture;
    if (readHere(index, picture)) DeliverTile(c, mediaId, index, std::move(picture));
    // The tasks in `more` are read only after this wait, when the helpers have finished with them.
    if (!more.empty()) helpers_->Wait();
    for (TileHelpers::Task& t : more) {
        // A helper that could not read its tile (its own open failed) leaves it to this
        // worker's reader, as if it had been queued here.
        if (!t.ok && !c.cancelled) t.ok = readHere(t.index, t.picture);
        if (t.ok) DeliverTile(c, mediaId, t.index, std::move(t.picture));
    }
}

void ThumbnailService::DeliverTile(MediaCtx& c, int mediaId, int index, FrameImage picture) {
    // A tile is accepted once per slot, so tilesDone reaches 16 only when all 16 slots are filled.
    // A tile that can't be read is not counted, and the strip is then not saved.
    if (picture.pixels.empty() || c.cancelled || !c.tiles[index].pixels.empty()) return;
    // Copied here and moved into the message below: the context needs its own pixels until RunSave
    // has written the strip.
    c.tiles[index] = picture;
    ++c.tilesDone;
    PostToUi(app::kMsgThumbTile, mediaId, TileMessage{index, std::move(picture), c.registration});
    if (c.tilesDone >= kFilmstripTileCount) {
        // The strip is complete, so nothing is left for these readers to decode.
        CloseReader(analysisReaders_, c.registration);
        helpers_->Close(c.registration);
        {
            // Saved before the next medium's tiles: until then the context holds a second
            // copy of the strip, and with many imports those copies add up.
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_front(Job{JobKind::kSave, mediaId, 0, c.registration});
        }
        analysisWake_.notify_one();
    }
}

void ThumbnailService::RunSave(const std::shared_ptr<MediaCtx>& ctx) {
    MediaCtx& c = *ctx;
    // Nothing to do for a strip that came from the cache or is already saved; a cache key of 0
    // means the medium has no cache entry to write.
    if (c.tilesCached || c.cancelled || c.cacheKey == 0) return;
    thumbs::CachedStrip strip;
    strip.duration = c.duration;
    strip.width = c.width;
    strip.height = c.height;
    strip.fps = c.fps;
    for (const FrameImage& tile : c.tiles) {
        if (tile.pixels.empty()) return;
        strip.tiles.push_back(tile);
    }
    // When saving fails the context keeps its tiles and tilesCached stays false.
    if (!thumbs::SaveStrip(c.cacheKey, strip, kTileHeight)) return;
    c.tilesCached = true;
    // The UI keeps its own copies.
    for (FrameImage& tile : c.tiles) tile = FrameImage{};
    static std::atomic<bool> pruned{false};
    // exchange returns the old value, so the cache is pruned once per process, after the first
    // strip that was saved.
    if (!pruned.exchange(true)) thumbs::PruneStrips();
}

// ---- preview worker ------------------------------------------------------------------------

void ThumbnailService::PreviewLoop() {
    for (;;) {
        int mediaId = -1;
        double t = 0;
        std::uint64_t sequence = 0;
        std::shared_ptr<MediaCtx> ctx;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            previewWake_.wait(lock, [&] { return stop_ || previewPending_; });
            if (stop_) break;
            mediaId = previewId_;
            t = previewTime_;
            sequence = previewSequence_;
            // Cleared before decoding, so a request that arrives meanwhile sets it again and is
            // picked up on the next pass.
            previewPending_ = false;
            if (auto m = media_.find(mediaId); m != media_.end()) ctx = m->second;
        }
        if (!ctx || ctx->cancelled) continue;
        RunPreview(ctx, mediaId, t, sequence);
    }
    CloseAll(previewReaders_);
}

void ThumbnailService::RunPreview(const std::shared_ptr<MediaCtx>& ctx, int mediaId, double t,
                                  std::uint64_t sequence) {
    MediaCtx& c = *ctx;
    FrameImage picture;
    bool ok = false;
    if (!c.usesFfmpeg) {
        ScopedCancel bound(&c.cancelled, &stop_, kAvOperationLimit);
        if (AvFrameReader* reader = ReaderFor(previewReaders_, c, kMaxPreviewReaders)) {
            // The preview asks for the exact frame, where RunTile accepts a cheap one nearby. If
            // an opened reader fails on this frame, ffmpeg is not tried; only a failed open
            // switches over.
            ok = thumbs::ReadWithReader(*reader, t, kPreviewHeight, &c.cancelled, true, picture);
        } else if (!c.cancelled) {
            // The in-process reader can't open it (a filmstrip from the cache hides that the
            // probe would have needed ffprobe): frames come from ffmpeg from now on.
            c.usesFfmpeg = true;
        }
    }
    // Reached directly for media already marked for ffmpeg, and in the same call after the switch
    // above, so that request still gets its frame.
    if (c.usesFfmpeg && !ok && !c.cancelled) {
        ScopedCancel bound(&c.cancelled, &stop_, std::chrono::milliseconds(0));
        ok = thumbs::ReadWithFfmpeg(c.path, t, kPreviewHeight, picture);
    }
    // A failure posts nothing, and the UI keeps the picture it has.
    if (!ok || picture.pixels.empty() || c.cancelled) return;
    // `t` is the requested time and the picture carries its own; GetFrame compares against both.
    PostToUi(app::kMsgPreviewFrame, mediaId,
             PreviewFrameMessage{sequence, t, std::move(picture), c.registration});
}

}  // namespace zx::media
