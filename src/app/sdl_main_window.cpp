// Sections: pure helpers, creation, the event loop and events, mouse and keys, drops and worker
// messages, geometry and the hit test, frames (resize, render, compact mode, device loss),
// destruction.
#include "app/sdl_main_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/desktop_open.h"
#include "app/key_map.h"
#include "app/log.h"
#include "app/settings_store.h"
#include "app/text_util.h"
#include "core/project_file.h"
#include "core/text_table.h"
#include "export/export_engine.h"
#include "media/keyframe_scanner.h"
#include "ui/editor_panels.h"
#include "ui/modal_host.h"
#include "ui/theme.h"
#include "ui/title_bar.h"

namespace zx::platform {
namespace {

// These two serve as the opening size and as the minimum size outside compact mode, so the user
// cannot make the editor smaller than it opens.
constexpr float kWindowWidthDips = 1240;
constexpr float kWindowHeightDips = 784;
// The lower minimum that applies while the window is shrunk to a dialog.
constexpr float kCompactMinWidthDips = 320;
constexpr float kCompactMinHeightDips = 240;
// Added to a dialog's content height to get the height of the compact window.
constexpr float kDialogHeaderDips = 52;
// Two presses on the caption closer than this (seconds, window units) toggle maximise.
constexpr double kDoubleClickTime = 0.5;
// Measured on each axis separately.
constexpr float kDoubleClickSlop = 4;

int RoundToInt(float v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

// ---- pure helpers --------------------------------------------------------------------------

float ChooseScale(const char* envScale, float pixelRatio, float xftDpi) {
    // The sources are tried in order: the environment value, the pixel ratio, the Xft dpi, then 1.
    // An environment text that is not a whole number text from 0.5 to 8, such as "2x" or "9", is
    // passed over without an error.
    if (envScale && *envScale) {
        char* end = nullptr;
        const float v = std::strtof(envScale, &end);
        if (end != envScale && *end == '\0' && v >= 0.5f && v <= 8.0f) return v;
    }
    // A ratio above 1 means the display system already reports more pixels than window units, so
    // the Xft value is not consulted.
    if (pixelRatio > 1.0f) return pixelRatio;
    // 96 dpi is scale 1, so 144 dpi gives 1.5.
    if (xftDpi > 0) return xftDpi / 96.0f;
    return 1.0f;
}

// Searches the resource text line by line. The first line that starts with the key and has
// something after it decides, even when its value is bad. 0 means "not known", which ChooseScale
// skips.
float ParseXftDpi(const char* resources) {
    if (!resources) return 0;
    static constexpr char kKey[] = "Xft.dpi:";
    const char* line = resources;
    while (*line) {
        const char* end = std::strchr(line, '\n');
        const size_t len = end ? static_cast<size_t>(end - line) : std::strlen(line);
        // sizeof counts the terminating zero, hence the -1. The length is tested first, so a line
        // holding nothing beyond the key is passed over.
        if (len > sizeof kKey - 1 && std::strncmp(line, kKey, sizeof kKey - 1) == 0) {
            // Copied out because strtof skips line breaks as white space: on the full text, an
            // empty value would make it read on into the next line.
            const std::string value(line + sizeof kKey - 1, len - (sizeof kKey - 1));
            char* stop = nullptr;
            const float dpi = std::strtof(value.c_str(), &stop);
            while (stop && (*stop == ' ' || *stop == '\t' || *stop == '\r')) ++stop;
            // The number has to fill the rest of the line, apart from trailing blanks, and be
            // above 0.
            return stop != value.c_str() && stop && *stop == '\0' && dpi > 0 ? dpi : 0;
        }
        if (!end) break;
        line = end + 1;
    }
    return 0;
}

// A 1240 wide window in a 1920 wide area gets a left margin of 340. One that is larger than the
// area starts at the area's top left corner, so its title bar stays reachable.
WindowRect CentredIn(const WindowRect& work, int w, int h) {
    return {work.x + std::max(0, (work.w - w) / 2), work.y + std::max(0, (work.h - h) / 2), w, h};
}

// Keeps the window's centre. A dialog 400 wide with 300 of content at one unit per DIP becomes
// 400x352; from a 1240x784 window at (100, 100), whose centre is (720, 492), it lands at (520,
// 316).
WindowRect CompactPlacement(float dialogWidth, float contentHeight, float unitsPerDip,
                            const WindowRect& current, const WindowRect& work) {
    const int w = RoundToInt(dialogWidth * unitsPerDip);
    const int h = RoundToInt((contentHeight + kDialogHeaderDips) * unitsPerDip);
    // Without a usable current size there is no centre to keep, so the work area's centre is used.
    if (current.w <= 0 || current.h <= 0) return CentredIn(work, w, h);
    const int cx = current.x + current.w / 2;
    const int cy = current.y + current.h / 2;
    return {cx - w / 2, cy - h / 2, w, h};
}

// ---- creation ------------------------------------------------------------------------------

MainWindow::MainWindow() = default;

// The steps build on one another: the display renderer gives the pixel ratio, that gives the
// scale, the scale gives the window size, and the texture takes its size from the result. On false
// the members made so far stay in place, and the destructor releases them.
bool MainWindow::Create() {
    // The desktop keeps its screensaver; a video cutter is not a game.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The entry point turns SIGTERM and SIGINT into a close request itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A click that activates the window also acts, as on the other desktops.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "Zolvex");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_PING, "1");
    // A desktop window stays composited like every other (SDL's default suits full-screen
    // games).
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The hints come before this call because the video backend reads some of them while it
    // starts.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log(app::kLogError, "SDL_Init 실패 (%s)", SDL_GetError());
        return false;
    }
    // Tells the destructor that SDL_Quit is due.
    sdlStarted_ = true;
    // Reserves two neighbouring type numbers, one for the wake-up and one for the close request;
    // the largest uint32_t value reports failure.
    const uint32_t events = SDL_RegisterEvents(2);
    if (events == static_cast<uint32_t>(-1)) {
        Log(app::kLogError, "SDL_RegisterEvents 실패 (%s)", SDL_GetError());
        return false;
    }
    // While these are 0, the wake-up and RequestClose push no event; Destroy sets them back to 0
    // for that reason.
    wakeEvent_ = events;
    closeEvent_ = events + 1;

    // Created hidden and at an unscaled size, because the scale can be read only once the window
    // and its renderer exist. It is resized and placed before it is shown.
    window_ =
        SDL_CreateWindow("Zolvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         static_cast<int>(kWindowWidthDips), static_cast<int>(kWindowHeightDips),
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE |
                             SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        Log(app::kLogError, "SDL_CreateWindow 실패 (%s)", SDL_GetError());
        return false;
    }

    if (!CreateDisplayResources()) {
        Log(app::kLogError, "DeviceResources.Init 실패");
        return false;
    }
    UpdateScale();
    // scale_ is pixels per DIP and pixelRatio_ is pixels per window unit, so the quotient is
    // window units per DIP. With scale 1.5 and ratio 1 the 1240 DIPs become 1860 units; with 2 and
    // 2 they stay 1240.
    const float unitsPerDip = scale_ / pixelRatio_;
    const WindowRect placed = CentredIn(WorkArea(), RoundToInt(kWindowWidthDips * unitsPerDip),
                                        RoundToInt(kWindowHeightDips * unitsPerDip));
    SDL_SetWindowSize(window_, placed.w, placed.h);
    SDL_SetWindowPosition(window_, placed.x, placed.y);
    // Gives compact mode a rectangle to return to even if no move or size event has arrived yet.
    normalRect_ = placed;
    SetMinimumSize(kWindowWidthDips, kWindowHeightDips);
    // Made after the resize, so that it is created for the new output size.
    if (!CreateTexture()) {
        Log(app::kLogError, "DeviceResources.Init 실패");
        return false;
    }
    // The renderer logs the completed initialisation with its size and dpi.
    renderer_ = std::make_unique<gfx::CairoRenderer>(textureW_, textureH_, scale_);
    // Opens the guards in OnResize, Render and HitTestCallback, which need the renderer made just
    // above.
    ready_ = true;

    // Filled in before the editor screen is built on the context.
    InstallWindowCallbacks();
    editorScreen_ = std::make_unique<ui::EditorScreen>(uiContext_);
    ui::InstallEditorPanels(*editorScreen_);
    // Widgets are laid out in DIPs, so the pixel size is divided by the scale.
    editorScreen_->bounds = {0, 0, static_cast<float>(textureW_) / scale_,
                             static_cast<float>(textureH_) / scale_};
    editorScreen_->Layout();

    // Worker results come in through the queue; the wake-up is set before any worker exists.
    queue_.SetWakeup([this] {
        // Runs on the thread that posts, hence the atomic load.
        const uint32_t type = wakeEvent_.load();
        // Many posts share one event: exchange returns the old value, so only the post that finds
        // the flag clear pushes. DrainWorkerMessages clears it.
        if (type == 0 || wakePending_.exchange(true)) return;
        SDL_Event e{};
        e.type = type;
        // With the flag left set after a failed push, later posts would not push either and the
        // messages would wait for good.
        if (SDL_PushEvent(&e) <= 0) wakePending_ = false;
    });
    InstallServiceCallbacks();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);

