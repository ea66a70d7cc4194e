#pragma once
// WorkerDispatch: what the main window does with each worker result that reaches the UI thread
// through the message queue. It knows the editor model and reaches every service through a
// hook, so it can be driven without a window; a hook left empty means the service is not there
// (then the message is only freed).
//
// UI thread only. Every message's payload is freed when the Message goes out of scope, also
// when the message cannot be used (wrong payload type, media no longer in the library).
#include <cstdint>
#include <functional>
#include <string>

#include "app/base/message_queue.h"
#include "export/export_engine.h"
#include "media/frame_image.h"

namespace zx::core {
class EditorState;
}

namespace zx::platform {

struct DispatchHooks {
    core::EditorState* editor = nullptr;
    // Keyframe scan of a video (id, path).
    std::function<void(int id, const std::string& path)> requestKeyframes;
    // Thumbnail service and picture store.
    std::function<void(int id, double duration)> setThumbDuration;
    std::function<void(int id, int index, media::FrameImage tile)> putTile;  // moved in
    // Media import: re-read the media entry into its source.
    std::function<void(int id)> refreshSource;
    // Whether a probe result of that registration belongs to the id's current registration
    // with the thumbnail service; empty: every result counts.
    std::function<bool(int id, std::uint64_t registration)> isCurrentProbe;
    // Command-line actions waiting for this media.
    std::function<void(int id)> applyPendingCommandLine;
    // The export dialogs, when one is open: the progress dialog takes progress, log lines and
    // the result (returning true when it was open and took the result); the setup dialog
    // takes a current analysis.
    std::function<void(int permille, const exporting::ProgressReport* report)> exportProgress;
    std::function<void(const std::string& line)> exportLog;
    std::function<bool(const exporting::ExportResult& result)> exportDone;
    std::function<void(const exporting::AnalysisResult& result)> exportAnalysis;
    // The export engine's current analysis generation; empty: there is no engine.
    std::function<std::int32_t()> exportGeneration;
    // The finished export wants the completion sound.
    std::function<void()> completionSound;
    bool* soundOnComplete = nullptr;  // the export settings' flag, read when a job ends
    // Picture store.
    std::function<void(app::Message& m)> thumbTile;
    std::function<void(app::Message& m)> previewFrame;
};

class WorkerDispatch {
  public:
    explicit WorkerDispatch(DispatchHooks hooks) : hooks_(std::move(hooks)) {}

    // Handles one message; true when the window must repaint.
    bool Handle(app::Message& m);

    // Export progress: logs a line when the whole percent changes.
    void LogProgress(int permille, const exporting::ProgressReport* report);
    // A new export starts, or one finished: the next progress line is logged again.
    void ResetProgressLog() { lastLoggedPermille_ = -1; }
    int LastLoggedPermille() const { return lastLoggedPermille_; }

    DispatchHooks& Hooks() { return hooks_; }

  private:
    bool HandleProbeResult(app::Message& m);
    void HandleKeyframes(app::Message& m);
    void HandleExportDone(app::Message& m);

    DispatchHooks hooks_;
    int lastLoggedPermille_ = -1;
};

}  // namespace zx::platform
