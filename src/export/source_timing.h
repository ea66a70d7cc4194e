#pragma once
// The timing model of one source, from which every command of a segment takes its times: the
// container start, the frame duration, the keyframes with their kind (whether a group opens
// cleanly), and how an input seek behaves in the container. Built from the packet probe of
// smart_cut_args.h; pure functions, safe on any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/frame_time.h"
#include "export/smart_cut_args.h"

namespace zx::exporting {

// The typical distance between two frames: the median gap of the sorted presentation times
// (1/25 s when there are fewer than two frames).
double FrameDuration(const std::vector<VideoPacket>& packets);

// No packet after `i` in decode order (within the reorder reach) is shown before it: a copy
// or a decode may begin there without pictures that need the previous group.
bool OpensCleanly(const std::vector<VideoPacket>& packets, std::size_t i);

// MPEG-TS and its relatives carry no index: an input seek lands near the time, not on the
// keyframe before it.
bool SeeksNearOnly(const std::string& path);

// How far a segment start may lie from a keyframe and still count as on it: half a frame,
// at most 20 ms.
double KeyTolerance(const PacketProbe& probe);

// The -ss value (seconds relative to the container start) for decoding or copying from
// source time `pts` on: one second before it, or, where seeks land only near their target,
// one second before the keyframe at or before `pts` (ten seconds before `pts` when the
// packets hold none).
double InputSeekBefore(const PacketProbe& probe, double pts);

// Seconds in ticks of 1/90000 s, rounded.
std::int64_t Ticks90k(double seconds);

// A frame rate as a fraction, for filters that must step by the exact frame duration.
struct FrameRate {
    long long num = 25;
    long long den = 1;
    double Value() const { return static_cast<double>(num) / static_cast<double>(den); }
    std::string Text() const;  // "25" or "30000/1001"
};

// The rate a measured or rounded rate stands for: a whole rate, or one of the n×1000/1001
// rates (29.97 is 30000/1001), else the value to a thousandth; 25 for a rate that is not a
// positive finite number.
FrameRate NominalFrameRate(double fps);

// A segment first frame may lie this much before the marked start (the frame at a position,
// core/frame_time.h).
inline constexpr double kStartTolerance = core::kFrameTolerance;

// The frames of a segment [start, end) (seconds relative to the container start) as the
// packets show them: the first is the earliest shown at or after start − kStartTolerance, the
// segment ends at the first frame shown at or after end − kStartTolerance (or one frame after
// the last frame of the file). Times on the source's own timeline; `seek` is the -ss (relative
// to the container start) that lands before everything decoding the first frame needs.
struct SegmentFrames {
    bool valid = false;  // false: no frame inside the segment in the packets
    double firstPts = 0.0;
    double endPts = 0.0;
    double seek = 0.0;
};
SegmentFrames FramesOfSegment(const PacketProbe& probe, double start, double end);

}  // namespace zx::exporting