    ui::ApplyTheme(app::ReadSetting("Theme"));
    core::ApplyLanguageSetting();

    // The callbacks and hooks installed above test these two pointers for null, because they are
    // installed before the engine and the scanner exist.
    exportEngine_ = std::make_unique<exporting::ExportEngine>(&queue_);
    keyframeScanner_ = std::make_unique<media::KeyframeScanner>(&queue_);

    // A failure is only logged. Without the hit test, caption presses arrive as ordinary button
    // events, and HandleMouseButton still sees the double click.
    if (SDL_SetWindowHitTest(window_, &MainWindow::HitTestCallback, this) != 0) {
        Log(app::kLogWarn, "SDL_SetWindowHitTest 실패 (%s)", SDL_GetError());
    }
    // Shown last, when the widgets are laid out and the services connected.
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    Invalidate();
    Log(app::kLogInfo, "MainWindow 생성 완료 (dpi=%u, 커스텀 크롬)",
        static_cast<unsigned>(std::lround(96.0 * scale_)));
    return true;
}

// Tries an accelerated renderer that waits for the vertical blank, then a software one. It fails
// only when neither can be made.
bool MainWindow::CreateDisplayResources() {
    sdlRenderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!sdlRenderer_) {
        Log(app::kLogWarn, "가속 렌더러 없음 (%s) → 소프트웨어 렌더러", SDL_GetError());
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdlRenderer_) {
        Log(app::kLogError, "SDL_CreateRenderer 실패 (%s)", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdlRenderer_, &info) == 0) {
        Log(app::kLogInfo, "렌더러: %s (vsync=%d)", info.name ? info.name : "?",
            (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 ? 1 : 0);
    }
    // Frames never come faster than the display shows them, also where the present does not
    // wait for the vertical blank (software renderers, virtual displays).
    SDL_DisplayMode mode{};
    // A display or refresh rate that cannot be read counts as 60 Hz.
    const int display = SDL_GetWindowDisplayIndex(window_);
    const int hz =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
            ? mode.refresh_rate
            : 60;
    // A little under one refresh, 0.015 s instead of 0.0167 s at 60 Hz, so that this limit does
    // not push a frame past the blank it could have met.
    minFrameInterval_ = 0.9 / hz;
    return true;
}

// Sizes the texture to the renderer's output in pixels, or to the window when that cannot be read,
// and replaces the old one. Both sides are at least 1, as SDL makes no empty texture.
bool MainWindow::CreateTexture() {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(sdlRenderer_, &w, &h) != 0 || w < 1 || h < 1) {
        SDL_GetWindowSize(window_, &w, &h);
    }
    w = std::max(1, w);
    h = std::max(1, h);
    if (texture_) SDL_DestroyTexture(texture_);
    // Cairo's ARGB32 is B, G, R, A in memory on little-endian machines: SDL's ARGB8888. The UI
    // is opaque, so the texture replaces what is under it.
    texture_ = SDL_CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_ARGB8888,
                                 SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!texture_) {
        Log(app::kLogError, "SDL_CreateTexture 실패 (%s)", SDL_GetError());
        // Zero matches no real size, so the next OnResize sees a difference and tries to create
        // the texture again.
        textureW_ = textureH_ = 0;
        return false;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    textureW_ = w;
    textureH_ = h;
    return true;
}

