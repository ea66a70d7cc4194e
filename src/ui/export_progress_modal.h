#pragma once
// ExportProgressModal: the dialog of a running export. It shows a live preview of the frame
// being exported, the segment and output position, the percentage with a progress bar, the
// output folder, the completion options and the job's log; it pauses, resumes and stops the job
// (a stop asks first, because it deletes what the job made) and, after the end, offers to play
// the result or open its folder.
//
// The editor screen opens it once the engine's Start succeeded; the main window feeds it the
// engine's progress, log lines and result while it is the open modal. It edits the three
// completion options of the settings it was given by reference. UI thread only.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "export/export_planning.h"
#include "export/export_settings.h"
#include "ui/modal_host.h"

namespace zx::ui {

// The end of a job as the dialog takes it.
struct ExportOutcome {
    bool ok = false;
    bool canceled = false;
    std::vector<std::string> outputs;
    double elapsedSeconds = 0;
    std::string reason;  // why a failed job failed, in the UI language; "" otherwise
};

class ExportProgressModal : public ModalHost {
  public:
    enum class Zone : uint8_t {
        None,
        OpenButton,
        CloseOption,
        SoundOption,
        OpenFolderOption,
        PauseButton,
        StopButton,
        CloseButton,
        PlayButton,
        ContinueButton,
        ConfirmStopButton,
    };
    enum class State : uint8_t { Running, Paused, Done, Stopped, Failed };

    ExportProgressModal(UIContext& context, core::ExportSettings& settings,
                        std::vector<core::ExportItem> items, std::string outputFolder);

    // ---- what the main window delivers ----
    // Per-mille is clamped to 0…1000; a negative position and a count below 1 leave the held
    // values. Ignored once the job has ended.
    void DeliverProgress(int permille, double timelinePos, int segmentIndex, int segmentCount);
    // Keeps at most kMaxLogLines lines (the oldest goes first), each in its display form.
    void AppendLog(const std::string& line);
    void DeliverResult(const ExportOutcome& outcome);

    // ---- ModalHost ----
    float ContentHeight() override { return kContentHeight; }
    void PaintContent(gfx::IRenderer& r, Rect content) override;
    bool OnContentMouse(const MouseEvent& e) override;
    Cursor ContentCursor(Pt p) override;
    std::string ContentTooltip(Pt p) override;
    bool OnKey(const KeyEvent& e) override;
    void Close() override;
    bool IsFrameDragArea(Pt p) override;
    bool OpaqueBackdrop() override { return true; }
    bool ClosesOnOutsideClick(const MouseEvent&) override { return !running_; }
    bool HasMinimizeButton() override { return running_; }

    // ---- state, for the window and for tests ----
    State CurrentState() const;
    bool Running() const { return running_; }
    bool Paused() const { return paused_; }
    bool ConfirmingStop() const { return confirmStop_; }
    int Permille() const { return permille_; }
    // The result once the job has ended.
    const ExportOutcome& Outcome() const { return result_; }
    const std::deque<std::string>& LogLines() const { return log_; }
    // The lines the log box shows: the last kShownLogLines.
    std::vector<std::string> VisibleLogLines() const;
    // The status line and the percentage as painted now.
    std::string StatusText() const;
    std::string PercentText() const;
    // The source medium and time the preview shows now (-1 for none).
    int PreviewMedia() const { return shownMedia_; }
    double PreviewTime() const { return shownTime_; }

    // The rectangle of a zone in the current frame; empty when the zone is not offered now.
    Rect ZoneRect(Zone z) const;
    Zone ZoneAt(Pt p) const;
    Rect PreviewRect() const;
    Rect LogRect() const;
    Rect ReasonRect() const;

    // A line cut for display: control characters become spaces, and past kLogDisplayBytes
    // it is cut at a character boundary and ends in "…".
    static std::string DisplayLine(const std::string& line);

    static constexpr float kWidth = 560;
    static constexpr float kContentHeight = 522;
    static constexpr std::size_t kMaxLogLines = 200;
    static constexpr std::size_t kShownLogLines = 8;
    static constexpr std::size_t kLogDisplayBytes = 240;
    // How long after the job's end the buttons it brings take no press.
    static constexpr double kFreshButtonSeconds = 0.5;

  private:
    Rect Area(Zone z) const;  // the zone's place whatever the state
    bool Offered(Zone z) const;
    void Act(Zone z);
    void AskStop();
    void AnswerContinue();
    void Control(core::ExportControl c);
    void UpdateTitle();
    void PaintPreview(gfx::IRenderer& r, Rect box);
    void PaintStatus(gfx::IRenderer& r);
    void PaintBar(gfx::IRenderer& r, Rect bar);
    void PaintFolder(gfx::IRenderer& r);
    void PaintOptions(gfx::IRenderer& r);
    void PaintLog(gfx::IRenderer& r, Rect box);
    void PaintPauseButton(gfx::IRenderer& r);
    void PaintButtons(gfx::IRenderer& r);
    void PaintQuestion(gfx::IRenderer& r, Rect content);
    void PaintButton(gfx::IRenderer& r, Zone z, const std::string& label, bool primary);

    core::ExportSettings& settings_;
    std::vector<core::ExportItem> items_;
    std::string folder_;

    bool running_ = true;
    bool paused_ = false;
    bool confirmStop_ = false;
    double endedAt_ = -1e9;  // clock time the result arrived
    ExportOutcome result_;

    int permille_ = 0;
    double timelinePos_ = 0;
    int segmentIndex_ = 0;
    int segmentCount_ = 0;

    std::deque<std::string> log_;

    // The last frame request (its clock time, source time and medium) and the picture shown
    // last. The picture is asked for again at every paint instead of keeping its image id:
    // the picture store releases a preview image when the next preview arrives.
    double requestClock_ = -1e9;
    double requestTime_ = -1.0;
    int requestMedia_ = -1;
    int shownMedia_ = -1;
    double shownTime_ = -1.0;

    Zone hover_ = Zone::None;
    Zone pressed_ = Zone::None;
};

}  // namespace zx::ui
