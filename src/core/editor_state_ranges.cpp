// EditorState, part 2: the ranges marked on the active source. Every edit keeps the ranges of
// a media sorted, free of overlaps and inside [0, dur]; neighbouring ranges may touch.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/editor_state.h"
#include "core/text_table.h"
#include "core/time_text.h"

namespace zx::core {

namespace {

constexpr double kMinMarkedLength = 0.15;  // a new range must be longer than this
constexpr double kMinEdgeLength = 0.2;     // edge edits keep at least this much

// First range (in order) with s <= t <= e, or -1.
int ContainingRange(const std::vector<Range>& r, double t) {
    for (std::size_t k = 0; k < r.size(); ++k) {
        if (r[k].s <= t && t <= r[k].e) return static_cast<int>(k);
    }
    return -1;
}

// The free gap around t, which no range contains: from the largest end <= t (or 0) to the
// smallest start >= t (or dur).
void FreeGap(const std::vector<Range>& r, double t, double dur, double& low, double& high) {
    low = 0;
    high = dur;
    for (const Range& x : r) {
        if (x.e <= t) low = std::max(low, x.e);
        if (x.s >= t) high = std::min(high, x.s);
    }
}

std::size_t Index(int i) {
    return static_cast<std::size_t>(i);
}

}  // namespace

int EditorState::InsertRange(std::vector<Range>& list, Range r) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Range& x) { return x.s >= r.s; });
    it = list.insert(it, r);
    return static_cast<int>(it - list.begin());
}

void EditorState::DropEmptyActiveEntry() {
    auto it = doc.ranges.find(doc.activeId);
    if (it != doc.ranges.end() && it->second.empty()) doc.ranges.erase(it);
}

void EditorState::StopRangePlayback() {
    if (doc.playMode == PlayMode::LoopRange || doc.playMode == PlayMode::PlayRange) {
        doc.playMode = PlayMode::Stopped;
    }
}

void EditorState::SetRangeStart(int i, double x) {
    std::vector<Range>& r = doc.ranges[doc.activeId];
    Range& X = r[Index(i)];
    const double prevEnd = i > 0 ? r[Index(i - 1)].e : 0.0;
    X.s = x < prevEnd ? prevEnd : std::min(x, X.e - kMinEdgeLength);
    // A range shorter than the minimum (made by splitting) must still not reach into the one
    // before it.
    X.s = std::max(X.s, prevEnd);
}

void EditorState::SetRangeEnd(int i, double x) {
    std::vector<Range>& r = doc.ranges[doc.activeId];
    Range& X = r[Index(i)];
    const double nextStart = Index(i) + 1 < r.size() ? r[Index(i) + 1].s : ActiveDuration();
    X.e = x < X.s + kMinEdgeLength ? X.s + kMinEdgeLength : std::min(x, nextStart);
    X.e = std::min(X.e, nextStart);
}

bool EditorState::PostIfTooShortToMark() {
    const MediaItem* m = ActiveMedia();
    if (!m || m->analyzing) return false;
    const double dur = ActiveDuration();
    if (dur <= 0 || dur > kMinMarkedLength) return false;
    Post("미디어가 너무 짧아 구간을 지정할 수 없습니다 (0.15초 이하)");
    return true;
}

void EditorState::MarkIn() {
    if (!ActiveMedia()) return;
    PushUndo();
    const double dur = ActiveDuration();
    const double c = ClampValue(doc.sourcePos, 0, dur);
    std::vector<Range>& r = doc.ranges[doc.activeId];
    const int sel = SelectedIndex();

    const int k = ContainingRange(r, c);
    if (k >= 0) {
        doc.selectedRange = k;
        // A range shorter than the edge minimum (made by splitting) must not grow into the
        // one before it.
        const double prevEnd = k > 0 ? r[Index(k - 1)].e : 0.0;
        r[Index(k)].s = std::max(prevEnd, std::min(r[Index(k)].e - kMinEdgeLength, c));
        doc.modified = true;
    } else {
        double f = dur;
        for (const Range& x : r) {
            if (x.s >= c && x.s < dur) f = std::min(f, x.s);
        }
        if (sel >= 0 && c < r[Index(sel)].s && r[Index(sel)].s - 1e-9 <= f) {
            r[Index(sel)].s = c;
            doc.modified = true;
        } else if (f - c > kMinMarkedLength) {
            if (sel >= 0) r.erase(r.begin() + sel);
            doc.selectedRange = InsertRange(r, Range{c, f});
            doc.modified = true;
        } else if (r.empty()) {
            PostIfTooShortToMark();
        }
    }
    DropEmptyActiveEntry();
    Changed();
}

