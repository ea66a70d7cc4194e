#pragma once
// The project file writer: the snapshot as the ".zxp" text, UTF-8 JSON in one fixed layout.
//
// The layout is fixed byte for byte (member order, indentation, number and string forms) so
// that saving an unchanged project gives an identical file; no JSON library is involved.
// Source media are referenced by path only.
#include <string>
#include <string_view>

#include "core/editor_state.h"

namespace zx::core {

// The project text of `snapshot`. Cannot fail. Media, ranges (by media id ascending, empty
// lists left out) and clips are written in their model order; the view state that is not part
// of a project (playheads, selection, play mode, status) is not written.
std::string WriteProject(const EditorSnapshot& snapshot);

// The number form used for every number of the file: an integral value of magnitude below
// 1e15 as an integer ("%lld"), anything else as "%.17g" (always in the C locale).
void AppendProjectNumber(std::string& out, double value);

// A string as a JSON string: quotes, backslashes and control bytes escaped, every other byte
// (non-ASCII UTF-8 included) copied as it is.
void AppendProjectString(std::string& out, std::string_view text);

}  // namespace zx::core
