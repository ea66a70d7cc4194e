// The main window in this process under an X server (DISPLAY): SDL events pushed into its
// queue come out as widget events, worker posts from other threads reach the editor, drops
// open projects or go to the import, compact mode follows a screen-filling dialog, and a
// device reset changes the renderer's generation. Panels are replaced by recording doubles.
#include "app/window/sdl_main_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/base/settings_store.h"
#include "app/window/desktop_feedback.h"
#include "core/editor_state.h"
#include "core/project_file.h"
#include "core/text_table.h"
#include "media/keyframe_scanner.h"
#include "support/test_support.h"
#include "ui/library_panel.h"
#include "ui/modal_host.h"
#include "ui/root_widget.h"
#include "ui/title_bar.h"
#include "ui/welcome_guide.h"
#define ZX_E2E_NO_XLIB
#include "window_e2e_support.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;

// Records what reaches it; never a drag area, so presses on it are client presses. Takes the
// mouse capture on a left press when asked to.
class Recorder : public ui::Widget, public ui::ITimeEntry {
  public:
    explicit Recorder(ui::UIContext& c) : Widget(c) {}
    void Paint(gfx::IRenderer& r) override { r.FillRect(bounds, gfx::Color{0.2f, 0.4f, 0.6f, 1}); }
    bool OnMouse(const ui::MouseEvent& e) override {
        mouse.push_back(e);
        if (captureOnPress && e.type == ui::MouseEventType::LeftDown) ui::SetCapture(*ctx, this);
        return true;
    }
    bool OnKey(const ui::KeyEvent& e) override {
        keys.push_back(e);
        return true;
    }
    ui::Cursor CursorAt(ui::Pt) override { return ui::Cursor::Hand; }
    bool InTimeEntry() override { return timeEntry; }
    void CommitTimeEntry() override {}

    std::vector<ui::MouseEvent> mouse;
    std::vector<ui::KeyEvent> keys;
    bool captureOnPress = false;
    bool timeEntry = false;
};

// A dialog that fills the screen and hides the editor, as the export dialogs do.
class TallDialog : public ui::ModalHost {
  public:
    explicit TallDialog(ui::UIContext& c) : ModalHost(c, "dialog", 500) {}
    float ContentHeight() override { return 300; }
    void PaintContent(gfx::IRenderer&, ui::Rect) override {}
};

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(e2e::StartPrivateDisplay(dir_, &server_)) << server_->Log();
        if (!e2e::HasDisplay()) GTEST_SKIP() << "no DISPLAY";
        BeforeCreate();
        if (IsSkipped()) return;
        e2e::UseTestFolders(dir_);
        // The editor itself, not the first-run guide, unless the test is about that guide.
        if (!firstRun_) app::WriteSetting("HideWelcomeGuide", "1");
        ASSERT_TRUE(window_.Create());
        screen_ = window_.Screen();
        ASSERT_NE(screen_, nullptr);
        auto library = std::make_unique<Recorder>(*screen_->ctx);
        auto rangeBar = std::make_unique<Recorder>(*screen_->ctx);
        library_ = library.get();
        rangeBar_ = rangeBar.get();
        screen_->SetPanel(ui::PanelSlot::Library, std::move(library));
        screen_->SetPanel(ui::PanelSlot::RangeBar, std::move(rangeBar));
        screen_->Layout();
        Pump();
    }

    // Runs on the X server before the window is created.
    virtual void BeforeCreate() {}
    bool firstRun_ = false;  // start with an empty settings file

    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }

    // Handles what is queued now (a few rounds, so that frames that were due are drawn).
    void Pump() {
        for (int i = 0; i < 5; ++i) {
            window_.ProcessEvents();
            std::this_thread::sleep_for(2ms);
        }
    }

    // Pumps until no frame came for ten rounds (longer than a frame interval); the count.
    uint64_t Settle() {
        uint64_t frames = window_.FramesDrawn();
        for (int quiet = 0; quiet < 10;) {
            Pump();
            quiet = window_.FramesDrawn() == frames ? quiet + 1 : 0;
            frames = window_.FramesDrawn();
        }
        return frames;
    }

    template <class F>
    bool PumpUntil(F condition) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            window_.ProcessEvents();
            if (condition()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return condition();
    }

    // A point in the middle of the library panel, in window pixels (scale 1).
    SDL_Event Button(uint32_t type, uint8_t button, uint8_t clicks) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.clicks = clicks;
        e.button.x = static_cast<int>(library_->bounds.Center().x);
        e.button.y = static_cast<int>(library_->bounds.Center().y);
        return e;
    }

    test::TempDir dir_;
    std::unique_ptr<e2e::PrivateXServer> server_;
    MainWindow window_;
    ui::EditorScreen* screen_ = nullptr;
    Recorder* library_ = nullptr;
    Recorder* rangeBar_ = nullptr;
};

