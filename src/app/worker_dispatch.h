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

#include "app/message_queue.h"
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
    std::function<void(int id, int index, const media::FrameImage& tile)> putTile;
    // Media import: re-read the media entry into its source.
    std::function<void(int id)> refreshSource;
    // Command-line actions waiting for this media.
    std::function<void(int id)> applyPendingCommandLine;
    // Export results the engine and its dialogs understand; each gets the whole message.
    std::function<void(app::Message& m)> exportProgressDialog;
    std::function<void(app::Message& m)> exportLog;
    std::function<void(app::Message& m)> exportDone;
    std::function<void(app::Message& m)> exportAnalysis;
    std::function<void(app::Message& m)> thumbTile;
    std::function<void(app::Message& m)> previewFrame;
};

// The export progress numbers logged with each progress line; `present` is false when the
// message carried no readable report.
struct ProgressNumbers {
    bool present = false;
    int segmentIndex = 0;  // zero-based
    int segmentCount = 0;
    double timelinePos = 0;
};

class WorkerDispatch {
  public:
    explicit WorkerDispatch(DispatchHooks hooks) : hooks_(std::move(hooks)) {}

    // Handles one message; true when the window must repaint.
    bool Handle(app::Message& m);

    // Export progress: logs a line when the whole percent changes.
    void LogProgress(int permille, const ProgressNumbers& n);
    // A new export starts, or one finished: the next progress line is logged again.
    void ResetProgressLog() { lastLoggedPermille_ = -1; }
    int LastLoggedPermille() const { return lastLoggedPermille_; }

    // Reads a progress report from a progress message's payload; installed by whoever knows
    // the report type.
    std::function<ProgressNumbers(const app::Payload&)> readProgress;

    DispatchHooks& Hooks() { return hooks_; }

  private:
    bool HandleProbeResult(app::Message& m);
    void HandleKeyframes(app::Message& m);

    DispatchHooks hooks_;
    int lastLoggedPermille_ = -1;
};

}  // namespace zx::platform
