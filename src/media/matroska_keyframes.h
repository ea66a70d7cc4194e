#pragma once
// Keyframe times of a Matroska or WebM file's first video track from its element headers,
// never from block payloads:
//   cues: the Cues index, when the file was written by libavformat's muxer (which indexes
//         every video keyframe) and every cue checked against the block it points at;
//   walk: otherwise the headers of every cluster and block, skipping payloads by their sizes.
// The times are the block timestamps ffprobe lists for the keyframe packets (cluster time plus
// the block's offset, in the segment's timestamp scale).
//
// Anything not modelled answers false so that the caller takes the general way: laced or
// encoded (compressed, encrypted) video, a track timestamp scale, codecs outside the tested
// set, damage or a truncated file. Outside input: every size, count and offset is checked.
#include <cstdint>
#include <optional>
#include <vector>

#include "media/byte_source.h"

namespace zx::media {

enum class MatroskaWay { kNone, kCues, kWalk };

// True with `times` (ascending) and *way; false with `times` empty. `allowCues` false forces
// the walk. `startUs`, when given, gets the container start as ffprobe's format start_time
// reports it, in microseconds, from the first block of every track near the first cluster; it
// stays empty (also on success) when a track of a kind not modelled, a track timestamp scale
// or a track first seen far into the file could move the start.
bool ReadMatroskaKeyframes(ByteSource& source, std::vector<double>& times, bool allowCues = true,
                           MatroskaWay* way = nullptr,
                           std::optional<std::int64_t>* startUs = nullptr);

}  // namespace zx::media
