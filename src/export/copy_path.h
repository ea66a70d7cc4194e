#pragma once
// The one-pass copy of segments whose plans are plain copies from a keyframe: the planned
// video packets and the first audio stream over the same stretch are remuxed in process,
// straight into the output, instead of a video piece, an audio piece and the mux that joins
// them (three tool starts and two intermediate files per segment). Several segments can be
// copied one after another into one joined output: their video follows on without a gap
// (each segment's first frame where the one before ended), and each segment's audio follows
// the audio before it without a gap or an overlap, shifted by at most half an audio packet
// from where its own video puts it, so no join moves the sound off its pictures by more. An
// HEVC segment after another begins as a splice (its first picture marked as a broken link),
// so that the decoder counts its pictures' order anew.
//
// The packets chosen are exactly those the piece commands of smart_cut_args.h keep, by the
// same rules and thresholds: the video from the planned keyframe (the first keyframe packet
// shown at or after copyFrom) up to the first packet decoded at or after the cut, the audio
// from the first packet shown at or after the segment's first frame (less half a millisecond)
// up to the first one decoded at or after its end; every time moved back by the first frame's.
// The streams are described as a stream copy by ffmpeg describes them (codec parameters and
// tag, time base, frame rates, disposition, metadata and side data such as the rotation).
//
// Only for sources with an index that seeks land exactly on (MP4/MOV and Matroska/WebM), and
// final outputs in those containers; anything else keeps the piece commands. A join also
// needs every segment's streams to be alike (the same codec parameters, extradata and side
// data), since one output stream describes them all.
//
// Job thread only; the copy obeys the job's pause and stop flags between packets and posts
// progress as the commands do.
#include <string>
#include <vector>

#include "app/base/message_queue.h"
#include "export/run_ffmpeg.h"
#include "export/smart_cut_args.h"

namespace zx::exporting {

// Whether the plan can be done by the in-process copy: a copy from a keyframe without a
// re-encoded end (an HEVC keyframe's leading pictures are left out by their unit type; H.264
// ones by packet when the copy starts on a recovery point rewritten into an IDR picture,
// recovery_copy.h), of a source whose extension names an indexed container, into a final
// output of such a container.
bool CopyPathApplies(const SmartCutPlan& plan, const std::string& source, const std::string& output,
                     bool intermediate);

struct CopyPathSpec {
    std::string source;
    std::string output;  // its extension chooses the container; mp4 gets the index in front
    bool withAudio = true;
};

enum class CopyPathResult {
    kDone,
    // Nothing usable was written: the piece commands are to do the segment (overwriting what
    // a copy refused by the recovery-point rewrite left).
    kNotApplicable,
    kFailed,    // reading or writing failed after the copy had begun; `error` tells why
    kCanceled,  // a stop request ended it
};

// Copies the segment the plan describes. `error` receives the errno-style code of a failed
// write (0 when not known).
CopyPathResult RunCopyPath(const SmartCutPlan& plan, const CopyPathSpec& spec,
                           RunnerControl& control, app::MessageQueue* queue,
                           const RunProgress& progress, int& error);

// One segment of a joined copy: its source and the plan made from the source's packets.
struct CopyLeg {
    std::string source;
    SmartCutPlan plan;
};

// Copies the segments in order into one output (`withAudio`: the first audio stream of each
// too). The progress runs over the output's timeline; `progress.segmentIndex` is replaced by
// the index of the leg being copied. kNotApplicable also when the legs' streams differ, or
// when a source no longer holds what its plan was made from (the output is then to be made
// again by the piece commands, which overwrite it).
CopyPathResult RunCopyJoin(const std::vector<CopyLeg>& legs, const std::string& output,
                           bool withAudio, RunnerControl& control, app::MessageQueue* queue,
                           const RunProgress& progress, int& error);

}  // namespace zx::exporting