// Needs the window. Without a renderer the output is taken to be as large as the window, which
// gives the ratio 1.
void MainWindow::UpdateScale() {
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    int pw = ww;
    int ph = wh;
    if (sdlRenderer_) SDL_GetRendererOutputSize(sdlRenderer_, &pw, &ph);
    // A window of 1240 units with an output of 2480 pixels gives 2. A width of 0 falls back to 1,
    // because ToDip and the size conversions divide by these values.
    pixelRatio_ = ww > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0f;
    if (pixelRatio_ <= 0) pixelRatio_ = 1;
    const float xftDpi = ReadXftDpi(window_);
    scale_ = ChooseScale(std::getenv("ZOLVEX_SCALE"), pixelRatio_, xftDpi);
}

void MainWindow::InstallWindowCallbacks() {
    uiContext_.invalidate = [this] { Invalidate(); };
    uiContext_.now = [this] { return Now(); };
    uiContext_.setCapture = [this](ui::Widget* w) {
        // The holder is recorded even when SDL refuses the capture, so routing inside the window
        // still works.
        uiContext_.captured = w;
        if (w) {
            // SDL's capture keeps motion and the release coming while the pointer is outside the
            // window. The flag records whether there is a capture to give back.
            captureHeld_ = SDL_CaptureMouse(SDL_TRUE) == 0;
        } else if (captureHeld_) {
            SDL_CaptureMouse(SDL_FALSE);
            captureHeld_ = false;
        }
    };
    uiContext_.setCursor = [this](ui::Cursor c) { ApplyCursor(static_cast<int>(c)); };
    uiContext_.windowCommand = [this](ui::WindowCommand c) {
        switch (c) {
            case ui::WindowCommand::Minimize:
                SDL_MinimizeWindow(window_);
                break;
            case ui::WindowCommand::MaximizeRestore:
                if (IsMaximized()) {
                    // IsMaximized asks SDL for the current state, so this also fits when the
                    // window manager changed it.
                    SDL_RestoreWindow(window_);
                } else {
                    SDL_MaximizeWindow(window_);
                }
                break;
            case ui::WindowCommand::Close:
                // Posted, so the widget that asked finishes its handler first.
                RequestClose();
                break;
        }
    };
}

void MainWindow::InstallServiceCallbacks() {
    uiContext_.openFolder = [](const std::string& path) { OpenWithDesktop(path); };
    uiContext_.openFile = [](const std::string& path) { OpenWithDesktop(path); };
    uiContext_.openUrl = [](const std::string& url) { OpenWithDesktop(url); };
    uiContext_.revealInExplorer = [](const std::string& path) { RevealInFileManager(path); };
    uiContext_.readSetting = [](const std::string& name) { return app::ReadSetting(name); };
    uiContext_.writeSetting = [](const std::string& name, const std::string& value) {
        app::WriteSetting(name, value);
    };
    uiContext_.hideWelcomeGuide = [] { app::WriteSetting("HideWelcomeGuide", "1"); };
    uiContext_.resetSettings = [] {
        app::ResetSettings();
        core::ApplyDefaultLanguage();
    };

    uiContext_.controlExport = [this](core::ExportControl c) {
        // The pointer is read at the time of the call, since this is installed before the engine
        // is made.
        if (exportEngine_) exportEngine_->Control(c);
    };
    uiContext_.analyzeExportItems = [this] {
        if (exportEngine_ && editorScreen_) exportEngine_->Analyze(editorScreen_->ExportItems());
    };

    DispatchHooks hooks;
    // The hooks keep raw pointers into the editor screen, which is why the destructor drops
    // dispatch_ before editorScreen_.
    hooks.editor = &editorScreen_->Editor();
    hooks.requestKeyframes = [this](int id, const std::string& path) {
        if (keyframeScanner_) keyframeScanner_->Request(id, path);
    };
    // -1 stands for "no engine".
    hooks.exportGeneration = [this] { return exportEngine_ ? exportEngine_->Generation() : -1; };
    hooks.soundOnComplete = &editorScreen_->Settings().soundOnComplete;
    hooks.completionSound = [this] { completionSound_.Play(); };
    dispatch_ = std::make_unique<WorkerDispatch>(std::move(hooks));
}

void MainWindow::HandleCommandLine(int argc, char** argv) {
    // Media paths, a project path and the splitting options are applied by the command-line
    // handling, which builds on the importer; until it is there the arguments are only noted.
    (void)argv;
    Log(app::kLogDebug, "명령줄 인수 %d개", argc - 1);
}

// ---- the event loop ------------------------------------------------------------------------

int MainWindow::Run() {
    // Covers a close asked for before the event types were registered: RequestClose could then set
    // only the flag.
    if (closeRequested_) Destroy();
    while (!destroyed_) Step(true);
    return 0;
}

// The same pass as in Run, but without waiting when the queue is empty.
void MainWindow::ProcessEvents() {
    if (!destroyed_) Step(false);
}

// Handles the waiting events, then draws at most one frame. With no frame wanted it blocks until
// an event arrives, so an idle window uses no processor time.
void MainWindow::Step(bool wait) {
    SDL_Event e;
    bool got = false;
    if (!wait) {
        got = SDL_PollEvent(&e) != 0;
    } else if (frameWanted_) {
        // The time until the next frame may be drawn. It is rounded up to whole milliseconds, 4.2
        // ms to 5, because waking too early would only start another short wait.
        const double rest = lastPresentTime_ + minFrameInterval_ - Now();
        got = SDL_WaitEventTimeout(&e, rest > 0 ? static_cast<int>(rest * 1000) + 1 : 0) != 0;
    } else {
        got = SDL_WaitEvent(&e) != 0;
        if (!got) Log(app::kLogWarn, "SDL_WaitEvent 실패 (%s)", SDL_GetError());
    }
    if (got) {
        // The queue is emptied before drawing, so a burst of mouse motion costs one frame. A
        // handler may call Destroy, which ends the loop.
        HandleEvent(e);
        while (!destroyed_ && SDL_PollEvent(&e)) HandleEvent(e);
    }
    // The time is tested again because an event can end the wait early; the request then stays for
    // a later pass.
    if (!destroyed_ && frameWanted_ && Now() >= lastPresentTime_ + minFrameInterval_) Render();
}

