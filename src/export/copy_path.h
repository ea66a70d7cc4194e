#pragma once
// The one-pass copy of a segment whose plan is a plain copy from a keyframe: the planned video
// packets and the first audio stream over the same stretch are remuxed in process, straight
// into the segment's file, instead of a video piece, an audio piece and the mux that joins
// them (three tool starts and two intermediate files per segment).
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
// final outputs in those containers; anything else keeps the piece commands.
//
// Job thread only; the copy obeys the job's pause and stop flags between packets and posts
// progress as the commands do.
#include <string>

#include "app/base/message_queue.h"
#include "export/run_ffmpeg.h"
#include "export/smart_cut_args.h"

namespace zx::exporting {

// Whether the plan can be done by the in-process copy: a copy from a keyframe without a
// re-encoded end and without leading pictures to drop, of a source whose extension names an
// indexed container, into a final output of such a container.
bool CopyPathApplies(const SmartCutPlan& plan, const std::string& source, const std::string& output,
                     bool intermediate);

struct CopyPathSpec {
    std::string source;
    std::string output;  // its extension chooses the container; mp4 gets the index in front
    bool withAudio = true;
};

enum class CopyPathResult {
    kDone,
    kNotApplicable,  // nothing usable was written: the piece commands are to do the segment
    kFailed,         // reading or writing failed after the copy had begun; `error` tells why
    kCanceled,       // a stop request ended it
};

// Copies the segment the plan describes. `error` receives the errno-style code of a failed
// write (0 when not known).
CopyPathResult RunCopyPath(const SmartCutPlan& plan, const CopyPathSpec& spec,
                           RunnerControl& control, app::MessageQueue* queue,
                           const RunProgress& progress, int& error);

}  // namespace zx::exporting
