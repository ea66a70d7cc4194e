// Sections: set-up and teardown, opening and closing, position and transport, pictures and
// events.
#include "playback/mpv_playback_graph.h"

#include <mpv/client.h>
#include <mpv/render.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/base/log.h"
#include "playback/playback_levels.h"

namespace zx::playback {
namespace {

using app::Log;

double Clock() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// MP4 and most other containers are sought by decode time: without a margin the demuxer may
// start at an open keyframe whose leading frames (shown before it, decoded after it) then
// cannot be decoded. Matroska is sought by presentation time, where a target before such a
// keyframe already starts at the one before; the margin would only add a GOP of decoding to
// every seek onto or just after a keyframe.
constexpr char kDecodeTimeMargin[] = "0.3";
constexpr char kPresentationTimeMargin[] = "0";

// The embedded player's settings. Each of them keeps something of a user's own player out.
constexpr std::pair<const char*, const char*> kEmbeddedOptions[] = {
    {"config", "no"},        // no mpv.conf, input.conf or profiles of the user
    {"load-scripts", "no"},  // no user scripts, no built-in on-screen controller
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"ytdl", "no"},                    // no stream-site helper (it would go to the network)
    {"input-default-bindings", "no"},  // keys belong to the editor
    {"input-vo-keyboard", "no"},
    {"terminal", "no"},
    {"msg-level", "all=warn"},
    {"sub-auto", "no"},  // nothing is loaded beside the file
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"resume-playback", "no"},  // no watch-later files read or written
    {"save-position-on-quit", "no"},
    {"vo", "libmpv"},
    {"hwdec", "no"},
    {"idle", "yes"},
    {"keep-open", "yes"},
    {"pause", "yes"},
    {"hr-seek", "yes"},  // every seek lands on the asked-for frame
    {"hr-seek-demuxer-offset", kDecodeTimeMargin},
    {"video-timing-offset", "0"},  // rendering never waits for a frame's display time
    {"osd-level", "0"},
    {"audio-fallback-to-null", "yes"},
};

constexpr double kStepGiveUp = 2.0;   // seconds without the stepped frame
constexpr double kSeekGiveUp = 3.0;   // seconds without a restart
constexpr double kOpenGiveUp = 15.0;  // seconds without the opening's restart or a seek's start
constexpr int kMaxSeekAttempts = 6;

}  // namespace

// ---- set-up and teardown -------------------------------------------------------------------

