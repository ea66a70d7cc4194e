/*
 * Creates the background services around one shared message queue and routes the editor's
 * callbacks and the worker results to them. Start builds the services once, and Wire fills the
 * callbacks and hooks with lambdas that look a service up at call time, so a call before Start or
 * after Release does nothing. The lambdas hold a pointer to this object, so they must not run once
 * it is destroyed. Stopping is final: after it, Start creates nothing.
 */
#include "app/window/app_services.h"

#include <utility>

#include "app/base/log.h"
#include "app/window/worker_dispatch.h"
#include "core/editor_state.h"
#include "export/export_engine.h"
#include "media/keyframe_scanner.h"
#include "media/media_importer.h"
#include "media/thumb_store.h"
#include "media/thumbnail_service.h"
#include "ui/ui_context.h"

namespace zx::platform {

AppServices::AppServices() = default;

AppServices::~AppServices() {
    Release();
}

void AppServices::Start(gfx::IRenderer* renderer, core::EditorState* editor,
                        media::MediaSourceMap* sources) {
    // A second Start would replace services whose workers may be running; one after Stop would
    // hand them a queue that is already closed.
    if (exportEngine_ || stopped_) return;
    thumbStore_ = std::make_unique<media::ThumbStore>(renderer);
    thumbnailService_ = std::make_unique<media::ThumbnailService>(&queue_, thumbStore_.get());
    exportEngine_ = std::make_unique<exporting::ExportEngine>(&queue_);
    keyframeScanner_ = std::make_unique<media::KeyframeScanner>(&queue_);
    // Comes last because it receives raw pointers to the thumbnail service and the scanner, which
    // must already exist.
    mediaImporter_ = std::make_unique<media::MediaImporter>(
        editor, sources, thumbnailService_.get(), keyframeScanner_.get());
}

void AppServices::Wire(core::EditorState& editor, DispatchHooks& hooks) {
    editor.onMediaRemoved = [this](int id) {
        if (mediaImporter_) mediaImporter_->Forget(id);
    };
    editor.onDocumentReplaced = [this] {
        if (mediaImporter_) mediaImporter_->Resync();
    };

    hooks.requestKeyframes = [this](int id, const std::string& path) {
        if (keyframeScanner_) keyframeScanner_->Request(id, path);
    };
    hooks.setThumbDuration = [this](int id, double seconds) {
        if (thumbnailService_) thumbnailService_->SetDuration(id, seconds);
    };
    hooks.putTile = [this](int id, int index, media::FrameImage tile) {
        if (thumbStore_) thumbStore_->PutTile(id, index, std::move(tile));
    };
    hooks.refreshSource = [this](int id) {
        if (mediaImporter_) mediaImporter_->RefreshSource(id);
    };
    // Without a thumbnail service the answer is false, so no probe counts as current.
    hooks.isCurrentProbe = [this](int id, std::uint64_t registration) {
        return thumbnailService_ && thumbnailService_->IsCurrent(id, registration);
    };
    hooks.thumbTile = [this](app::Message& m) {
        auto* tile = m.payload.As<media::TileMessage>();
        if (tile && thumbnailService_)
            thumbnailService_->ReceiveTile(static_cast<int>(m.wParam), *tile);
    };
    hooks.previewFrame = [this](app::Message& m) {
        auto* frame = m.payload.As<media::PreviewFrameMessage>();
        if (frame && thumbnailService_)
            thumbnailService_->ReceivePreview(static_cast<int>(m.wParam), *frame);
    };
}

std::size_t AppServices::Stop() {
    if (stopped_) return 0;
    // Set before the shutdown calls, so that a repeated Stop, such as the one in Release, returns
    // 0 at once.
    stopped_ = true;
    if (keyframeScanner_) keyframeScanner_->Stop();
    if (exportEngine_) exportEngine_->Shutdown();
    if (thumbnailService_) thumbnailService_->Shutdown();
    return queue_.Close();
}

void AppServices::Release() {
    Stop();
    mediaImporter_.reset();
    thumbnailService_.reset();
    thumbStore_.reset();
    keyframeScanner_.reset();
    exportEngine_.reset();
}

}  // namespace zx::platform
