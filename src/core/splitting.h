#pragma once
// Planning of the cut points that replace all ranges of a media by a gap-free cover of the
// whole source: N equal parts or a fixed interval. The EditorState operations SplitEqual,
// SplitInterval and ApplySplitPoints (splitting.cpp) apply a plan; the split dialog may use the
// planners to preview a result. Pure; safe on any thread.
#include <vector>

namespace zx::core {

enum class SplitOutcome {
    Ok,               // `points` holds the cuts, ascending
    Ignored,          // nothing to do and nothing to tell (no duration, interval below 0.15 s)
    TooShort,         // the parts would be shorter than 0.15 s
    IntervalTooLong,  // no cut falls before the last second of the source
    TooManyParts,     // more than kMaxSplitRanges ranges would be made
};

struct SplitPlan {
    SplitOutcome outcome = SplitOutcome::Ignored;
    std::vector<double> points;
};

// Between 2 and 99 parts, fewer when the parts would be shorter than 0.15 s.
SplitPlan PlanEqualSplit(double dur, int parts);
// Cuts at interval, 2 × interval, … (accumulated), all below dur − 1 s.
SplitPlan PlanIntervalSplit(double dur, double interval);

}  // namespace zx::core
