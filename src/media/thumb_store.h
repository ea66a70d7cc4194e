#pragma once
// ThumbStore: the UI thread's copies of the pictures the thumbnail workers made: 16 filmstrip
// slots per medium and one preview slot. Pixels are kept as they arrive; renderer images are
// made from them on the first lookup and again after the renderer's generation changed (a
// device reset), so nothing is decoded twice.
//
// Threads: UI thread only. The renderer is not owned and must outlive the store; the store
// releases its images when it is destroyed.
#include <cstdint>
#include <map>
#include <vector>

#include "media/frame_image.h"
#include "media/i_thumbnail_engine.h"
#include "media/thumb_messages.h"

namespace zx::gfx {
class IRenderer;
}

namespace zx::media {

class ThumbStore {
  public:
    explicit ThumbStore(gfx::IRenderer* renderer);
    ~ThumbStore();
    ThumbStore(const ThumbStore&) = delete;
    ThumbStore& operator=(const ThumbStore&) = delete;

    // Indexes outside 0..15 are ignored. Replaces the slot's pixels and drops its image.
    void PutTile(int mediaId, int index, FrameImage tile);
    // Taken only when the message's sequence is at least the held one's: a late answer to an
    // older request never replaces a newer frame. False when refused.
    bool PutPreview(int mediaId, PreviewFrameMessage message);
    // Releases the medium's images and slots, and empties the preview slot if it is the
    // medium's (its sequence stays).
    void RemoveMedia(int mediaId);

    // The tile as a renderer image; no picture without pixels.
    ImageRef Tile(int mediaId, int index);
    // The preview picture when the slot belongs to `mediaId`, whatever its time.
    ImageRef Preview(int mediaId);

    struct PreviewInfo {
        int mediaId = -1;  // -1 = none
        double requestedTime = -1e9;
        double frameTime = -1e9;
        std::uint64_t sequence = 0;
        bool hasPixels = false;
    };
    PreviewInfo PreviewState() const;
    int FilledTiles(int mediaId) const;
    // The pixels a tile slot holds; null when it has none.
    const FrameImage* TilePixels(int mediaId, int index) const;

  private:
    struct Slot {
        FrameImage picture;
        std::uint32_t image = 0;
        std::int64_t generation = -1;
    };
    struct Media {
        Slot tiles[kFilmstripTileCount];
        int filled = 0;
    };
    ImageRef Lookup(Slot& slot);
    void Release(Slot& slot);

    gfx::IRenderer* renderer_;
    std::map<int, Media> media_;
    Slot preview_;
    int previewId_ = -1;
    double previewRequested_ = -1e9;
    std::uint64_t previewSequence_ = 0;
};

}  // namespace zx::media