void MainWindow::RequestClose() {
    // Set before the type is read, so that a request made while there is no event type is still
    // found by Run.
    closeRequested_ = true;
    const uint32_t type = closeEvent_.load();
    if (type == 0) return;
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

// The two registered types are compared first, as their numbers are known only at run time and
// cannot be case labels.
void MainWindow::HandleEvent(const SDL_Event& e) {
    if (e.type == wakeEvent_.load()) {
        DrainWorkerMessages();
        return;
    }
    if (e.type == closeEvent_.load()) {
        Destroy();
        return;
    }
    switch (e.type) {
        case SDL_QUIT:
            Destroy();
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(e.window);
            break;
        case SDL_MOUSEMOTION:
            HandleMouseMotion(e.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            HandleMouseButton(e.button);
            break;
        case SDL_MOUSEWHEEL:
            HandleWheel(e.wheel);
            break;
        case SDL_KEYDOWN:
            HandleKey(e.key);
            break;
        case SDL_TEXTINPUT:
            HandleText(e.text);
            break;
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPCOMPLETE:
            HandleDrop(e.drop);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            Log(app::kLogWarn, "%s → Recreate",
                e.type == SDL_RENDER_DEVICE_RESET ? "SDL_RENDER_DEVICE_RESET"
                                                  : "SDL_RENDER_TARGETS_RESET");
            // The window closes only when the texture or the renderer cannot be made again.
            if (!RecreateDevice()) {
                Log(app::kLogError, "디바이스 복구 실패 — 종료");
                Destroy();
            }
            break;
        default:
            break;
    }
}

void MainWindow::HandleWindowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Destroy();
            break;
        // SDL sends this for sizes set by the program as well as by the user, so entering and
        // leaving compact mode also comes through here.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            // Noted first, because OnResize may draw, and drawing may enter compact mode, which
            // reads the noted rectangle.
            NoteNormalRect();
            OnResize();
            break;
        case SDL_WINDOWEVENT_MOVED:
            NoteNormalRect();
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            NoteNormalRect();
            uiContext_.maximized = IsMaximized();
            Invalidate();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
            Invalidate();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            uiContext_.active = true;
            Invalidate();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            uiContext_.active = false;
            // The button's release may go to another window now, so a drag is ended here.
            if (uiContext_.captured) CaptureLost();
            Invalidate();
            break;
        case SDL_WINDOWEVENT_LEAVE:
            // No motion event follows to clear the highlight once the pointer has left.
            SetMaxButtonState(false, false);
            // A widget that holds the capture is still being dragged and goes on getting moves
            // from outside.
            if (!uiContext_.captured)
                SendMouse(ui::MouseEventType::Leave, ToDip(lastMouse_.x, lastMouse_.y));
            // -1 equals no kind, so the next ApplyCursor sets the cursor anew when the pointer
            // comes back.
            cursorKind_ = -1;
            break;
        default:
            break;
    }
}

// ---- mouse and keys ------------------------------------------------------------------------

void MainWindow::SendMouse(ui::MouseEventType type, ui::Pt dip, float wheelX, float wheelY) {
    if (!editorScreen_) return;
    // SDL's mouse events carry no modifier keys, so their state is read when the event is passed
    // on.
    const SDL_Keymod mod = SDL_GetModState();
    ui::MouseEvent m;
    m.type = type;
    m.pos = dip;
    m.wheelX = wheelX;
    m.wheelY = wheelY;
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    editorScreen_->OnMouse(m);
}

void MainWindow::SetMaxButtonState(bool hover, bool pressed) {
    // Called for each mouse motion without a capture; the early return avoids a redraw when
    // nothing changed.
    if (hover == maxButtonHover_ && pressed == maxButtonPressed_) return;
    maxButtonHover_ = hover;
    maxButtonPressed_ = pressed;
    if (ui::TitleBarWidget* bar = TitleBar()) bar->SetMaximizeState(hover, pressed);
    Invalidate();
}

void MainWindow::HandleMouseMotion(const SDL_MouseMotionEvent& e) {
    lastMouse_ = {static_cast<float>(e.x), static_cast<float>(e.y)};
    // During a capture the title bar does not react to the pointer passing over it.
    if (!uiContext_.captured) {
        const bool overMax = HitAt(lastMouse_) == HitArea::MaximizeButton;
        // Sliding off the button cancels the press, and coming back gives only the hover again.
        SetMaxButtonState(overMax, overMax && maxButtonPressed_);
    }
    SendMouse(ui::MouseEventType::Move, ToDip(lastMouse_.x, lastMouse_.y));
    UpdateCursor(lastMouse_);
}

void MainWindow::HandleMouseButton(const SDL_MouseButtonEvent& e) {
    lastMouse_ = {static_cast<float>(e.x), static_cast<float>(e.y)};
    const ui::Pt dip = ToDip(lastMouse_.x, lastMouse_.y);
    // A capture turns each point into client area, so a drag released over the title bar ends the
    // drag and does not work a button.
    const HitArea area = uiContext_.captured ? HitArea::Client : HitAt(lastMouse_);
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    if (e.button == SDL_BUTTON_LEFT) {
        if (area == HitArea::MaximizeButton) {
            if (down) {
                SetMaxButtonState(true, true);
            } else {
                // Read before the state is cleared. The window toggles on release, and only when
                // the press began on the button and the pointer did not leave it.
                const bool wasPressed = maxButtonPressed_;
                SetMaxButtonState(false, false);
                if (wasPressed) uiContext_.windowCommand(ui::WindowCommand::MaximizeRestore);
            }
            return;
        }
        if (area != HitArea::Client) {
            // The second press of a caption double click comes here (the hit test let it
            // through); so do caption presses on backends without a hit test.
            if (down && area == HitArea::Caption &&
                (captionDoubleClick_ || CaptionPress(lastMouse_))) {
                // Used up here, so the next caption press is judged afresh.
                captionDoubleClick_ = false;
                uiContext_.windowCommand(ui::WindowCommand::MaximizeRestore);
            }
            // Presses on the caption and the resize borders do not reach the widgets.
            return;
        }
        if (down) {
            // The second press of a pair is the double click; a third starts a new pair.
            SendMouse(e.clicks % 2 == 0 ? ui::MouseEventType::LeftDoubleClick
                                        : ui::MouseEventType::LeftDown,
                      dip);
        } else {
            SendMouse(ui::MouseEventType::LeftUp, dip);
        }
        return;
    }
    if (e.button == SDL_BUTTON_RIGHT) {
        if (area == HitArea::Client && down) {
            // Widgets get the right button's press only; on the caption the release opens the
            // application menu.
            SendMouse(ui::MouseEventType::RightDown, dip);
        } else if (area == HitArea::Caption && !down && editorScreen_) {
            editorScreen_->OpenAppMenu(dip);
            Invalidate();
        }
    }
}

