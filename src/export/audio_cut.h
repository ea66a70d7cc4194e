#pragma once
// How audio is cut where a copy by packet is not exact enough: lossless codecs are decoded
// and encoded again with the same codec (the samples stay the same), trimmed to the sample;
// lossy audio is copied by whole packets. Pure functions, safe on any thread.
#include <string>
#include <string_view>
#include <vector>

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

// Lossy audio joined by copy: each piece takes the whole packets that keep the joined file in
// step with the marked lengths. The error a piece leaves (what the output holds so far minus
// what was marked) is carried into the choice of the next, so every join stays within half a
// packet of its marked place, however many pieces there are.
struct AudioPacket {
    double pts = 0.0;  // source timeline, container start included
    double duration = 0.0;
};
// ffprobe's csv "packet,<pts_time>,<duration_time>[,…]" and "format,<start_time>" lines.
std::vector<AudioPacket> ParseAudioPackets(std::string_view csv, double& formatStart);
// The query for the first audio stream's packets between two source-timeline times.
Args AudioPacketProbeArgs(const std::string& path, double fromSource, double toSource);

struct AudioPick {
    bool valid = false;
    double first = 0.0;    // pts of the first packet copied
    double last = 0.0;     // pts of the last packet copied
    double step = 0.0;     // the packets' usual duration
    double length = 0.0;   // seconds the copied packets last
    double carried = 0.0;  // output minus marked length after this piece
};
// Picks the packets for [start, end) (source timeline) given the error carried so far: the
// first is the one nearest start + carried, the last the one that brings the error nearest 0.
AudioPick PickAudioPackets(const std::vector<AudioPacket>& packets, double start, double end,
                           double carried);
// Copies the picked packets into a piece that starts at 0.
Args AudioPacketCopyArgs(const std::string& source, const AudioPick& pick, double formatStart,
                         const std::string& output);

}  // namespace zx::exporting
