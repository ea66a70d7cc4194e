#pragma once
// The tags an output carries over from its source, whichever way it was made: the container's
// own (title, creation time, ...) and those of the source's first video and sound stream
// (language, title, handler). An output of pieces (a smart cut, a join of copies) would
// otherwise hold the pieces' tags, and ffmpeg's own copy leaves the creation time out; so
// every command that writes an output gets the source's tags explicitly.
//
// Any thread; no state is kept.
#include <string>
#include <utility>
#include <vector>

#include "export/ffmpeg_args.h"

namespace zx::exporting {

using Tag = std::pair<std::string, std::string>;

struct SourceTags {
    std::vector<Tag> container;
    std::vector<Tag> video;  // the first video stream's (cover art included, as v:0 picks it)
    std::vector<Tag> audio;  // the first sound stream's
};

// Reads the tags from the source's header (a regular file only; empty when it cannot be
// opened within a few seconds). Tags that describe the source file's own make-up rather than
// its content are left out: the container's brand and encoder, a stream's duration, bit rate,
// frame and byte counts, which a cut would make false; so are values over 32 KiB.
SourceTags ReadSourceTags(const std::string& path);

// Whether a tag of that name describes the file's make-up (left out by ReadSourceTags).
bool MakeUpTag(std::string_view key);

// The output options that give an output exactly `tags`: whatever the inputs of the command
// carry is cleared first, and no chapters are copied (a source's chapters lie on the source's
// timeline, not the cut's; the joined output's chapter list is the job's own). `hevcInMp4`:
// the output is MP4 or MOV with H.265 video, tagged hvc1, the sample entry most players
// accept (parameter sets that change inside the stream stay in band, where decoders read them).
Args OutputTagArgs(const SourceTags& tags, bool hevcInMp4);

// Inserts `more` before the argument that names `output` (the last one that does), or at the
// end when none does.
void InsertBeforeOutput(Args& args, const std::string& output, const Args& more);

}  // namespace zx::exporting
