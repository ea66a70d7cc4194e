#pragma once
// What a probe learns about one media file.
#include <cstdint>

namespace zx::media {

struct MediaInfo {
    double duration = 0.0;    // seconds; 0 when unknown
    std::int32_t width = 0;   // pixels; 0 when there is no picture
    std::int32_t height = 0;  // pixels
    float fps = 0.0f;         // average frame rate; 0 when unknown
    bool hasVideo = false;    // a usable picture stream exists (cover art does not count)
    bool hasAudio = false;    // an audio stream exists (see each probe for when it is filled)
};

}  // namespace zx::media