TEST_F(MainWindowTest, MouseButtonsBecomeWidgetEventsInDips) {
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1));
    Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1));
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2));
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3));
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = -2;
    wheel.wheel.mouseX = static_cast<int>(library_->bounds.x) + 3;
    wheel.wheel.mouseY = static_cast<int>(library_->bounds.y) + 4;
    Push(wheel);
    Pump();
    std::vector<ui::MouseEventType> types;
    for (const ui::MouseEvent& m : library_->mouse) {
        if (m.type != ui::MouseEventType::Move && m.type != ui::MouseEventType::Leave) {
            types.push_back(m.type);
        }
    }
    const std::vector<ui::MouseEventType> want = {
        ui::MouseEventType::LeftDown,        ui::MouseEventType::LeftUp,
        ui::MouseEventType::LeftDoubleClick, ui::MouseEventType::LeftDown,
        ui::MouseEventType::RightDown,       ui::MouseEventType::Wheel,
    };
    EXPECT_EQ(types, want);
    ASSERT_FALSE(library_->mouse.empty());
    const ui::MouseEvent& w = library_->mouse.back();
    EXPECT_FLOAT_EQ(w.wheelY, -2);
    EXPECT_FLOAT_EQ(w.pos.x, library_->bounds.x + 3);
    EXPECT_FLOAT_EQ(w.pos.y, library_->bounds.y + 4);
}

TEST_F(MainWindowTest, LosingFocusEndsADragWithALeftUp) {
    library_->captureOnPress = true;
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1));
    Pump();
    ASSERT_EQ(screen_->ctx->captured, library_);
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(lost);
    Pump();
    EXPECT_EQ(screen_->ctx->captured, nullptr);
    EXPECT_FALSE(screen_->ctx->active);
    ASSERT_FALSE(library_->mouse.empty());
    EXPECT_EQ(library_->mouse.back().type, ui::MouseEventType::LeftUp);
}

TEST_F(MainWindowTest, KeysAndTypedTextReachTheScreen) {
    rangeBar_->timeEntry = true;  // the time entry decides every key
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_z;
    key.key.keysym.scancode = SDL_SCANCODE_Z;
    key.key.keysym.mod = KMOD_LCTRL;
    Push(key);
    key.key.keysym.sym = SDLK_F5;  // not a widget key
    key.key.keysym.scancode = SDL_SCANCODE_F5;
    Push(key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "1\xED\x95\x9C");
    Push(text);
    Pump();
    ASSERT_EQ(rangeBar_->keys.size(), 3u);
    EXPECT_EQ(rangeBar_->keys[0].key, ui::Key::Z);
    EXPECT_TRUE(rangeBar_->keys[0].ctrl);
    EXPECT_EQ(rangeBar_->keys[1].key, ui::Key::Char);
    EXPECT_EQ(rangeBar_->keys[1].ch, static_cast<uint32_t>('1'));
    EXPECT_EQ(rangeBar_->keys[2].ch, 0xD55Cu);
}

TEST_F(MainWindowTest, WorkerPostsFromAnotherThreadArriveInOrder) {
    core::EditorState& ed = screen_->Editor();
    const int id = ed.AddMedia({"/nowhere/v.mp4", "v.mp4", "MP4", 1});
    ASSERT_GE(id, 0);
    constexpr int kPosts = 2000;
    std::thread worker([this, id] {
        for (int i = 0; i < kPosts; ++i) {
            window_.Queue().Post(
                app::kMsgKeyframes, static_cast<uint64_t>(id),
                media::KeyframeList{"/nowhere/v.mp4", {static_cast<double>(i), -1.0}});
        }
    });
    worker.join();
    // The last list wins; it arrives sorted.
    EXPECT_TRUE(PumpUntil([&] {
        const core::MediaItem* m = ed.FindMedia(id);
        return m && m->keyframes.size() == 2 && m->keyframes[1] == kPosts - 1;
    }));
    EXPECT_EQ(ed.FindMedia(id)->keyframes.front(), -1.0);
    EXPECT_EQ(window_.Queue().Size(), 0u);
}

