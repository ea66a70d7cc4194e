#pragma once
// One export from start to finish, on the export job thread: set-up, the segment loop in fast
// mode (fast_mode.cpp, smart_cut.cpp) or convert mode (convert_mode.cpp), then joining,
// chapters, MP3 extraction and the finish with clean-up (export_finish.cpp).
//
// The job owns copies of everything it reads; it shares only the RunnerControl with the UI
// thread and reports by posting to the message queue. Every file it writes is checked against
// the sources right before the command that writes it, so no command ever opens a source for
// writing.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app/base/message_queue.h"
#include "export/codec_probe.h"
#include "export/convert_args.h"
#include "export/export_planning.h"
#include "export/export_settings.h"
#include "export/ffmpeg_args.h"
#include "export/output_check.h"
#include "export/run_ffmpeg.h"
#include "export/smart_cut_args.h"
#include "export/source_tags.h"

namespace zx::exporting {

// Posted with kMsgExportDone when the job has ended.
struct ExportResult {
    bool ok = false;
    bool canceled = false;
    std::string message;  // a text table key ("canceled" after a stop), "" on success
    std::string reason;   // why it failed, in the UI language with its details; "" otherwise
    std::vector<std::string> outputs;  // in the order they were produced
    double elapsedSeconds = 0.0;
};

struct ExportJobInput {
    ExportSettings settings;
    std::vector<ExportItem> items;
    std::string outputFolder;
    std::vector<std::string> outputNames;
    std::string ffmpegPath;
    std::string ffprobePath;  // empty: no smart cut, codec names from ffmpeg
};

// Creates the job's own temporary folder: "<temp>Zolvex_<pid>_<ms tick>_<counter>". Returns ""
// when it cannot be created. First cleans up after jobs whose process is gone (killed before
// their finish): their temporary folders, and the part files and still empty reserved names
// they listed as created in the output folders.
std::string CreateJobTempFolder();
// Removes the files of a job's temporary folder (not its sub-folders), then the folder.
void RemoveJobTempFolder(const std::string& folder);
// The file in the temporary folder that lists what the job created in the output folders.
inline constexpr const char* kCreatedList = "created.list";
// The start of every part file's name.
inline constexpr const char* kPartPrefix = ".zolvex-";

class ExportJob {
  public:
    ExportJob(ExportJobInput input, RunnerControl& control, app::MessageQueue* queue);
    // The whole job; posts kMsgExportDone last (after clearing running and paused).
    void Run();

  private:
    // export_job.cpp
    void Setup();
    void PostLog(const std::string& line);
    std::string Label(std::size_t i) const;
    // Runs one command that writes `output`, after checking once more that `output` is not a
    // source (a link or path created since the name was chosen would otherwise be written).
    bool Run(const Args& args, const std::string& output, const RunProgress& progress);
    RunProgress Progress(double a, double b, double c, std::size_t segment) const;
    std::string TempPath(const std::string& name) const;
    // A name for `path` that the concat list can carry: the path relative to the list when it
    // lies in the temporary folder, else a symbolic link there when the path holds a line break.
    std::string ListEntry(const std::string& path);
    bool WriteList(const std::string& listPath, const std::vector<std::string>& paths);
    // The file the command of output i writes: a part file beside the reserved final name.
    std::string FinalTarget(std::size_t i);
    bool Joining() const { return settings_.merge && items_.size() >= 2; }

