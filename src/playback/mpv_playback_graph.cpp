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
#include <cstring>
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
// A target this far before the next keyframe can be neither one of its leading frames nor
// behind its decode time (both are a few frames at most): decoding starts at the keyframe at
// or before the target.
constexpr double kClearOfNextKeyframe = 0.5;
// A transport stream has no index: its demuxer lands near the time asked for, on either side,
// not on the keyframe before it. Decoding starts this much before that keyframe (or before the
// target while the keyframes are unknown).
constexpr double kTransportStreamSlack = 1.0;
constexpr double kTransportStreamMargin = 3.0;

// Whether the file starts as Matroska and WebM files do (an EBML header).
bool IsMatroska(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char head[4] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return got == sizeof head && head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF &&
           head[3] == 0xA3;
}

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
    // The software render path aborts on a turned picture (a phone video's display matrix):
    // frames come unturned and RenderPicture turns them.
    {"video-rotate", "no"},
};

// What a reply answers (the low byte of its tag).
enum Reply : int {
    kReplyNone = 0,
    kReplyLoad,
    kReplySeek,
    kReplyStep,
    kReplyRate,
    kReplyVid,
    kReplyFps,
    kReplyFormat,
    kReplyDuration,
    kReplyStart,
    kReplyRotation,
    kObserveTimePos,
    kObserveEof,
    kObserveDuration,
};
constexpr int kFileQuestions = 6;  // kReplyVid .. kReplyRotation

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
    // Tagged without an open's serial: they report whichever file is loaded.
    mpv_observe_property(mpv_, kObserveTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, kObserveEof, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv_, kObserveDuration, "duration", MPV_FORMAT_DOUBLE);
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

uint64_t MpvPlaybackGraph::Tag(int kind, uint64_t extra) const {
    return ((openSerial_ & 0xFFFFFF) << 40) | ((extra & 0xFFFFFFFF) << 8) |
           static_cast<uint64_t>(kind);
}

int MpvPlaybackGraph::Command(const char** args, int kind, uint64_t extra) {
    return mpv_command_async(mpv_, Tag(kind, extra), args);
}

int MpvPlaybackGraph::SetString(const char* name, const char* value, int kind) {
    char* text = const_cast<char*>(value);
    return mpv_set_property_async(mpv_, Tag(kind), name, MPV_FORMAT_STRING, &text);
}

int MpvPlaybackGraph::SetDouble(const char* name, double value, int kind) {
    return mpv_set_property_async(mpv_, Tag(kind), name, MPV_FORMAT_DOUBLE, &value);
}

int MpvPlaybackGraph::SetFlag(const char* name, bool value, int kind) {
    int flag = value ? 1 : 0;
    return mpv_set_property_async(mpv_, Tag(kind), name, MPV_FORMAT_FLAG, &flag);
}

// ---- opening and closing -------------------------------------------------------------------

