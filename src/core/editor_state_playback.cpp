// EditorState, part 3: the timeline (clips, trims, zoom) and the playheads with the play modes
// and the clock tick.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/editor_state.h"
#include "core/text_table.h"
#include "core/time_text.h"

namespace zx::core {

namespace {

constexpr double kMinClipLength = 0.15;  // shorter ranges do not become clips
// Trimming either edge aims to leave a clip at least this many seconds long.
constexpr double kMinTrimLength = 0.5;
constexpr double kMinZoom = 0.3;
constexpr double kMaxZoom = 5.0;
constexpr double kDefaultFrameStep = 1.0 / 30.0;  // while a medium's frame rate is unknown
// Upper limit in seconds for one tick, before the speed is applied. After a stall of 2 s the
// playhead moves on by 0.1 s at normal speed instead of jumping.
constexpr double kMaxTickStep = 0.1;
// Tolerance in seconds, so that a jump from a keyframe goes to the next one instead of finding the
// keyframe the playhead is already on.
constexpr double kJumpEpsilon = 0.0001;

double FrameDuration(const MediaItem* m) {
    // 25 fps gives 0.04 s. No medium, a rate of 1 or less, a rate of 1000 or more, and NaN all
    // give 1/30 s.
    return m && m->fps > 1 && m->fps < 1000 ? 1.0 / m->fps : kDefaultFrameStep;
}

}  // namespace

double EditorState::PlaybackSpeed() const {
    // A speed read from a project file is stored as it is; playing with zero, negative or
    // non-finite speed would leave the playhead stuck or poison it with NaN.
    return (std::isfinite(doc.speed) && doc.speed > 0) ? doc.speed : 1.0;
}

// ---------------------------------------------------------------------------------------------
// Timeline

void EditorState::AddRangesToTimeline() {
    // The active media is checked first, so that ranges stored under an id no longer in the
    // library are not turned into clips.
    const std::vector<Range>* r = ActiveMedia() ? ActiveRanges() : nullptr;
    if (!r || r->empty()) {
        if (!PostIfTooShortToMark()) Post("먼저 구간을 지정하세요");
        return;
    }
    PushUndo();
    int added = 0;
    double sum = 0;
    for (const Range& x : doc.ranges[doc.activeId]) {
        const double len = RangeLength(x);
        // Ranges with broken bounds have length 0 and are dropped here too. Of ranges lasting 2.0
        // s and 0.1 s only the first becomes a clip, and only its length enters the sum shown.
        if (len <= kMinClipLength) continue;
        Clip c;
        c.id = nextClipId;
        if (nextClipId < INT32_MAX) ++nextClipId;
        c.videoId = doc.activeId;
        c.s = x.s;
        c.e = x.e;
        doc.clips.push_back(c);
        // Overwritten on each pass, so the last clip added ends up selected.
        doc.selectedClipId = c.id;
        ++added;
        sum += len;
    }
    if (added == 0) {
        Post("먼저 구간을 지정하세요");
        return;
    }
    doc.modified = true;
    const std::string t = FormatTime(sum).substr(3);
    std::string text(Tr("구간 "));
    // The number means different things in the two messages: for a single clip it is its place on
    // the timeline, for several it is how many were added. One clip added after four others shows
    // 5; three clips added show 3.
    if (added == 1) {
        text += std::to_string(doc.clips.size());
        text += Tr(" — 타임라인에 추가됨 (");
    } else {
        text += std::to_string(added);
        text += Tr("개 — 타임라인에 추가됨 (");
    }
    text += t;
    text += ")";
    SetStatus(text);
}

void EditorState::DeleteSelectedClip() {
    const int i = SelectedClipIndex();
    if (i < 0) return;
    PushUndo();
    doc.clips.erase(doc.clips.begin() + i);
    doc.selectedClipId = -1;
    // The timeline got shorter; its playhead stays on it.
    doc.timelinePos = ClampValue(doc.timelinePos, 0, TimelineLength());
    doc.modified = true;
    Post("구간을 삭제했습니다");
}

void EditorState::MoveSelectedClip(int offset) {
    const int i = SelectedClipIndex();
    if (i < 0) return;
    // Added in 64 bits so that an extreme offset cannot overflow. With three clips and index 1
    // selected, offset 1 swaps with index 2, while offset 2 gives 3 and returns before an undo
    // step is made. The selection follows the clip, because it is held by id.
    const int64_t j = static_cast<int64_t>(i) + offset;
    if (j < 0 || j >= static_cast<int64_t>(doc.clips.size())) return;
    PushUndo();
    std::swap(doc.clips[static_cast<std::size_t>(i)], doc.clips[static_cast<std::size_t>(j)]);
    doc.modified = true;
    Changed();
}

void EditorState::SwapClips(int i, int j) {
    const auto n = static_cast<int64_t>(doc.clips.size());
    // Swapping a clip with itself is refused as well, which avoids an undo step that changes
    // nothing.
    if (i < 0 || j < 0 || i >= n || j >= n || i == j) return;
    PushUndo();
    std::swap(doc.clips[static_cast<std::size_t>(i)], doc.clips[static_cast<std::size_t>(j)]);
    doc.modified = true;
    Changed();
}

void EditorState::TrimClip(int index, bool isEnd, double t) {
    if (index < 0 || static_cast<std::size_t>(index) >= doc.clips.size() || std::isnan(t)) return;
    PushUndo();
    Clip& c = doc.clips[static_cast<std::size_t>(index)];
    const MediaItem* m = FindMedia(c.videoId);
    // The end may be pulled out as far as the source lasts. When the media is gone or has no
    // usable duration, the clip's present end is the limit, so it can only get shorter.
    const double limit = (m && UsableDuration(*m) > 0) ? UsableDuration(*m) : c.e;
    if (isEnd) {
        // For a clip from 2.0 to 8.0 on a 10 s source, t = 2.2 gives an end of 2.5, and t = 12
        // gives 10.
        c.e = t < c.s + kMinTrimLength ? c.s + kMinTrimLength : std::min(t, limit);
    } else {
        // For the same clip, t = -1 gives a start of 0, and t = 7.9 gives 7.5.
        c.s = t < 0 ? 0 : std::min(t, c.e - kMinTrimLength);
    }
    doc.timelinePos = ClampValue(doc.timelinePos, 0, TimelineLength());
    doc.modified = true;
    Changed();
}

void EditorState::ZoomBy(float factor) {
    if (!std::isfinite(factor)) return;
    // A zoom loaded as NaN or infinity would survive the multiplication, so it is replaced by 1.0
    // first. No undo step is made, because Restore leaves the zoom out of the history.
    const double base = std::isfinite(doc.zoom) ? doc.zoom : 1.0;
    doc.zoom = static_cast<float>(ClampValue(base * factor, kMinZoom, kMaxZoom));
    Changed();
}

void EditorState::ZoomToFit(float width) {
    const double len = TimelineLength();
    if (doc.clips.empty() || !(len > 0) || !(width > 0)) return;
    // size() - 1 is unsigned and would wrap on an empty timeline, which the check above has
    // already turned away. A width of 656 with three clips leaves 656 - 36 - 12 = 608; for a 100 s
    // timeline the zoom becomes 608 / 620, about 0.98.
    const double avail =
        static_cast<double>(width) - 16 - 20 - static_cast<double>(doc.clips.size() - 1) * 6;
    if (!(avail > 0)) return;
    doc.zoom = static_cast<float>(ClampValue(avail / (len * 6.2), kMinZoom, kMaxZoom));
    Changed();
}

// ---------------------------------------------------------------------------------------------
// Playhead

void EditorState::SeekSource(double t) {
    const double dur = ActiveDuration();
    // A NaN position (a widget dividing by an empty width) must not stop playback and jump
    // the playhead to 0; it is ignored like every other NaN time.
    if (dur <= 0 || std::isnan(t)) return;
    doc.sourcePos = ClampValue(t, 0, dur);
    doc.playMode = PlayMode::Stopped;
    doc.timelineView = false;
    Changed();
}

void EditorState::SeekTimeline(double t) {
    if (std::isnan(t)) return;
    doc.timelinePos = ClampValue(t, 0, TimelineLength());
    doc.playMode = PlayMode::Stopped;
    doc.timelineView = true;
    Changed();
}

void EditorState::FollowTimelinePlayback(double t) {
    if (std::isnan(t)) return;
    const double len = TimelineLength();
    // A position within 0.02 s of the end counts as finished: on a 10 s timeline, 9.99 stops
    // playback and puts the playhead on 10. Earlier positions leave the play mode alone, unlike
    // SeekTimeline, which stops it.
    if (t >= len - 0.02) {
        doc.playMode = PlayMode::Stopped;
        doc.timelinePos = len;
    } else {
        doc.timelinePos = ClampValue(t, 0, len);
    }
    Changed();
}

void EditorState::CountSteps(int n, double from, double to, bool timeline) {
    // The exact comparison works because `from` is read from the same field that received `to` in
    // the previous step. Two single steps in a row count 2; if a seek moved the position in
    // between, the second step starts again at 1.
    const bool chained =
        pendingSteps.frames != 0 && pendingSteps.to == from && pendingSteps.timeline == timeline;
    // Kept within an int however many steps pile up.
    const long long frames = (chained ? pendingSteps.frames : 0LL) + n;
    pendingSteps.frames = static_cast<int>(std::clamp(frames, -1000000000LL, 1000000000LL));
    pendingSteps.to = to;
    pendingSteps.timeline = timeline;
}

// A step is one frame of the medium on screen, so that the frame the player steps to and the
// position a mark takes stay the same frame whatever the frame rate.
void EditorState::StepFrames(int n) {
    if (doc.timelineView) {
        const MediaItem* m = nullptr;
        double start = 0;
        // Finds the medium under the playhead; start holds the end of the clip just visited. With
        // clips of 4 s and 6 s, position 4.0 belongs to the second. At the very end no clip
        // matches and the last one's medium is used.
        for (const Clip& c : doc.clips) {
            m = FindMedia(c.videoId);
            start += ClipLength(c);
            if (doc.timelinePos < start) break;
        }
        const double step = n * FrameDuration(m);
        const double from = doc.timelinePos;
        doc.timelinePos = ClampValue(doc.timelinePos + step, 0, TimelineLength());
        // Records the position after clamping, because that is the value the next step will
        // compare with.
        CountSteps(n, from, doc.timelinePos, true);
    } else {
        const double dur = ActiveDuration();
        if (dur <= 0) return;
        const double from = doc.sourcePos;
        doc.sourcePos = ClampValue(doc.sourcePos + n * FrameDuration(ActiveMedia()), 0, dur);
        CountSteps(n, from, doc.sourcePos, false);
    }
    doc.playMode = PlayMode::Stopped;
    Changed();
}

void EditorState::JumpKeyframe(int direction) {
    // Must end up in ascending order, since the search below takes the first match from one side
    // as the nearest target.
    std::vector<double> targets;
    double pos = 0;
    double limit = 0;
    bool sourceKeyframes = false;
    if (doc.timelineView) {
        double start = 0;
        for (const Clip& c : doc.clips) {
            targets.push_back(start);
            if (const MediaItem* m = FindMedia(c.videoId)) {
                for (double k : m->keyframes) {
                    // Keyframes on or next to a cut are left out, since the clip start is already
                    // a target. The others move to timeline time: with a clip cut from 10 to 20 s
                    // that starts at 5 s, keyframe 12 becomes 5 + 12 - 10 = 7.
                    if (c.s + kJumpEpsilon < k && k < c.e - kJumpEpsilon) {
                        targets.push_back(start + k - c.s);
                    }
                }
            }
            start += ClipLength(c);
        }
        limit = TimelineLength();
        // Makes the end of the last clip reachable by a forward jump.
        targets.push_back(limit);
        pos = doc.timelinePos;
    } else {
        const MediaItem* m = ActiveMedia();
        limit = ActiveDuration();
        if (!m || limit <= 0) return;
        targets = m->keyframes;
        sourceKeyframes = !targets.empty();
        pos = doc.sourcePos;
    }

    bool found = false;
    double result = 0;
    if (direction > 0) {
        for (double t : targets) {
            if (t > pos + kJumpEpsilon) {
                result = t;
                found = true;
                break;
            }
        }
    } else {
        // Walks backwards, so the first hit is the closest target before the playhead.
        for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
            if (*it < pos - kJumpEpsilon) {
                result = *it;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        if (sourceKeyframes) {
            // Past the last known keyframe a forward jump goes to the end of the media, and before
            // the first one a backward jump goes to 0.
            result = direction > 0 ? limit : 0;
        } else if (direction > 0) {
            // Without keyframes the jump follows a 5 s grid. From 12 s forward gives 2 * 5 + 5 =
            // 15 and backward gives 3 * 5 - 5 = 10; from exactly 10 s the results are 15 and 5.
            // The clamp below keeps them inside the medium or timeline.
            result = std::floor(pos / 5) * 5 + 5;
        } else {
            result = std::max(0.0, std::ceil(pos / 5) * 5 - 5);
        }
    }
    result = ClampValue(result, 0, limit);
    if (doc.timelineView) {
        doc.timelinePos = result;
    } else {
        doc.sourcePos = result;
    }
    doc.playMode = PlayMode::Stopped;
    Changed();
}

// ---------------------------------------------------------------------------------------------
// Play modes

void EditorState::TogglePlaySource() {
    const double dur = ActiveDuration();
    if (dur <= 0) return;
    if (doc.playMode != PlayMode::PlaySource) {
        doc.sourcePos = ClampValue(doc.sourcePos, 0, dur);
        // Playback that ran out leaves the playhead on the end, so starting again there begins
        // from 0 instead of stopping at the next tick.
        if (doc.sourcePos >= dur) doc.sourcePos = 0;
        doc.timelineView = false;
        doc.playMode = PlayMode::PlaySource;
    } else {
        doc.playMode = PlayMode::Stopped;
    }
    Changed();
}

void EditorState::ToggleLoopRange() {
    const Range* x = SelectedRange();
    if (!x) {
        Post("먼저 구간을 지정하세요");
        return;
    }
    if (doc.playMode == PlayMode::LoopRange) {
        doc.playMode = PlayMode::Stopped;
    } else {
        doc.playMode = PlayMode::LoopRange;
        // Looping begins at the range start wherever the playhead was, whereas TogglePlayRange
        // goes on from a position already inside the range.
        doc.sourcePos = ClampValue(x->s, 0, ActiveDuration());
    }
    doc.timelineView = false;
    Changed();
}

void EditorState::TogglePlayRange() {
    const Range* x = SelectedRange();
    if (!x) {
        Post("먼저 구간을 지정하세요");
        return;
    }
    if (doc.playMode != PlayMode::PlayRange) {
        // Tick leaves the playhead on x->e when the range has played out; the small margin counts
        // that as outside, so the next press starts over. The negated form also sends a NaN
        // position to the range start.
        if (!(doc.sourcePos >= x->s && doc.sourcePos < x->e - 1e-6)) {
            doc.sourcePos = ClampValue(x->s, 0, ActiveDuration());
        }
        doc.timelineView = false;
        doc.playMode = PlayMode::PlayRange;
    } else {
        doc.playMode = PlayMode::Stopped;
    }
    Changed();
}

void EditorState::TogglePlayTimeline() {
    if (doc.clips.empty()) {
        Post("타임라인이 비어 있습니다");
        return;
    }
    if (doc.playMode != PlayMode::PlayTimeline) {
        const double len = TimelineLength();
        doc.timelinePos = ClampValue(doc.timelinePos, 0, len);
        // As for the source, a playhead resting on the end starts over from 0.
        if (doc.timelinePos >= len) doc.timelinePos = 0;
        doc.timelineView = true;
        doc.playMode = PlayMode::PlayTimeline;
    } else {
        doc.playMode = PlayMode::Stopped;
    }
    Changed();
}

void EditorState::ShowTimelineStart() {
    // Only the position and the view change; the play mode is left as it is.
    doc.timelinePos = 0;
    doc.timelineView = true;
    Changed();
}

void EditorState::Tick(double dt) {
    // A NaN, infinite, zero or negative dt becomes 0, so the tick goes through without moving the
    // playhead forward.
    dt = (std::isfinite(dt) && dt > 0) ? std::min(dt, kMaxTickStep) : 0.0;
    if (!playheadHeld) {
        const double step = dt * PlaybackSpeed();
        const double dur = ActiveDuration();
        const Range* x = SelectedRange();
        // A range with non-finite bounds cannot be played; it has length 0.
        const bool rangeOk = x && RangeLength(*x) > 0;
        switch (doc.playMode) {
            case PlayMode::Stopped:
                break;
            case PlayMode::PlaySource: {
                if (dur <= 0) {
                    doc.playMode = PlayMode::Stopped;
                    break;
                }
                // The stored position is clamped before the step is added, so a value outside the
                // media, or NaN, cannot carry over into the new position.
                const double pos = ClampValue(doc.sourcePos, 0, dur) + step;
                if (pos >= dur) {
                    doc.sourcePos = dur;
                    doc.playMode = PlayMode::Stopped;
                } else {
                    doc.sourcePos = pos;
                }
                break;
            }
            case PlayMode::LoopRange: {
                if (!rangeOk) {
                    doc.playMode = PlayMode::Stopped;
                    break;
                }
                const double pos = ClampValue(doc.sourcePos, 0, x->e) + step;
                // The loop restarts exactly on the range start and drops the overshoot: in a range
                // from 2 to 5, position 4.98 plus a step of 0.05 gives 2, not 2.03.
                doc.sourcePos = pos >= x->e ? x->s : pos;
                break;
            }
            case PlayMode::PlayTimeline: {
                // Measured anew on each tick, so clips trimmed or deleted during playback move the
                // stopping point at once.
                const double len = TimelineLength();
                const double pos = ClampValue(doc.timelinePos, 0, len) + step;
                if (pos >= len) {
                    doc.timelinePos = len;
                    doc.playMode = PlayMode::Stopped;
                } else {
                    doc.timelinePos = pos;
                }
                break;
            }
            case PlayMode::PlayRange: {
                if (!rangeOk) {
                    doc.playMode = PlayMode::Stopped;
                    break;
                }
                const double pos = ClampValue(doc.sourcePos, 0, x->e) + step;
                if (pos >= x->e) {
                    // Rests exactly on the range end, not past it, which is the position
                    // TogglePlayRange recognises as played out.
                    doc.sourcePos = x->e;
                    doc.playMode = PlayMode::Stopped;
                } else {
                    doc.sourcePos = pos;
                }
                break;
            }
        }
    }
    // Runs on each tick, also when playback is stopped or the playhead is held, so listeners
    // cannot take this call as a sign that the document changed.
    Changed();
}

}  // namespace zx::core
