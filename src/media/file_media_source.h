#pragma once
// FileMediaSource: the media source of a library entry with a file. It keeps a copy of the
// entry (refreshed by the media import after the probe) and asks the thumbnail engine for the
// pictures; while one is missing it answers the entry's hue placeholder. UI thread only.
#include "media/i_media_source.h"
#include "media/i_thumbnail_engine.h"

namespace zx::media {

class FileMediaSource : public IMediaSource {
  public:
    // `engine` is not owned and may be null (then every answer is a placeholder).
    FileMediaSource(const core::MediaItem& item, IThumbnailEngine* engine)
        : item_(item), engine_(engine) {}

    const core::MediaItem& Item() const override { return item_; }
    void SetItem(const core::MediaItem& item) { item_ = item; }

    MediaPicture FrameAt(double t) override { return Frame(t, true); }
    MediaPicture FrameAtThrottled(double t) override { return Frame(t, false); }
    MediaPicture Thumbnail(int i, int n) override;

    // The filmstrip tile that thumbnail `i` of `n` shows.
    static int TileIndexFor(int i, int n, double duration);

  private:
    MediaPicture Frame(double t, bool immediate);
    MediaPicture Placeholder(double time) const;

    core::MediaItem item_;
    IThumbnailEngine* engine_;
};

}  // namespace zx::media