MpvPlaybackGraph::MpvPlaybackGraph(std::vector<std::pair<std::string, std::string>> options) {
    mpv_ = mpv_create();
    if (!mpv_) {
        Log(app::kLogError, "PlaybackGraph: mpv_create 실패");
        return;
    }
    for (const auto& [name, value] : kEmbeddedOptions) {
        if (mpv_set_option_string(mpv_, name, value) < 0) {
            Log(app::kLogDebug, "PlaybackGraph: 옵션 %s=%s 무시", name, value);
        }
    }
    for (const auto& [name, value] : options) {
        const int rc = mpv_set_option_string(mpv_, name.c_str(), value.c_str());
        if (rc < 0) {
            Log(app::kLogWarn, "PlaybackGraph: 옵션 %s=%s 실패 (%s)", name.c_str(), value.c_str(),
                mpv_error_string(rc));
        }
    }
    int rc = mpv_initialize(mpv_);
    if (rc < 0) {
        Log(app::kLogError, "PlaybackGraph: mpv_initialize 실패 (%s)", mpv_error_string(rc));
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    mpv_request_log_messages(mpv_, "warn");
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    rc = mpv_render_context_create(&render_, mpv_, params);
    if (rc < 0) {
        Log(app::kLogError, "PlaybackGraph: render context 실패 (%s)", mpv_error_string(rc));
        render_ = nullptr;
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    mpv_set_wakeup_callback(mpv_, &MpvPlaybackGraph::OnWake, this);
    mpv_render_context_set_update_callback(render_, &MpvPlaybackGraph::OnWake, this);
    Log(app::kLogInfo, "PlaybackGraph: mpv %lu.%lu (software render)",
        mpv_client_api_version() >> 16, mpv_client_api_version() & 0xFFFF);
}

MpvPlaybackGraph::~MpvPlaybackGraph() {
    if (render_) {
        mpv_render_context_set_update_callback(render_, nullptr, nullptr);
        mpv_render_context_free(render_);
    }
    if (mpv_) {
        mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
        mpv_terminate_destroy(mpv_);
    }
}

void MpvPlaybackGraph::SetWakeup(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    wake_ = std::move(wake);
}

void MpvPlaybackGraph::OnWake(void* self) {
    static_cast<MpvPlaybackGraph*>(self)->Wake();
}

void MpvPlaybackGraph::Wake() {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    if (wake_) wake_();
}

// ---- opening and closing -------------------------------------------------------------------

bool MpvPlaybackGraph::Open(const std::string& path, double start, int waitMs) {
    Close();
    loadFailure_.clear();
    if (!Initialized() || path.empty()) return false;
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    struct stat st {};
    if (ec || stat(absolute.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Log(app::kLogWarn, "PlaybackGraph: 일반 파일이 아님: %s", path.c_str());
        return false;
    }
    entryId_ = -1;
    fileFps_ = 0;
    loaded_ = false;
    hasVideo_ = true;
    loadFailed_ = false;
    char startText[64];
    if (start > 0 && std::isfinite(start)) {
        std::snprintf(startText, sizeof startText, "%.6f", start);
    } else {
        std::snprintf(startText, sizeof startText, "none");
    }
    mpv_set_property_string(mpv_, "start", startText);
    mpv_set_property_string(mpv_, "pause", "yes");
    double one = 1.0;
    mpv_set_property(mpv_, "speed", MPV_FORMAT_DOUBLE, &one);
    rate_ = 1.0;
    playing_ = false;
    // The opening's own seek comes before the container is known: with the safe margin.
    mpv_set_property_string(mpv_, "hr-seek-demuxer-offset", kDecodeTimeMargin);
    const char* cmd[] = {"loadfile", absolute.c_str(), "replace", nullptr};
    const int rc = mpv_command(mpv_, cmd);
    if (rc < 0) {
        Log(app::kLogError, "PlaybackGraph: loadfile 실패 %s (%s)", path.c_str(),
            mpv_error_string(rc));
        return false;
    }
    path_ = path;
    // The opening counts as a seek: it is settled by the first new frame after the restart.
    seekPending_ = true;
    opening_ = true;
    seekTarget_ = openTarget_ = start > 0 ? start : 0;
    seekIssuedAt_ = Clock();
    restartAt_ = -1;
    freshSinceSeek_ = false;
    seekAttempts_ = 1;

    const double deadline = Clock() + std::max(0, waitMs) / 1000.0;
    // Until the file is loaded and its first picture shown (a file without video: until its
    // playback started).
    while (!loadFailed_ && !(loaded_ && !Settling() && (hasPicture_ || !hasVideo_))) {
        const double rest = deadline - Clock();
        if (rest <= 0) break;
        mpv_event* e = mpv_wait_event(mpv_, std::min(rest, 0.005));
        while (e && e->event_id != MPV_EVENT_NONE) {
            HandleEvent(*e);
            e = mpv_wait_event(mpv_, 0);
        }
        TryRender();
    }
    if (loadFailed_) {
        Close();
        return false;
    }
    Log(app::kLogInfo, "PlaybackGraph: opened %s (dur=%.3f)", path.c_str(), Duration());
    return true;
}

void MpvPlaybackGraph::Close() {
    if (Initialized() && !path_.empty()) {
        const char* cmd[] = {"stop", nullptr};
        mpv_command(mpv_, cmd);
    }
    path_.clear();
    playing_ = false;
    hasPicture_ = false;
    seekPending_ = false;
    seekDeferred_ = false;
    opening_ = false;
    awaitSeek_ = false;
    stepPending_ = false;
    entryId_ = -1;
}

// ---- position and transport ----------------------------------------------------------------

bool MpvPlaybackGraph::Seek(double seconds) {
    if (!Initialized() || path_.empty() || std::isnan(seconds)) return false;
    seekTarget_ = std::max(0.0, seconds);
    // mpv shows the first frame that starts at or after the target; the frame wanted is the
    // one showing at that time, so the target moves back to that frame's start. The epsilon
    // keeps a time computed as n / fps on frame n.
    if (fileFps_ > 1 && fileFps_ < 1000) {
        seekTarget_ = std::floor(seekTarget_ * fileFps_ + 1e-6) / fileFps_;
    }
    seekAttempts_ = 0;
    stepPending_ = false;
    seekDeferred_ = false;
    if (opening_) {
        // The file has not started yet (an Open whose wait ran out), and mpv refuses seeks
        // until it is loaded: the seek is sent once the opening is done.
        if (std::fabs(seconds - openTarget_) > 1e-6) {
            seekDeferred_ = true;
            deferredTarget_ = std::max(0.0, seconds);
        }
        seekPending_ = true;
        return true;
    }
    IssueSeek();
    return seekAttempts_ > 0;
}

void MpvPlaybackGraph::IssueSeek() {
    char target[64];
    std::snprintf(target, sizeof target, "%.6f", seekTarget_);
    const char* cmd[] = {"seek", target, "absolute+exact", nullptr};
    const int rc = mpv_command(mpv_, cmd);
    if (rc < 0) {
        Log(app::kLogWarn, "PlaybackGraph: seek %.3f 실패 (%s)", seekTarget_, mpv_error_string(rc));
        seekPending_ = false;
        return;
    }
    ++seekAttempts_;
    seekPending_ = true;
    seekIssuedAt_ = Clock();
    restartAt_ = -1;
    freshSinceSeek_ = false;
}

bool MpvPlaybackGraph::StepForward() {
    // Without video there is no frame to step to, and before the file has started mpv refuses
    // the step: the caller seeks instead.
    if (!Initialized() || path_.empty() || !hasVideo_ || opening_) return false;
    const char* cmd[] = {"frame-step", nullptr};
    if (mpv_command(mpv_, cmd) < 0) return false;
    playing_ = false;
    stepPending_ = true;
    stepIssuedAt_ = Clock();
    return true;
}

double MpvPlaybackGraph::Position() {
    if (!Initialized() || path_.empty()) return 0;
    // Still opening: where the file is going to stand.
    if (opening_) return seekDeferred_ ? deferredTarget_ : openTarget_;
    // mpv stops at the last frame's time, a frame short of the duration: the end of the file
    // is reported as the duration, so that "played to the end" can be seen.
    int eof = 0;
    if (mpv_get_property(mpv_, "eof-reached", MPV_FORMAT_FLAG, &eof) >= 0 && eof) {
        return Duration();
    }
    double t = 0;
    if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &t) < 0 || !std::isfinite(t)) {
        return 0;
    }
    return t;
}

double MpvPlaybackGraph::Duration() {
    if (!Initialized() || path_.empty()) return 0;
    double d = 0;
    if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &d) < 0 || !std::isfinite(d)) {
        return 0;
    }
    return d;
}

