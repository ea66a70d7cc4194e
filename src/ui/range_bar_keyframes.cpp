// The keyframe ticks of the range bar: one thin mark per keyframe of the active medium in a row
// just above the filmstrip, filled as one path and thinned where keyframes lie closer together than
// the marks can be told apart, so a file with thousands of keyframes still paints a few hundred
// marks at most.
#include <algorithm>
#include <vector>

#include "ui/range_bar.h"
#include "ui/theme.h"

namespace zx::ui {

Rect RangeBarWidget::KeyframeRow() const {
    return {strip_.x, strip_.y - kKeyTickGap - kKeyTickHeight, strip_.w, kKeyTickHeight};
}

void RangeBarWidget::PaintKeyframes(gfx::IRenderer& r) {
    const core::MediaItem* m = Active();
    const double dur = Duration();
    if (!m || m->keyframes.empty() || dur <= 0 || strip_.w <= 0 || IsAudioOnly(*m)) return;
    const std::vector<double>& keys = m->keyframes;  // ascending
    const Rect row = KeyframeRow();
    const gfx::Color colour = Pal().ink.WithAlpha(kKeyTickAlpha);
    // The time of a strip position, unclamped, for skipping ahead.
    const auto timeOf = [&](float x) { return static_cast<double>(x - strip_.x) / strip_.w * dur; };
    // One path of small rectangles: a single fill however many marks there are.
    gfx::PathData marks;
    auto it = std::lower_bound(keys.begin(), keys.end(), 0.0);
    while (it != keys.end() && *it <= dur) {
        const float x0 = XAt(*it) - kKeyTickWidth / 2;
        const float x1 = x0 + kKeyTickWidth;
        marks.MoveTo(x0, row.y).LineTo(x1, row.y).LineTo(x1, row.Bottom()).LineTo(x0, row.Bottom());
        marks.Close();
        // The next mark keeps its distance; the keyframes in between share this one.
        it = std::lower_bound(it + 1, keys.end(), timeOf(x0 + kKeyTickWidth / 2 + kKeyTickSpacing));
    }
    if (!marks.Empty()) r.FillPath(marks, colour);
}

}  // namespace zx::ui
