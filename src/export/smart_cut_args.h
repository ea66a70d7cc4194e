#pragma once
// The exact smart cut: where the re-encoded head ends and the copied tail begins, and the
// commands that make the pieces. Pure functions (safe on any thread), so the plan and every
// argument vector can be checked against fixed packet lists.
//
// Why it is built this way:
// - An input seek to a keyframe time can land on the keyframe before it (Matroska, MPEG-TS
//   with B-frames), and times rounded to six decimals can do the same. So the tail is cut by
//   packet: the source keeps its own timestamps (-copyts) and ffmpeg drops every packet whose
//   decode time lies before the chosen keyframe's, which starts the copy exactly on it.
// - A keyframe followed (in decode order) by pictures shown before it opens its group of
//   pictures: those pictures need the previous group and cannot be copied. The tail starts at
//   the first keyframe without such pictures; without one, the whole segment is re-encoded.
// - The head is encoded without B-frames and its decode times are moved back by the tail's
//   first decode delay, so that the joined stream's decode times keep rising. The shift is
//   given in ticks of the encoder's 1/90000 time base, which the filter cannot mistake.
// - The copy ends before a keyframe that opens its group cleanly; the frames from there to
//   the end of the segment are re-encoded like the head (the end piece), so both ends are
//   exact. A copy that reaches the end of the source needs no end piece.
// - MPEG-TS has no index: an input seek lands near the time asked for, not on the keyframe
//   before it. Every decode there starts well before the keyframe preceding the first wanted
//   frame and trims after decoding (source_timing.h).
// - Audio is cut once over the whole segment, not from the pieces, so it stays continuous and
//   in step with the video.
// - Every piece keeps the source's timeline shifted by kPieceOffset (positive timestamps for
//   MPEG-TS) and the pieces are concatenated byte by byte; the final mux moves the segment's
//   first frame to 0.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/ffmpeg_args.h"

