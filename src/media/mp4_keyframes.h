#pragma once
// Keyframe times of an MP4/MOV file read straight from its sample tables (stts, ctts, stss,
// stps, the 'rap ' sample group, elst), without opening a demuxer: a few reads at the start
// and the end of the file instead of a seek per keyframe.
//
// The times are those ffprobe lists for the keyframe packets of the first video stream:
// decode time plus composition offset, moved by the edit list the way libavformat applies it
// (an edit that starts between frames puts its first shown frame at the edit's start, and the
// keyframe that pictures before it need is kept, at a negative time).
//
// Anything this reader does not model answers false so that the caller takes the slower,
// general way: fragmented files, several non-empty edits or a rate other than 1, negative
// composition offsets, cover art, codecs whose keyframes libavformat re-derives with a parser,
// truncated files and inconsistent tables. Outside input: every size and count is checked.
#include <cstdint>
#include <optional>
#include <vector>

#include "media/byte_source.h"

namespace zx::media {

// True with `times` (ascending) when the file is an unfragmented MP4/MOV whose first video
// track is described completely by its tables; false with `times` empty otherwise.
// `startUs`, when given, gets the container start as ffprobe's format start_time reports it,
// in microseconds: the earliest start of the audio and video tracks (their empty edits, or the
// first sample's presentation time without an edit list). It stays empty when a track of
// another kind (subtitles, timecode), an edit list of several parts or a table it does not
// model could move the start.
bool ReadMp4Keyframes(ByteSource& source, std::vector<double>& times,
                      std::optional<std::int64_t>* startUs = nullptr);

}  // namespace zx::media
