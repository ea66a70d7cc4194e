/*
 * Opens a media file through libavformat under a deadline fixed at construction. The format
 * context holds the address of the object's own deadline, and libavformat polls PastDeadline
 * against it while it blocks, in the open and in later reads alike.
 */
#include "export/timed_input.h"

#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "media/tool_runner.h"

namespace zx::exporting {
namespace {

// libavformat asks this while it blocks; past the deadline it gives up.
int PastDeadline(void* opaque) {
    return std::chrono::steady_clock::now() >
                   *static_cast<std::chrono::steady_clock::time_point*>(opaque)
               ? 1
               : 0;
}

}  // namespace

TimedInput::TimedInput(const std::string& path, std::chrono::seconds limit)
    : deadline_(std::chrono::steady_clock::now() + limit) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    av_log_set_level(AV_LOG_QUIET);
    // Allocated by hand because the interrupt callback must be in place before the open, which can
    // itself block.
    AVFormatContext* format = avformat_alloc_context();
    if (!format) return;
    format->interrupt_callback.callback = &PastDeadline;
    format->interrupt_callback.opaque = &deadline_;
    // avformat_open_input frees the context on failure.
    if (avformat_open_input(&format, media::MediaPathArg(path).c_str(), nullptr, nullptr) < 0) {
        return;
    }
    format_ = format;
}

TimedInput::~TimedInput() {
    if (format_) avformat_close_input(&format_);
}

}  // namespace zx::exporting
