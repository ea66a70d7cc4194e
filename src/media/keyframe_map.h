#pragma once
// The keyframe times of a media file's first video stream, in seconds, ascending, exactly as
// ffprobe prints them in its packet list (presentation times, not shifted by the container
// start). Several ways to the same list, fastest first:
//   index:  the container's own index, read without a demuxer: MP4/MOV sample tables
//           (mp4_keyframes.h), or Matroska/WebM Cues written by a muxer that indexes every
//           keyframe (matroska_keyframes.h);
//   walk:   Matroska/WebM cluster and block headers, payloads skipped by their sizes;
//   scan:   every packet of the file is read in process without decoding (MPEG-TS, fragmented
//           MP4 and anything the readers above do not vouch for);
//   ffprobe: the external packet listing, when the file can't be opened in process.
//
// Threads: any thread; each call opens the file on its own. Blocking: index and walk
// milliseconds, scan and ffprobe up to a full read of the file (ffprobe is limited to
// 120 000 ms).
#include <optional>
#include <string>
#include <vector>

namespace zx::media {

enum class KeyframeSource { kNone, kIndex, kHeaderWalk, kPacketScan, kFfprobe };
const char* KeyframeSourceName(KeyframeSource source);

// Each returns false when that way does not apply or fails; `times` is then left empty.
// Index: false unless the container carries an index this code vouches for as complete.
bool KeyframesFromIndex(const std::string& path, std::vector<double>& times);
// Walk: Matroska and WebM only.
bool KeyframesFromHeaderWalk(const std::string& path, std::vector<double>& times);
// Index, else walk: the ways that need no demuxer and find only files with a video track.
// `start`, when given, gets the container start (seconds, as ffprobe's format start_time
// prints it) when the same headers tell it, and stays empty otherwise: then only libavformat's
// own probe knows it.
bool KeyframesFromContainer(const std::string& path, std::vector<double>& times,
                            std::optional<double>* start = nullptr);
bool KeyframesFromPacketScan(const std::string& path, std::vector<double>& times);
bool KeyframesFromFfprobe(const std::string& path, std::vector<double>& times);

// The ffprobe packet-listing argument vector and the parser of its "-of csv=p=0" output: a
// line is a keyframe when a capital K follows its first comma; its leading number is kept
// (lines without a finite one are skipped). The result is sorted.
std::vector<std::string> KeyframeScanArgs(const std::string& ffprobePath,
                                          const std::string& mediaPath);
std::vector<double> ParseKeyframeCsv(const std::string& output);

// Index, else walk, else packet scan, else ffprobe. Returns false when every way failed (times
// empty); `source` (optional) says which way delivered. A missing ffprobe in the last step is
// reported as failure with *source = kNone; the caller decides whether to log.
bool ReadKeyframeMap(const std::string& path, std::vector<double>& times,
                     KeyframeSource* source = nullptr);

}  // namespace zx::media
