#pragma once
// IMediaSource: how widgets reach the pictures of one library entry. The media import makes one
// per medium with a file and keeps it in the map the editor screen owns; widgets look a source
// up by media id and never learn where its pictures come from.
//
// Threads: UI thread only. Every call answers at once and never blocks: a picture that is not
// ready comes back as a placeholder carrying the medium's hues, and the source asks for it in
// the background.
#include <cstdint>
#include <map>
#include <memory>

#include "core/editor_state.h"

namespace zx::media {

// The answer to a picture query.
struct MediaPicture {
    enum Kind : std::uint8_t { kPlaceholder = 1, kImage = 2 };
    std::uint8_t kind = kPlaceholder;
    float hue = 0;   // the medium's placeholder hues (kPlaceholder)
    float hue2 = 0;  //
    // kPlaceholder: the requested time of a frame, or the time a thumbnail stands for; 0 for
    // images.
    double time = 0;
    std::uint32_t image = 0;  // renderer image id (kImage)
    std::int32_t width = 0;   // image size in pixels (kImage)
    std::int32_t height = 0;

    bool IsImage() const { return kind == kImage && image != 0 && width > 0 && height > 0; }
};

class IMediaSource {
  public:
    virtual ~IMediaSource() = default;
    // The source's copy of its library entry.
    virtual const core::MediaItem& Item() const = 0;
    // The picture for time `t`; a new decode is asked for at once when the picture held is not
    // close enough.
    virtual MediaPicture FrameAt(double t) = 0;
    // As FrameAt, but new decodes are asked for at most every 0.5 s (during playback).
    virtual MediaPicture FrameAtThrottled(double t) = 0;
    // Thumbnail `i` of a strip of `n` thumbnails over the whole medium.
    virtual MediaPicture Thumbnail(int i, int n) = 0;
};

// Open media sources by media id; owned by the editor screen, filled by the media import.
using MediaSourceMap = std::map<int, std::unique_ptr<IMediaSource>>;

}  // namespace zx::media