bool MpvPlaybackGraph::Open(const std::string& path, double start, int waitMs) {
    // The next loadfile replaces the file that is open: no stop of its own.
    ForgetFile();
    loadFailure_.clear();
    if (!Initialized() || path.empty()) return false;
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    struct stat st {};
    if (ec || stat(absolute.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Log(app::kLogWarn, "PlaybackGraph: 일반 파일이 아님: %s", path.c_str());
        return false;
    }
    fileFps_ = 0;
    hasVideo_ = true;
    loadFailed_ = false;
    char startText[64];
    if (start > 0 && std::isfinite(start)) {
        std::snprintf(startText, sizeof startText, "%.6f", start);
    } else {
        std::snprintf(startText, sizeof startText, "none");
    }
    // Sent in order, all before the loadfile.
    SetString("start", startText, kReplyNone);
    SetFlag("pause", true, kReplyNone);
    SetDouble("speed", 1.0, kReplyNone);
    rate_ = requestedRate_ = 1.0;
    playing_ = false;
    // The opening's own seek comes before mpv has told the container: a Matroska file (known
    // by its first bytes) is sought by presentation time without a margin, anything else with
    // the safe one. Opening a clip that starts on a keyframe would otherwise decode the whole
    // GOP before it.
    margin_ = IsMatroska(absolute) ? kPresentationTimeMargin : kDecodeTimeMargin;
    SetString("hr-seek-demuxer-offset", margin_.c_str(), kReplyNone);
    const char* cmd[] = {"loadfile", absolute.c_str(), "replace", nullptr};
    const int rc = Command(cmd, kReplyLoad);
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
    return true;
}

void MpvPlaybackGraph::Close() {
    if (Initialized() && !path_.empty()) {
        const char* cmd[] = {"stop", nullptr};
        Command(cmd, kReplyNone);
    }
    ForgetFile();
}

void MpvPlaybackGraph::ForgetFile() {
    ++openSerial_;
    path_.clear();
    playing_ = false;
    hasPicture_ = false;
    seekPending_ = false;
    seekDeferred_ = false;
    opening_ = false;
    awaitSeek_ = false;
    stepPending_ = false;
    entryId_ = -1;
    fileLoaded_ = false;
    loaded_ = false;
    propsPending_ = 0;
    restartWhileLoading_ = false;
    timePos_ = 0;
    eof_ = false;
    duration_ = 0;
    presentationTimes_ = false;
    transportStream_ = false;
    startTime_ = 0;
    rotation_ = 0;
    keyframes_.clear();
}

// ---- position and transport ----------------------------------------------------------------

bool MpvPlaybackGraph::Seek(double seconds) {
    if (!Initialized() || path_.empty() || std::isnan(seconds)) return false;
    // mpv's exact seek shows the first frame that starts at or after the target less 5 ms,
    // which is the frame asked for (the one a cut from that time starts with): the target goes
    // as it is. mpv's times count from the container's start, as the editor's do.
    seekTarget_ = std::max(0.0, seconds);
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

void MpvPlaybackGraph::SetKeyframes(std::vector<double> times) {
    if (path_.empty()) return;
    keyframes_ = std::move(times);
}

std::string MpvPlaybackGraph::MarginFor(double target) const {
    if (presentationTimes_) return kPresentationTimeMargin;
    const double t = target + startTime_;
    if (transportStream_) {
        double back = kTransportStreamMargin;
        if (loaded_ && !keyframes_.empty()) {
            const auto next = std::upper_bound(keyframes_.begin(), keyframes_.end(), t + 1e-6);
            if (next != keyframes_.begin()) back = t - *std::prev(next) + kTransportStreamSlack;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", back);
        return text;
    }
    if (!loaded_ || keyframes_.empty()) return kDecodeTimeMargin;
    const auto next = std::upper_bound(keyframes_.begin(), keyframes_.end(), t + 1e-6);
    if (next == keyframes_.begin()) return kDecodeTimeMargin;  // before the first keyframe
    if (next != keyframes_.end() && *next - t <= kClearOfNextKeyframe) return kDecodeTimeMargin;
    return kPresentationTimeMargin;
}

void MpvPlaybackGraph::IssueSeek() {
    // Sent before the seek, so it applies to it.
    const std::string margin = MarginFor(seekTarget_);
    if (margin != margin_) {
        margin_ = margin;
        SetString("hr-seek-demuxer-offset", margin_.c_str(), kReplyNone);
    }
    if (!presentationTimes_ && margin == kPresentationTimeMargin) ++seeksFromTheKeyframe_;
    char target[64];
    std::snprintf(target, sizeof target, "%.6f", seekTarget_);
    const char* cmd[] = {"seek", target, "absolute+exact", nullptr};
    const int rc = Command(cmd, kReplySeek, ++seekSerial_ & 0xFFFFFFFF);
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
    // On the last frame, once a step has found the end, there is no next frame: mpv would take
    // the step and never show one. The step is done at once, on the frame shown.
    if (!playing_ && !Settling() && AtEnd()) return true;
    const char* cmd[] = {"frame-step", nullptr};
    if (Command(cmd, kReplyStep) < 0) return false;
    playing_ = false;
    stepPending_ = true;
    stepIssuedAt_ = Clock();
    return true;
}

bool MpvPlaybackGraph::StepBackward() {
    if (!Initialized() || path_.empty() || !hasVideo_ || opening_ || seekPending_) return false;
    // mpv's back step decodes from before the shown frame and stops at the one before it.
    // Until it shows, the position is that frame's start; should mpv restart without a frame,
    // the retry is an exact seek there. The stepper knows the start from the file's frame
    // times; without it, it is a frame of the average rate back.
    // The shown frame's time, also on the last frame once the end was reached (where the
    // position is the duration).
    double shown = 0;
    if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &shown) < 0 || !std::isfinite(shown))
        shown = Position();
    const double frame = fileFps_ > 1 && fileFps_ < 1000 ? 1.0 / fileFps_ : 1.0 / 30;
    std::optional<double> before = stepper_ ? stepper_(path_, shown, -1) : std::nullopt;
    const double target = std::max(0.0, before && *before < shown ? *before : shown - frame);
    const std::string margin = MarginFor(target);
    if (margin != margin_) {
        margin_ = margin;
        SetString("hr-seek-demuxer-offset", margin_.c_str(), kReplyNone);
    }
    const char* cmd[] = {"frame-back-step", nullptr};
    if (Command(cmd, kReplySeek, ++seekSerial_ & 0xFFFFFFFF) < 0) return false;
    playing_ = false;
    stepPending_ = false;
    seekDeferred_ = false;
    seekTarget_ = target;
    seekAttempts_ = 1;
    seekPending_ = true;
    seekIssuedAt_ = Clock();
    restartAt_ = -1;
    freshSinceSeek_ = false;
    return true;
}

double MpvPlaybackGraph::Position() {
    if (!Initialized() || path_.empty()) return 0;
    // Still opening: where the file is going to stand; seeking: where it goes.
    if (opening_) return seekDeferred_ ? deferredTarget_ : openTarget_;
    if (seekPending_) return seekTarget_;
    // mpv stops at the last frame's time, a frame short of the duration: the end of the file
    // is reported as the duration, so that "played to the end" can be seen.
    if (playing_) return eof_ ? duration_ : timePos_;
    if (AtEnd()) return Duration();
    double t = 0;
    if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &t) < 0 || !std::isfinite(t)) {
        return 0;
    }
    return t;
}