bool MpvPlaybackGraph::Play() {
    if (!Initialized() || path_.empty()) return false;
    int no = 0;
    if (mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &no) < 0) return false;
    playing_ = true;
    stepPending_ = false;
    return true;
}

bool MpvPlaybackGraph::Pause() {
    if (!Initialized() || path_.empty()) return false;
    int yes = 1;
    if (mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &yes) < 0) return false;
    playing_ = false;
    return true;
}

bool MpvPlaybackGraph::SetRate(double rate) {
    if (!Initialized()) return false;
    const double r = ClampRate(rate);
    if (std::fabs(r - rate_) < 1e-9) return true;
    double value = r;
    if (mpv_set_property(mpv_, "speed", MPV_FORMAT_DOUBLE, &value) < 0) {
        Log(app::kLogWarn, "PlaybackGraph: SetRate(%.2f) 실패", r);
        return false;
    }
    rate_ = r;
    return true;
}

void MpvPlaybackGraph::SetVolume(int percent, bool muted) {
    if (!Initialized()) return;
    const int attenuation = VolumeAttenuation(percent, muted);
    double volume = MpvVolume(attenuation);
    const int mute = attenuation <= kSilence ? 1 : 0;
    if (std::fabs(volume - volume_) > 1e-9 &&
        mpv_set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &volume) >= 0) {
        volume_ = volume;
    }
    int flag = mute;
    if (mute != mute_ && mpv_set_property(mpv_, "mute", MPV_FORMAT_FLAG, &flag) >= 0) {
        mute_ = mute;
    }
}

