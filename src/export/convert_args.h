#pragma once
// The commands of convert mode, derived from the source's timing model (source_timing.h).
// Pure functions, safe on any thread.
//
// How a segment is cut:
// - The source is decoded from an input seek that lands before everything its first frame
//   needs, and trimmed after decoding to exactly the segment's frames; output time 0 is the
//   first frame, whatever the container's time base or start time.
// - Times inside a command are on the input's timeline as ffmpeg delivers it without -copyts:
//   source time − container start − the input seek as printed, so nothing is lost to rounding.
// - The video is shifted to 0, its timestamps scaled by the speed, and an fps step at the
//   output rate lays the frames on an exact grid; the output holds round(span / speed × rate)
//   frames, the last one held when slow motion needs one more slot at the end.
// - The audio is cut by sample to the span of those frames. A segment for a join writes its
//   audio as a PCM piece of exactly the video's length (silence for a source without sound),
//   and the join encodes the joined audio once: no piece carries encoder priming or padding.
#include <string>

#include "export/ffmpeg_args.h"
#include "export/source_timing.h"

namespace zx::exporting {

// Where a segment lies in its source: times on the source's own timeline.
struct ConvertTiming {
    double seek = 0.0;         // -ss of the input, relative to the container start
    double formatStart = 0.0;  // the container start
    double firstPts = 0.0;     // the first frame (audio-only: the first sample)
    double endPts = 0.0;       // just after the last frame
    // false: the times are the marked ones, not frames found in the packets; the video is
    // then shifted by its own first frame.
    bool exact = true;
    // The input is read from its first packet, without a seek (an AVI whose seek would land
    // before its start); its timeline is then the source's less the container start.
    bool fromFileStart = false;
};

// The timing of an audio-only segment, or of a video segment whose packets are not known.
ConvertTiming MarkedTiming(double formatStart, double start, double end, bool seeksNearOnly);
// The timing of a segment from its frames in the packets.
ConvertTiming FrameTiming(const PacketProbe& probe, const SegmentFrames& frames);

enum class ConvertAudio {
    Dropped,  // no audio stream
    Encoded,  // the source's first audio stream, re-encoded
    Copied,   // the source's first audio stream, copied (cut by packet)
    Silence,  // silence of the segment's length (a join piece of a source without sound)
};

struct ConvertPieceSpec {
    std::string source;
    ConvertTiming timing;
    double speed = 1.0;
    bool video = true;  // false: an audio-only item
    FrameRate rate;     // output frame rate
    std::string scale;  // scale/pad filters, "" for none
    Args videoArgs;     // the encoder
    ConvertAudio audio = ConvertAudio::Encoded;
    Args audioArgs;        // codec arguments of the audio in `output`
    std::string audioPcm;  // not empty: the audio goes to this PCM (wav) piece at 48 kHz stereo
    bool intermediate = false;  // a piece for joining (90 kHz video track), else a final output
    std::string output;
};

// Frames the video of a segment gets: round((end − first) / speed × rate), at least 1.
long long ConvertFrameCount(const ConvertTiming& timing, double speed, const FrameRate& rate);
// The segment's length in the output: its frames at the output rate, or for audio only the
// marked span over the speed.
double ConvertOutputLength(const ConvertPieceSpec& spec);
// Samples at 48 kHz of a PCM piece of that length.
long long PcmSamples(double seconds);

// The command that encodes one segment.
Args ConvertPieceArgs(const ConvertPieceSpec& spec);

// Joins encoded video pieces (a concat list, "" when there is no video) and PCM audio pieces
// (a concat list, "" when there is no audio): the video copied, the audio encoded once with
// `audioArgs`. faststart for mp4 and m4a.
Args ConvertJoinArgs(const std::string& videoList, const std::string& audioList,
                     const Args& audioArgs, const std::string& output);

}  // namespace zx::exporting