bool MpvPlaybackGraph::AtEnd() {
    // Paused and settled, the core answers at once.
    int eof = 0;
    return mpv_get_property(mpv_, "eof-reached", MPV_FORMAT_FLAG, &eof) >= 0 && eof;
}

double MpvPlaybackGraph::Duration() {
    if (!Initialized() || path_.empty()) return 0;
    return duration_;
}

bool MpvPlaybackGraph::Play() {
    if (!Initialized() || path_.empty()) return false;
    if (SetFlag("pause", false, kReplyNone) < 0) return false;
    playing_ = true;
    stepPending_ = false;
    return true;
}

bool MpvPlaybackGraph::Pause() {
    if (!Initialized() || path_.empty()) return false;
    if (SetFlag("pause", true, kReplyNone) < 0) return false;
    playing_ = false;
    return true;
}

bool MpvPlaybackGraph::SetRate(double rate) {
    if (!Initialized()) return false;
    const double r = ClampRate(rate);
    if (std::fabs(r - rate_) < 1e-9) return true;
    if (SetDouble("speed", r, kReplyRate) < 0) {
        Log(app::kLogWarn, "PlaybackGraph: SetRate(%.2f) 실패", r);
        return false;
    }
    rate_ = requestedRate_ = r;
    return true;
}

void MpvPlaybackGraph::SetVolume(int percent, bool muted) {
    if (!Initialized()) return;
    const int attenuation = VolumeAttenuation(percent, muted);
    double volume = MpvVolume(attenuation);
    const int mute = attenuation <= kSilence ? 1 : 0;
    if (std::fabs(volume - volume_) > 1e-9 && SetDouble("volume", volume, kReplyNone) >= 0) {
        volume_ = volume;
    }
    if (mute != mute_ && SetFlag("mute", mute != 0, kReplyNone) >= 0) mute_ = mute;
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

namespace {

// Turns `src` (srcW x srcH pixels of 4 bytes) clockwise by `degrees` (90, 180 or 270) into
// `dst`, whose width is srcH for a quarter turn and srcW for a half turn. Walked in tiles so
// that the column reads of a quarter turn stay in the cache.
void TurnPicture(const uint8_t* src, int srcW, int srcH, int srcStride, uint8_t* dst, int dstStride,
                 int degrees) {
    const int dstW = degrees == 180 ? srcW : srcH;
    const int dstH = degrees == 180 ? srcH : srcW;
    constexpr int kTile = 32;
    for (int ty = 0; ty < dstH; ty += kTile) {
        for (int tx = 0; tx < dstW; tx += kTile) {
            const int yEnd = std::min(ty + kTile, dstH);
            const int xEnd = std::min(tx + kTile, dstW);
            for (int y = ty; y < yEnd; ++y) {
                auto* out = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
                for (int x = tx; x < xEnd; ++x) {
                    int sx = 0;
                    int sy = 0;
                    if (degrees == 90) {
                        sx = y;
                        sy = srcH - 1 - x;
                    } else if (degrees == 270) {
                        sx = srcW - 1 - y;
                        sy = x;
                    } else {
                        sx = srcW - 1 - x;
                        sy = srcH - 1 - y;
                    }
                    uint32_t v;
                    std::memcpy(&v, src + static_cast<size_t>(sy) * srcStride + sx * 4, 4);
                    out[x] = v;
                }
            }
        }
    }
}

}  // namespace

void MpvPlaybackGraph::RenderPicture() {
    // A turned picture is rendered as stored, into the box with its sides swapped for a
    // quarter turn, and then turned into the picture buffer.
    const bool quarter = rotation_ == 90 || rotation_ == 270;
    const int renderW = quarter ? outH_ : outW_;
    const int renderH = quarter ? outW_ : outH_;
    std::vector<uint8_t>& target = rotation_ != 0 ? unturned_ : pixels_;
    const int renderStride = (renderW * 4 + 63) / 64 * 64;
    target.resize(static_cast<size_t>(renderStride) * renderH);
    int size[2] = {renderW, renderH};
    char format[] = "bgr0";
    size_t strideBytes = static_cast<size_t>(renderStride);
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &strideBytes},
                                 {MPV_RENDER_PARAM_SW_POINTER, target.data()},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    const int rc = mpv_render_context_render(render_, params);
    if (rc < 0) {
        Log(app::kLogWarn, "PlaybackGraph: render 실패 (%s)", mpv_error_string(rc));
        return;
    }
    const int stride = (outW_ * 4 + 63) / 64 * 64;
    if (rotation_ != 0) {
        pixels_.resize(static_cast<size_t>(stride) * outH_);
        TurnPicture(unturned_.data(), renderW, renderH, renderStride, pixels_.data(), stride,
                    rotation_);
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
    // Frames before the file is loaded are the previous file's, still on their way.
    const bool fresh = (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) != 0 &&
                       (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) == 0 && fileLoaded_;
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
            if (restartAt_ >= 0) Settled();
        }
    }
    return true;
}

