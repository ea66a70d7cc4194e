#pragma once
// How audio is cut where a copy by packet is not exact enough: lossless codecs are decoded
// and encoded again with the same codec (the samples stay the same), trimmed to the sample;
// lossy audio is copied by whole packets. Pure functions, safe on any thread.
#include <string>
#include <string_view>

#include "export/ffmpeg_args.h"

namespace zx::exporting {

// FLAC, ALAC and PCM: decoding and encoding again with the same codec gives the same samples,
// so such audio can be cut to the sample without loss.
bool IsLosslessAudio(std::string_view codec);

// Whether an MPEG-TS piece can carry audio of this codec (PCM, FLAC and Vorbis it cannot).
bool MpegTsCarriesAudio(std::string_view codec);

// An audio-only segment [start, start + duration) of a source. Lossless audio is encoded
// again and trimmed to the sample (the header then tells the new length); other audio is
// copied by packet. An MP3 copy that reaches the end of the source gets no Xing header: the
// header would carry the source's padding and make decoders skip the first 4096 samples.
struct AudioOnlySpec {
    std::string source;
    double start = 0.0;
    double duration = 0.0;
    std::string codec;        // the source's audio codec name
    bool reachesEnd = false;  // the segment runs to the end of the source
    bool intermediate = false;
    std::string output;
};
Args AudioOnlyArgs(const AudioOnlySpec& spec);

}  // namespace zx::exporting
