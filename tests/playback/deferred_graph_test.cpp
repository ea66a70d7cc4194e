// The deferred graph: nothing is made before the first Open; what was set before reaches the
// real graph first; afterwards every call goes through.
#include "playback/deferred_playback_graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zx::playback::DeferredPlaybackGraph;
using zx::playback::IPlaybackGraph;
using zx::playback::VideoPicture;

// Stands in for the real graph and logs the state-setting calls, Open and Close as text in a
// vector the test owns, so one list shows their order across both objects. The other calls return
// fixed values and leave no entry.
class RecordingGraph : public IPlaybackGraph {
  public:
    explicit RecordingGraph(std::vector<std::string>* calls) : calls_(calls) {}
    bool Open(const std::string& path, double, int) override {
        calls_->push_back("open " + path);
        path_ = path;
        return true;
    }
    void Close() override { calls_->push_back("close"); }
    const std::string& LoadFailure() const override { return failure_; }
    // Follows the path alone, which Close leaves in place, so this graph still counts as open
    // after a Close.
    bool IsOpen() const override { return !path_.empty(); }
    const std::string& Path() const override { return path_; }
    bool Seek(double) override { return true; }
    bool StepForward() override { return true; }
    double Position() override { return 1.5; }
    double Duration() override { return 2; }
    bool Play() override { return true; }
    bool Pause() override { return true; }
    bool Playing() const override { return false; }
    bool SetRate(double rate) override {
        // std::to_string writes a double with six decimals, so a rate of 2 is logged as "rate
        // 2.000000".
        calls_->push_back("rate " + std::to_string(rate));
        return true;
    }
    void SetVolume(int percent, bool muted) override {
        calls_->push_back("volume " + std::to_string(percent) + (muted ? " muted" : ""));
    }
    double FrameRate() const override { return fps_; }
    void SetFrameRate(double fps) override {
        fps_ = fps;
        calls_->push_back("fps " + std::to_string(static_cast<int>(fps)));
    }
    void SetOutputSize(int w, int h) override {
        calls_->push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void Redraw() override {}
    bool Update() override { return true; }
    bool Settling() const override { return false; }
    const VideoPicture* Picture() const override { return &picture_; }
    void SetWakeup(std::function<void()> wake) override {
        calls_->push_back("wakeup");
        wake_ = std::move(wake);
    }
    // Public, like stepper_, so that the test can call what the deferred graph handed over.
    std::function<void()> wake_;
    void SetFrameStepper(FrameStepper stepper) override {
        calls_->push_back("stepper");
        stepper_ = std::move(stepper);
    }
    FrameStepper stepper_;

  private:
    std::vector<std::string>* calls_;
    std::string path_;
    // Not empty, so a forwarded LoadFailure can be told from the empty one reported before the
    // first Open.
    std::string failure_ = "/failed.mp4";
    double fps_ = 30;
    VideoPicture picture_;
};

TEST(DeferredPlaybackGraph, MadeOnTheFirstOpenWithTheStateSetBefore) {
    std::vector<std::string> calls;
    int made = 0;
    RecordingGraph* real = nullptr;
    DeferredPlaybackGraph graph([&] {
        ++made;
        auto g = std::make_unique<RecordingGraph>(&calls);
        // The deferred graph takes ownership; this plain pointer is good only while that graph
        // keeps the object.
        real = g.get();
        return g;
    });
    int wakes = 0;
    graph.SetWakeup([&] { ++wakes; });
    graph.SetFrameStepper([](const std::string&, double position, int frames) {
        return std::optional<double>(position + frames);
    });
    graph.SetVolume(40, false);
    // Replaces the 40 set just before: the replay below holds a single volume entry, "volume 70
    // muted".
    graph.SetVolume(70, true);
    graph.SetRate(2);
    graph.SetFrameRate(25);
    graph.SetOutputSize(320, 180);
    // Like a graph without a file until then.
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(graph.IsOpen());
    EXPECT_TRUE(graph.Path().empty());
    EXPECT_TRUE(graph.LoadFailure().empty());
    EXPECT_EQ(graph.Picture(), nullptr);
    EXPECT_FALSE(graph.Update());
    EXPECT_FALSE(graph.Seek(1));
    EXPECT_EQ(graph.Position(), 0);
    // The rate set above is already reported back although no real graph exists to hold it.
    EXPECT_DOUBLE_EQ(graph.FrameRate(), 25);

    ASSERT_TRUE(graph.Open("/a.mp4", 0, 100));
    EXPECT_EQ(made, 1);
    // The replay has an order of its own, not that of the setters: volume was set before rate,
    // frame rate and size but arrives after them. Open comes last, so the real graph has all of
    // its state before it gets a file.
    const std::vector<std::string> replayed = {"wakeup",       "stepper",       "fps 25",
                                               "size 320x180", "rate 2.000000", "volume 70 muted",
                                               "open /a.mp4"};
    EXPECT_EQ(calls, replayed);
    ASSERT_TRUE(real->stepper_);
    // The stepper adds the frame count to the position: 1.0 + (-1) = 0.0.
    EXPECT_EQ(real->stepper_("/a.mp4", 1.0, -1), 0.0);
    ASSERT_NE(real, nullptr);
    real->wake_();
    EXPECT_EQ(wakes, 1);

    // Afterwards straight through, and the factory is not asked again.
    calls.clear();
    graph.SetRate(1);
    EXPECT_TRUE(graph.Open("/b.mp4", 0, 100));
    graph.Close();
    // Exactly three entries: the second Open replays none of the stored state.
    EXPECT_EQ(calls, (std::vector<std::string>{"rate 1.000000", "open /b.mp4", "close"}));
    EXPECT_EQ(made, 1);
    // True even after Close because the answer now comes from the recording graph, which keeps its
    // path.
    EXPECT_TRUE(graph.IsOpen());
    EXPECT_EQ(graph.Path(), "/b.mp4");
    EXPECT_EQ(graph.LoadFailure(), "/failed.mp4");
    EXPECT_DOUBLE_EQ(graph.Position(), 1.5);
    EXPECT_NE(graph.Picture(), nullptr);
}

TEST(DeferredPlaybackGraph, AFactoryWithoutAGraphLeavesOpenFailing) {
    int made = 0;
    DeferredPlaybackGraph graph([&]() -> std::unique_ptr<IPlaybackGraph> {
        ++made;
        return nullptr;
    });
    EXPECT_FALSE(graph.Open("/a.mp4", 0, 100));
    EXPECT_FALSE(graph.Open("/a.mp4", 0, 100));
    // Two Opens but one factory call: a null result is not asked for again.
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(graph.IsOpen());
}

}  // namespace
