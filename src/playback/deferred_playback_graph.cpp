/*
 * Puts off creating a playback graph until a file is opened. Before that, setters store their last
 * value in members, while queries and transport calls answer as an idle graph would. The first
 * Open runs the factory, hands the stored settings to the new graph and opens the file on it; from
 * then on each method finds inner_ set and forwards.
 */
#include "playback/deferred_playback_graph.h"

namespace zx::playback {

DeferredPlaybackGraph::DeferredPlaybackGraph(Factory factory) : factory_(std::move(factory)) {}

DeferredPlaybackGraph::~DeferredPlaybackGraph() = default;

bool DeferredPlaybackGraph::Open(const std::string& path, double start, int waitMs) {
    // The factory gets one chance: it is cleared after the call, so if it returns null, every
    // later Open is false without another try and the setters go on storing.
    if (!inner_ && factory_) {
        inner_ = factory_();
        factory_ = nullptr;
        if (inner_) {
            // Settings go in before inner_->Open below: the wake-up has to be set before a file
            // opens, and the wait inside Open may already render the first picture.
            if (wake_) inner_->SetWakeup(std::move(wake_));
            if (stepper_) inner_->SetFrameStepper(std::move(stepper_));
            // fps_ alone cannot tell a chosen 30 from the initial 30, so the flag passes on only a
            // value that was set.
            if (fpsSet_) inner_->SetFrameRate(fps_);
            if (outputSize_) inner_->SetOutputSize(outputSize_->first, outputSize_->second);
            if (rate_) inner_->SetRate(*rate_);
            if (volume_) inner_->SetVolume(volume_->first, volume_->second);
        }
    }
    return inner_ && inner_->Open(path, start, waitMs);
}

void DeferredPlaybackGraph::Close() {
    // inner_ is kept, so the next Open reuses the same graph.
    if (inner_) inner_->Close();
}

const std::string& DeferredPlaybackGraph::LoadFailure() const {
    // noPath_ is a member so that the returned reference stays valid after the call.
    return inner_ ? inner_->LoadFailure() : noPath_;
}

bool DeferredPlaybackGraph::IsOpen() const {
    return inner_ && inner_->IsOpen();
}

const std::string& DeferredPlaybackGraph::Path() const {
    return inner_ ? inner_->Path() : noPath_;
}

bool DeferredPlaybackGraph::Seek(double seconds) {
    return inner_ && inner_->Seek(seconds);
}

void DeferredPlaybackGraph::SetKeyframes(std::vector<double> times) {
    // Only an open file has keyframes, and opening makes the real graph.
    if (inner_) inner_->SetKeyframes(std::move(times));
}

bool DeferredPlaybackGraph::StepForward() {
    return inner_ && inner_->StepForward();
}

bool DeferredPlaybackGraph::StepBackward() {
    return inner_ && inner_->StepBackward();
}

void DeferredPlaybackGraph::SetFrameStepper(FrameStepper stepper) {
    if (inner_) {
        inner_->SetFrameStepper(std::move(stepper));
    } else {
        stepper_ = std::move(stepper);
    }
}

double DeferredPlaybackGraph::Position() {
    return inner_ ? inner_->Position() : 0;
}

double DeferredPlaybackGraph::Duration() {
    return inner_ ? inner_->Duration() : 0;
}

bool DeferredPlaybackGraph::Play() {
    return inner_ && inner_->Play();
}

bool DeferredPlaybackGraph::Pause() {
    return inner_ && inner_->Pause();
}

bool DeferredPlaybackGraph::Playing() const {
    return inner_ && inner_->Playing();
}

bool DeferredPlaybackGraph::SetRate(double rate) {
    if (inner_) return inner_->SetRate(rate);
    // True here means stored, not applied: SetRate(8) succeeds, and 8 is kept unclamped for the
    // real graph to limit.
    rate_ = rate;
    return true;
}

void DeferredPlaybackGraph::SetVolume(int percent, bool muted) {
    if (inner_) {
        inner_->SetVolume(percent, muted);
    } else {
        volume_ = {percent, muted};
    }
}

double DeferredPlaybackGraph::FrameRate() const {
    return inner_ ? inner_->FrameRate() : fps_;
}

void DeferredPlaybackGraph::SetFrameRate(double fps) {
    if (inner_) {
        inner_->SetFrameRate(fps);
        return;
    }
    fps_ = fps;
    fpsSet_ = true;
}

void DeferredPlaybackGraph::SetOutputSize(int width, int height) {
    if (inner_) {
        inner_->SetOutputSize(width, height);
    } else {
        outputSize_ = {width, height};
    }
}

void DeferredPlaybackGraph::Redraw() {
    if (inner_) inner_->Redraw();
}

bool DeferredPlaybackGraph::Update() {
    return inner_ && inner_->Update();
}

bool DeferredPlaybackGraph::Settling() const {
    return inner_ && inner_->Settling();
}

const VideoPicture* DeferredPlaybackGraph::Picture() const {
    return inner_ ? inner_->Picture() : nullptr;
}

void DeferredPlaybackGraph::SetWakeup(std::function<void()> wake) {
    if (inner_) {
        inner_->SetWakeup(std::move(wake));
    } else {
        wake_ = std::move(wake);
    }
}

}  // namespace zx::playback
