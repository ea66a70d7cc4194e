#include "media/av_open.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <mutex>

#include "media/tool_runner.h"

namespace zx::media::detail {

int OpenInput(const std::string& path, AVFormatContext** out) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    *out = nullptr;
    if (path.empty()) return AVERROR(ENOENT);
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    int rc = avformat_open_input(&format, MediaPathArg(path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) return rc;
    rc = avformat_find_stream_info(format, nullptr);
    if (rc < 0) {
        avformat_close_input(&format);
        return rc;
    }
    *out = format;
    return 0;
}

int FirstVideoStream(const AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace zx::media::detail
