#include "export/audio_cut.h"

namespace zx::exporting {

bool IsLosslessAudio(std::string_view codec) {
    if (codec == "flac" || codec == "alac") return true;
    // Plain integer and float PCM (the packed disc formats have their own framing).
    if (codec.substr(0, 4) != "pcm_") return false;
    const std::string_view kind = codec.substr(4);
    return kind.size() >= 2 && (kind[0] == 's' || kind[0] == 'u' || kind[0] == 'f') &&
           kind[1] >= '0' && kind[1] <= '9';
}

bool MpegTsCarriesAudio(std::string_view codec) {
    for (std::string_view c :
         {"aac", "aac_latm", "mp3", "mp2", "ac3", "eac3", "dts", "opus", "truehd"})
        if (codec == c) return true;
    return false;
}

Args AudioOnlyArgs(const AudioOnlySpec& spec) {
    Args args{"-ss", FormatSeconds(spec.start),   "-i", media::MediaPathArg(spec.source),
              "-t",  FormatSeconds(spec.duration)};
    const std::string ext = PathExtensionLower(spec.output);
    if (IsLosslessAudio(spec.codec)) {
        // Other streams (a cover picture) are copied as they are.
        Append(args, {"-c", "copy", "-c:a", spec.codec});
    } else {
        Append(args, {"-c", "copy", "-avoid_negative_ts", "make_zero"});
        if (ext == "mp3" && spec.reachesEnd) Append(args, {"-write_xing", "0"});
    }
    if (!spec.intermediate && ext == "mp4") Append(args, {"-movflags", "+faststart"});
    Append(args, {"-progress", "pipe:1", media::MediaPathArg(spec.output)});
    return args;
}

}  // namespace zx::exporting
