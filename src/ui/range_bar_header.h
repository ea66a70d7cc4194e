#pragma once
// The range bar's header row and its time entry. The row is the toolbar above the filmstrip:
// play segment, the title with the segment count, set start, set end, remove, the start and
// end fields with their spinners, the length, loop and export now. The entry is the typed
// start or end of the selected segment in one of the fields. Both are RangeBarWidget members,
// laid out, painted and keyed in range_bar_header.cpp; this header holds the few sizes and
// helpers the rest of the bar shares with them. UI thread only.
#include <string_view>

#include "gfx/i_renderer.h"

namespace zx::ui::range_bar {

inline constexpr float kButtonH = 30;  // export now, add to timeline
inline constexpr gfx::Color kWhite{1, 1, 1, 1};

inline float TextWidth(gfx::IRenderer& r, std::string_view text, const gfx::TextStyle& style) {
    return r.MeasureText(text, style).w;
}

}  // namespace zx::ui::range_bar
