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

// How a caller of InputHandle uses the context: only the header's fields (streams, start,
// codecs), a seek followed by reads, or reads from the first packet without a seek (which
// needs a context nothing has read from yet).
enum class InputUse { kHeaderOnly, kSeekThenRead, kFromFirstPacket };

// A context for `path`, opened as OpenInput opens it. While a ScopedInputReuse
// (media/av_probe.h) lives on the calling thread the context is borrowed from it: kept open
// after the handle ends and handed out again for the same path, so that a later query seeks
// instead of opening the file again (only MP4/MOV, whose index is whole once the file is open,
// so that a seek lands where it would in a fresh open). Otherwise the handle owns the context
// and closes it.
// A borrowed context is left as the caller leaves it (stream discard flags included): every
// caller sets what it needs before it seeks.
class InputHandle {
  public:
    InputHandle() = default;
    ~InputHandle();
    InputHandle(const InputHandle&) = delete;
    InputHandle& operator=(const InputHandle&) = delete;
    // 0 or a libav error code (nothing is held then).
    int Open(const std::string& path, InputUse use, int probeThreads = 0);
    AVFormatContext* get() const { return format_; }
    AVFormatContext* operator->() const { return format_; }
    explicit operator bool() const { return format_ != nullptr; }

  private:
    AVFormatContext* format_ = nullptr;
    bool owned_ = false;
};

// Index of the first stream whose type is video (cover art included, as "v:0" selects), or -1.
int FirstVideoStream(const AVFormatContext* format);

}  // namespace zx::media::detail
