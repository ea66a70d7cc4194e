#pragma once
// The frame at a position. Positions are seconds counted from the container's start (the
// earliest start of its streams). The frame at position t is the first frame shown at or after
// t − kFrameTolerance: the frame the player shows after a seek to t and the frame a cut marked
// at t starts with. Past the last frame's start the last frame is the one shown.
namespace zx::core {

// How far before a position a frame may start and still be the frame at that position, so that
// a time rounded by a container or by the editor's time text still finds its frame.
inline constexpr double kFrameTolerance = 0.005;

// Whether a frame starting at `frameStart` (seconds on the same clock as `position`) is at or
// after the position: the frame at the position is the first for which this holds.
constexpr bool StartsAtOrAfter(double frameStart, double position) {
    return frameStart >= position - kFrameTolerance;
}

}  // namespace zx::core
