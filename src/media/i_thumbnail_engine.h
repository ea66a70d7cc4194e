#pragma once
// IThumbnailEngine: the media-picture engine behind every file's media source: filmstrip tiles
// and the preview frame, as renderer images. UI thread only; the calls never block.
#include <cstdint>

namespace zx::media {

// A renderer image and its size in pixels; image 0 means no picture.
struct ImageRef {
    std::uint32_t image = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

inline constexpr int kFilmstripTileCount = 16;

class IThumbnailEngine {
  public:
    // Shuts the engine down.
    virtual ~IThumbnailEngine() = default;
    // Filmstrip tile 0 to 15 of the medium; no picture while it is not made yet (the tile is
    // then made ahead of the others).
    virtual ImageRef GetTile(int mediaId, int index) = 0;
    // The current preview picture of the medium, whatever its time; a new decode is scheduled
    // at once when `immediate` and the picture was not made for `t` (a frame step moves to the
    // next frame), else at most every 0.5 s when it is not close to `t`.
    virtual ImageRef GetFrame(int mediaId, double t, bool immediate) = 0;
};

}  // namespace zx::media
