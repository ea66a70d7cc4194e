/*
 * Answers picture queries for one library entry with the thumbnail engine's images, and with a
 * placeholder in the entry's hues when there is no engine or it returns image 0.
 */
#include "media/file_media_source.h"

#include <algorithm>
#include <cmath>

namespace zx::media {
namespace {

MediaPicture Image(const ImageRef& ref) {
    MediaPicture p;
    p.kind = MediaPicture::kImage;
    p.image = ref.image;
    p.width = ref.width;
    p.height = ref.height;
    return p;
}

}  // namespace

MediaPicture FileMediaSource::Placeholder(double time) const {
    MediaPicture p;
    p.kind = MediaPicture::kPlaceholder;
    p.hue = item_.hue;
    p.hue2 = item_.hue2;
    p.time = time;
    return p;
}

MediaPicture FileMediaSource::Frame(double t, bool immediate) {
    if (engine_) {
        const ImageRef ref = engine_->GetFrame(item_.id, t, immediate);
        if (ref.image != 0) return Image(ref);
    }
    return Placeholder(t);
}

// A strip of 16 maps one to one, even without a known duration. Other strips take the tile under
// the thumbnail's middle: i = 3 of n = 8 gives 3.5 / 8 * 16 = 7. Without a positive duration or
// count, it is tile 0.
int FileMediaSource::TileIndexFor(int i, int n, double duration) {
    if (n == kFilmstripTileCount) return i;
    if (!(duration > 0) || n <= 0) return 0;
    const double position = (i + 0.5) / n * kFilmstripTileCount;
    return std::clamp(static_cast<int>(std::trunc(position)), 0, kFilmstripTileCount - 1);
}

MediaPicture FileMediaSource::Thumbnail(int i, int n) {
    const double duration = core::UsableDuration(item_);
    if (engine_) {
        const ImageRef ref = engine_->GetTile(item_.id, TileIndexFor(i, n, duration));
        if (ref.image != 0) return Image(ref);
    }
    return Placeholder(n > 0 ? (i + 0.5) / n * duration : 0.0);
}

}  // namespace zx::media
