#pragma once
// The one text form of times used all over the editor, "HH:MM:SS.cc", and the parser for
// times typed by the user or given on the command line. Pure; safe on any thread.
#include <optional>
#include <string>
#include <string_view>

namespace zx::core {

// Rounded to the nearest hundredth (halves up); negative and NaN print as 00:00:00.00. Hours
// are not limited; values too large to count in hundredths print as the largest countable time.
std::string FormatTime(double seconds);

// Accepts H:M:S, M:S and plain seconds (see the .cpp for the exact grammar). Surrounding spaces
// and tabs are ignored; fields are not range-checked; negative results are returned as they
// are. Fails on empty text, trailing garbage and non-finite results. Never throws.
std::optional<double> ParseTime(std::string_view text);

}  // namespace zx::core
