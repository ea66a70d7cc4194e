#pragma once
// IPlaybackGraph: what the main window and the player need from a media player. One open file
// at a time, paused or playing; seeks, single-frame steps, rate and volume; the current
// picture as a B, G, R, X buffer of the size the caller asks for.
//
// Threads: every operation is called on the UI thread. The player decodes on threads of its
// own and reports through the wake-up function: it runs on one of those threads, must not call
// back into the graph, and only asks the UI thread to call Update soon.
//
// Seeks and steps complete asynchronously. Seek and StepForward return at once; the picture
// changes in a later Update, and Settling() is true until the asked-for frame has been
// rendered (or the request was dropped by Close).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/frame_time.h"

namespace zx::playback {

// The last rendered picture: rows top to bottom, 4 bytes a pixel in the order B, G, R and a
// pad byte whose value is undefined (upload it as an opaque format).
struct VideoPicture {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;       // bytes from one row to the next
    uint64_t serial = 0;  // changes whenever the pixels change
};

// How far before a time a frame may start and still be the frame at that time (see
// core/frame_time.h: the player shows the frame the cutter cuts at).
inline constexpr double kFrameTolerance = core::kFrameTolerance;

class IPlaybackGraph {
  public:
    virtual ~IPlaybackGraph() = default;

    // Opens `path` paused, positioned at `start` seconds when it is above 0, and waits up to
    // `waitMs` for its first picture. False (logged) when the file cannot be played; a load
    // error that only shows after the wait closes the graph in a later Update.
    virtual bool Open(const std::string& path, double start, int waitMs) = 0;
    virtual void Close() = 0;
    // The file whose load error came after Open had returned true (the graph then closed
    // itself in Update); empty otherwise. The next Open clears it.
    virtual const std::string& LoadFailure() const = 0;
    // A file is open (the path below is not empty).
    virtual bool IsOpen() const = 0;
    virtual const std::string& Path() const = 0;

    // Shows the editor's frame at `seconds` (counted from the container's start): the first
    // frame shown at or after `seconds` − kFrameTolerance, the frame a cut marked there starts
    // with; the last frame when none is.
    virtual bool Seek(double seconds) = 0;
    // The open file's keyframe times (ascending, in the file's own presentation times, not
    // shifted by its start), once known; Open forgets them. A player may use them to start
    // decoding a seek at the keyframe before the target instead of well before it.
    virtual void SetKeyframes(std::vector<double> times) { (void)times; }
    // Shows the next frame and stays paused.
    virtual bool StepForward() = 0;
    // Shows the frame before the one shown and stays paused; false when the player cannot
    // (the caller seeks instead).
    virtual bool StepBackward() { return false; }
    // Where `frames` frame steps from the frame at `position` of the file at `path` land, by
    // the file's own frame times; empty when unknown. Positions as Seek takes them.
    using FrameStepper =
        std::function<std::optional<double>(const std::string& path, double position, int frames)>;
    // A back step reports the frame it goes to as the position until it shows, and is sought
    // there again should the player lose it: the stepper finds that frame (without one, a
    // frame of the file's average rate back).
    virtual void SetFrameStepper(FrameStepper stepper) { (void)stepper; }
    // Seconds; the duration once the end of the file has been reached; 0 when unknown.
    virtual double Position() = 0;
    virtual double Duration() = 0;
    virtual bool Play() = 0;
    virtual bool Pause() = 0;
    virtual bool Playing() const = 0;
    // The rate is clamped to [0.1, 4].
    virtual bool SetRate(double rate) = 0;
    virtual void SetVolume(int percent, bool muted) = 0;

    // The frame rate used for frame arithmetic: 30 until set.
    virtual double FrameRate() const = 0;
    virtual void SetFrameRate(double fps) = 0;
    // The size of the picture buffer in pixels; the video is fitted into it with its aspect
    // kept (bars filled black).
    virtual void SetOutputSize(int width, int height) = 0;
    // The current picture again (after a size change or while paused).
    virtual void Redraw() = 0;

    // Handles what the player reported and renders a new picture when one is due. True when
    // the picture or the graph's state changed.
    virtual bool Update() = 0;
    // A seek or step has not shown its frame yet: call Update again soon.
    virtual bool Settling() const = 0;
    // The last picture, or null when none has been rendered since the file was opened.
    virtual const VideoPicture* Picture() const = 0;
    // Set before Open; called from the player's threads.
    virtual void SetWakeup(std::function<void()> wake) = 0;
};

}  // namespace zx::playback