TEST_F(MainWindowTest, DropsOpenOneProjectAndImportEverythingElse) {
    // A project file written by the editor itself.
    core::EditorState other;
    const std::string project = dir_ / "dropped.zxp";
    ASSERT_TRUE(core::SaveProjectToFile(other, project));
    std::vector<std::vector<std::string>> imported;
    window_.Commands()->SetImporter([&](const std::vector<std::string>& p) {
        imported.push_back(p);
        return std::vector<int>{};
    });

    auto drop = [this](const std::vector<std::string>& paths) {
        SDL_Event e{};
        e.type = SDL_DROPBEGIN;
        Push(e);
        for (const std::string& p : paths) {
            e.type = SDL_DROPFILE;
            e.drop.file = SDL_strdup(p.c_str());
            Push(e);
        }
        e.type = SDL_DROPCOMPLETE;
        e.drop.file = nullptr;
        Push(e);
        Pump();
    };
    drop({project});
    EXPECT_EQ(screen_->Editor().doc.projectName, "dropped");
    EXPECT_TRUE(imported.empty());

    drop({project, dir_ / "second.ZXP"});
    drop({dir_ / "a.mp4"});
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0], (std::vector<std::string>{project, dir_ / "second.ZXP"}));
    EXPECT_EQ(imported[1], (std::vector<std::string>{dir_ / "a.mp4"}));
}

TEST_F(MainWindowTest, ScreenFillingDialogShrinksTheWindowUntilItCloses) {
    test::LogCapture log;
    screen_->ctx->showModal(std::make_unique<TallDialog>(*screen_->ctx));
    int w = 0;
    int h = 0;
    EXPECT_TRUE(PumpUntil([&] {
        SDL_GetWindowSize(window_.Handle(), &w, &h);
        return w == 500 && h == 352;
    })) << w
        << "x" << h;
    EXPECT_TRUE(log.Contains("내보내기 창 모드 진입 (편집 화면 숨김)"));
    int minW = 0;
    int minH = 0;
    SDL_GetWindowMinimumSize(window_.Handle(), &minW, &minH);
    EXPECT_EQ(minW, 320);
    EXPECT_EQ(minH, 240);
    // The editor's layout follows the small window.
    EXPECT_TRUE(PumpUntil([&] { return screen_->bounds.w == 500 && screen_->bounds.h == 352; }));

    screen_->ctx->closeModal();
    EXPECT_TRUE(PumpUntil([&] {
        SDL_GetWindowSize(window_.Handle(), &w, &h);
        return w == 1240 && h == 784;
    })) << w
        << "x" << h;
    EXPECT_TRUE(log.Contains("내보내기 창 모드 종료 (편집 화면 복귀)"));
    SDL_GetWindowMinimumSize(window_.Handle(), &minW, &minH);
    EXPECT_EQ(minW, 1240);
    EXPECT_EQ(minH, 784);
}

// A change of scale converts the minimum size again, also while the window is compact.
TEST_F(MainWindowTest, MinimumSizeFollowsAScaleChangeInCompactMode) {
    struct ScaleEnv {
        ~ScaleEnv() { unsetenv("ZOLVEX_SCALE"); }
    } restore;
    auto rescale = [&](const char* scale) {
        if (scale) {
            setenv("ZOLVEX_SCALE", scale, 1);
        } else {
            unsetenv("ZOLVEX_SCALE");
        }
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        Push(e);
        Pump();
    };
    auto minimum = [&] {
        int w = 0;
        int h = 0;
        SDL_GetWindowMinimumSize(window_.Handle(), &w, &h);
        return std::pair{w, h};
    };
    screen_->ctx->showModal(std::make_unique<TallDialog>(*screen_->ctx));
    ASSERT_TRUE(PumpUntil([&] { return minimum() == std::pair{320, 240}; }));
    rescale("2");
    EXPECT_EQ(minimum(), (std::pair{640, 480}));
    rescale(nullptr);
    EXPECT_EQ(minimum(), (std::pair{320, 240}));
    screen_->ctx->closeModal();
    EXPECT_TRUE(PumpUntil([&] { return minimum() == std::pair{1240, 784}; }));
    rescale("2");
    EXPECT_EQ(minimum(), (std::pair{2480, 1568}));
}

