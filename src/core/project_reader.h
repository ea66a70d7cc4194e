#pragma once
// The project file reader: a ".zxp" text back into a snapshot.
//
// A small recursive-descent parser for the members the writer produces. Unknown members are
// skipped, any whitespace is allowed, the first error is kept as a Korean text (pass it
// through Tr to show it). After parsing, the file's identity and version are checked and the
// content is normalised so that the editor can trust it:
//   - clips that name no media or are empty are dropped; ranges that are empty are dropped,
//     the rest sorted by start; range lists of unknown media are dropped;
//   - numbers that the model cannot use are repaired rather than refused, because a project
//     should open whenever its structure is sound (see the limits below).
// Runs on the UI thread; pure (no files, no logging).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/editor_state.h"

namespace zx::core {

// Limits applied to what a project file may hold. A value beyond them can only come from a
// damaged or hand-made file; inside them, times stay exact in double arithmetic, frame numbers
// (time × frame rate) fit in 32 bits, and ids can be incremented without overflow.
inline constexpr double kProjectMaxSeconds = 1e6;  // about 277 hours
inline constexpr float kProjectMaxFps = 1000.0f;
inline constexpr int32_t kProjectMaxFrameSide = 32768;
inline constexpr double kProjectMaxSizeMB = 1e9;
inline constexpr float kProjectMaxHue = 720.0f;
inline constexpr int32_t kProjectMaxId = 1000000000;

// Size limits. Every edit copies the whole snapshot into the undo history (up to 50 times), so
// a library, timeline or text far beyond any real project would exhaust memory later even when
// reading it succeeds. A file beyond them is refused with kProjectTooLarge.
inline constexpr std::size_t kProjectMaxMedia = 10000;
inline constexpr std::size_t kProjectMaxRanges = 100000;  // all media together
inline constexpr std::size_t kProjectMaxClips = 100000;
// One text (a path cannot be longer than PATH_MAX on Linux anyway), and all the texts the
// snapshot keeps (paths, names, extensions) together.
inline constexpr std::size_t kProjectMaxStringBytes = 4096;
inline constexpr std::size_t kProjectMaxTextBytes = 4 << 20;
inline constexpr const char* kProjectTooLarge = "프로젝트 파일이 너무 큽니다";

// Parses `text` into `out`, which should start from a default snapshot. True on success, with
// `out` normalised and `modified` false. On failure `error` holds the first error text (e.g.
// "구문 오류", "문자열 잘림", "Zolvex 프로젝트 파일이 아닙니다", kProjectTooLarge) and `out` is
// not to be used.
//
// Repairs made on success:
//   - times (media duration, range and clip bounds): a range or clip with a bound that is not
//     a number (NaN) is dropped; a duration that is NaN becomes 0; everything else is clamped
//     to [0, kProjectMaxSeconds] (so infinities become 0 or the maximum) before empty ranges
//     and clips are dropped;
//   - integer fields saturate instead of overflowing; ids are clamped to [0, kProjectMaxId]
//     (activeId -1 stays -1), width and height to [0, kProjectMaxFrameSide];
//   - fps to [0, kProjectMaxFps], sizeMB to [0, kProjectMaxSizeMB], hues to [0, kProjectMaxHue]
//     (NaN becomes 0);
//   - speed to [0.2, 2], volume to [0, 100], zoom to [0.3, 5], the ranges the controls offer
//     (NaN speed or zoom becomes 1).
bool ReadProject(std::string_view text, EditorSnapshot& out, std::string& error);

}  // namespace zx::core
