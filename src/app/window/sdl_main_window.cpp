// The main window's creation, event loop, worker messages, geometry and teardown.
#include "app/window/sdl_main_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/base/log.h"
#include "app/base/settings_store.h"
#include "app/window/desktop_feedback.h"
#include "app/window/desktop_open.h"
#include "app/window/sdl_main_window_sizes.h"
#include "app/window/window_geometry.h"
#include "app/window/window_icon.h"
#include "app/window/window_playback.h"
#include "app/window/window_show.h"
#include "app/window/window_update.h"
#include "core/text_table.h"
#include "export/export_engine.h"
#include "ui/editor_panels.h"
#include "ui/export_progress_modal.h"
#include "ui/theme.h"
#include "ui/welcome_guide.h"

namespace zx::platform {
namespace {

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundToInt(float v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

// ---- creation ------------------------------------------------------------------------------

MainWindow::MainWindow() = default;

// Builds everything in dependency order on the UI thread: SDL, window, renderer, editor screen,
// workers, and only then the visible window. On failure it returns false without undoing anything;
// the destructor checks each SDL object and frees those that were made.
bool MainWindow::Create() {
    textWarmup_ = std::make_unique<gfx::TextWarmup>(gfx::TextWarmup::DefaultListPath());
    // The desktop keeps its screensaver; a video cutter is not a game.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The entry point turns SIGTERM and SIGINT into a close request itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A click that activates the window also acts, as on the other desktops.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "Zolvex");
    // Compositions longer than one event's 32 bytes arrive whole (SDL_TEXTEDITING_EXT).
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // Lets the window manager ask whether the window still responds, and so tell a hung window
    // from a live one.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_PING, "1");
    // A desktop window stays composited like every other (SDL's default suits full-screen
    // games).
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log(app::kLogError, "SDL_Init 실패 (%s)", SDL_GetError());
        return false;
    }
    // Set only after success, because the destructor calls SDL_Quit on the strength of it.
    sdlStarted_ = true;
    // Reserves two consecutive event types and returns the first. If that is 32768, the wake-up is
    // 32768 and the close request 32769.
    const uint32_t events = SDL_RegisterEvents(2);
    if (events == static_cast<uint32_t>(-1)) {
        Log(app::kLogError, "SDL_RegisterEvents 실패 (%s)", SDL_GetError());
        return false;
    }
    wakeEvent_ = events;
    closeEvent_ = events + 1;

    // Created hidden, so the size and position corrections below and the building of the interface
    // are not seen. It is shown near the end of this method.
    window_ =
        SDL_CreateWindow("Zolvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         static_cast<int>(kWindowWidthDips), static_cast<int>(kWindowHeightDips),
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE |
                             SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        Log(app::kLogError, "SDL_CreateWindow 실패 (%s)", SDL_GetError());
        return false;
    }
    SetWindowIcon(window_);

    // The window gets its size for the scale before the renderer exists: a renderer learns a
    // new size only from the window event, and X sends none for a size SDL already recorded,
    // so a renderer made first would keep drawing into the old viewport (the picture shifted
    // up by the difference, a black band below). The position is set after the renderer, which
    // may make the window anew at its first position.
    const auto place = [this] {
        // SDL sizes windows in its own units, which may be larger than a pixel. With a scale of 2
        // and a pixel ratio of 1, one dip is 2 units; with a pixel ratio of 2 it is 1 unit.
        const float unitsPerDip = scale_ / pixelRatio_;
        return CentredIn(WorkArea(), RoundToInt(kWindowWidthDips * unitsPerDip),
                         RoundToInt(kWindowHeightDips * unitsPerDip));
    };
    // Needed before the first call of place, which reads the scale and the pixel ratio.
    UpdateScale();
    WindowRect placed = place();
    SDL_SetWindowSize(window_, placed.w, placed.h);
    if (!CreateDisplayResources()) {
        Log(app::kLogError, "DeviceResources.Init 실패");
        return false;
    }
    // Only a high-DPI drawable (known once the renderer exists) changes the size again.
    UpdateScale();
    // If the ratio turns out to be 2 where 1 was assumed, at an unchanged scale, the window halves
    // in units and keeps its size in pixels. When nothing changed, no second resize is sent.
    if (const WindowRect again = place(); again.w != placed.w || again.h != placed.h) {
        placed = again;
        SDL_SetWindowSize(window_, placed.w, placed.h);
    }
    SDL_SetWindowPosition(window_, placed.x, placed.y);
    // The starting value of the rectangle that NoteNormalRect later keeps up to date.
    normalRect_ = placed;
    SetMinimumSize(kWindowWidthDips, kWindowHeightDips);
    if (!CreateTexture()) {
        Log(app::kLogError, "DeviceResources.Init 실패");
        return false;
    }
    // The renderer logs the completed initialisation with its size and dpi.
    renderer_ =
        std::make_unique<gfx::CairoRenderer>(textureW_, textureH_, scale_, textWarmup_->Fonts());
    ready_ = true;

    // The editor screen is built on this context, so the window callbacks are in place before any
    // widget can use them.
    InstallWindowCallbacks();
    editorScreen_ = std::make_unique<ui::EditorScreen>(uiContext_);
    const ui::EditorPanelHooks hooks = ui::InstallEditorPanels(*editorScreen_);
    pictureRect_ = hooks.pictureRect;
    videoCovers_ = hooks.videoCovers;
    // The interface is laid out in dips: a texture 2560 pixels wide at scale 2 gives bounds 1280
    // wide.
    editorScreen_->bounds = {0, 0, static_cast<float>(textureW_) / scale_,
                             static_cast<float>(textureH_) / scale_};
    editorScreen_->Layout();

    // Worker results come in through the queue; the wake-up is set before any worker exists.
    Queue().SetWakeup([this] {
        const uint32_t type = wakeEvent_.load();
        // At most one wake-up waits in SDL's queue, however many results are posted. Type 0 means
        // the window is going away, and then nothing is pushed.
        if (type == 0 || wakePending_.exchange(true)) return;
        SDL_Event e{};
        e.type = type;
        // A refused push clears the flag; left set, it would keep every later post from waking the
        // loop.
        if (SDL_PushEvent(&e) <= 0) wakePending_ = false;
    });
    // The services receive plain pointers to the renderer, the editor and its media sources, so
    // all three must outlive them. The destructor keeps to that order.
    services_.Start(renderer_.get(), &editorScreen_->Editor(), &editorScreen_->MediaSources());
    InstallServiceCallbacks();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);

