#pragma once
// The export engine: runs one export job at a time on its own thread, analyses for the setup
// dialog which segments start on a keyframe, and passes pause, resume and stop to the running
// job. It needs no window: every result is posted to the MessageQueue it is given (the window
// feeds the queue into its event loop; a command-line tool drains it itself).
//
// Threads: Start, Analyze, Control, Shutdown and the accessors are called on one owning thread
// (the UI thread). The job thread and the analysis thread post:
//   kMsgExportProgress  wParam per-mille 0…1000, payload ProgressReport
//   kMsgExportLog       payload std::string (one UTF-8 line)
//   kMsgExportDone      payload ExportResult (posted last, after running was cleared)
//   kMsgExportAnalysis  payload AnalysisResult
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/base/message_queue.h"
#include "export/export_job.h"
#include "export/export_planning.h"
#include "export/export_settings.h"
#include "export/run_ffmpeg.h"

namespace zx::exporting {

struct AnalysisResult {
    std::int32_t generation = 0;
    std::vector<std::uint8_t> onKeyframe;  // one per item: 1 = starts on a keyframe
    std::vector<std::string> videoCodecNames;
    std::vector<std::string> audioCodecNames;
};

class ExportEngine {
  public:
    explicit ExportEngine(app::MessageQueue* queue);
    ~ExportEngine();  // Shutdown
    ExportEngine(const ExportEngine&) = delete;
    ExportEngine& operator=(const ExportEngine&) = delete;

    // Starts a job on copies of its inputs. False when a job is running, there is nothing to
    // export, or ffmpeg is missing (then MissingTool() names it).
    bool Start(const core::ExportSettings& settings, const std::vector<core::ExportItem>& items,
               const std::string& outputFolder, const std::vector<std::string>& outputNames);
    // Starts an analysis of the items; an earlier analysis still running is waited for by
    // the new one, and only the latest generation is meant to be used.
    void Analyze(const std::vector<core::ExportItem>& items);
    void Control(core::ExportControl control);
    // Stops the job (its clean-up runs) and waits for both threads.
    void Shutdown();

    bool Running() const { return control_.running.load(); }
    bool Paused() const { return control_.paused.load(); }
    std::int32_t Generation() const { return generation_.load(); }
    const std::string& MissingTool() const { return missingTool_; }
    // The ffmpeg the job is waiting on, 0 when none.
    pid_t CurrentProcess() { return control_.CurrentProcess(); }

  private:
    app::MessageQueue* queue_;
    RunnerControl control_;
    std::thread job_;
    std::thread analysis_;
    std::atomic<std::int32_t> generation_{0};
    std::string missingTool_;
};

}  // namespace zx::exporting