namespace zx::exporting {

// One video packet in decode order; times in seconds on the source's own timeline (what
// ffprobe prints, container start included). A missing decode time is filled in from the
// packets around it by the parser.
struct VideoPacket {
    double pts = 0.0;
    double dts = 0.0;
    bool key = false;
    bool dtsKnown = true;  // false: estimated by the parser
    // An H.264 keyframe without an IDR picture (a recovery point of an open GOP): a decoder
    // can start on it, but behind other pictures in one stream it is decoded with their
    // reference and order state. Known only from the in-process probe.
    bool recoveryPoint = false;
};

// ffprobe's "packet,<pts_time>,<dts_time>,<flags>" and "format,<start_time>" lines.
// With the frame duration and the container kind this is the source's timing model
// (source_timing.h): every time of a segment's commands is derived from it.
struct PacketProbe {
    double formatStart = 0.0;
    bool formatStartKnown = false;
    bool seeksNearOnly = false;  // MPEG-TS: an input seek does not land on a keyframe
    // HEVC: leading pictures of a keyframe (RASL) can be removed from a copy by type, so a
    // keyframe with them can start a copy.
    bool leadingDroppable = false;
    // A plain copy that begins the output stream (not a later piece of a join) may start on a
    // recovery point.
    bool recoveryStartsCopy = true;
    // H.264: the leading pictures of a recovery point are the packets right after it in
    // decode order; a copy that begins the stream there leaves those packets out.
    bool leadingByPacket = false;
    // H.264: a recovery point can start a smart cut's copied tail, and a plain copy that
    // starts on one is rewritten to start on an IDR picture (h264_splice_piece.h).
    bool recoverySplice = false;
    std::vector<VideoPacket> packets;
    // How far the windows read so far reach (seconds relative to the container start).
    double windowEnd = 0.0;
};
PacketProbe ParsePacketProbe(std::string_view csv);
// Adds the packets of a further window (`more`) that `probe` does not hold yet (by their
// presentation time), keeping the packets in decode order: windows may overlap or come in any
// order.
void MergePacketWindow(PacketProbe& probe, const PacketProbe& more);
// The line of `text` that starts at `from`, without its line end or trailing blanks; `from`
// moves past it. Call while `from < text.size()`.
std::string_view NextLine(std::string_view text, std::size_t& from);
// The fields of one line of ffprobe's CSV output.
std::vector<std::string_view> SplitCsv(std::string_view line);
// A finite number at the start of `text`; false (value untouched) otherwise.
bool ReadNumber(std::string_view text, double& value);
// An ffprobe query of one stream (`stream`, e.g. "v:0") between two source-timeline times,
// showing `entries` in the `writer` format. `fromFileStart`: read from the first packet without
// a seek (a seek to the container start skips the first frame of MPEG-TS and misses keyframes
// before it in trimmed MP4 files).
Args StreamWindowProbeArgs(const std::string& path, const char* stream, double fromSource,
                           double toSource, bool fromFileStart, const char* entries,
                           const char* writer);
// The query for the packets of the first video stream between two source-timeline times.
Args PacketProbeArgs(const std::string& path, double fromSource, double toSource,
                     bool fromFileStart = false);

inline constexpr double kPieceOffset = 10.0;

struct SmartCutPlan {
    bool valid = false;        // false: no frame at or after the start was found
    double formatStart = 0.0;  // the source's start time; segment times are relative to it
    double firstPts = 0.0;     // the frame the segment starts on (source timeline)
    // The first frame at or after the marked start; a plain copy's firstPts is its keyframe,
    // which can lie before it.
    double markPts = 0.0;
    bool hasTail = false;
    double keyPts = 0.0;  // the tail's first packet
    double keyDts = 0.0;
    // The copy keeps packets whose decode time is at least copyFrom: halfway between the
    // keyframe's and the packet before it. When the keyframe opens the file with no decode
    // time of its own (Matroska), the copy simply starts at the file's first packet.
    double copyFrom = 0.0;
    bool copyFromFileStart = false;
    double headEnd = 0.0;      // frames with pts < headEnd are encoded (source timeline)
    bool tailToEnd = false;    // the tail runs to the end of the file
    double tailCutDts = 0.0;   // the first packet not copied, by decode time
    double segmentEnd = 0.0;   // just after the last frame of the segment (source timeline)
    double headDelay = 0.0;    // decode delay given to the head
    bool startsOnKey = false;  // the start frame is a keyframe a plain copy can begin with
    // The copy's first group is copied without its leading pictures up to leadingCutDts
    // (0: the whole copy is that group).
    bool dropLeading = false;
    double leadingCutDts = 0.0;
    // H.264 recovery point: the first piece is the keyframe alone (up to leadingCutDts), the
    // rest is copied from restFromDts on, past the leading packets.
    bool leadingByPacket = false;
    double restFromDts = 0.0;
    double keyDtsShift = 0.0;  // moves the keyframe's decode time up to the rest's
    // The tail starts on a recovery point: its pieces are rewritten to start on an IDR picture.
    bool spliceRecovery = false;
    // The end piece's decode delay: its first decode time follows the copy's last (a copy
    // from an H.264 recovery point decodes its first picture further ahead than the rest);
    // < 0: the head's.
    double endDelay = -1.0;
    // The end piece: frames [endFrom, segmentEnd) re-encoded after the copy.
    bool hasEnd = false;
    double endFrom = 0.0;
    double frameStep = 0.04;  // the source's frame duration
    // Input seeks (seconds relative to the container start) that land before the keyframe
    // each piece's decoding needs.
    double headSeek = 0.0;
    double tailSeek = 0.0;
    double endSeek = 0.0;
};

// Plans the cut of [start, end) (seconds relative to the container start) from packets that
// cover the start and the end. The first frame is the earliest with pts ≥ start − 0.005, the
// last the latest with pts < end − 0.005; both ends are exact.
SmartCutPlan PlanSmartCut(const PacketProbe& probe, double start, double end);

// A plain copy of [start, end) by packet: from the last keyframe at or before the first frame
// (startsOnKey is then set), ending where the decode order allows. A keyframe whose group
// opens with leading pictures can start it: decoders drop those pictures at the start of a
// stream. Not valid when the packets hold no keyframe at or before the first frame.
SmartCutPlan PlanCopyFromKeyframeBefore(const PacketProbe& probe, double start, double end);

// Whether packet `i` is a keyframe a copy can begin with, by the probe's rules: one that opens
// its group cleanly, or whose leading pictures are left out (HEVC by type, H.264 by packet);
// an H.264 recovery point when the copy is rewritten to start on an IDR picture, or when
// `beginsStream` (nothing is decoded before it) and the probe lets it start a copy.
bool CopyCanStartAt(const PacketProbe& probe, std::size_t i, bool beginsStream);

// The probe's copy rules for video in `codecName` (ffprobe's codec name): `beginsOutput`, the
// copy begins the output's stream (no piece of a join before it).
void SetCopyRules(PacketProbe& probe, std::string_view codecName, bool beginsOutput);

// Whether a plain copy planned by PlanCopyFromKeyframeBefore shows frames before the segment's
// marked first frame (its keyframe lies before the mark).
bool StartsBeforeMark(const SmartCutPlan& plan);

// Keyframe times relative to the container start, ascending (for the analysis and the
// keyframe decision).
std::vector<double> RelativeKeyframes(const PacketProbe& probe);

struct SmartCutPieces {
    std::string source;
    std::string encoder;      // libx264 or libx265
    std::string pixelFormat;  // the source's, or yuv420p
    std::string head;
    std::string tail;
    std::string tailRest;  // the rest of a copy whose first group loses its leading pictures
    std::string end;
    // Codecs that MPEG-TS cannot carry (VP9, AV1) are copied into Matroska pieces.
    bool matroska = false;
    std::string audio;  // .nut or .mka
    bool withAudio = true;
    // The source's audio codec: lossless audio is encoded again and trimmed to the sample.
    std::string audioCodec;
};

// Re-encodes the frames [firstPts, headEnd) into an MPEG-TS piece on the shifted timeline.
Args SmartHeadArgs(const SmartCutPlan& plan, const SmartCutPieces& p);

// A stretch [from, to) of the head, encoded on its own from an input seek to `seek`.
struct HeadChunk {
    double seek = 0.0;
    double from = 0.0;
    double to = 0.0;
};
// The head in at most `maxChunks` stretches that are encoded side by side: one encoder
// without look-ahead or B-frames keeps about two cores busy, so a long head takes a fraction
// of its time on more. The stretches begin on keyframes inside the head (decoding starts
// there, nothing is decoded twice) and are at least kMinHeadChunk long; a head without a
// keyframe inside is halved once it is at least 2 × kMinSplitHead long (both halves decode
// from the keyframe before it). One stretch: the head whole, as SmartHeadArgs encodes it.
inline constexpr double kMinHeadChunk = 0.4;
inline constexpr double kMinSplitHead = 1.5;
std::vector<HeadChunk> SplitHead(const PacketProbe& probe, const SmartCutPlan& plan, int maxChunks);
// Encodes one stretch of the head into `output`, like SmartHeadArgs.
Args SmartHeadChunkArgs(const SmartCutPlan& plan, const SmartCutPieces& p, const HeadChunk& c,
                        const std::string& output);
// Copies the video packets from the keyframe to the cut into an MPEG-TS piece. With
// dropLeading: the first group without its leading pictures; SmartTailRestArgs copies the
// rest (empty when the first group is all of it).
Args SmartTailArgs(const SmartCutPlan& plan, const SmartCutPieces& p);
Args SmartTailRestArgs(const SmartCutPlan& plan, const SmartCutPieces& p);
// Re-encodes the frames [endFrom, segmentEnd) into an MPEG-TS piece on the shifted timeline.
Args SmartEndArgs(const SmartCutPlan& plan, const SmartCutPieces& p);
// Cuts the first audio stream over the whole segment into a NUT or Matroska piece (by the
// extension): by packet, or to the sample for lossless audio.
Args SmartAudioArgs(const SmartCutPlan& plan, const SmartCutPieces& p);
// Joins the concatenated video piece and the audio piece into the target: an MPEG-TS
// intermediate for a later join, or a final output (faststart for mp4). `rotation`: the
// source's display rotation in degrees, which the MPEG-TS pieces do not carry.
Args SmartMuxArgs(const SmartCutPlan& plan, const std::string& video, const std::string& audio,
                  bool intermediate, const std::string& output, int rotation = 0);

}  // namespace zx::exporting