// With a window manager, which carries out maximise and restore.
class MainWindowWmTest : public MainWindowTest {
  protected:
    void BeforeCreate() override {
        if (!server_ || !e2e::OnPath("openbox")) GTEST_SKIP() << "no private X server or openbox";
        e2e::AppRun::Options o;
        o.argv = {"openbox", "--sm-disable"};
        o.env = {{"DISPLAY", server_->Display()}};
        o.logName = "openbox.log";
        o.stopSignal = SIGTERM;
        wm_ = std::make_unique<e2e::AppRun>(dir_, o, e2e::AppRun::WithOptions{});
    }
    bool Maximized() { return (SDL_GetWindowFlags(window_.Handle()) & SDL_WINDOW_MAXIMIZED) != 0; }
    bool Minimized() { return (SDL_GetWindowFlags(window_.Handle()) & SDL_WINDOW_MINIMIZED) != 0; }
    std::pair<int, int> Size() {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window_.Handle(), &w, &h);
        return {w, h};
    }
    std::unique_ptr<e2e::AppRun> wm_;
};

// A maximised window shrinks to the dialog and is maximised again afterwards; restoring it
// then brings back its size from before the maximise, not the maximised one.
TEST_F(MainWindowWmTest, CompactModeKeepsTheRestoredSizeOfAMaximisedWindow) {
    const std::pair<int, int> normal = Size();
    ASSERT_EQ(normal, (std::pair{1240, 784}));
    // The window manager may still be starting: ask until it has maximised the window.
    ASSERT_TRUE(PumpUntil([&] {
        if (!Maximized()) SDL_MaximizeWindow(window_.Handle());
        return Maximized() && Size().first > normal.first;
    })) << wm_->Log();
    Settle();

    screen_->ctx->showModal(std::make_unique<TallDialog>(*screen_->ctx));
    EXPECT_TRUE(PumpUntil([&] {
        return !Maximized() && Size() == std::pair{500, 352};
    })) << Size().first
        << "x" << Size().second;
    screen_->ctx->closeModal();
    EXPECT_TRUE(PumpUntil([&] { return Maximized() && Size().first > normal.first; }))
        << Size().first << "x" << Size().second;
    Settle();

    SDL_RestoreWindow(window_.Handle());
    EXPECT_TRUE(PumpUntil([&] { return !Maximized() && Size() == normal; }))
        << Size().first << "x" << Size().second;
}

// A minimised window draws no frames, also while something animates; restoring it resumes them.
TEST_F(MainWindowWmTest, MinimisedWindowDrawsNothingUntilRestored) {
    ASSERT_TRUE(PumpUntil([&] {
        if (!Minimized()) SDL_MinimizeWindow(window_.Handle());
        return Minimized();
    })) << wm_->Log();
    Settle();
    screen_->Editor().SetStatus("status");
    const uint64_t frames = window_.FramesDrawn();
    for (int i = 0; i < 10; ++i) Pump();
    ASSERT_TRUE(screen_->IsAnimating());
    EXPECT_EQ(window_.FramesDrawn(), frames);

    SDL_RestoreWindow(window_.Handle());
    EXPECT_TRUE(PumpUntil([&] { return !Minimized() && window_.FramesDrawn() > frames + 3; }));
}

class MainWindowFirstRunTest : public MainWindowTest {
  protected:
    MainWindowFirstRunTest() { firstRun_ = true; }
};

TEST_F(MainWindowFirstRunTest, TheGuideOpensOverTheEditorAndItsChoiceIsStored) {
    auto* guide = dynamic_cast<ui::WelcomeGuideModal*>(screen_->ActiveDialog());
    ASSERT_NE(guide, nullptr);
    EXPECT_FALSE(screen_->CompactDialogOpen());
    guide->Layout();
    const ui::Pt box = guide->CheckboxRect().Center();
    const ui::Pt ok = guide->OkRect().Center();
    auto MouseAt = [](ui::MouseEventType type, ui::Pt p) {
        ui::MouseEvent e;
        e.type = type;
        e.pos = p;
        return e;
    };
    screen_->OnMouse(MouseAt(ui::MouseEventType::LeftDown, box));
    screen_->OnMouse(MouseAt(ui::MouseEventType::LeftUp, box));
    EXPECT_EQ(app::ReadSetting("HideWelcomeGuide"), "");
    screen_->OnMouse(MouseAt(ui::MouseEventType::LeftDown, ok));
    Pump();
    EXPECT_EQ(screen_->ActiveDialog(), nullptr);
    EXPECT_EQ(app::ReadSetting("HideWelcomeGuide"), "1");
}