void EditorState::MarkOut() {
    if (!ActiveMedia()) return;
    PushUndo();
    const double dur = ActiveDuration();
    const double c = ClampValue(doc.sourcePos, 0, dur);
    std::vector<Range>& r = doc.ranges[doc.activeId];
    const int sel = SelectedIndex();

    const int k = ContainingRange(r, c);
    if (k >= 0) {
        doc.selectedRange = k;
        Range& X = r[Index(k)];
        // Likewise the last range, however short, does not grow past the end of the source.
        const double limit = Index(k) + 1 < r.size() ? r[Index(k) + 1].s : dur;
        X.e = std::min(std::max(X.s + kMinEdgeLength, c), limit);
        doc.modified = true;
    } else {
        double g = 0;
        for (const Range& x : r) {
            if (x.e <= c) g = std::max(g, x.e);
        }
        if (sel >= 0 && c > r[Index(sel)].e && r[Index(sel)].e + 1e-9 >= g) {
            r[Index(sel)].e = c;
            doc.modified = true;
        } else if (c - g > kMinMarkedLength) {
            if (sel >= 0) r.erase(r.begin() + sel);
            doc.selectedRange = InsertRange(r, Range{g, c});
            doc.modified = true;
        } else if (r.empty()) {
            PostIfTooShortToMark();
        }
    }
    DropEmptyActiveEntry();
    Changed();
}

void EditorState::DeleteSelectedRange() {
    const int i = SelectedIndex();
    if (i < 0) return;
    PushUndo();
    std::vector<Range>& r = *ActiveRanges();
    r.erase(r.begin() + i);
    if (r.empty()) {
        doc.ranges.erase(doc.activeId);
        doc.selectedRange = -1;
    } else {
        doc.selectedRange = std::min(i, static_cast<int>(r.size()) - 1);
    }
    StopRangePlayback();
    doc.modified = true;
    Post("구간을 삭제했습니다");
}

void EditorState::ClearRanges() {
    const std::vector<Range>* r = ActiveRanges();
    if (!r || r->empty()) return;
    PushUndo();
    doc.ranges.erase(doc.activeId);
    doc.selectedRange = -1;
    StopRangePlayback();
    doc.modified = true;
    Post("모든 구간을 해제했습니다");
}

void EditorState::ShowRangeEdit(double edge) {
    doc.sourcePos = ClampValue(edge, 0, ActiveDuration());
    doc.playMode = PlayMode::Stopped;
    doc.timelineView = false;
    doc.modified = true;
    Changed();
}

void EditorState::DragRangeStart(double t) {
    const int i = SelectedIndex();
    if (!ActiveMedia() || i < 0 || std::isnan(t)) return;
    PushUndo();
    SetRangeStart(i, t);
    ShowRangeEdit(doc.ranges[doc.activeId][Index(i)].s);
}

void EditorState::DragRangeEnd(double t) {
    const int i = SelectedIndex();
    if (!ActiveMedia() || i < 0 || std::isnan(t)) return;
    PushUndo();
    SetRangeEnd(i, t);
    ShowRangeEdit(doc.ranges[doc.activeId][Index(i)].e);
}

void EditorState::MoveRange(double t) {
    const int i = SelectedIndex();
    if (!ActiveMedia() || i < 0 || std::isnan(t)) return;
    PushUndo();
    std::vector<Range>& r = doc.ranges[doc.activeId];
    Range& X = r[Index(i)];
    const double prevEnd = i > 0 ? r[Index(i - 1)].e : 0.0;
    const double nextStart = Index(i) + 1 < r.size() ? r[Index(i) + 1].s : ActiveDuration();
    const double len = X.e - X.s;
    X.s = t < prevEnd ? prevEnd : std::min(t, std::max(nextStart - len, prevEnd));
    X.e = X.s + len;
    ShowRangeEdit(X.s);
}