// Records a caption press and tells whether it completes a double click. Presses at 10.0 s and
// 10.3 s, two units apart, give false and then true.
bool MainWindow::CaptionPress(ui::Pt windowPoint) {
    // The window manager moves the window; a quick second press on the caption maximises or
    // restores it, as a caption double click does on every desktop. That second press must not
    // start another move, or the window manager would end it with the old geometry.
    const double t = Now();
    if (lastCaptionPress_ >= 0 && t - lastCaptionPress_ <= kDoubleClickTime &&
        std::fabs(windowPoint.x - lastCaptionPoint_.x) <= kDoubleClickSlop &&
        std::fabs(windowPoint.y - lastCaptionPoint_.y) <= kDoubleClickSlop) {
        // A negative time means "no first press", so a third quick press starts a new pair instead
        // of toggling again.
        lastCaptionPress_ = -1;
        return true;
    }
    // A press that came too late or too far away becomes the first of a possible new pair.
    lastCaptionPress_ = t;
    lastCaptionPoint_ = windowPoint;
    return false;
}

void MainWindow::HandleWheel(const SDL_MouseWheelEvent& e) {
    float wx = e.preciseX;
    float wy = e.preciseY;
    // With reversed scrolling SDL gives the values with the opposite sign; undoing it leaves the
    // widgets one meaning for up and down.
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED) {
        wx = -wx;
        wy = -wy;
    }
    lastMouse_ = {static_cast<float>(e.mouseX), static_cast<float>(e.mouseY)};
    SendMouse(ui::MouseEventType::Wheel, ToDip(lastMouse_.x, lastMouse_.y), wx, wy);
}

void MainWindow::HandleKey(const SDL_KeyboardEvent& e) {
    if (!editorScreen_) return;
    // Keys without a mapping are dropped. Typed characters arrive separately, through HandleText.
    if (const auto k = MapKeyDown(e.keysym)) editorScreen_->OnKey(*k);
}

void MainWindow::HandleText(const SDL_TextInputEvent& e) {
    if (!editorScreen_) return;
    // One text event can hold several characters, for example from an input method, and each
    // becomes its own key event.
    for (const ui::KeyEvent& k : MapTextInput(e.text)) editorScreen_->OnKey(k);
}

// Ends a drag whose release may never arrive. SDL's capture is given back first, then the widgets
// are told.
void MainWindow::CaptureLost() {
    // The root clears `captured` and sends the holder its LeftUp.
    if (captureHeld_) {
        SDL_CaptureMouse(SDL_FALSE);
        captureHeld_ = false;
    }
    // No mouse event comes with the loss, so the pointer is taken from the desktop and made
    // relative to the window's corner.
    int gx = 0;
    int gy = 0;
    int wx = 0;
    int wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(window_, &wx, &wy);
    if (editorScreen_) {
        editorScreen_->OnCaptureLost(
            ToDip(static_cast<float>(gx - wx), static_cast<float>(gy - wy)));
    }
    // Also clears the holder when there is no editor screen to do it.
    uiContext_.captured = nullptr;
}

// ---- drops and worker messages -------------------------------------------------------------

void MainWindow::HandleDrop(const SDL_DropEvent& e) {
    switch (e.type) {
        case SDL_DROPBEGIN:
            // Files are collected from here until the complete event, so three files dropped
            // together are imported in one call.
            dropPaths_.clear();
            dropOpen_ = true;
            break;
        case SDL_DROPFILE:
            if (e.file) dropPaths_.emplace_back(e.file);
            // A backend that sends no begin and complete makes every file its own drop.
            if (!dropOpen_) FinishDrop();
            break;
        case SDL_DROPCOMPLETE:
            FinishDrop();
            break;
        default:
            break;
    }
    // SDL leaves the string to the receiver. Dropped text is not used, but it passes through here
    // to be freed.
    if (e.file) SDL_free(e.file);
}

void MainWindow::FinishDrop() {
    dropOpen_ = false;
    std::vector<std::string> paths = std::move(dropPaths_);
    // A moved-from vector has no specified content, so it is emptied explicitly for the next drop.
    dropPaths_.clear();
    if (paths.empty() || !editorScreen_) return;
    Log(app::kLogInfo, "파일 드롭 %zu개", paths.size());
    // A project is opened only when dropped alone; among other files it goes to the importer with
    // them.
    if (paths.size() == 1 && app::HasProjectExtension(paths[0])) {
        core::OpenProjectFromFile(editorScreen_->Editor(), paths[0]);
    } else if (uiContext_.importFiles) {
        uiContext_.importFiles(paths);
    } else {
        Log(app::kLogWarn, "미디어 가져오기 없음 — 드롭한 파일 %zu개 무시", paths.size());
    }
    Invalidate();
}

void MainWindow::DrainWorkerMessages() {
    // Cleared before draining: a post that lands while we drain pushes a fresh wake-up.
    wakePending_ = false;
    // Runs until the queue is empty, since one wake-up may stand for many messages.
    while (auto m = queue_.TryTake()) {
        if (dispatch_ && dispatch_->Handle(*m)) Invalidate();
    }
}

// ---- geometry and the hit test -------------------------------------------------------------

double MainWindow::Now() const {
    // The counter's frequency is fixed while the program runs, so one reading is enough. The time
    // has no meaningful zero; use differences.
    static const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / frequency;
}