    // fast_mode.cpp
    bool FastJoinable() const;
    bool FastSegment(std::size_t i);
    // audio_join.cpp: the command that cuts audio-only segment i into `target`.
    Args AudioOnlyCommand(std::size_t i, const std::string& target);
    // smart_cut.cpp
    // `probe` holds the packets of the start window already. `fromKeyframeBefore`: a plain
    // copy by packet from the keyframe before the start (smart cut off).
    bool SmartCutSegment(std::size_t i, const std::string& encoder, const std::string& target,
                         PacketProbe probe, bool fromKeyframeBefore, double& doneWork);
    // Rewrites the tail pieces of a copy from an H.264 recovery point into one that starts on
    // an IDR picture, in their place in `videoParts`; false (logged) when the rewrite refuses.
    bool SpliceTail(std::size_t i, const SmartCutPieces& pieces,
                    std::vector<std::string>& videoParts);
    // side_by_side.cpp
    // A command of a group that runs at once: what it writes, its share of the segment's
    // work and the output time its own work begins at (as RunProgress).
    struct SideStep {
        Args args;
        std::string output;
        double share = 0.0;
        double outTimeOrigin = 0.0;
    };
    // Runs the steps side by side (each after the source check Run makes) and waits for all;
    // the progress goes out as one sum from `doneBefore` and `timelineOffset`. A failure is
    // explained by the first step that failed.
    bool RunSideBySide(const std::vector<SideStep>& steps, double doneBefore, double timelineOffset,
                       std::size_t segment);
    // copy_path.cpp
    // The plain copy of a planned segment in process (copy_path.h). False after a failure or
    // a stop; otherwise `copied` tells whether it was done or the piece commands are to do it.
    bool CopySegment(std::size_t i, const SmartCutPlan& plan, bool withAudio,
                     const std::string& target, bool& copied);
    // copy_join.cpp
    // Keeps segment i of a fast join for the join when its plan is a plain copy the join can
    // do in process (its piece is then not made now); false when the piece is to be made.
    bool DeferJoinLeg(std::size_t i, const SmartCutPlan& plan, bool withAudio,
                      const std::string& encoder, const std::string& target,
                      const PacketProbe& probe, bool fromKeyframeBefore);
    // Before the concat join: copies every segment into the joined output in process when all
    // were kept for it (`joined`, `output` the output it reserved), else makes the pieces of
    // those kept (`output` may still be reserved then). False after a failure or a stop.
    bool JoinLegs(std::string& output, bool& joined);
    // convert_mode.cpp
    void ConvertSetup();
    bool ConvertSegment(std::size_t i);
    // Where the segment's frames lie in its source; `frameStep` gets the source's frame
    // duration when its packets were read (else 0).
    ConvertTiming ConvertTimingOf(const ExportItem& item, double& frameStep);
    // The join of the encoded pieces: the video list (already written) copied, the PCM audio
    // pieces encoded once. Empty when a list cannot be written.
    Args ConvertJoinCommand(const std::string& videoList, const std::string& output);
    // export_finish.cpp
    bool ConcatJoin();
    void WriteChapters(const std::string& output);
    void ExtractMp3();
    void Finish();
    // export_outputs.cpp
    // Reserves a free name near `wanted` (created empty and exclusively, so no other run can
    // take it) and creates the hidden part file the commands write instead; both go on the
    // created list. Returns the part path, or "" after Fail.
    std::string Reserve(const std::string& wanted, const OutputPromise& promise);
    // Notes a file this job made in an output folder (for the clean-up of a failed job, and
    // of a killed one by the next run).
    void Record(const std::string& path);
    // Reserves `wanted` itself for a file written in one piece (the chapter list); returns
    // the final path or "".
    std::string ReserveWhole(const std::string& wanted);
    OutputPromise SegmentPromise(std::size_t i) const;  // output i, or the joined output
    const OutputPromise* PromiseOf(const std::string& output) const;
    // The name `output` gets when the job succeeds (itself when it is no part file).
    std::string FinalPath(const std::string& output) const;
    // `args` for a command that writes `output`, told not to truncate it when it is a part
    // file that is still empty (see export_outputs.cpp).
    Args IntoPart(const Args& args, const std::string& output) const;
    // Refuses sources that are missing or no regular files (before anything opens them).
    bool CheckSources();
    // Refuses, before any tool runs, what cannot give the promised outputs.
    bool CheckBeforeStart();
    bool VerifyOutputs();
    bool PublishOutputs();  // renames every part file over its reserved name
    // Records the first reason of a failure (a text table key and its details) and fails.
    void Fail(const std::string& key, const std::string& detail = {});

    ExportSettings settings_;
    std::vector<ExportItem> items_;
    std::string folder_;
    std::vector<std::string> names_;
    std::string ffmpeg_;
    std::string ffprobe_;
    std::string temp_;
    RunnerControl& control_;
    app::MessageQueue* queue_;

    std::chrono::steady_clock::time_point started_;
    ExportResult result_;
    SourceSet sources_;
    std::map<std::string, CodecInfo> codecs_;
    std::map<std::string, double> formatStarts_;  // container start of each probed source
    double speedDivisor_ = 1.0;
    double totalOutput_ = 0.0;  // d
    double totalWork_ = 0.0;    // T
    double done_ = 0.0;         // m
    std::vector<double> offsets_;
    bool failed_ = false;
    int linkCount_ = 0;
    VideoEncoderChoice encoder_;
    JoinedFrame frame_;

    std::vector<std::string> intermediates_;
    // Segments of a fast join kept for the in-process join (copy_join.cpp), in order.
    struct JoinLeg {
        std::size_t index = 0;
        std::string encoder;
        std::string target;  // the piece to make if the join cannot be done in process
        PacketProbe probe;
        bool fromKeyframeBefore = false;
        SmartCutPlan plan;
        bool withAudio = false;
    };
    std::vector<JoinLeg> joinLegs_;
    bool deferLegs_ = true;                 // cleared once the kept segments' pieces are being made
    std::vector<std::string> audioPieces_;  // convert joins: the PCM audio of each segment
    std::map<std::string, double> pieceDurations_;  // exact lengths of pieces, for the join
    double audioCarried_ = 0.0;  // audio-only joins: output minus marked length so far
    std::vector<std::string> outputs_;
    std::vector<std::string> created_;

    struct Reserved {
        std::string finalPath;
        std::string partPath;  // == finalPath for files written in one piece
        OutputPromise promise;
        std::string tagSource;  // the source whose tags the output carries ("" none)
    };
    std::vector<Reserved> reserved_;
    std::map<std::string, SourceTags> sourceTags_;  // read once per source, when first needed
    // The options that give `output` (a segment's or the joined output) its source's tags.
    Args TagArgsFor(const Reserved& output);
    struct Stamp {
        long long size = 0;
        long long mtimeSec = 0;
        long long mtimeNsec = 0;
    };
    std::map<std::string, Stamp> sourceStamps_;  // each source as it was at the start
    // A source that has vanished or changed since the start, or "".
    std::string ChangedSource() const;
    std::string failure_;  // text table key of the first failure, "" while none
    std::string failureDetail_;
};

// Whether convert mode may decode and scale a picture of this size: at most 16384 on a side
// and 8192 x 8192 in all (a header claiming more would make ffmpeg take all memory).
inline bool PictureFitsConvert(long long width, long long height) {
    return width <= 16384 && height <= 16384 && width * height <= 8192LL * 8192LL;
}

// The chapter list of a joined output: one "time stem - 구간 n" line per item (CR LF), the
// time at the segment's start on the output timeline.
std::string ChapterText(const std::vector<ExportItem>& items, double speedDivisor);
// "%d:%02d" under an hour, else "%d:%02d:%02d", of the whole seconds.
std::string ChapterTime(double seconds);

}  // namespace zx::exporting
