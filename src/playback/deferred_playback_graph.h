#pragma once
// DeferredPlaybackGraph: an IPlaybackGraph that makes the real graph only when the first file
// is opened, so that a window which plays nothing never starts a player core (nor loads its
// library, see mpv_library.h). Until then it answers as a graph with no file open and keeps
// the last rate, volume, frame rate, output size, wake-up and frame stepper it was given; the real
// graph gets them, in that order, before its first Open. Afterwards every call goes to the real
// graph.
//
// Threads: see IPlaybackGraph (UI thread; the factory runs there, inside the first Open).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "playback/i_playback_graph.h"

namespace zx::playback {

class DeferredPlaybackGraph : public IPlaybackGraph {
  public:
    using Factory = std::function<std::unique_ptr<IPlaybackGraph>()>;
    explicit DeferredPlaybackGraph(Factory factory);
    ~DeferredPlaybackGraph() override;

    // The real graph once it exists.
    bool Started() const { return inner_ != nullptr; }

    bool Open(const std::string& path, double start, int waitMs) override;
    void Close() override;
    const std::string& LoadFailure() const override;
    bool IsOpen() const override;
    const std::string& Path() const override;
    bool Seek(double seconds) override;
    void SetKeyframes(std::vector<double> times) override;
    bool StepForward() override;
    bool StepBackward() override;
    void SetFrameStepper(FrameStepper stepper) override;
    double Position() override;
    double Duration() override;
    bool Play() override;
    bool Pause() override;
    bool Playing() const override;
    bool SetRate(double rate) override;
    void SetVolume(int percent, bool muted) override;
    double FrameRate() const override;
    void SetFrameRate(double fps) override;
    void SetOutputSize(int width, int height) override;
    void Redraw() override;
    bool Update() override;
    bool Settling() const override;
    const VideoPicture* Picture() const override;
    void SetWakeup(std::function<void()> wake) override;

  private:
    Factory factory_;
    std::unique_ptr<IPlaybackGraph> inner_;
    // Kept until the real graph exists.
    std::optional<double> rate_;
    std::optional<std::pair<int, bool>> volume_;
    double fps_ = 30;
    bool fpsSet_ = false;
    std::optional<std::pair<int, int>> outputSize_;
    std::function<void()> wake_;
    FrameStepper stepper_;
    std::string noPath_;  // Path() and LoadFailure() before the real graph
};

}  // namespace zx::playback