// Window units times the pixel ratio are pixels, and pixels divided by the scale are DIPs: at
// ratio 1 and scale 1.5, x = 300 becomes 200.
ui::Pt MainWindow::ToDip(float windowX, float windowY) const {
    const float f = pixelRatio_ / scale_;
    return {windowX * f, windowY * f};
}

// Collects what ClassifyHit needs for one point. The functions stored in it hold raw widget
// pointers, so a query is meant to be used at once and not kept.
HitTestQuery MainWindow::MakeHitQuery(ui::Pt windowPoint) const {
    HitTestQuery q;
    q.pixel = {windowPoint.x * pixelRatio_, windowPoint.y * pixelRatio_};
    q.scale = scale_;
    q.widthPx = textureW_;
    q.heightPx = textureH_;
    q.maximized = IsMaximized();
    q.borderPx = ResizeBorderPixels(scale_);
    q.compactMode = compactMode_;
    // Before the editor exists the query carries the window's geometry alone.
    if (!editorScreen_) return q;
    ui::Widget* modal = editorScreen_->ActiveModal();
    // The dialog covers the window in this mode, so its own frame and buttons are passed on and
    // the editor's title bar and panels are left out.
    if (compactMode_) {
        if (auto* dialog = dynamic_cast<ui::ModalHost*>(modal)) {
            q.dialogOnTop = dialog->FillsScreen() && dialog->HidesEditor();
            q.dialogFrame = dialog->Frame();
            q.dialogButtons[0] = dialog->CloseButton();
            q.dialogButtons[1] = dialog->MinimizeButton();
            q.frameDragArea = [dialog](ui::Pt p) { return dialog->IsFrameDragArea(p); };
        }
        return q;
    }
    if (ui::Widget* bar = editorScreen_->Panel(ui::PanelSlot::TitleBar)) q.titleBar = bar->bounds;
    if (ui::TitleBarWidget* tb = TitleBar()) {
        q.titleBarZone = [tb](ui::Pt p) { return static_cast<int>(tb->ZoneAt(p)); };
    }
    q.modalOpen = modal != nullptr;
    ui::EditorScreen* screen = editorScreen_.get();
    q.dragArea = [screen](ui::Pt p) {
        // Looked up when the function is called, with the point passed to it; a place without a
        // panel is no drag area.
        ui::Widget* panel = screen->PanelAt(p);
        return panel && panel->IsDragArea(p);
    };
    return q;
}

ui::TitleBarWidget* MainWindow::TitleBar() const {
    if (!editorScreen_) return nullptr;
    // Null when the slot is empty or holds another kind of widget, so callers test the result.
    return dynamic_cast<ui::TitleBarWidget*>(editorScreen_->Panel(ui::PanelSlot::TitleBar));
}

// Shared by SDL's hit test, the mouse handlers and the cursor choice, so they agree on what lies
// under a point.
HitArea MainWindow::HitAt(ui::Pt windowPoint) const {
    return ClassifyHit(MakeHitQuery(windowPoint));
}

// Static because SDL takes a plain function; `self` is the window given when the callback was set.
SDL_HitTestResult MainWindow::HitTestCallback(SDL_Window*, const SDL_Point* p, void* self) {
    auto* w = static_cast<MainWindow*>(self);
    // During a capture the press belongs to the widget holding it, even over the caption or a
    // border.
    if (!w->ready_ || w->destroyed_ || w->uiContext_.captured) return SDL_HITTEST_NORMAL;
    // Called on a left press only.
    const ui::Pt point{static_cast<float>(p->x), static_cast<float>(p->y)};
    switch (w->HitAt(point)) {
        case HitArea::Caption:
            if (w->CaptionPress(point)) {
                // Returning NORMAL lets this press through as a button event, and the flag tells
                // HandleMouseButton to toggle maximise.
                w->captionDoubleClick_ = true;
                return SDL_HITTEST_NORMAL;
            }
            // The window manager takes the press and moves the window, so no button event follows.
            return SDL_HITTEST_DRAGGABLE;
        case HitArea::ResizeTopLeft:
            return SDL_HITTEST_RESIZE_TOPLEFT;
        case HitArea::ResizeTopRight:
            return SDL_HITTEST_RESIZE_TOPRIGHT;
        case HitArea::ResizeBottomLeft:
            return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        case HitArea::ResizeBottomRight:
            return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        case HitArea::ResizeTop:
            return SDL_HITTEST_RESIZE_TOP;
        case HitArea::ResizeBottom:
            return SDL_HITTEST_RESIZE_BOTTOM;
        case HitArea::ResizeLeft:
            return SDL_HITTEST_RESIZE_LEFT;
        case HitArea::ResizeRight:
            return SDL_HITTEST_RESIZE_RIGHT;
        default:
            return SDL_HITTEST_NORMAL;
    }
}

// Called with widget cursors and border cursors alike. A kind out of range becomes the arrow, and
// repeating the current one does nothing.
void MainWindow::ApplyCursor(int kind) {
    if (kind < 0 || kind >= kCursorCount) kind = kCursorArrow;
    if (kind == cursorKind_) return;
    // Indexed by kind, so the order has to follow the cursor constants; two kinds share the
    // left-right arrow.
    static constexpr SDL_SystemCursor kSystem[kCursorCount] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_SIZENWSE,
        SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,    SDL_SYSTEM_CURSOR_SIZEWE,
    };
    // Made on first use and kept until the destructor. If SDL cannot make it, the previous cursor
    // stays.
    if (!cursors_[kind]) cursors_[kind] = SDL_CreateSystemCursor(kSystem[kind]);
    if (cursors_[kind]) SDL_SetCursor(cursors_[kind]);
    cursorKind_ = kind;
}

