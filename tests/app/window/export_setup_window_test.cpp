// The export setup dialog in the real main window, in this process under an X server of its
// own: Ctrl+Enter opens it over a timeline of a file made by the test, the engine's analysis
// of that file reaches it through the worker messages, and the name field takes text through
// the platform's text input: a composition is shown without being typed, a commit types it,
// and text input is on only while the field is edited, with the candidate window at the field.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "app/base/settings_store.h"
#include "app/window/sdl_main_window.h"
#include "core/editor_state.h"
#include "support/test_support.h"
#include "ui/editor_screen.h"
#include "ui/export_setup_modal.h"

#define ZX_E2E_NO_XLIB
#include "in_window_input.h"
#include "window_e2e_support.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;
using Part = ui::ExportSetupModal::Part;

// The parameter is the DPI scale (ZOLVEX_SCALE); window units are pixels on X11.
class ExportSetupWindowTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(e2e::StartPrivateDisplay(dir_, &server_)) << server_->Log();
        if (!e2e::HasDisplay()) GTEST_SKIP() << "no DISPLAY";
        e2e::UseTestFolders(dir_);
        setenv("ZOLVEX_SCALE", GetParam(), 1);
        scale_ = std::stof(GetParam());
        app::WriteSetting("HideWelcomeGuide", "1");
        // Keyframes at 0 s and 1 s only.
        ASSERT_TRUE(test::MakeVideo(video_, 2.0, 25, true, {"-g", "25", "-sc_threshold", "0"}));
        window_ = std::make_unique<MainWindow>();
        ASSERT_TRUE(window_->Create());
        screen_ = window_->Screen();
        ASSERT_TRUE(PumpUntil([this] { return screen_->bounds.w >= 1240; }));
    }
    void TearDown() override {
        window_.reset();
        unsetenv("ZOLVEX_SCALE");
    }

    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    template <class F>
    bool PumpUntil(F condition, std::chrono::seconds limit = 60s) {
        return e2e::PumpWindowUntil(*window_, condition, limit);
    }
    // Handles what is queued and waits for a frame drawn after it (zones are placed while
    // painting).
    void Pump() { ASSERT_TRUE(e2e::PumpOneFrame(*window_, screen_, 60s)); }
    void Key(SDL_Keycode sym, SDL_Scancode code, uint16_t mod = KMOD_NONE) {
        ASSERT_TRUE(e2e::PushKeyPress(sym, code, mod));
        Pump();
    }
    // A click at a point given in DIPs.
    void Click(ui::Pt dip) {
        const ui::Pt p{dip.x * scale_, dip.y * scale_};
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<int>(p.x);
        e.motion.y = static_cast<int>(p.y);
        Push(e);
        for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event b{};
            b.type = type;
            b.button.button = SDL_BUTTON_LEFT;
            b.button.clicks = 1;
            b.button.x = static_cast<int>(p.x);
            b.button.y = static_cast<int>(p.y);
            Push(b);
        }
        Pump();
    }
    void Editing(const char* text, int cursor) {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
        e.edit.start = cursor;
        Push(e);
        Pump();
    }
    void Commit(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        Push(e);
        Pump();
    }

    test::TempDir dir_;
    std::unique_ptr<e2e::PrivateXServer> server_;  // before the window: it outlives it
    const std::string video_ = dir_ / "trip.mp4";
    std::unique_ptr<MainWindow> window_;
    ui::EditorScreen* screen_ = nullptr;
    float scale_ = 1;
};

TEST_P(ExportSetupWindowTest, OpensWithTheAnalysisAndTakesComposedText) {
    core::EditorState& ed = screen_->Editor();
    const int id = ed.AddMedia({video_, "trip.mp4", "mp4", 1});
    ASSERT_GE(id, 0);
    ed.ApplyAnalysis(id, true, 2.0, 160, 90, 25);
    ed.doc.clips.push_back({1, id, 0.0, 0.8});   // starts on the first keyframe
    ed.doc.clips.push_back({2, id, 0.52, 1.6});  // starts between keyframes
    Key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL);
    ui::ExportSetupModal* d = screen_->SetupDialog();
    ASSERT_NE(d, nullptr) << ed.doc.statusText;
    ASSERT_TRUE(PumpUntil([d] { return d->AnalysisReady(); }));
    EXPECT_EQ(d->OnKeyframe(), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(d->VideoCodecNames().at(0), "h264");
    EXPECT_EQ(d->AudioCodecNames().at(0), "aac");
    EXPECT_TRUE(d->ShowsSmartCut());
    EXPECT_FALSE(window_->TextInputOn());
    EXPECT_FALSE(SDL_IsTextInputActive());

    // The window shrinks to the dialog; input must wait for that layout.
    ASSERT_TRUE(PumpUntil([this, d] {
        return std::fabs(screen_->bounds.w - ui::ExportSetupModal::kWidth) < 1 &&
               std::fabs(screen_->bounds.h - (d->ContentHeight() + 52)) < 1;
    }));
    Pump();
    const ui::Rect field = d->PartRect(Part::NameField);
    Click(field.Center());
    ASSERT_TRUE(d->Editing());
    EXPECT_TRUE(window_->TextInputOn());
    EXPECT_TRUE(SDL_IsTextInputActive());
    const WindowRect area = window_->TextInputArea();
    // The candidate window goes to the field, in window units.
    EXPECT_EQ(area.x, std::lround(field.x * scale_));
    EXPECT_EQ(area.y, std::lround(field.y * scale_));
    EXPECT_EQ(area.w, std::lround(field.w * scale_));
    EXPECT_EQ(area.h, std::lround(field.h * scale_));

    Editing("\xE3\x85\x8E", 1);  // ㅎ
    EXPECT_EQ(d->Composition(), "\xE3\x85\x8E");
    EXPECT_EQ(d->EditBuffer(), "");
    Editing("\xED\x95\x9C", 1);  // 한
    EXPECT_EQ(d->Composition(), "\xED\x95\x9C");
    Commit("\xED\x95\x9C");
    Editing("", 0);
    EXPECT_EQ(d->EditBuffer(), "\xED\x95\x9C");
    EXPECT_EQ(d->Composition(), "");

    // A composition longer than one event's buffer comes whole.
    const std::string longText = "가나다라마바사아자차카타";
    SDL_Event ext{};
    ext.type = SDL_TEXTEDITING_EXT;
    ext.editExt.text = SDL_strdup(longText.c_str());
    ext.editExt.start = 12;
    Push(ext);
    Pump();
    EXPECT_EQ(d->Composition(), longText);
    Editing("", 0);

    Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_FALSE(d->Editing());
    EXPECT_EQ(screen_->Settings().outputName, "\xED\x95\x9C");
    EXPECT_FALSE(screen_->Settings().keepSourceName);
    EXPECT_FALSE(window_->TextInputOn());
    EXPECT_FALSE(SDL_IsTextInputActive());
    // Not editing: a composition reaches nobody.
    Editing("\xE3\x85\x8E", 1);
    EXPECT_EQ(d->Composition(), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, ExportSetupWindowTest, ::testing::Values("1", "1.5"));

}  // namespace
}  // namespace zx::platform
