#pragma once
// MpvPlaybackGraph: IPlaybackGraph on libmpv's software render API. One mpv core lives as long
// as the graph; opening a file replaces the previous one, closing stops it and keeps the core.
//
// The core is set up as a player embedded in this program, never as the user's own player: no
// configuration files, scripts, stream helpers, key bindings, terminal output or automatically
// loaded subtitle and audio files. Paths are made absolute and must name a regular file, so a
// name can never be taken for a protocol or block on a special file.
//
// A seek asked for while the file is still opening is held back until the opening is done (mpv
// refuses seeks before the file is loaded); meanwhile the position is where the file is going
// to stand.
//
// Seeks outside Matroska start decoding a margin before the target (the demuxer finds
// keyframes by decode time, and an open keyframe's leading frames need the GOP before it);
// once the file's keyframes are known, a target well clear of the next keyframe starts at the
// keyframe before it, without the margin, so that a seek onto or just after a keyframe does
// not decode the whole GOP before it.
//
// A seek is complete only when a newly decoded frame (not a redraw of the old one) has been
// rendered after mpv restarted playback; mpv sometimes restarts without delivering the target,
// so the seek is issued again when no new frame follows the restart within kSeekRetryDelay.
//
// The UI thread never waits for mpv's core, which is busy for tens of milliseconds while it
// opens, closes or seeks a file: commands and property changes are sent asynchronously (their
// failures come back as events and are logged there), what the opened file is like is read
// with asynchronous requests, and the position, end-of-file flag and duration while playing are
// observed properties. Only a paused, settled graph reads the position directly (the core is
// idle then), so that a position just reached is never an old one.
//
// Threads: see IPlaybackGraph. The wake-up function is guarded by its own lock because mpv
// calls it from its threads at any time after construction.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "playback/i_playback_graph.h"

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

namespace zx::playback {

class MpvPlaybackGraph : public IPlaybackGraph {
  public:
    // `options` are mpv options set after the embedded defaults (tests choose the audio
    // output with them). A core that cannot be made is logged; every Open then fails.
    explicit MpvPlaybackGraph(std::vector<std::pair<std::string, std::string>> options = {});
    ~MpvPlaybackGraph() override;
    MpvPlaybackGraph(const MpvPlaybackGraph&) = delete;
    MpvPlaybackGraph& operator=(const MpvPlaybackGraph&) = delete;

    bool Open(const std::string& path, double start, int waitMs) override;
    void Close() override;
    const std::string& LoadFailure() const override { return loadFailure_; }
    bool IsOpen() const override { return !path_.empty(); }
    const std::string& Path() const override { return path_; }
    bool Seek(double seconds) override;
    void SetKeyframes(std::vector<double> times) override;
    bool StepForward() override;
    bool StepBackward() override;
    void SetFrameStepper(FrameStepper stepper) override { stepper_ = std::move(stepper); }
    double Position() override;
    double Duration() override;
    bool Play() override;
    bool Pause() override;
    bool Playing() const override { return playing_; }
    bool SetRate(double rate) override;
    void SetVolume(int percent, bool muted) override;
    double FrameRate() const override { return frameRate_; }
    void SetFrameRate(double fps) override { frameRate_ = fps; }
    void SetOutputSize(int width, int height) override;
    void Redraw() override;
    bool Update() override;
    bool Settling() const override { return seekPending_ || stepPending_; }
    const VideoPicture* Picture() const override { return hasPicture_ ? &picture_ : nullptr; }
    void SetWakeup(std::function<void()> wake) override;

    // Calls Update until nothing is settling and a picture exists, waiting for the player in
    // between; false when `seconds` passed first. For callers without an event loop.
    bool WaitSettled(double seconds);
    // Seeks issued again because mpv restarted without a new frame (since construction).
    int SeekRetries() const { return seekRetries_; }
    // Seeks sent without the decode-time margin thanks to the known keyframes (since
    // construction).
    int SeeksFromTheKeyframe() const { return seeksFromTheKeyframe_; }

    // Forward steps that showed no frame within the give-up time (since construction).
    int StepsGivenUp() const { return stepsGivenUp_; }

