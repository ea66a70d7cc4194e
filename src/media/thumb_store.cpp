/*
 * Keeps decoded pictures in slots and turns them into renderer images when they are looked up.
 * PutTile and PutPreview store pixels and drop the slot's old image; Tile and Preview both go
 * through Lookup, which creates the image or reuses it. Release is the one way an image leaves a
 * slot, so replacing, removing and destroying follow the same generation rule.
 */
#include "media/thumb_store.h"

#include "gfx/i_renderer.h"

namespace zx::media {

ThumbStore::ThumbStore(gfx::IRenderer* renderer) : renderer_(renderer) {}

ThumbStore::~ThumbStore() {
    for (auto& [id, m] : media_) {
        for (Slot& s : m.tiles) Release(s);
    }
    Release(preview_);
}

void ThumbStore::Release(Slot& slot) {
    // The handle is given back only to the generation that made it; after a device reset the same
    // number could belong to another image.
    if (slot.image != 0 && renderer_ &&
        static_cast<std::int64_t>(renderer_->Generation()) == slot.generation) {
        renderer_->ReleaseImage(slot.image);
    }
    slot.image = 0;
    slot.generation = -1;
}

void ThumbStore::PutTile(int mediaId, int index, FrameImage tile) {
    if (index < 0 || index >= kFilmstripTileCount) return;
    Media& m = media_[mediaId];
    Slot& s = m.tiles[index];
    // `filled` moves only when a slot changes between empty and filled, so replacing one picture
    // by another leaves it as it was.
    if (s.picture.pixels.empty() && !tile.pixels.empty()) ++m.filled;
    if (!s.picture.pixels.empty() && tile.pixels.empty()) --m.filled;
    Release(s);
    s.picture = std::move(tile);
}

bool ThumbStore::PutPreview(int mediaId, PreviewFrameMessage message) {
    if (message.sequence < previewSequence_) return false;
    Release(preview_);
    preview_.picture = std::move(message.frame);
    previewId_ = mediaId;
    previewRequested_ = message.requestedTime;
    previewSequence_ = message.sequence;
    return true;
}

void ThumbStore::RemoveMedia(int mediaId) {
    if (auto it = media_.find(mediaId); it != media_.end()) {
        for (Slot& s : it->second.tiles) Release(s);
        media_.erase(it);
    }
    if (previewId_ == mediaId) {
        Release(preview_);
        preview_.picture = FrameImage{};
        previewId_ = -1;
        previewRequested_ = -1e9;
    }
}

ImageRef ThumbStore::Lookup(Slot& slot) {
    const FrameImage& p = slot.picture;
    if (p.pixels.empty() || p.width < 1 || p.height < 1 || !renderer_) return {};
    // Four bytes per pixel: 160x90 needs 57600 bytes. A shorter buffer would be read past its end
    // by the upload.
    if (p.pixels.size() < static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4)
        return {};
    const auto generation = static_cast<std::int64_t>(renderer_->Generation());
    if (slot.image == 0 || slot.generation != generation) {
        // An image of an older generation is already gone with its device.
        slot.image = renderer_->CreateImageBgra(p.width, p.height, p.pixels.data());
        slot.generation = generation;
        // A failed creation leaves the handle 0, so the next lookup tries again.
        if (slot.image == 0) return {};
    }
    return {slot.image, p.width, p.height};
}

ImageRef ThumbStore::Tile(int mediaId, int index) {
    if (index < 0 || index >= kFilmstripTileCount) return {};
    auto it = media_.find(mediaId);
    if (it == media_.end()) return {};
    return Lookup(it->second.tiles[index]);
}

ImageRef ThumbStore::Preview(int mediaId) {
    // An empty preview slot has id -1, which a negative mediaId could otherwise match.
    if (previewId_ != mediaId || mediaId < 0) return {};
    return Lookup(preview_);
}

ThumbStore::PreviewInfo ThumbStore::PreviewState() const {
    PreviewInfo info;
    info.mediaId = previewId_;
    info.requestedTime = previewRequested_;
    info.frameTime =
        previewId_ >= 0 && !preview_.picture.pixels.empty() ? preview_.picture.time : -1e9;
    info.sequence = previewSequence_;
    info.hasPixels = !preview_.picture.pixels.empty();
    return info;
}

const FrameImage* ThumbStore::TilePixels(int mediaId, int index) const {
    if (index < 0 || index >= kFilmstripTileCount) return nullptr;
    auto it = media_.find(mediaId);
    if (it == media_.end() || it->second.tiles[index].picture.pixels.empty()) return nullptr;
    return &it->second.tiles[index].picture;
}

int ThumbStore::FilledTiles(int mediaId) const {
    auto it = media_.find(mediaId);
    return it == media_.end() ? 0 : it->second.filled;
}

}  // namespace zx::media
