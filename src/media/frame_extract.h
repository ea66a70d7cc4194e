#pragma once
// One picture made by the external ffmpeg for media the in-process reader can't decode: ffmpeg
// seeks to the seek point at or before the time, writes that one frame as PNG to its standard
// output (no temporary file), and the PNG is decoded here with libpng.
//
// Threads: any thread. A run holds the tool lock of the calling thread's parity (ToolLocks)
// while ffmpeg runs.
#include <string>
#include <string_view>
#include <vector>

#include "media/frame_image.h"

namespace zx::media {

// The picture of `path` at `time` seconds, `targetHeight` rows high (smaller pictures are
// enlarged to it, as ffmpeg scales), never wider than kMaxWidthPerHeight x `targetHeight`.
// out.time = `time`. False, with `out` untouched, when ffmpeg is not found, `path` is not a
// regular file, ffmpeg fails or runs over 30 s, or its output is not a PNG of a size within
// those bounds. Failures are not logged.
bool ExtractFrameWithFfmpeg(const std::string& path, double time, int targetHeight,
                            FrameImage& out);

// The ffmpeg arguments after the program itself, in order (for the run above and its tests).
std::vector<std::string> FfmpegFrameArgs(const std::string& path, double time, int targetHeight);

// Decodes a PNG held in memory to BGRA with alpha 255. False when it is not a PNG, its size is
// zero or over `maxWidth` x `maxHeight` (checked before any pixel memory is taken), or it is
// damaged. out.time is left as it was.
bool DecodePngBgra(std::string_view png, int maxWidth, int maxHeight, FrameImage& out);

}  // namespace zx::media