void MainWindow::UpdateCursor(ui::Pt windowPoint) {
    // While a widget holds the capture it chooses the cursor itself (setCursor).
    if (uiContext_.captured || !editorScreen_) return;
    // Opposite corners are pulled along the same diagonal, so they share a cursor, and so do
    // opposite edges.
    switch (HitAt(windowPoint)) {
        case HitArea::ResizeTopLeft:
        case HitArea::ResizeBottomRight:
            ApplyCursor(kCursorSizeNWSE);
            break;
        case HitArea::ResizeTopRight:
        case HitArea::ResizeBottomLeft:
            ApplyCursor(kCursorSizeNESW);
            break;
        case HitArea::ResizeTop:
        case HitArea::ResizeBottom:
            ApplyCursor(kCursorSizeNS);
            break;
        case HitArea::ResizeLeft:
        case HitArea::ResizeRight:
            ApplyCursor(kCursorSizeWE);
            break;
        case HitArea::Caption:
            ApplyCursor(kCursorArrow);
            break;
        default:
            // Inside the client area the widget under the pointer decides, and it expects DIPs.
            ApplyCursor(
                static_cast<int>(editorScreen_->CursorAt(ToDip(windowPoint.x, windowPoint.y))));
            break;
    }
}

// In window units, as SDL_SetWindowSize and SDL_SetWindowPosition take them back.
WindowRect MainWindow::CurrentRect() const {
    WindowRect r;
    SDL_GetWindowPosition(window_, &r.x, &r.y);
    SDL_GetWindowSize(window_, &r.w, &r.h);
    return r;
}

WindowRect MainWindow::WorkArea() const {
    // SDL gives a negative index when it cannot tell the display; the first one is used then.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    SDL_Rect r{};
    // The usable bounds leave out desktop panels, and the full bounds are the fallback. With
    // neither, the empty area makes CentredIn place a window at (0, 0).
    if (SDL_GetDisplayUsableBounds(display, &r) != 0 && SDL_GetDisplayBounds(display, &r) != 0) {
        return {0, 0, 0, 0};
    }
    return {r.x, r.y, r.w, r.h};
}

void MainWindow::SetMinimumSize(float wDips, float hDips) {
    const float unitsPerDip = scale_ / pixelRatio_;
    SDL_SetWindowMinimumSize(window_, RoundToInt(wDips * unitsPerDip),
                             RoundToInt(hDips * unitsPerDip));
}

// Keeps the last rectangle the window had in its ordinary state. Compact mode returns to it when
// the window was maximised.
void MainWindow::NoteNormalRect() {
    if (!window_ || compactMode_) return;
    constexpr uint32_t kNotNormal =
        SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN;
    // In these states the rectangle is the screen's or meaningless, and would overwrite the one to
    // return to.
    if ((SDL_GetWindowFlags(window_) & kNotNormal) != 0) return;
    const WindowRect r = CurrentRect();
    if (r.w > 0 && r.h > 0) normalRect_ = r;
}

bool MainWindow::IsMaximized() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
}

// ---- frames --------------------------------------------------------------------------------

void MainWindow::OnResize() {
    // A minimised window has no size worth laying out for.
    if (!ready_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) return;
    uiContext_.maximized = IsMaximized();
    const float oldScale = scale_;
    // The scale is renewed before anything else, as the minimum size and the layout below are
    // computed from it.
    UpdateScale();
    if (scale_ != oldScale) {
        Log(app::kLogInfo, "배율 변경 → dpi %u", static_cast<unsigned>(std::lround(96.0 * scale_)));
        // The minimum is a size in DIPs, so it follows the scale in both modes.
        if (compactMode_) {
            SetMinimumSize(kCompactMinWidthDips, kCompactMinHeightDips);
        } else {
            SetMinimumSize(kWindowWidthDips, kWindowHeightDips);
        }
    }
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
    if (w <= 0 || h <= 0) return;
    Log(app::kLogDebug, "OnResize %ux%u (dpi=%u, zoomed=%d)", static_cast<unsigned>(w),
        static_cast<unsigned>(h), static_cast<unsigned>(std::lround(96.0 * scale_)),
        uiContext_.maximized ? 1 : 0);
    // A move to another display can change the scale while the pixel size stays; the texture is
    // kept then.
    if (w != textureW_ || h != textureH_) {
        const bool ok = CreateTexture();
        Log(app::kLogDebug, "Texture Resize 완료 %ux%u (ok=%d)", static_cast<unsigned>(w),
            static_cast<unsigned>(h), ok ? 1 : 0);
        // RecreateDevice tries the texture once more and renews the renderer as well.
        if (!ok && !RecreateDevice()) {
            Log(app::kLogError, "디바이스 복구 실패 — 종료");
            Destroy();
            return;
        }
    }
    // Done even with an unchanged texture, because the scale may be new.
    renderer_->Resize(textureW_, textureH_, scale_);
    editorScreen_->bounds = {0, 0, static_cast<float>(textureW_) / scale_,
                             static_cast<float>(textureH_) / scale_};
    editorScreen_->Layout();
    // Drawn directly instead of on request, so the frame limit in Step does not hold back the new
    // size.
    Render();
}

bool MainWindow::Animating() {
    return editorScreen_ && editorScreen_->IsAnimating();
}

void MainWindow::Render() {
    // Cleared first, so a frame asked for while this one is drawn is not lost.
    frameWanted_ = false;
    if (!ready_ || !editorScreen_ || destroyed_) return;
    // A minimised window shows nothing, so it draws nothing until it is restored (which asks
    // for a frame); the frame clock keeps its last time, so that frame catches the playhead up.
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) return;
    // Done before painting. A size change made here comes back as a window event, and OnResize
    // then draws at the new size.
    UpdateCompactMode();

    const double now = Now();
    if (Animating()) {
        // The first animated frame after a pause only starts the clock. Otherwise a minute of
        // standstill would reach the widgets as one step of 60 s.
        if (lastFrameTime_ > 0 && now > lastFrameTime_) editorScreen_->Tick(now - lastFrameTime_);
        lastFrameTime_ = now;
    } else {
        // 0 marks the clock as stopped.
        lastFrameTime_ = 0;
    }

    renderer_->BeginFrame();
    editorScreen_->Paint(*renderer_);
    renderer_->EndFrame();
    // The finished picture is copied from memory into the texture, and the texture over the whole
    // window.
    bool ok = SDL_UpdateTexture(texture_, nullptr, renderer_->Pixels(), renderer_->Stride()) == 0;
    ok = ok && SDL_RenderCopy(sdlRenderer_, texture_, nullptr, nullptr) == 0;
    if (!ok) {
        Log(app::kLogWarn, "텍스처 갱신 실패 (%s) → Recreate", SDL_GetError());
        if (!RecreateDevice()) {
            Log(app::kLogError, "디바이스 복구 실패 — 종료");
            Destroy();
            return;
        }
        // This frame was not shown, so another is asked for.
        Invalidate();
        return;
    }
    SDL_RenderPresent(sdlRenderer_);
    ++framesDrawn_;
    // Taken after the present, which may wait for the vertical blank, so Step counts its interval
    // from the moment the frame was out.
    lastPresentTime_ = Now();
    if (!firstFrameLogged_) {
        firstFrameLogged_ = true;
        Log(app::kLogInfo, "첫 프레임 표시 (%dx%d px)", textureW_, textureH_);
    }
    // Each animated frame asks for the next, so the animation keeps itself going and stops when
    // nothing moves.
    if (Animating()) Invalidate();
}