void EditorState::DragSelect(double a, double b) {
    if (!ActiveMedia() || std::isnan(a) || std::isnan(b)) return;
    const double dur = ActiveDuration();
    const double d = ClampValue(a, 0, dur);
    std::vector<Range>& r = doc.ranges[doc.activeId];
    const int sel = SelectedIndex();
    // Where two ranges touch, a drag from the shared edge belongs to the selected one.
    const bool inSelected = sel >= 0 && r[Index(sel)].s <= d && d <= r[Index(sel)].e;
    const int k = inSelected ? sel : ContainingRange(r, d);
    double low = 0, high = dur;
    if (k >= 0) {
        if (k != sel) {
            DropEmptyActiveEntry();
            return;
        }
        low = k > 0 ? r[Index(k - 1)].e : 0.0;
        high = Index(k) + 1 < r.size() ? r[Index(k) + 1].s : dur;
    } else {
        FreeGap(r, d, dur, low, high);
    }
    const double ns = ClampValue(std::min(a, b), low, high);
    const double ne = ClampValue(std::max(a, b), low, high);
    if (ne - ns <= kMinMarkedLength) {
        if (r.empty()) PostIfTooShortToMark();
        DropEmptyActiveEntry();
        return;
    }
    PushUndo();
    if (k >= 0) {
        r[Index(k)] = Range{ns, ne};
        doc.selectedRange = k;
    } else {
        doc.selectedRange = InsertRange(r, Range{ns, ne});
    }
    doc.sourcePos = ClampValue(b, ns, ne);
    doc.playMode = PlayMode::Stopped;
    doc.timelineView = false;
    doc.modified = true;
    Changed();
}

// Without a selected range the typed time picks what to edit: the range that contains it, or
// else a new range filling the free gap around it (the whole source when there are no
// ranges). So the inserted range never covers or overlaps the ranges already marked; a gap
// too narrow for a marked range takes nothing.
bool EditorState::EnterRangeTime(bool isEnd, std::string_view text) {
    const std::optional<double> value = ParseTime(text);
    if (ActiveMedia() && value) {
        PushUndo();
        const double dur = ActiveDuration();
        std::vector<Range>& r = doc.ranges[doc.activeId];
        int i = SelectedIndex();
        if (i < 0) {
            const double t = ClampValue(*value, 0, dur);
            i = ContainingRange(r, t);
            if (i < 0) {
                double low = 0, high = dur;
                FreeGap(r, t, dur, low, high);
                if (high - low > kMinMarkedLength) {
                    i = InsertRange(r, Range{low, high});
                } else if (r.empty()) {
                    PostIfTooShortToMark();
                }
            }
            if (i >= 0) doc.selectedRange = i;
        }
        if (i >= 0) {
            const double prevEnd = i > 0 ? r[Index(i - 1)].e : 0.0;
            const double nextStart = Index(i) + 1 < r.size() ? r[Index(i) + 1].s : dur;
            const double v = ClampValue(*value, prevEnd, nextStart);
            if (isEnd) {
                SetRangeEnd(i, v);
            } else {
                SetRangeStart(i, v);
            }
            const Range& X = doc.ranges[doc.activeId][Index(i)];
            doc.sourcePos = ClampValue(isEnd ? X.e : X.s, 0, dur);
            doc.modified = true;
        }
        DropEmptyActiveEntry();
        Changed();
        return true;
    }
    if (!text.empty()) Post("시간 형식: HH:MM:SS.cc");
    return false;
}

void EditorState::NudgeRange(bool isEnd, double delta) {
    const int i = SelectedIndex();
    if (!ActiveMedia() || i < 0 || std::isnan(delta)) return;
    PushUndo();
    Range& X = doc.ranges[doc.activeId][Index(i)];
    if (isEnd) {
        SetRangeEnd(i, X.e + delta);
    } else {
        SetRangeStart(i, X.s + delta);
    }
    const Range& Y = doc.ranges[doc.activeId][Index(i)];
    ShowRangeEdit(isEnd ? Y.e : Y.s);
}

}  // namespace zx::core