TEST_F(MainWindowTest, RegainingTheFocusMarksASourceFileThatWentAway) {
    // The real library panel over a real file that is deleted while another program has the
    // focus; painting alone never asks again, the focus coming back does.
    auto library = std::make_unique<ui::LibraryWidget>(*screen_->ctx, &screen_->Editor().doc);
    ui::LibraryWidget* real = library.get();
    screen_->SetPanel(ui::PanelSlot::Library, std::move(library));
    screen_->Layout();
    const std::string file = dir_ / "gone.mp4";
    test::WriteFile(file, "x");
    core::EditorState& ed = screen_->Editor();
    const int id = ed.AddMedia(core::ImportRequest{file, "gone.mp4", "MP4", 1.0});
    ed.ApplyAnalysis(id, true, 5, 160, 90, 25);
    Settle();
    ASSERT_GE(real->Presence().Checks(), 1);
    EXPECT_FALSE(real->Presence().KnownMissing(id));
    ASSERT_EQ(std::remove(file.c_str()), 0);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Push(focus);
    EXPECT_TRUE(PumpUntil([&] { return real->Presence().KnownMissing(id); }));
}

TEST_F(MainWindowTest, RenderTargetResetChangesTheGeneration) {
    const uint64_t before = window_.Renderer()->Generation();
    SDL_Event e{};
    e.type = SDL_RENDER_TARGETS_RESET;
    Push(e);
    e.type = SDL_RENDER_DEVICE_RESET;
    Push(e);
    Pump();
    EXPECT_EQ(window_.Renderer()->Generation(), before + 2);
    EXPECT_FALSE(window_.Destroyed());
}

TEST_F(MainWindowTest, CloseCommandStopsTheWindowAndLatePostsAreRefused) {
    screen_->ctx->windowCommand(ui::WindowCommand::Close);
    EXPECT_FALSE(window_.Destroyed());  // posted, not done inside the caller
    EXPECT_TRUE(PumpUntil([&] { return window_.Destroyed(); }));
    EXPECT_FALSE(window_.Queue().Post(app::kMsgKeyframes, 1, std::vector<double>{1.0}));
}

