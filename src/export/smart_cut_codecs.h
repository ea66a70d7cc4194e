#pragma once
// The video codecs a fast export can cut frame-accurately (re-encoding the head of a segment
// and copying the rest), with the encoder that makes the head. The export setup dialog offers
// smart cut only for these, so it never offers what the job would ignore.
#include <string_view>

namespace zx::exporting {

// The encoder for a smart-cut head of video in `codecName` (ffprobe's codec name), "" when
// the codec cannot be smart-cut.
inline std::string_view SmartCutEncoder(std::string_view codecName) {
    if (codecName == "h264") return "libx264";
    if (codecName == "hevc") return "libx265";
    return "";
}

}  // namespace zx::exporting
