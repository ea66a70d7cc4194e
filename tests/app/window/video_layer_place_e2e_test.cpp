// The video layer follows the player's picture when a medium of another shape becomes active,
// without any further input: the real main window under an X server of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/base/settings_store.h"
#include "app/window/sdl_main_window.h"
#include "app/window/window_playback.h"
#include "core/editor_state.h"
#include "playback/barcode_media.h"
#include "support/test_support.h"

// After gtest: Xlib's macros clash with its names.
#include "in_window_input.h"
#include "window_e2e_support.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;

// Runs the real MainWindow inside the test process. Tests change the editor state directly, let
// UntilIdle pump the window until it has reacted, then read the layer's shape with LayerAspect.
class VideoLayerPlace : public ::testing::Test {
  protected:
    void SetUp() override {
        // server_ is set whenever this returns false, so its log can be read in the failure
        // message.
        ASSERT_TRUE(e2e::StartPrivateDisplay(dir_, &server_)) << server_->Log();
        if (!e2e::HasDisplay()) GTEST_SKIP() << "no DISPLAY";
        // Must come before WriteSetting and Create, so that settings go to the test's own folder.
        e2e::UseTestFolders(dir_);
        setenv("ZOLVEX_SCALE", "1", 1);
        setenv("ZOLVEX_AUDIO_OUTPUT", "null", 1);
        app::WriteSetting("HideWelcomeGuide", "1");
        window_ = std::make_unique<MainWindow>();
        ASSERT_TRUE(window_->Create());
        screen_ = window_->Screen();
        ASSERT_TRUE(e2e::PumpWindowUntil(
            *window_, [this] { return screen_->bounds.w >= 1240; }, 20s));
    }
    void TearDown() override {
        // The window goes first, while its X server still runs; after a skipped SetUp it is null
        // and this does nothing.
        window_.reset();
        unsetenv("ZOLVEX_SCALE");
        unsetenv("ZOLVEX_AUDIO_OUTPUT");
    }

    int Add(const std::string& name, int width, int height) {
        playback::test::BarcodeSpec s;
        s.width = width;
        s.height = height;
        s.seconds = 1.0;
        const std::string path = dir_ / name;
        EXPECT_TRUE(playback::test::MakeBarcodeVideo(path, s));
        core::EditorState& ed = screen_->Editor();
        const int id = ed.AddMedia({path, name, "MP4", 0.1});
        // Supplies the analysis result by hand, so the medium has its size and duration as soon as
        // Add returns.
        ed.ApplyAnalysis(id, true, s.seconds, width, height, static_cast<float>(s.fps));
        return id;
    }

    // Handles events until the window has drawn nothing for a while: what it shows then stays.
    void UntilIdle() {
        uint64_t drawn = window_->FramesDrawn();
        auto quietSince = std::chrono::steady_clock::now();
        const auto end = quietSince + 15s;
        while (std::chrono::steady_clock::now() < end) {
            window_->ProcessEvents();
            // Each new frame restarts the 400 ms of quiet. Busy playback only holds back the
            // return: if it ends after 400 ms without a frame, the next pass returns at once.
            if (window_->FramesDrawn() != drawn) {
                drawn = window_->FramesDrawn();
                quietSince = std::chrono::steady_clock::now();
            } else if (!window_->Playback()->Busy() &&
                       std::chrono::steady_clock::now() - quietSince > 400ms) {
                return;
            }
            std::this_thread::sleep_for(2ms);
        }
        ADD_FAILURE() << "the window never went idle";
    }

    double LayerAspect() {
        const PixelRect r = window_->Playback()->Sync().VideoRect();
        const int h = r.bottom - r.top;
        // 160 by 90 gives about 1.78, 90 by 160 gives 0.5625; an empty rectangle gives 0, which
        // matches neither.
        return h > 0 ? static_cast<double>(r.right - r.left) / h : 0.0;
    }

    // Members are destroyed in reverse order, so the server ends before the folder holding its log
    // goes.
    test::TempDir dir_;
    std::unique_ptr<e2e::PrivateXServer> server_;
    std::unique_ptr<MainWindow> window_;
    ui::EditorScreen* screen_ = nullptr;
};

TEST_F(VideoLayerPlace, APortraitMediumAfterALandscapeOneGetsAPortraitLayer) {
    const int wide = Add("wide.mp4", 160, 90);
    const int tall = Add("tall.mp4", 90, 160);
    core::EditorState& ed = screen_->Editor();
    ed.SelectMedia(wide);
    UntilIdle();
    ASSERT_NEAR(LayerAspect(), 160.0 / 90.0, 0.02);

    // Only the selection changes here; no input event is sent.
    ed.SelectMedia(tall);
    UntilIdle();
    EXPECT_TRUE(window_->Playback()->Sync().LayerVisible());
    EXPECT_NEAR(LayerAspect(), 90.0 / 160.0, 0.02);

    ed.SelectMedia(wide);
    UntilIdle();
    EXPECT_NEAR(LayerAspect(), 160.0 / 90.0, 0.02);
}

}  // namespace
}  // namespace zx::platform
