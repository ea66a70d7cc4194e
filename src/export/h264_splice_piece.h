#pragma once
// The MPEG-TS video pieces of a smart cut's tail that starts on an H.264 recovery point,
// rewritten into one piece that starts on an IDR picture (h264_splice.h), with every packet's
// times as they were. Job thread; reads and writes files only.
#include <string>
#include <vector>

namespace zx::exporting {

// Reads `pieces` in order as one stream and writes `output` (MPEG-TS). False when a piece
// does not open or the stream holds something the rewrite refuses; `why` tells which.
bool SpliceH264Pieces(const std::vector<std::string>& pieces, const std::string& output,
                      std::string& why);

}  // namespace zx::exporting
