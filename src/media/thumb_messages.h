#pragma once
// Payloads the thumbnail workers post to the UI thread (the receiver owns them). Every payload
// carries the registration serial of the medium it was made for: media ids come back after an
// undo, a redo or a project open, and a late picture of the old registration must not land on
// the new one.
#include <cstdint>

#include "media/frame_image.h"

namespace zx::media {

// kMsgThumbTile, wParam = media id.
struct TileMessage {
    std::int32_t index = 0;
    FrameImage tile;
    std::uint64_t registration = 0;
};

// kMsgPreviewFrame, wParam = media id.
struct PreviewFrameMessage {
    std::uint64_t sequence = 0;
    double requestedTime = 0;
    FrameImage frame;
    std::uint64_t registration = 0;
};

}  // namespace zx::media