bool MpvPlaybackGraph::HandleEvent(const mpv_event& e) {
    switch (e.event_id) {
        case MPV_EVENT_START_FILE:
            if (path_.empty()) return false;
            entryId_ = static_cast<const mpv_event_start_file*>(e.data)->playlist_entry_id;
            return false;
        case MPV_EVENT_FILE_LOADED: {
            // Only the file of this open: one that started since (or a closed graph) has none.
            if (path_.empty() || entryId_ < 0 || fileLoaded_) return false;
            fileLoaded_ = true;
            propsPending_ = kFileQuestions;
            const std::pair<const char*, std::pair<int, mpv_format>> questions[] = {
                {"vid", {kReplyVid, MPV_FORMAT_STRING}},
                {"container-fps", {kReplyFps, MPV_FORMAT_DOUBLE}},
                {"file-format", {kReplyFormat, MPV_FORMAT_STRING}},
                {"duration", {kReplyDuration, MPV_FORMAT_DOUBLE}},
                {"demuxer-start-time", {kReplyStart, MPV_FORMAT_DOUBLE}},
                {"current-tracks/video/demux-rotation", {kReplyRotation, MPV_FORMAT_INT64}}};
            for (const auto& [name, q] : questions) {
                if (mpv_get_property_async(mpv_, Tag(q.first), name, q.second) < 0) {
                    --propsPending_;
                }
            }
            if (propsPending_ == 0) loaded_ = true;
            return false;
        }
        case MPV_EVENT_COMMAND_REPLY:
        case MPV_EVENT_SET_PROPERTY_REPLY:
        case MPV_EVENT_GET_PROPERTY_REPLY:
            return OnReply(e);
        case MPV_EVENT_PROPERTY_CHANGE: {
            // Values of the previous file until this one is loaded.
            if (!fileLoaded_) return false;
            const auto* p = static_cast<const mpv_event_property*>(e.data);
            const bool isDouble = p->format == MPV_FORMAT_DOUBLE && p->data;
            const double value = isDouble ? *static_cast<const double*>(p->data) : 0;
            switch (e.reply_userdata) {
                case kObserveTimePos:
                    if (isDouble && std::isfinite(value)) timePos_ = value;
                    return false;
                case kObserveEof:
                    eof_ = p->format == MPV_FORMAT_FLAG && p->data && *static_cast<int*>(p->data);
                    if (eof_ && stepPending_) {
                        // A step from the last frame found the end: the frame shown stays.
                        stepPending_ = false;
                        return true;
                    }
                    return false;
                case kObserveDuration:
                    if (isDouble && std::isfinite(value)) duration_ = value;
                    return false;
                default:
                    return false;
            }
        }
        case MPV_EVENT_SEEK:
            awaitSeek_ = false;
            return false;
        case MPV_EVENT_PLAYBACK_RESTART:
            if (opening_ && !loaded_) {
                // The seek that follows the opening needs the file's frame rate.
                restartWhileLoading_ = true;
                return true;
            }
            return OnRestart();
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(e.data);
            if (path_.empty()) return false;
            if (entryId_ >= 0 && end->playlist_entry_id != entryId_) return false;
            if (end->reason != MPV_END_FILE_REASON_ERROR) {
                // The entry taken for this open's file was another one that ended: wait for
                // the next.
                if (entryId_ >= 0 && !hasPicture_) {
                    entryId_ = -1;
                    fileLoaded_ = loaded_ = false;
                    ++openSerial_;
                }
                return false;
            }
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

bool MpvPlaybackGraph::OnReply(const mpv_event& e) {
    if ((e.reply_userdata >> 40) != (openSerial_ & 0xFFFFFF)) return false;  // an older file's
    const int kind = static_cast<int>(e.reply_userdata & 0xFF);
    const uint64_t extra = (e.reply_userdata >> 8) & 0xFFFFFFFF;
    if (e.event_id != MPV_EVENT_GET_PROPERTY_REPLY) {
        if (e.error >= 0) return false;
        switch (kind) {
            case kReplyLoad:
                Log(app::kLogWarn, "PlaybackGraph: loadfile 실패 %s (%s)", path_.c_str(),
                    mpv_error_string(e.error));
                loadFailed_ = true;
                return true;
            case kReplySeek:
                if (extra != (seekSerial_ & 0xFFFFFFFF) || !seekPending_) return false;
                Log(app::kLogWarn, "PlaybackGraph: seek %.3f 실패 (%s)", seekTarget_,
                    mpv_error_string(e.error));
                seekPending_ = false;
                return true;
            case kReplyStep:
                stepPending_ = false;
                return true;
            case kReplyRate:
                Log(app::kLogWarn, "PlaybackGraph: SetRate(%.2f) 실패", requestedRate_);
                rate_ = -1;  // the next SetRate sends again
                return false;
            default:
                Log(app::kLogDebug, "PlaybackGraph: 요청 실패 (%s)", mpv_error_string(e.error));
                return false;
        }
    }
    if (kind < kReplyVid || kind > kReplyRotation || propsPending_ <= 0) return false;
    const auto* p = static_cast<const mpv_event_property*>(e.data);
    const bool ok = e.error >= 0 && p && p->data;
    const char* text =
        ok && p->format == MPV_FORMAT_STRING ? *static_cast<char* const*>(p->data) : nullptr;
    const double number =
        ok && p->format == MPV_FORMAT_DOUBLE ? *static_cast<const double*>(p->data) : 0;
    switch (kind) {
        case kReplyVid:
            hasVideo_ = text && std::string(text) != "no";
            break;
        case kReplyFps:
            fileFps_ = std::isfinite(number) ? number : 0;
            break;
        case kReplyFormat:
            presentationTimes_ = text && std::string(text) == "mkv";
            transportStream_ = text && std::string(text) == "mpegts";
            margin_ = presentationTimes_ ? kPresentationTimeMargin : kDecodeTimeMargin;
            SetString("hr-seek-demuxer-offset", margin_.c_str(), kReplyNone);
            break;
        case kReplyDuration:
            if (std::isfinite(number) && number > 0) duration_ = number;
            break;
        case kReplyStart:
            startTime_ = std::isfinite(number) ? number : 0;
            break;
        case kReplyRotation: {
            const int64_t degrees =
                ok && p->format == MPV_FORMAT_INT64 ? *static_cast<const int64_t*>(p->data) : 0;
            const int turn = static_cast<int>(((degrees % 360) + 360) % 360);
            rotation_ = turn == 90 || turn == 180 || turn == 270 ? turn : 0;
            if (rotation_ != 0) Redraw();
            break;
        }
        default:
            break;
    }
    if (--propsPending_ > 0) return false;
    loaded_ = true;
    Log(app::kLogInfo, "PlaybackGraph: opened %s (dur=%.3f)", path_.c_str(), duration_);
    if (restartWhileLoading_) {
        restartWhileLoading_ = false;
        return OnRestart();
    }
    return true;
}

bool MpvPlaybackGraph::OnRestart() {
    if (opening_) {
        opening_ = false;
        if (seekDeferred_) {
            // The opening's picture may still be on its way: neither it nor this restart
            // counts for the seek, only what follows mpv's start of it.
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
        if (freshSinceSeek_ || !hasVideo_) Settled();
    }
    return true;
}

void MpvPlaybackGraph::Settled() {
    seekPending_ = false;
    // Values observed before the seek are no longer true, and newer ones may still be coming.
    timePos_ = seekTarget_;
    eof_ = false;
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
    if (stepPending_ && now - stepIssuedAt_ > kStepGiveUp) {
        stepPending_ = false;
        ++stepsGivenUp_;
    }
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