// Compares what the open dialog wants with the current mode, once a frame. A dialog that fills the
// screen and hides the editor shrinks the window to its own size; when it is gone, the old
// placement returns.
void MainWindow::UpdateCompactMode() {
    auto* dialog = dynamic_cast<ui::ModalHost*>(editorScreen_->ActiveModal());
    const bool wanted = dialog && dialog->FillsScreen() && dialog->HidesEditor();
    if (wanted) {
        if (!compactMode_) {
            // Saved on entry only; later frames would record the small window.
            savedPlacement_.valid = true;
            savedPlacement_.maximized = IsMaximized();
            if (savedPlacement_.maximized) {
                SDL_RestoreWindow(window_);
                // The window manager may not have carried out the restore yet, so the noted
                // rectangle is preferred to the current one.
                savedPlacement_.rect = normalRect_.w > 0 ? normalRect_ : CurrentRect();
            } else {
                savedPlacement_.rect = CurrentRect();
            }
            // Set before the window changes, so NoteNormalRect ignores the small size. The minimum
            // is lowered next, as SDL would otherwise hold the window at the editor's minimum.
            compactMode_ = true;
            SetMinimumSize(kCompactMinWidthDips, kCompactMinHeightDips);
            Log(app::kLogInfo, "내보내기 창 모드 진입 (편집 화면 숨김)");
        }
        const WindowRect current = CurrentRect();
        const WindowRect target = CompactPlacement(dialog->Width(), dialog->ContentHeight(),
                                                   scale_ / pixelRatio_, current, WorkArea());
        // Only the size is compared, so the user can move the small window freely. When the
        // content grows, the window is resized around its centre.
        if (current.w != target.w || current.h != target.h) {
            SDL_SetWindowSize(window_, target.w, target.h);
            SDL_SetWindowPosition(window_, target.x, target.y);
        }
        return;
    }
    if (!compactMode_) return;
    // Cleared before the size is put back, so that the events that follow are noted as normal
    // again.
    compactMode_ = false;
    SetMinimumSize(kWindowWidthDips, kWindowHeightDips);
    if (savedPlacement_.valid) {
        const WindowRect& r = savedPlacement_.rect;
        SDL_SetWindowSize(window_, r.w, r.h);
        SDL_SetWindowPosition(window_, r.x, r.y);
        // Comes last, so that the rectangle set above is the one a later restore returns to.
        if (savedPlacement_.maximized) SDL_MaximizeWindow(window_);
    }
    savedPlacement_ = {};
    Log(app::kLogInfo, "내보내기 창 모드 종료 (편집 화면 복귀)");
}

bool MainWindow::RecreateDevice() {
    // The texture is made again; the renderer's generation changes, so every image is made
    // again from the pixels its holder kept.
    if (texture_) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    // Comes before the renderer, which is resized to the texture's new size below.
    if (!CreateTexture()) return false;
    if (renderer_) {
        if (!renderer_->Recreate()) return false;
        renderer_->Resize(textureW_, textureH_, scale_);
    }
    // What was on the window may be gone, so a new frame is needed.
    Invalidate();
    return true;
}

// ---- destruction ---------------------------------------------------------------------------

void MainWindow::Destroy() {
    // Several events can lead here, and only the first call does the work. Widgets and SDL objects
    // are left alive, because the caller may be in the middle of handling an event or drawing.
    if (destroyed_) return;
    destroyed_ = true;
    // Workers first, so that nothing posts into the queue while it is emptied.
    if (keyframeScanner_) keyframeScanner_->Stop();
    if (exportEngine_) exportEngine_->Shutdown();
    const size_t freed = queue_.Close();
    if (freed > 0) Log(app::kLogDebug, "남은 작업 메시지 %zu개 해제", freed);
    // From here on a late wake-up or close request pushes no event.
    wakeEvent_ = 0;
    closeEvent_ = 0;
    if (captureHeld_) {
        SDL_CaptureMouse(SDL_FALSE);
        captureHeld_ = false;
    }
    // The window is only hidden; the destructor destroys it.
    if (window_) SDL_HideWindow(window_);
}

MainWindow::~MainWindow() {
    // Reached without Destroy when, for example, Create failed. The order is the same: stop the
    // workers, then close the queue.
    if (!destroyed_) {
        if (keyframeScanner_) keyframeScanner_->Stop();
        if (exportEngine_) exportEngine_->Shutdown();
        queue_.Close();
        wakeEvent_ = 0;
        closeEvent_ = 0;
    }
    // Users go before what they use: the engine and the scanner, then the dispatcher with its
    // pointers into the editor, then the editor.
    exportEngine_.reset();
    keyframeScanner_.reset();
    dispatch_.reset();
    editorScreen_.reset();
    // Drops the callbacks, which hold `this`, and any widget pointer left in the context.
    uiContext_ = ui::UIContext{};
    renderer_.reset();
    // Cursors have to be freed while SDL is still running. The texture belongs to the renderer and
    // the renderer to the window, so they go in that order below.
    for (SDL_Cursor*& c : cursors_) {
        if (c) SDL_FreeCursor(c);
        c = nullptr;
    }
    if (texture_) SDL_DestroyTexture(texture_);
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    sdlRenderer_ = nullptr;
    window_ = nullptr;
    // Comes last and only after a successful SDL_Init.
    if (sdlStarted_) SDL_Quit();
}

}  // namespace zx::platform
