/*
 * Computes cut points for a media and replaces its ranges with the pieces between them. The two
 * planners only calculate and report an outcome; SplitEqual and SplitInterval look up the media,
 * run a planner and either show a message, log, or pass the points to ApplySplitPoints. That last
 * step is the one that changes the document, after recording an undo step.
 */
#include "core/splitting.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/base/log.h"
#include "core/editor_state.h"
#include "core/text_table.h"

namespace zx::core {

namespace {

constexpr double kMinPart = 0.15;
constexpr int kMaxEqualParts = 99;

bool UsableDur(double dur) {
    return std::isfinite(dur) && dur > 0;
}

}  // namespace

// For 1 s and 10 parts, floor(1 / 0.15) is 6, so 6 parts result. For 0.29 s the limit is raised to
// 2, the halves would be 0.145 s, and the outcome is TooShort.
SplitPlan PlanEqualSplit(double dur, int parts) {
    SplitPlan plan;
    if (!UsableDur(dur)) return plan;
    // Kept in floating point: dur / 0.15 of an absurd duration does not fit an int.
    double maxParts = std::floor(dur / kMinPart);
    if (maxParts < 3) maxParts = 2;
    int n = std::min(parts, kMaxEqualParts);
    if (n < 3) n = 2;
    // The cast is in range: this branch runs only when maxParts is below n, which is at most 99.
    if (n > maxParts) n = static_cast<int>(maxParts);
    if (dur / n < kMinPart) {
        plan.outcome = SplitOutcome::TooShort;
        return plan;
    }
    // Each cut is computed from i rather than by adding a step, so rounding errors don't build up.
    // The end of the last part is left to ApplySplitPoints.
    for (int i = 1; i < n; ++i) plan.points.push_back(i * dur / n);
    plan.outcome = SplitOutcome::Ok;
    return plan;
}

SplitPlan PlanIntervalSplit(double dur, double interval) {
    SplitPlan plan;
    // Written as a negated comparison so that a NaN interval is rejected too.
    if (!UsableDur(dur) || !(interval >= kMinPart)) return plan;
    if (interval >= dur) {
        plan.outcome = SplitOutcome::IntervalTooLong;
        return plan;
    }
    // Count first: a huge duration must neither allocate millions of ranges nor loop for ages.
    if ((dur - 1) / interval > static_cast<double>(kMaxSplitRanges - 1)) {
        plan.outcome = SplitOutcome::TooManyParts;
        return plan;
    }
    // For 10 s and an interval of 3 the cuts are 3 and 6; 9 is not below 9, so the last range runs
    // from 6 to 10. The size test backs up the estimate above, since the accumulated sum can round
    // differently from the division.
    for (double b = interval; b < dur - 1 && plan.points.size() < kMaxSplitRanges - 1;
         b += interval) {
        plan.points.push_back(b);
    }
    // An interval shorter than the source can still give no cut: 3 in a 3.5 s source is not below
    // 2.5.
    plan.outcome = plan.points.empty() ? SplitOutcome::IntervalTooLong : SplitOutcome::Ok;
    return plan;
}

void EditorState::SplitEqual(int mediaId, int parts) {
    const MediaItem* m = FindMedia(mediaId);
    if (!m || m->analyzing) return;
    SplitPlan plan = PlanEqualSplit(m->dur, parts);
    if (plan.outcome == SplitOutcome::TooShort) {
        Post("영상이 너무 짧아 나눌 수 없습니다");
    } else if (plan.outcome == SplitOutcome::Ok) {
        ApplySplitPoints(mediaId, plan.points);
    }
}

void EditorState::SplitInterval(int mediaId, double interval) {
    const MediaItem* m = FindMedia(mediaId);
    if (!m || m->analyzing) return;
    SplitPlan plan = PlanIntervalSplit(m->dur, interval);
    switch (plan.outcome) {
        case SplitOutcome::Ok:
            ApplySplitPoints(mediaId, plan.points);
            break;
        case SplitOutcome::IntervalTooLong:
            Post("간격이 영상 길이보다 깁니다");
            break;
        case SplitOutcome::TooManyParts:
            app::Log(app::kLogWarn, "구간 나누기 취소: %.3f초 간격이면 구간이 %zu개를 넘습니다",
                     interval, kMaxSplitRanges);
            break;
        case SplitOutcome::Ignored:
        case SplitOutcome::TooShort:
            break;
    }
}

void EditorState::ApplySplitPoints(int mediaId, const std::vector<double>& points) {
    const MediaItem* m = FindMedia(mediaId);
    if (!m || points.empty()) return;
    const double dur = UsableDuration(*m);
    if (dur <= 0) return;
    // N points make N + 1 ranges, so this many points would already exceed the limit.
    if (points.size() >= kMaxSplitRanges) {
        app::Log(app::kLogWarn, "구간 나누기 취소: 나눌 지점이 %zu개로 너무 많습니다",
                 points.size());
        return;
    }
    // Placed after every early return, so a refused split adds no undo step, and before the first
    // change to the ranges.
    PushUndo();
    SelectMedia(mediaId);
    std::vector<Range>& r = doc.ranges[mediaId];
    r.clear();
    double start = 0;
    for (double p : points) {
        r.push_back(Range{start, p});
        start = p;
    }
    // Closes the cover at the end of the source, which is not among the points.
    r.push_back(Range{start, dur});
    doc.selectedRange = 0;
    doc.modified = true;
    SetStatus(std::string(Tr("구간")) + " " + std::to_string(r.size()) +
              std::string(Tr("개로 나눴습니다 — Enter 로 타임라인에 추가")));
}

}  // namespace zx::core
