// Sections: the wanted state, opening, playing, stopped, no file, placing the layer.
#include "app/window/playback_sync.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/base/log.h"

namespace zx::platform {
namespace {

using core::PlayMode;

constexpr char kOpenFailed[] = "재생 그래프 열기 실패 — 썸네일 프리뷰 폴백";

bool IsSourceMode(PlayMode m) {
    return m == PlayMode::PlaySource || m == PlayMode::LoopRange || m == PlayMode::PlayRange;
}

bool HasFile(const core::MediaItem* m) {
    return m && !m->path.empty();
}

void NotifyChanged(core::EditorState& ed) {
    if (ed.onChanged) ed.onChanged();
}

// The clip under timeline position T (clamped): the first whose end exceeds it, else the last.
int ClipAt(const core::EditorState& ed, double* posOnSource) {
    const auto& clips = ed.doc.clips;
    const double len = ed.TimelineLength();
    const double t = core::ClampValue(ed.doc.timelinePos, 0, len);
    double start = 0;
    int index = static_cast<int>(clips.size()) - 1;
    for (size_t i = 0; i < clips.size(); ++i) {
        const double end = start + core::ClipLength(clips[i]);
        if (end > t) {
            index = static_cast<int>(i);
            break;
        }
        start = end;
    }
    const core::Clip& c = clips[static_cast<size_t>(index)];
    const double clipStart = ed.ClipStart(index);
    *posOnSource = core::ClampValue(c.s + (t - clipStart), c.s, std::max(c.s, c.e));
    return index;
}

}  // namespace

PlaybackSync::PlaybackSync(std::unique_ptr<playback::IPlaybackGraph> graph)
    : graph_(std::move(graph)) {
    if (graph_) {
        graph_->SetFrameStepper([this](const std::string& path, double position, int frames) {
            return frameTimes_.Step(path, position, frames);
        });
    }
}

// ---- the wanted state ----------------------------------------------------------------------

PlaybackSync::Wanted PlaybackSync::Want(const core::EditorState& ed) {
    Wanted w;
    const core::MediaItem* active = ed.ActiveMedia();
    if (active && active->fps > 1) w.rate = active->fps;
    const PlayMode mode = ed.doc.playMode;
    const bool clips = !ed.doc.clips.empty();
    if (IsSourceMode(mode) && HasFile(active)) {
        w.media = active;
        w.pos = ed.doc.sourcePos;
        w.playing = true;
        timelineClipIndex_ = -1;
    } else if (mode == PlayMode::PlayTimeline && clips) {
        const int k = ClipAt(ed, &w.pos);
        const core::MediaItem* m = ed.FindMedia(ed.doc.clips[static_cast<size_t>(k)].videoId);
        if (HasFile(m)) {
            w.media = m;
            w.playing = true;
            timelineClipIndex_ = k;
        }
    } else if (mode == PlayMode::Stopped && ed.doc.timelineView && clips) {
        const int k = ClipAt(ed, &w.pos);
        const core::MediaItem* m = ed.FindMedia(ed.doc.clips[static_cast<size_t>(k)].videoId);
        if (HasFile(m)) {
            w.media = m;
            if (m->fps > 1) w.rate = m->fps;
            timelineClipIndex_ = -1;
        }
    } else if (mode == PlayMode::Stopped && HasFile(active)) {
        w.media = active;
        w.pos = ed.doc.sourcePos;
        timelineClipIndex_ = -1;
    }
    return w;
}

void PlaybackSync::Synchronize(core::EditorState& ed, const PlaybackView& view) {
    if (!graph_) return;
    // The graph closed itself on a load error that came after Open returned: the file counts
    // as failed, as if the open had failed at once (it is not tried again).
    if (const std::string& late = graph_->LoadFailure();
        !late.empty() && !graph_->IsOpen() && late != failedPath_) {
        app::Log(app::kLogWarn, "%s", kOpenFailed);
        failedPath_ = late;
    }
    if (holdPicture_ && (graph_->Picture() || !graph_->IsOpen())) holdPicture_ = false;
    if (awaitFirst_ && (!FirstPictureDue() || !graph_->IsOpen())) awaitFirst_ = false;
    if (view.modalOpen && view.modalFillsScreen) {
        if (graph_->Playing()) graph_->Pause();
        layerVisible_ = false;
        holdPicture_ = false;
        ed.playheadHeld = false;
        return;
    }
    const Wanted w = Want(ed);
    if (!w.media) {
        NoFile(ed);
        return;
    }
    if (w.media->path == failedPath_) {
        layerVisible_ = false;
        holdPicture_ = false;
        ed.playheadHeld = false;
        return;
    }
    if (graph_->IsOpen() && graph_->Path() == w.media->path) {
        PlaceVideo(view);
    } else if (!OpenWanted(ed, w, view)) {
        return;
    }
    // The keyframes come from their own scan, often after the file was opened.
    if (w.media->keyframes.size() != keyframesGiven_ && graph_->Path() == w.media->path) {
        graph_->SetKeyframes(w.media->keyframes);
        keyframesGiven_ = w.media->keyframes.size();
    }

    const bool picture = w.media->w > 0;
    const ui::Rect& p = view.pictureRect;
    const ui::Rect& m = view.modalBounds;
    const bool coversModal = view.modalOpen && p.w > 0 && p.h > 0 && p.x < m.x + m.w &&
                             m.x < p.x + p.w && p.y < m.y + m.h && m.y < p.y + p.h;
    layerVisible_ = picture && !coversModal;

    graph_->SetVolume(ed.doc.volume, ed.doc.muted);
    if (w.playing) {
        WhilePlaying(ed, w);
    } else {
        WhileStopped(ed, w);
    }
}

// ---- opening -------------------------------------------------------------------------------

void PlaybackSync::SetFrameRateFrom(const core::MediaItem* m) {
    if (m && m->fps > 1 && m->fps < 1000) graph_->SetFrameRate(m->fps);
}

bool PlaybackSync::OpenWanted(core::EditorState& ed, const Wanted& w, const PlaybackView& view) {
    PlaceVideo(view);
    layerVisible_ = false;
    holdPicture_ = false;
    // The file opens at the wanted position, so its first picture is already the right one
    // (opening at 0 and seeking after would show the file's first frame in between).
    const bool commandLineStart = startAtPos && !w.playing;
    startAtPos = false;
    const double start = std::max(0.0, w.pos);
    keyframesGiven_ = 0;
    const int wait = w.playing                       ? kPlayingOpenWaitMs
                     : commandLineStart && start > 0 ? kStartOpenWaitMs
                                                     : kStoppedOpenWaitMs;
    awaitFirst_ = !w.playing;
    // Steps counted on the previous file's frames do not apply to this one.
    ed.pendingSteps.frames = 0;
    stepping_ = nudged_ = false;
    if (!graph_->Open(w.media->path, start, wait)) {
        awaitFirst_ = false;
        app::Log(app::kLogWarn, "%s", kOpenFailed);
        failedPath_ = w.media->path;
        ed.playheadHeld = false;
        return false;
    }
    failedPath_.clear();
    if (commandLineStart && start > 0) {
        app::Log(app::kLogInfo, "재생 그래프 시작 위치 %.3f초 (그래프 %.3f)", start,
                 graph_->Position());
    }
    lastSeekTarget_ = w.pos;
    // The active medium's rate, also when a clip of another medium was opened.
    SetFrameRateFrom(ed.ActiveMedia());
    graph_->SetOutputSize(videoRect_.right - videoRect_.left, videoRect_.bottom - videoRect_.top);
    if (std::fabs(graph_->Position() - w.pos) > 0.5 / w.rate) graph_->Seek(w.pos);
    graph_->Redraw();
    PlaceVideo(view);
    return true;
}

// ---- playing -------------------------------------------------------------------------------

void PlaybackSync::WhilePlaying(core::EditorState& ed, const Wanted& w) {
    ed.playheadHeld = true;
    graph_->SetRate(ed.doc.speed);
    if (!graph_->Playing()) {
        graph_->Seek(w.pos);
        graph_->Play();
    }
    if (ed.doc.playMode == PlayMode::PlayTimeline) {
        FollowTimeline(ed);
        return;
    }
    const double p = graph_->Position();
    auto& doc = ed.doc;
    bool loopSeek = false;
    double loopStart = 0;
    const core::Range* range = ed.SelectedRange();
    switch (doc.playMode) {
        case PlayMode::PlaySource: {
            const double dur = w.media->dur;
            if (dur > 0 && p >= dur - 0.02) {
                doc.sourcePos = dur;
                doc.playMode = PlayMode::Stopped;
            } else {
                doc.sourcePos = std::max(p, 0.0);
            }
            break;
        }
        case PlayMode::LoopRange:
            if (!range) {
                doc.playMode = PlayMode::Stopped;
            } else if (p >= range->e - 0.02) {
                doc.sourcePos = range->s;
                loopSeek = true;
                loopStart = range->s;
            } else {
                doc.sourcePos = std::max(p, 0.0);
            }
            break;
        case PlayMode::PlayRange:
            if (!range) {
                doc.playMode = PlayMode::Stopped;
            } else if (p >= range->e - 0.02) {
                doc.sourcePos = range->e;
                doc.playMode = PlayMode::Stopped;
            } else {
                doc.sourcePos = std::max(p, 0.0);
            }
            break;
        default:
            break;
    }
    NotifyChanged(ed);
    if (loopSeek) graph_->Seek(loopStart);
    if (doc.playMode == PlayMode::Stopped) {
        graph_->Pause();
        ed.playheadHeld = false;
    }
}

void PlaybackSync::FollowTimeline(core::EditorState& ed) {
    const auto& clips = ed.doc.clips;
    const int k = timelineClipIndex_;
    if (k < 0 || k >= static_cast<int>(clips.size())) return;
    const core::Clip q = clips[static_cast<size_t>(k)];
    const double start = ed.ClipStart(k);
    const double length = core::ClipLength(q);
    const double p = graph_->Position();
    if (p < q.e - 0.03) {
        ed.FollowTimelinePlayback(start + core::ClampValue(p - q.s, 0, length));
        return;
    }
    if (k + 1 >= static_cast<int>(clips.size())) {
        ed.doc.timelinePos = ed.TimelineLength();
        ed.doc.playMode = PlayMode::Stopped;
        NotifyChanged(ed);
        graph_->Pause();
        ed.playheadHeld = false;
        return;
    }
    const core::Clip n = clips[static_cast<size_t>(k) + 1];
    const core::MediaItem* next = ed.FindMedia(n.videoId);
    bool opened = HasFile(next);
    if (opened && graph_->Path() != next->path) {
        // The layer keeps the last picture of this clip until the next file has its own.
        const bool hold = layerVisible_ && next->w > 0;
        if (next->w <= 0) layerVisible_ = false;
        const std::string path = next->path;  // the model may change under the calls below
        const float fps = next->fps;
        opened = graph_->Open(path, n.s, kPlayingOpenWaitMs);
        keyframesGiven_ = 0;
        if (!opened) {
            app::Log(app::kLogWarn, "%s", kOpenFailed);
            failedPath_ = path;
            layerVisible_ = false;
        } else {
            holdPicture_ = hold && !graph_->Picture();
            failedPath_.clear();
            if (fps > 1 && fps < 1000) graph_->SetFrameRate(fps);
            graph_->SetOutputSize(videoRect_.right - videoRect_.left,
                                  videoRect_.bottom - videoRect_.top);
        }
        next = ed.FindMedia(n.videoId);
    }
    if (!opened) {
        // No file to play (or it could not be opened): the clock carries the playhead on, and
        // the next synchronisation finds no playable file for this clip.
        timelineClipIndex_ = k + 1;
        ed.playheadHeld = false;
        ed.FollowTimelinePlayback(start + length);
        return;
    }
    const double fps = graph_->FrameRate() > 1 ? graph_->FrameRate() : 30;
    if (std::fabs(graph_->Position() - n.s) > 0.5 / fps) graph_->Seek(n.s);
    graph_->Redraw();
    if (next && next->w > 0) layerVisible_ = true;
    graph_->SetRate(ed.doc.speed);
    graph_->Play();
    timelineClipIndex_ = k + 1;
    ed.FollowTimelinePlayback(start + length);
}

// ---- stopped -------------------------------------------------------------------------------

void PlaybackSync::WhileStopped(core::EditorState& ed, const Wanted& w) {
    ed.playheadHeld = false;
    if (graph_->Playing()) {
        graph_->Pause();
        lastSeekTarget_ = kForgotten;
        stepping_ = nudged_ = false;
    }
    auto& steps = ed.pendingSteps;
    const bool timeline = ed.doc.timelineView && !ed.doc.clips.empty();
    // The editor's steps that led to the position it stands at now, in this view.
    auto stepsHere = [&] {
        return steps.timeline == timeline &&
               steps.to == (timeline ? ed.doc.timelinePos : ed.doc.sourcePos);
    };
    if (stepping_) {
        // The model may step on while the frame comes; those steps wait for it.
        if (graph_->Settling()) return;
        stepping_ = false;
        if (stepsHere() && graph_->IsOpen()) {
            const double reached = graph_->Position();
            if (steps.frames == 0) {
                // The position goes onto the frame reached, so that a mark set here and the
                // next step start from it.
                if (PutOnFrame(ed, w, reached)) return;
            } else {
                lastSeekTarget_ = reached;
            }
        }
    }
    if (nudged_ && !graph_->Settling()) {
        // A move of about a frame went by the graph's step: when the next decoded frame starts
        // before the position (a shorter frame than the average), the frame asked for is a
        // later one.
        nudged_ = false;
        if (w.pos == lastSeekTarget_ && graph_->IsOpen() &&
            graph_->Position() < w.pos - playback::kFrameTolerance - 1e-6) {
            graph_->Seek(w.pos);
            return;
        }
    }
    if (w.pos == lastSeekTarget_) return;
    const double frame = 1.0 / w.rate;
    // A step that leaves the clip (or the file) is a move like any other.
    if (stepsHere() && steps.frames != 0 && std::abs(steps.frames) <= kMaxFrameSteps &&
        std::fabs(w.pos - lastSeekTarget_) < (kMaxFrameSteps + 0.6) * frame && graph_->IsOpen() &&
        !graph_->Settling()) {
        // One frame on from the frame shown, on the decoded frames; the rest follow.
        const bool forward = steps.frames > 0;
        if (forward ? graph_->StepForward() : graph_->StepBackward()) {
            steps.frames += forward ? -1 : 1;
            stepping_ = true;
            lastSeekTarget_ = w.pos;
            return;
        }
    }
    if (stepsHere() && std::abs(steps.frames) > kMaxFrameSteps && graph_->IsOpen() &&
        !graph_->Settling()) {
        // Many steps at once: to the frame that as many single steps reach, by the file's frame
        // times (the average rate would miss it at a variable rate).
        const int frames = steps.frames;
        steps.frames = 0;
        const std::optional<double> reached =
            frameTimes_.Step(w.media->path, graph_->Position(), frames);
        if (reached && PutOnFrame(ed, w, *reached)) {
            graph_->Seek(*reached);
            return;
        }
    }
    if (stepsHere()) steps.frames = 0;
    // Any other move: the frame shown is the first one starting at or after the position less
    // the tolerance. Taking the shown frame's start and the file's frame duration, a move that
    // keeps that frame is left alone and one that reaches the next frame steps.
    const double shown = graph_->Position();
    const double framesOn = std::ceil((w.pos - playback::kFrameTolerance - shown) / frame - 1e-6);
    if (graph_->Settling()) {
        graph_->Seek(w.pos);
    } else if (framesOn == 1 && graph_->IsOpen()) {
        nudged_ = graph_->StepForward();
        if (!nudged_) graph_->Seek(w.pos);
    } else if (framesOn != 0) {
        graph_->Seek(w.pos);
    }
    lastSeekTarget_ = w.pos;
}

bool PlaybackSync::PutOnFrame(core::EditorState& ed, const Wanted& w, double reached) {
    auto& steps = ed.pendingSteps;
    if (!steps.timeline) {
        ed.doc.sourcePos = core::ClampValue(reached, 0, w.media->dur);
        steps.to = lastSeekTarget_ = ed.doc.sourcePos;
        NotifyChanged(ed);
        return true;
    }
    // On the timeline: only a frame inside the clip the playhead is on (a step past its end
    // belongs to the next clip, which the next synchronisation shows).
    double onSource = 0;
    const int k = ClipAt(ed, &onSource);
    const core::Clip& c = ed.doc.clips[static_cast<size_t>(k)];
    if (reached < c.s - playback::kFrameTolerance || reached >= c.e - playback::kFrameTolerance) {
        lastSeekTarget_ = kForgotten;
        return false;
    }
    ed.doc.timelinePos = ed.ClipStart(k) + core::ClampValue(reached - c.s, 0, core::ClipLength(c));
    steps.to = ed.doc.timelinePos;
    ClipAt(ed, &lastSeekTarget_);
    NotifyChanged(ed);
    return true;
}

// ---- no file -------------------------------------------------------------------------------

void PlaybackSync::NoFile(core::EditorState& ed) {
    if (graph_->IsOpen()) {
        graph_->Close();
        videoRect_ = {};
    }
    layerVisible_ = false;
    holdPicture_ = false;
    ed.playheadHeld = false;
}

// ---- placing the layer ---------------------------------------------------------------------

void PlaybackSync::PlaceVideo(const PlaybackView& view) {
    const ui::Rect& r = view.pictureRect;
    if (!(r.w > 0) || !(r.h > 0)) return;
    const double s = view.scale;
    const PixelRect px{static_cast<int>(std::lround(r.x * s)),
                       static_cast<int>(std::lround(r.y * s)),
                       static_cast<int>(std::lround((r.x + r.w) * s)),
                       static_cast<int>(std::lround((r.y + r.h) * s))};
    if (px == videoRect_) return;
    videoRect_ = px;
    graph_->SetOutputSize(px.right - px.left, px.bottom - px.top);
    if (!graph_->Playing()) graph_->Redraw();
}

}  // namespace zx::platform
