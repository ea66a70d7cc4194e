#pragma once
// Opening a file with libavformat the way the probing and keyframe code need it; shared by the
// in-process reader and the keyframe map, kept out of the public headers.
#include <string>

struct AVFormatContext;

namespace zx::media::detail {

// Opens `path` and reads its stream information with ffprobe's demuxer options, so that
// packets and their flags come out as ffprobe lists them. Returns a libav error code (< 0) or
// 0 with *out set; the caller closes it with avformat_close_input. Anything but a regular
// file is refused (AVERROR(EINVAL)), and the open gives up after 20 s. Every blocking call of
// the context, the open and later reads, also obeys the thread's ScopedCancel
// (media/cancel_scope.h). libav's own console
// messages are silenced once per process: failures are logged by the callers. `probeThreads`
// > 0 limits the decoders the stream-information probe opens to that many threads (what it
// learns is the same; a pool of threads per stream costs more than the probe itself).
int OpenInput(const std::string& path, AVFormatContext** out, int probeThreads = 0);

// Index of the first stream whose type is video (cover art included, as "v:0" selects), or -1.
int FirstVideoStream(const AVFormatContext* format);

}  // namespace zx::media::detail
