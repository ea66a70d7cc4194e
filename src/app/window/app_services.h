#pragma once
// AppServices: the one owner of the application's background services and of the message
// queue they post into: the export engine, the keyframe scanner, the thumbnail service with
// its picture store, and the media importer that feeds them. It keeps one stop order for every
// way the application ends (the window closing, or the window object going away without a
// close):
//   1. the keyframe scanner (its queue dropped, its worker joined),
//   2. the export engine (its job and analysis threads joined),
//   3. the thumbnail service (every medium cancelled, both workers joined),
//   4. the message queue closes and frees the messages still queued.
// Release then deletes the services, the importer first (it points at the others) and the
// picture store after the service that fills it; the queue itself lives as long as this
// object, so a late post from anywhere fails cleanly.
//
// Threads: UI thread only, except Queue().Post, which the workers call.
#include <cstddef>
#include <memory>

#include "app/base/message_queue.h"
#include "media/i_media_source.h"

namespace zx::core {
class EditorState;
}
namespace zx::gfx {
class IRenderer;
}
namespace zx::exporting {
class ExportEngine;
}
namespace zx::media {
class KeyframeScanner;
class MediaImporter;
class ThumbnailService;
class ThumbStore;
}  // namespace zx::media
namespace zx::ui {
struct UIContext;
}

namespace zx::platform {

struct DispatchHooks;

class AppServices {
  public:
    AppServices();
    ~AppServices();  // Stop(), then Release()
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    app::MessageQueue& Queue() { return queue_; }

    // Creates the services once. The renderer, the editor and the source map are not owned and
    // must stay alive until Release. Set the queue's wake-up before calling: workers start here.
    void Start(gfx::IRenderer* renderer, core::EditorState* editor, media::MediaSourceMap* sources);
    // Connects the services to the window: the editor's media-removed and document-replaced
    // callbacks (the application commands chain theirs after these), and the worker
    // dispatch's hooks for probe results, tiles, preview frames and keyframes. The import
    // reaches Importer()->ImportPaths through the application commands.
    void Wire(core::EditorState& editor, DispatchHooks& hooks);

    // The stop order above. Safe to call repeatedly; returns how many queued messages were
    // freed by this call.
    std::size_t Stop();
    bool Stopped() const { return stopped_; }
    // Stop() if needed, then deletes the services (importer, thumbnail service, picture store,
    // keyframe scanner, export engine).
    void Release();

    exporting::ExportEngine* Export() const { return exportEngine_.get(); }
    media::KeyframeScanner* Keyframes() const { return keyframeScanner_.get(); }
    media::ThumbnailService* Thumbnails() const { return thumbnailService_.get(); }
    media::ThumbStore* Pictures() const { return thumbStore_.get(); }
    // The media import: ImportPaths is the entry point for the open dialog, drops and the
    // command line.
    media::MediaImporter* Importer() const { return mediaImporter_.get(); }

  private:
    app::MessageQueue queue_;
    std::unique_ptr<exporting::ExportEngine> exportEngine_;
    std::unique_ptr<media::KeyframeScanner> keyframeScanner_;
    std::unique_ptr<media::ThumbStore> thumbStore_;
    std::unique_ptr<media::ThumbnailService> thumbnailService_;
    std::unique_ptr<media::MediaImporter> mediaImporter_;
    bool stopped_ = false;
};

}  // namespace zx::platform
