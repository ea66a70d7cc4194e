#include "media/av_open.h"
#include "media/av_probe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "media/cancel_scope.h"
#include "media/tool_runner.h"

namespace zx::media::detail {
namespace {

using Clock = std::chrono::steady_clock;

// The deadline of the open running on this thread; reads after the open are not limited.
thread_local Clock::time_point tOpenDeadline = Clock::time_point::max();

// Also asks the thread's ScopedCancel, which bounds the reads after the open as well.
int PastOpenDeadline(void*) {
    return Clock::now() > tOpenDeadline || ScopedCancel::Requested() ? 1 : 0;
}

// Holds the deadline for the duration of one open.
struct OpenDeadline {
    OpenDeadline() { tOpenDeadline = Clock::now() + std::chrono::seconds(20); }
    ~OpenDeadline() { tOpenDeadline = Clock::time_point::max(); }
};

}  // namespace

int OpenInput(const std::string& path, AVFormatContext** out, int probeThreads) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    *out = nullptr;
    if (path.empty()) return AVERROR(ENOENT);
    // A FIFO or a device would block the open for ever: only regular files are media, and
    // even their open is bounded in time (a file on a stalled network mount).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return AVERROR(errno);
    if (!S_ISREG(st.st_mode)) return AVERROR(EINVAL);
    OpenDeadline deadline;
    AVFormatContext* format = avformat_alloc_context();
    if (!format) return AVERROR(ENOMEM);
    format->interrupt_callback.callback = &PastOpenDeadline;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    int rc = avformat_open_input(&format, MediaPathArg(path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) return rc;
    std::vector<AVDictionary*> streamOptions;
    if (probeThreads > 0) {
        const std::string threads = std::to_string(probeThreads);
        streamOptions.assign(format->nb_streams, nullptr);
        for (AVDictionary*& d : streamOptions) av_dict_set(&d, "threads", threads.c_str(), 0);
    }
    rc = avformat_find_stream_info(format, streamOptions.empty() ? nullptr : streamOptions.data());
    for (AVDictionary*& d : streamOptions) av_dict_free(&d);
    if (rc < 0) {
        avformat_close_input(&format);
        return rc;
    }
    *out = format;
    return 0;
}

namespace {

// The contexts a ScopedInputReuse keeps for its thread, the most recently opened last.
struct ReuseEntry {
    std::string path;
    int probeThreads = 0;
    AVFormatContext* format = nullptr;
    bool fresh = true;  // nothing has read a packet from it yet
};
struct ReuseCache {
    std::vector<ReuseEntry> entries;
};
thread_local ReuseCache* tReuse = nullptr;

// A job cuts from a few sources at a time; each open context holds its file's index.
constexpr std::size_t kReuseLimit = 4;

// Only a demuxer whose index is complete once the file is open lands a seek where a fresh
// open would: others add to their index while they read (MP3, Matroska past its Cues), so a
// later seek could land elsewhere.
bool IndexFixedAtOpen(const AVFormatContext* format) {
    const char* name = format->iformat ? format->iformat->name : nullptr;
    return name && std::string(name).rfind("mov,", 0) == 0;
}

void CloseEntry(ReuseEntry& e) {
    if (e.format) avformat_close_input(&e.format);
}

}  // namespace

InputHandle::~InputHandle() {
    if (owned_ && format_) avformat_close_input(&format_);
}

int InputHandle::Open(const std::string& path, InputUse use, int probeThreads) {
    if (owned_ && format_) avformat_close_input(&format_);
    format_ = nullptr;
    owned_ = false;
    ReuseCache* cache = tReuse;
    if (!cache) {
        const int rc = OpenInput(path, &format_, probeThreads);
        owned_ = rc >= 0;
        return rc;
    }
    auto& entries = cache->entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->path != path || it->probeThreads != probeThreads) continue;
        if (use == InputUse::kFromFirstPacket && !it->fresh) {
            CloseEntry(*it);
            entries.erase(it);
            break;
        }
        if (use != InputUse::kHeaderOnly) it->fresh = false;
        format_ = it->format;
        return 0;
    }
    ReuseEntry entry;
    entry.path = path;
    entry.probeThreads = probeThreads;
    if (const int rc = OpenInput(path, &entry.format, probeThreads); rc < 0) return rc;
    if (!IndexFixedAtOpen(entry.format)) {
        format_ = entry.format;
        owned_ = true;
        return 0;
    }
    entry.fresh = use == InputUse::kHeaderOnly;
    if (entries.size() >= kReuseLimit) {
        CloseEntry(entries.front());
        entries.erase(entries.begin());
    }
    entries.push_back(entry);
    format_ = entry.format;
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

namespace zx::media {

ScopedInputReuse::ScopedInputReuse() {
    if (detail::tReuse) return;  // an outer scope already keeps the contexts
    detail::tReuse = new detail::ReuseCache;
    owner_ = true;
}

ScopedInputReuse::~ScopedInputReuse() {
    if (!owner_) return;
    for (auto& e : detail::tReuse->entries) detail::CloseEntry(e);
    delete detail::tReuse;
    detail::tReuse = nullptr;
}

}  // namespace zx::media