// Without xdg-open and without a file manager on the session bus, the buttons that open an
// export's folder, its file or the web page say so in the status line instead of doing nothing.
TEST_F(MainWindowTest, OpeningOnADesktopWithoutHandlersShowsAStatus) {
    const char* path = std::getenv("PATH");
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedPath = path ? path : "";
    const std::string savedBus = bus ? bus : "";
    setenv("PATH", (dir_ / "no-programs").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus")).c_str(), 1);
    core::EditorState& editor = screen_->Editor();
    struct Case {
        std::function<void(const std::string&)> open;
        std::string target;
        std::string_view message;
    };
    const Case cases[] = {
        {screen_->ctx->openFolder, dir_.path(), DesktopFeedback::kFolderFailed},
        {screen_->ctx->openFile, dir_ / "out.mp4", DesktopFeedback::kFileFailed},
        {screen_->ctx->openUrl, "https://example.org/", DesktopFeedback::kPageFailed},
        {screen_->ctx->revealInExplorer, dir_ / "out.mp4", DesktopFeedback::kFolderFailed},
    };
    for (const Case& c : cases) {
        editor.doc.statusText.clear();
        ASSERT_TRUE(c.open) << c.target;
        c.open(c.target);
        EXPECT_TRUE(PumpUntil([&] { return !editor.doc.statusText.empty(); })) << c.target;
        EXPECT_EQ(editor.doc.statusText, core::Tr(c.message)) << c.target;
    }
    setenv("PATH", savedPath.c_str(), 1);
    if (bus) {
        setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

TEST_F(MainWindowTest, TitleBarCloseButtonAndCaptionMenu) {
    auto owned = std::make_unique<ui::TitleBarWidget>(*screen_->ctx);
    ui::TitleBarWidget* bar = owned.get();
    screen_->SetPanel(ui::PanelSlot::TitleBar, std::move(owned));
    screen_->Layout();
    screen_->ctx->invalidate();
    // Zones exist once the bar was painted.
    ASSERT_TRUE(PumpUntil([&] { return bar->ZoneRect(ui::TitleZone::Close).w > 0; }));

    // A right click on the caption opens the application menu.
    float captionX = -1;
    for (float x = 300; x < 1000 && captionX < 0; x += 10) {
        if (bar->ZoneAt({x, 20}) == ui::TitleZone::None) captionX = x;
    }
    ASSERT_GE(captionX, 0);
    SDL_Event e{};
    e.button.x = static_cast<int>(captionX);
    e.button.y = 20;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.clicks = 1;
    e.type = SDL_MOUSEBUTTONDOWN;
    Push(e);
    e.type = SDL_MOUSEBUTTONUP;
    Push(e);
    Pump();
    ASSERT_NE(screen_->ActiveModal(), nullptr);
    screen_->ctx->closeModal();
    Pump();

    // Press and release on the close button close the window.
    const ui::Pt close = bar->ZoneRect(ui::TitleZone::Close).Center();
    e.button.x = static_cast<int>(close.x);
    e.button.y = static_cast<int>(close.y);
    e.button.button = SDL_BUTTON_LEFT;
    e.type = SDL_MOUSEBUTTONDOWN;
    Push(e);
    e.type = SDL_MOUSEBUTTONUP;
    Push(e);
    EXPECT_TRUE(PumpUntil([&] { return window_.Destroyed(); }));
}

TEST_F(MainWindowTest, PointerMotionPicksResizeAndWidgetCursors) {
    auto motion = [this](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
        Pump();
        return window_.CursorShown();
    };
    const ui::Pt lib = library_->bounds.Center();
    EXPECT_EQ(motion(2, 400), MainWindow::kCursorSizeWE);
    EXPECT_EQ(motion(1237, 400), MainWindow::kCursorSizeWE);
    EXPECT_EQ(motion(600, 2), MainWindow::kCursorSizeNS);
    EXPECT_EQ(motion(1, 1), MainWindow::kCursorSizeNWSE);
    EXPECT_EQ(motion(1238, 782), MainWindow::kCursorSizeNWSE);
    EXPECT_EQ(motion(1238, 1), MainWindow::kCursorSizeNESW);
    EXPECT_EQ(motion(static_cast<int>(lib.x), static_cast<int>(lib.y)),
              static_cast<int>(ui::Cursor::Hand));
    EXPECT_EQ(motion(760, 20), MainWindow::kCursorArrow);  // caption

    // Leaving the window sends the hovered panel its Leave.
    motion(static_cast<int>(lib.x), static_cast<int>(lib.y));
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    Push(leave);
    Pump();
    ASSERT_FALSE(library_->mouse.empty());
    EXPECT_EQ(library_->mouse.back().type, ui::MouseEventType::Leave);
}

TEST_F(MainWindowTest, FramesAreDrawnOnDemandAndContinuouslyOnlyWhileAnimating) {
    // Settle: whatever the display sent at start-up is drawn.
    uint64_t frames = Settle();
    ASSERT_GT(frames, 0u);
    // Requests merge into one frame.
    screen_->ctx->invalidate();
    screen_->ctx->invalidate();
    ASSERT_TRUE(PumpUntil([&] { return window_.FramesDrawn() > frames; }));
    Pump();
    EXPECT_EQ(window_.FramesDrawn(), frames + 1);

    // A status message animates: frames follow each other without requests, then stop.
    screen_->Editor().SetStatus("status");
    const uint64_t start = window_.FramesDrawn();
    EXPECT_TRUE(PumpUntil([&] { return window_.FramesDrawn() > start + 5; }));
    EXPECT_TRUE(PumpUntil([&] { return !screen_->IsAnimating(); }));
    // The frame asked for by the last animated one may still come; then nothing.
    const uint64_t after = Settle();
    for (int i = 0; i < 10; ++i) Pump();
    EXPECT_EQ(window_.FramesDrawn(), after);
}

}  // namespace
}  // namespace zx::platform