// ---- pictures and events -------------------------------------------------------------------

void MpvPlaybackGraph::SetOutputSize(int width, int height) {
    width = std::clamp(width, 1, 8192);
    height = std::clamp(height, 1, 8192);
    if (width == outW_ && height == outH_) return;
    outW_ = width;
    outH_ = height;
    Redraw();
}

void MpvPlaybackGraph::Redraw() {
    if (Initialized() && hasPicture_) RenderPicture();
}

void MpvPlaybackGraph::RenderPicture() {
    const int stride = (outW_ * 4 + 63) / 64 * 64;
    pixels_.resize(static_cast<size_t>(stride) * outH_);
    int size[2] = {outW_, outH_};
    char format[] = "bgr0";
    size_t strideBytes = static_cast<size_t>(stride);
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &strideBytes},
                                 {MPV_RENDER_PARAM_SW_POINTER, pixels_.data()},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    const int rc = mpv_render_context_render(render_, params);
    if (rc < 0) {
        Log(app::kLogWarn, "PlaybackGraph: render 실패 (%s)", mpv_error_string(rc));
        return;
    }
    picture_.pixels = pixels_.data();
    picture_.width = outW_;
    picture_.height = outH_;
    picture_.stride = stride;
    ++picture_.serial;
}

bool MpvPlaybackGraph::TryRender() {
    if (!Initialized()) return false;
    if ((mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME) == 0) return false;
    mpv_render_frame_info info{};
    mpv_render_param query{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
    mpv_render_context_get_info(render_, query);
    const bool fresh = (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) != 0 &&
                       (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) == 0;
    if (path_.empty()) {
        // Nothing is open: the frame is consumed and never shown.
        RenderPicture();
        hasPicture_ = false;
        return false;
    }
    if (!fresh && !hasPicture_) {
        // A redraw before the file's first frame would show the previous file or black.
        RenderPicture();
        return false;
    }
    RenderPicture();
    if (fresh) {
        hasPicture_ = true;
        stepPending_ = false;
        if (seekPending_ && !awaitSeek_) {
            freshSinceSeek_ = true;
            if (restartAt_ >= 0) seekPending_ = false;
        }
    }
    return true;
}

bool MpvPlaybackGraph::HandleEvent(const mpv_event& e) {
    switch (e.event_id) {
        case MPV_EVENT_START_FILE:
            entryId_ = static_cast<const mpv_event_start_file*>(e.data)->playlist_entry_id;
            return false;
        case MPV_EVENT_FILE_LOADED: {
            loaded_ = true;
            char* vid = mpv_get_property_string(mpv_, "vid");
            hasVideo_ = vid && std::string(vid) != "no";
            mpv_free(vid);
            double fps = 0;
            fileFps_ = mpv_get_property(mpv_, "container-fps", MPV_FORMAT_DOUBLE, &fps) >= 0 &&
                               std::isfinite(fps)
                           ? fps
                           : 0;
            char* format = mpv_get_property_string(mpv_, "file-format");
            const bool presentationTimes = format && std::string(format) == "mkv";
            mpv_free(format);
            mpv_set_property_string(
                mpv_, "hr-seek-demuxer-offset",
                presentationTimes ? kPresentationTimeMargin : kDecodeTimeMargin);
            return false;
        }
        case MPV_EVENT_SEEK:
            awaitSeek_ = false;
            return false;
        case MPV_EVENT_PLAYBACK_RESTART:
            if (opening_) {
                opening_ = false;
                if (seekDeferred_) {
                    // The opening's picture may still be on its way: neither it nor this
                    // restart counts for the seek, only what follows mpv's start of it.
                    seekDeferred_ = false;
                    Seek(deferredTarget_);
                    awaitSeek_ = true;
                    return true;
                }
            }
            if (awaitSeek_) return true;
            if (seekPending_ && restartAt_ < 0) {
                restartAt_ = Clock();
                // Without video the restart is all there is to wait for.
                if (freshSinceSeek_ || !hasVideo_) seekPending_ = false;
            }
            return true;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(e.data);
            if (end->reason != MPV_END_FILE_REASON_ERROR) return false;
            if (entryId_ >= 0 && end->playlist_entry_id != entryId_) return false;
            if (path_.empty()) return false;
            Log(app::kLogWarn, "PlaybackGraph: 재생 실패 %s (%s)", path_.c_str(),
                mpv_error_string(end->error));
            loadFailed_ = true;
            return true;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            const auto* m = static_cast<const mpv_event_log_message*>(e.data);
            std::string text = m->text ? m->text : "";
            while (!text.empty() && text.back() == '\n') text.pop_back();
            Log(m->log_level <= MPV_LOG_LEVEL_ERROR ? app::kLogWarn : app::kLogDebug,
                "PlaybackGraph: mpv [%s] %s", m->prefix ? m->prefix : "", text.c_str());
            return false;
        }
        default:
            return false;
    }
}