    static constexpr double kSeekRetryDelay = 0.06;

  private:
    static void OnWake(void* self);
    void Wake();
    bool HandleEvent(const mpv_event& e);
    bool OnReply(const mpv_event& e);
    bool OnRestart();
    // mpv has reached the end of the file (read directly: only while paused and settled).
    bool AtEnd();
    // The seek (or the opening) has shown its frame.
    void Settled();
    bool TryRender();
    void RenderPicture();
    void IssueSeek();
    // The decode-time margin for a seek to `target` (mpv's times, from the file's start).
    std::string MarginFor(double target) const;
    void ForgetFile();
    // Asynchronous requests; the reply's tag names this open (stale replies are dropped), the
    // request and, for seeks, which one.
    uint64_t Tag(int kind, uint64_t extra = 0) const;
    int Command(const char** args, int kind, uint64_t extra = 0);
    int SetString(const char* name, const char* value, int kind);
    int SetDouble(const char* name, double value, int kind);
    int SetFlag(const char* name, bool value, int kind);
    bool Initialized() const { return mpv_ && render_; }

    mpv_handle* mpv_ = nullptr;
    mpv_render_context* render_ = nullptr;
    std::mutex wakeMutex_;
    std::function<void()> wake_;  // guarded by wakeMutex_

    // UI thread only from here on.
    std::string path_;
    bool playing_ = false;
    double rate_ = 1.0;
    double frameRate_ = 30.0;
    double volume_ = -1;  // mpv volume last set; -1 forces the next
    int mute_ = -1;
    int64_t entryId_ = -1;  // mpv's id of the file being played
    double fileFps_ = 0;    // the file's frame rate as its container states it, 0 unknown
    bool loadFailed_ = false;
    std::string loadFailure_;           // see LoadFailure
    uint64_t openSerial_ = 0;           // counts opens and closes; tags the requests of each
    bool fileLoaded_ = false;           // mpv reported the file loaded: its frames are the file's
    int propsPending_ = 0;              // answers still due about the loaded file
    bool loaded_ = false;               // ... and all came: the file's streams and rate are known
    bool restartWhileLoading_ = false;  // the opening's restart came before those answers
    bool hasVideo_ = true;              // the file has a video track (known once loaded)
    // Observed values, 0 / false until reported for this file.
    double timePos_ = 0;
    bool eof_ = false;
    double duration_ = 0;
    double requestedRate_ = 1.0;      // for the failure message of an asynchronous rate change
    bool presentationTimes_ = false;  // the demuxer seeks by presentation time (Matroska)
    bool transportStream_ = false;    // an MPEG transport stream: no index to seek by
    double startTime_ = 0;            // the file's start, which mpv's times are counted from
    int rotation_ = 0;                // clockwise degrees the stored picture is turned to show
    FrameStepper stepper_;
    std::vector<double> keyframes_;  // the file's, in its own times; empty until given
    std::string margin_;             // the demuxer margin last set

    bool seekPending_ = false;
    bool opening_ = false;  // Open's own seek: until the file's first restart
    double openTarget_ = 0;
    bool seekDeferred_ = false;  // asked for while opening; sent once the opening is done
    double deferredTarget_ = 0;
    bool awaitSeek_ = false;  // ... and sent: waiting for mpv to start it
    double seekTarget_ = 0;
    double seekIssuedAt_ = 0;
    double restartAt_ = -1;  // clock time of the restart that followed the seek, -1 before
    bool freshSinceSeek_ = false;
    int seekAttempts_ = 0;
    int seekRetries_ = 0;
    int seeksFromTheKeyframe_ = 0;
    int stepsGivenUp_ = 0;
    uint64_t seekSerial_ = 0;  // counts seeks sent, so a late failure of an old one is ignored
    bool stepPending_ = false;
    double stepIssuedAt_ = 0;

    int outW_ = 16;
    int outH_ = 9;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> unturned_;  // a turned file's picture as rendered, before turning
    VideoPicture picture_;
    bool hasPicture_ = false;
};

}  // namespace zx::playback