    ui::ApplyTheme(app::ReadSetting("Theme"));
    core::ApplyLanguageSetting();

    InstallCommands();
    // The first-run guide, until the user asks for it no more.
    ui::ShowWelcomeGuideIfWanted(uiContext_);
    playback_ = std::make_unique<WindowPlayback>();
    update_ = std::make_unique<WindowUpdate>(&services_.Queue(), window_);
    uiContext_.checkForUpdates = [this] { update_->StartByUser(); };

    InstallHitTest();
    ShowWindowBounded(window_);
    SDL_RaiseWindow(window_);
    Invalidate();
    // Started once the window is up. Its results come through the same queue as the other workers'
    // messages and are handed out in DrainWorkerMessages.
    update_->StartAutomatic();
    Log(app::kLogInfo, "MainWindow 생성 완료 (dpi=%u, 커스텀 크롬)",
        static_cast<unsigned>(std::lround(96.0 * scale_)));
    return true;
}

// Connects the interface to the window. The callbacks capture this object, so the destructor
// empties the context before the members they use are gone.
void MainWindow::InstallWindowCallbacks() {
    uiContext_.invalidate = [this] { Invalidate(); };
    uiContext_.now = [this] { return Now(); };
    uiContext_.setCapture = [this](ui::Widget* w) {
        uiContext_.captured = w;
        if (w) {
            // SDL may refuse the capture. The widget is still recorded as captured, but only a
            // capture that was granted is released later.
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

// Runs after the services have started and the editor screen exists, since it takes addresses
// inside the screen and wires the editor to the services.
void MainWindow::InstallServiceCallbacks() {
    desktop_ = std::make_unique<DesktopFeedback>(&Queue());
    desktop_->Install(uiContext_);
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
        if (services_.Export()) services_.Export()->Control(c);
    };
    uiContext_.analyzeExportItems = [this] {
        // The answer does not come back from this call: it arrives later as a worker message and
        // reaches the screen through the exportAnalysis hook.
        if (services_.Export() && editorScreen_)
            services_.Export()->Analyze(editorScreen_->ExportItems());
    };

    DispatchHooks hooks;
    hooks.editor = &editorScreen_->Editor();
    services_.Wire(editorScreen_->Editor(), hooks);
    hooks.exportGeneration = [this] {
        // With no export engine the generation is reported as -1.
        return services_.Export() ? services_.Export()->Generation() : -1;
    };
    hooks.exportProgress = [this](int permille, const exporting::ProgressReport* report) {
        ui::ExportProgressModal* d = editorScreen_->ProgressDialog();
        if (!d) return;
        // A progress message may come without a report; a default one stands in, so the permille
        // value still reaches the dialog.
        const exporting::ProgressReport none;
        const exporting::ProgressReport& p = report ? *report : none;
        d->DeliverProgress(permille, p.timelinePos, p.segmentIndex, p.segmentCount);
    };
    hooks.exportLog = [this](const std::string& line) { editorScreen_->AppendExportLog(line); };
    hooks.exportDone = [this](const exporting::ExportResult& r) {
        ui::ExportProgressModal* d = editorScreen_->ProgressDialog();
        // False tells the dispatcher that no progress dialog was there to take the result.
        if (!d) return false;
        d->DeliverResult({r.ok, r.canceled, r.outputs, r.elapsedSeconds, r.reason});
        return true;
    };
    hooks.exportAnalysis = [this](const exporting::AnalysisResult& a) {
        if (editorScreen_) {
            editorScreen_->DeliverExportAnalysis(a.onKeyframe, a.videoCodecNames,
                                                 a.audioCodecNames);
        }
    };
    // A pointer rather than a copy, so a change in the settings is seen at once. It points into
    // the editor screen, which is why the dispatcher is destroyed first.
    hooks.soundOnComplete = &editorScreen_->Settings().soundOnComplete;
    hooks.completionSound = [this] { completionSound_.Play(); };
    dispatch_ = std::make_unique<WorkerDispatch>(std::move(hooks));
}

// ---- the event loop ------------------------------------------------------------------------

int MainWindow::Run() {
    // A close asked for before the event types were registered pushed no event, only this flag, so
    // it is checked before the loop can block.
    if (closeRequested_) Destroy();
    while (!destroyed_) Step(true);
    return 0;
}

void MainWindow::ProcessEvents() {
    if (!destroyed_) Step(false);
}

// One turn of the loop: waits for an event if allowed, handles everything queued, then draws at
// most one frame. Many mouse moves in one turn thus cost a single redraw.
void MainWindow::Step(bool wait) {
    SDL_Event e;
    bool got = false;
    if (!wait) {
        got = SDL_PollEvent(&e) != 0;
    } else if (frameWanted_) {
        const double rest = lastPresentTime_ + minFrameInterval_ - Now();
        // Waits for input, but no longer than until the next frame is due. With 7.5 ms left the
        // cast gives 7 and the added 1 makes it 8; rounding down would wake too early and spin
        // until the time came. An overdue frame gives 0, a mere poll.
        got = SDL_WaitEventTimeout(&e, rest > 0 ? static_cast<int>(rest * 1000) + 1 : 0) != 0;
    } else {
        // With no frame wanted the thread sleeps until something arrives, so an idle window uses
        // no processor time. Worker results depend on the wake-up event to end this wait.
        got = SDL_WaitEvent(&e) != 0;
        if (!got) Log(app::kLogWarn, "SDL_WaitEvent 실패 (%s)", SDL_GetError());
    }
    if (got) {
        HandleEvent(e);
        while (!destroyed_ && SDL_PollEvent(&e)) HandleEvent(e);
    }
    // A handler may have destroyed the window in this turn, so that is checked again. A frame that
    // is not yet due stays wanted and shortens the next wait.
    if (!destroyed_ && frameWanted_ && Now() >= lastPresentTime_ + minFrameInterval_) Render();
    SyncTextInput();
}

void MainWindow::RequestClose() {
    // The flag is set before the event type is read, so a request made before Create has
    // registered the types is not lost: Run looks at the flag.
    closeRequested_ = true;
    const uint32_t type = closeEvent_.load();
    if (type == 0) return;
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

// The order of the tests matters: playback takes its own events first, then InputHeld may keep an
// event from going further, and only then come the two registered types and the ordinary SDL
// events.
void MainWindow::HandleEvent(const SDL_Event& e) {
    if (playback_ && playback_->OwnsEvent(e.type)) {
        if (playback_->Update()) Invalidate();
        return;
    }
    if (InputHeld(e)) return;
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
        case SDL_TEXTEDITING:
            HandleTextEditing(e.edit.text, e.edit.start);
            break;
        case SDL_TEXTEDITING_EXT:
            HandleTextEditing(e.editExt.text, e.editExt.start);
            // The extended event carries a string that SDL allocated and the receiver must free;
            // the plain editing event holds its text inside itself.
            SDL_free(e.editExt.text);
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
            // The graphics resources are gone after such a reset. If they cannot be made again
            // there is nothing left to draw with, so the window closes.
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
        // SDL sends this for sizes set by the program as well as by the user. A move to another
        // display may change the scale without changing the size, so it takes the same path.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            NoteNormalRect();
            OnResize();
            break;
        case SDL_WINDOWEVENT_MOVED:
            NoteNormalRect();
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            // Has an effect only after a restore: a maximized window is turned away by the flag
            // test in NoteNormalRect.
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
            // Files may have been moved or deleted while another program had the focus.
            if (editorScreen_) editorScreen_->RecheckSources();
            Invalidate();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            uiContext_.active = false;
            // The button release may go to another window, and a widget still holding the capture
            // would then stay in its drag.
            if (uiContext_.captured) CaptureLost();
            Invalidate();
            break;
        case SDL_WINDOWEVENT_LEAVE:
            SetMaxButtonState(false, false);
            // During a drag the captured widget goes on receiving the pointer outside the window,
            // so it is not told that the mouse left.
            if (!uiContext_.captured)
                SendMouse(ui::MouseEventType::Leave, ToDip(lastMouse_.x, lastMouse_.y));
            cursorKind_ = -1;
            break;
        default:
            break;
    }
}

// ---- worker messages -----------------------------------------------------------------------

void MainWindow::DrainWorkerMessages() {
    // Cleared before draining: a post that lands while we drain pushes a fresh wake-up.
    wakePending_ = false;
    // Each message is offered to the handlers in turn until one returns true, and each handler is
    // tested because a wake-up may come before it exists. Update messages are taken without asking
    // for a redraw here.
    while (auto m = Queue().TryTake()) {
        if (dialogs_ && dialogs_->Handle(*m)) {
            Invalidate();
            continue;
        }
        if (update_ && update_->Handle(*m)) continue;
        if (desktop_ && desktop_->Handle(*m)) {
            Invalidate();
            continue;
        }
        if (dispatch_ && dispatch_->Handle(*m)) Invalidate();
    }
}

// ---- geometry ------------------------------------------------------------------------------

double MainWindow::Now() const {
    // Seconds from an arbitrary start, so only differences between two calls mean anything. The
    // counter's frequency is fixed while the program runs and is read once.
    static const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / frequency;
}

WindowRect MainWindow::CurrentRect() const {
    WindowRect r;
    SDL_GetWindowPosition(window_, &r.x, &r.y);
    SDL_GetWindowSize(window_, &r.w, &r.h);
    return r;
}

WindowRect MainWindow::WorkArea() const {
    // SDL returns a negative index on error; the first display is used then.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    SDL_Rect r{};
    // Prefers the area without panels and docks, falls back to the whole display, and gives an
    // empty rectangle if both fail.
    if (SDL_GetDisplayUsableBounds(display, &r) != 0 && SDL_GetDisplayBounds(display, &r) != 0) {
        return {0, 0, 0, 0};
    }
    return {r.x, r.y, r.w, r.h};
}

// Takes dips and converts them as the placement in Create does, so the result depends on the scale
// at the time of the call.
void MainWindow::SetMinimumSize(float wDips, float hDips) {
    const float unitsPerDip = scale_ / pixelRatio_;
    SDL_SetWindowMinimumSize(window_, RoundToInt(wDips * unitsPerDip),
                             RoundToInt(hDips * unitsPerDip));
}

// Remembers the last ordinary position and size. Compact, maximized, minimized and full-screen
// states leave the stored rectangle alone, so it still describes the window as it was before them.
void MainWindow::NoteNormalRect() {
    if (!window_ || compactMode_) return;
    constexpr uint32_t kNotNormal =
        SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN;
    if ((SDL_GetWindowFlags(window_) & kNotNormal) != 0) return;
    const WindowRect r = CurrentRect();
    if (r.w > 0 && r.h > 0) normalRect_ = r;
}

bool MainWindow::IsMaximized() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
}

// ---- destruction ---------------------------------------------------------------------------

void MainWindow::Destroy() {
    // Several events can ask for the end, such as a quit following a close; only the first does
    // the work.
    if (destroyed_) return;
    destroyed_ = true;
    // Workers first, so that nothing posts into the queue while it is emptied.
    // The desktop helpers are process-wide: they stop with the window, not with this object.
    StopDesktopTasks();
    // The return value is the number of messages that were still queued and had to be freed.
    const size_t freed = StopWorkers();
    if (freed > 0) Log(app::kLogDebug, "남은 작업 메시지 %zu개 해제", freed);
    // From here on the queue's wake-up and RequestClose read 0 and push nothing.
    wakeEvent_ = 0;
    closeEvent_ = 0;
    if (captureHeld_) {
        SDL_CaptureMouse(SDL_FALSE);
        captureHeld_ = false;
    }
    // Only hidden: the window and its renderer live until the destructor, so handlers still on the
    // stack keep valid pointers.
    if (window_) SDL_HideWindow(window_);
}

// Runs from Destroy and again from the destructor, so each part must bear being stopped twice. The
// services go last because the parts stopped before them may still post into the queue the
// services own.
size_t MainWindow::StopWorkers() {
    if (update_) update_->Stop();
    if (dialogs_) dialogs_->Stop();
    if (playback_) playback_->Shutdown();
    return services_.Stop();
}

// Repeats the stopping done by Destroy, since the object may also go without it, for example after
// Create failed.
MainWindow::~MainWindow() {
    StopDesktopTasks();  // a pending reveal posts into the queue
    StopWorkers();
    wakeEvent_ = 0;
    closeEvent_ = 0;
    // The updater holds pointers to the services' queue and to the window, so it goes before both.
    update_.reset();
    commands_.reset();
    dialogs_.reset();
    playback_.reset();
    // The services go before the editor screen (the importer points at its editor and media
    // sources) and before the renderer (the picture store releases its images).
    services_.Release();
    dispatch_.reset();
    editorScreen_.reset();
    // Drops the callbacks that capture this object, along with any pointer to a widget that went
    // with the screen.
    uiContext_ = ui::UIContext{};
    renderer_.reset();
    for (SDL_Cursor*& c : cursors_) {
        if (c) SDL_FreeCursor(c);
        c = nullptr;
    }
    // SDL needs this order: a texture belongs to its renderer and the renderer to its window, and
    // all of them must go before SDL_Quit.
    if (texture_) SDL_DestroyTexture(texture_);
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    sdlRenderer_ = nullptr;
    window_ = nullptr;
    if (sdlStarted_) SDL_Quit();
}

}  // namespace zx::platform
