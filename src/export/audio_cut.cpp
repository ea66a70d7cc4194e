/*
 * Builds the ffmpeg and ffprobe arguments for cutting audio and chooses the packets a lossy piece
 * copies. For a joined piece, the probe query's output goes through the csv parser into a list
 * sorted by time, the pick selects a run of that list, and the copy arguments turn the run into a
 * seek and a length. Packet times include the container start until that last step subtracts it.
 * Nothing is kept between calls: the caller passes each pick's carried error into the next.
 */
#include "export/audio_cut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "export/smart_cut_args.h"

namespace zx::exporting {

bool IsLosslessAudio(std::string_view codec) {
    if (codec == "flac" || codec == "alac") return true;
    // Plain integer and float PCM (the packed disc formats have their own framing).
    if (codec.substr(0, 4) != "pcm_") return false;
    const std::string_view kind = codec.substr(4);
    // A digit must follow the letter, so pcm_s16le passes, while pcm_bluray and pcm_alaw fail on
    // their first letter.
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
        // Timestamps are shifted so that the copied piece begins at 0.
        Append(args, {"-c", "copy", "-avoid_negative_ts", "make_zero"});
        if (ext == "mp3" && spec.reachesEnd) Append(args, {"-write_xing", "0"});
    }
    // Moving the index to the front costs a second pass over the file, so intermediate pieces go
    // without it.
    if (!spec.intermediate && ext == "mp4") Append(args, {"-movflags", "+faststart"});
    Append(args, {"-progress", "pipe:1", media::MediaPathArg(spec.output)});
    return args;
}

std::vector<AudioPacket> ParseAudioPackets(std::string_view csv, double& formatStart) {
    std::vector<AudioPacket> out;
    std::size_t at = 0;
    while (at < csv.size()) {
        std::size_t nl = csv.find('\n', at);
        if (nl == std::string_view::npos) nl = csv.size();
        std::string_view line = csv.substr(at, nl - at);
        at = nl + 1;
        const std::vector<std::string_view> f = SplitCsv(line);
        if (f.size() >= 2 && f[0] == "format") {
            ReadNumber(f[1], formatStart);
        } else if (f.size() >= 3 && f[0] == "packet") {
            AudioPacket p;
            // A packet without a usable time or length would distort the sums in PickAudioPackets,
            // so it is dropped.
            if (ReadNumber(f[1], p.pts) && ReadNumber(f[2], p.duration) && p.duration > 0.0)
                out.push_back(p);
        }
    }
    // PickAudioPackets measures lengths from the first packet and stops early, which needs
    // ascending times.
    std::sort(out.begin(), out.end(),
              [](const AudioPacket& a, const AudioPacket& b) { return a.pts < b.pts; });
    return out;
}

// ParseAudioPackets reads these entries by position, so their order and the csv format must change
// together with it.
Args AudioPacketProbeArgs(const std::string& path, double fromSource, double toSource) {
    return StreamWindowProbeArgs(path, "a:0", fromSource, toSource, false,
                                 "format=start_time:packet=pts_time,duration_time", "csv");
}

AudioPick PickAudioPackets(const std::vector<AudioPacket>& packets, double start, double end,
                           double carried) {
    AudioPick pick;
    if (packets.empty() || !(end > start)) return pick;
    std::size_t a = 0;
    // With start 10, carried 0.010 and packets at 9.984, 10.008 and 10.032, the target is 10.010
    // and 10.008 wins. A tie keeps the earlier packet.
    for (std::size_t i = 1; i < packets.size(); ++i) {
        if (std::fabs(packets[i].pts - (start + carried)) <
            std::fabs(packets[a].pts - (start + carried)))
            a = i;
    }
    const double marked = end - start;
    std::size_t b = a;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = a; i < packets.size(); ++i) {
        const double length = packets[i].pts + packets[i].duration - packets[a].pts;
        // Continuing that example with end 11 and 0.024 s packets, 41 packets give 0.010 + 0.984 -
        // 1 = -0.006 and 42 give 0.018, so 41 are taken and -0.006 is carried on.
        const double error = std::fabs(carried + length - marked);
        if (error < best) {
            best = error;
            b = i;
        }
        if (length > marked + 1.0) break;
    }
    pick.valid = true;
    pick.first = packets[a].pts;
    pick.last = packets[b].pts;
    pick.step = packets[a].duration;
    pick.length = packets[b].pts + packets[b].duration - packets[a].pts;
    pick.carried = carried + pick.length - marked;
    return pick;
}

Args AudioPacketCopyArgs(const std::string& source, const AudioPick& pick, double formatStart,
                         const std::string& output) {
    // A copy keeps every packet that still sounds at the seek time: seeking a tenth of a
    // millisecond into the first packet leaves the one before it out. It stops after the
    // last packet that begins within the length.
    Args args{"-ss",
              FormatSeconds(pick.first - formatStart + 0.0001),
              "-i",
              media::MediaPathArg(source),
              "-map",
              "0:a:0",
              "-c",
              "copy",
              "-t",
              FormatSeconds(pick.length - pick.step / 2),
              "-avoid_negative_ts",
              "make_zero"};
    if (PathExtensionLower(output) == "mp3") Append(args, {"-write_xing", "0"});
    Append(args, {"-progress", "pipe:1", media::MediaPathArg(output)});
    return args;
}

}  // namespace zx::exporting