bool MpvPlaybackGraph::Update() {
    if (!Initialized()) return false;
    bool changed = false;
    for (mpv_event* e = mpv_wait_event(mpv_, 0); e && e->event_id != MPV_EVENT_NONE;
         e = mpv_wait_event(mpv_, 0)) {
        changed = HandleEvent(*e) || changed;
    }
    if (loadFailed_ && !path_.empty()) {
        // A load error after Open returned: the graph closes and names the file, so its owner
        // treats it as one that could not be opened.
        loadFailure_ = path_;
        Close();
        return true;
    }
    changed = TryRender() || changed;
    const double now = Clock();
    if (seekPending_ && (opening_ || awaitSeek_)) {
        // mpv reports the opening's restart and the start of every seek; without them for this
        // long something is lost: stop waiting.
        if (now - seekIssuedAt_ > kOpenGiveUp) {
            Log(app::kLogWarn, "PlaybackGraph: 시작 %.3f 응답 없음", seekTarget_);
            seekPending_ = opening_ = awaitSeek_ = seekDeferred_ = false;
        }
    } else if (seekPending_) {
        const bool restartedEmpty =
            restartAt_ >= 0 && !freshSinceSeek_ && now - restartAt_ > kSeekRetryDelay;
        const bool noRestart = restartAt_ < 0 && now - seekIssuedAt_ > kSeekGiveUp;
        if (restartedEmpty || noRestart) {
            if (seekAttempts_ >= kMaxSeekAttempts) {
                Log(app::kLogWarn, "PlaybackGraph: seek %.3f 프레임 없음", seekTarget_);
                seekPending_ = false;
            } else {
                ++seekRetries_;
                IssueSeek();
            }
        }
    }
    if (stepPending_ && now - stepIssuedAt_ > kStepGiveUp) stepPending_ = false;
    return changed;
}

bool MpvPlaybackGraph::WaitSettled(double seconds) {
    const double deadline = Clock() + seconds;
    while (true) {
        Update();
        if (!Settling() && (hasPicture_ || !hasVideo_ || path_.empty())) return true;
        const double rest = deadline - Clock();
        if (rest <= 0) return false;
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<int64_t>(std::min(rest, 0.002) * 1e6)));
    }
}

}  // namespace zx::playback
