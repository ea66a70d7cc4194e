#pragma once
// Answers to the export's planning queries from the linked libav libraries, in the form the
// ffprobe queries print, so that one parser serves both: milliseconds in process against a
// tool start of a tenth of a second each. The lines are those the parsers read; ffprobe adds,
// for some containers, program sections and side-data fields that carry nothing for them.
//
// Each returns false when the file cannot be opened in process (then nothing is promised in
// the output and the caller may ask ffprobe instead). Any thread; each call opens the file on
// its own; blocks for the open (a short read of the file's head) and the window read.
#include <string>
#include <vector>

namespace zx::media {

// While one lives on a thread, the queries below (and the export's in-process copy) keep the
// MP4/MOV files they open on that thread open for the next query about the same file, which then
// seeks instead of opening it again (an open reads the whole index and probes the streams:
// tens of milliseconds for a long file). At most a few files are kept; all are closed when
// the outermost scope ends. Not copyable; lives on the stack of the thread it serves.
class ScopedInputReuse {
  public:
    ScopedInputReuse();
    ~ScopedInputReuse();
    ScopedInputReuse(const ScopedInputReuse&) = delete;
    ScopedInputReuse& operator=(const ScopedInputReuse&) = delete;

  private:
    bool owner_ = false;
};

// What the two codec queries print, from one open of the file:
//   `video`: "ffprobe -v error -select_streams v:0 -show_entries
//            stream=codec_name,pix_fmt:stream_side_data=rotation -of csv=p=0 FILE",
//            "h264,yuv420p\n", or "h264,yuv420p,90\n" for a stream with a display matrix
//            (its rotation in whole degrees; ffprobe adds an empty line), nothing without a
//            video stream;
//   `audio`: "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0
//            FILE", "aac\n" (nothing without an audio stream).
bool CodecLines(const std::string& path, std::string& video, std::string& audio);

// What "ffprobe -v error -show_entries format=start_time -of csv FILE" prints:
// "format,0.000000\n" (N/A when unknown).
bool FormatStartCsv(const std::string& path, std::string& out);

// What "ffprobe -v error -select_streams v:0 -read_intervals FROM%TO -show_entries
// format=start_time:packet=pts_time,dts_time,flags -of csv FILE" prints, FROM and TO being
// "%.6f" of `from` and `to` (seconds on the file's own timeline): a "packet,pts,dts,flags"
// line per video packet from the seek to FROM until a packet shown at or after TO, then the
// "format,start" line. The seek and the stop follow ffprobe's rules, so the window begins
// where ffprobe's does (also where a seek lands late, as in MPEG-TS). `fromFileStart`: no
// seek, the window begins at the first packet (as "-read_intervals %TO" does).
// `recoveryPoints`, when given, gets the times (seconds, as printed) of the H.264 keyframes in
// the window that hold no IDR picture: recovery points of an open GOP, which a decoder can
// start on but which cannot follow other pictures in one stream.
bool VideoPacketWindowCsv(const std::string& path, double from, double to, std::string& out,
                          bool fromFileStart = false,
                          std::vector<double>* recoveryPoints = nullptr);

}  // namespace zx::media
