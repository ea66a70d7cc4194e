#pragma once
// MainWindow: the one top-level window and the owner of everything that lives for the whole
// run: the SDL window with its renderer and streaming texture (the display resources), the
// CairoRenderer every frame is painted with, the UIContext, the EditorScreen with its editor
// model, the worker message queue and the services that post into it.
//
// The window is borderless and draws its own chrome: SDL's hit-test callback answers caption
// drags and resize edges from ClassifyHit; SDL events become MouseEvent/KeyEvent values here
// and nowhere else. Frames are drawn on demand (an invalidate, an expose, a resize) and follow
// each other only while the editor animates; the event loop sleeps in SDL_WaitEvent otherwise.
// Worker results arrive through `Queue()`; each post pushes one wake-up event into SDL's queue
// (at most one outstanding), and the loop drains the queue on the UI thread.
//
// Threads: everything runs on the UI thread except Queue().Post and RequestClose, which any
// thread may call.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/message_queue.h"
#include "app/window/app_commands.h"
#include "app/window/app_services.h"
#include "app/window/completion_sound.h"
#include "app/window/file_dialogs.h"
#include "app/window/hit_test.h"
#include "app/window/window_geometry.h"
#include "app/window/worker_dispatch.h"
#include "gfx/cairo_renderer.h"
#include "gfx/text_warmup.h"
#include "ui/editor_screen.h"
#include "ui/ui_context.h"

// SDL's types stay out of this header, so including it does not bring in SDL.
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;
union SDL_Event;
struct SDL_WindowEvent;
struct SDL_MouseMotionEvent;
struct SDL_MouseButtonEvent;
struct SDL_MouseWheelEvent;
struct SDL_KeyboardEvent;
struct SDL_TextInputEvent;
struct SDL_DropEvent;

namespace zx::ui {
class TitleBarWidget;
}

namespace zx::platform {

class WindowPlayback;
class WindowUpdate;
class DesktopFeedback;

// ---- the window --------------------------------------------------------------------------

class MainWindow {
  public:
    MainWindow();
    // Releases whatever was created, also after a failed Create.
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates and shows the window with everything it owns. Logs the cause and returns false
    // on failure (no display, no renderer).
    bool Create();
    // The command line after entry 0 (only called with at least one argument).
    void HandleCommandLine(int argc, char** argv);
    // Runs the event loop until the window is destroyed; returns the exit code (0).
    int Run();
    // Handles the events already queued and draws a frame when one is due; never waits.
    // For callers that drive the window themselves (tests).
    void ProcessEvents();
    // True once the window was closed (the workers are stopped and the queue is closed).
    bool Destroyed() const { return destroyed_; }
    // Frames presented so far.
    uint64_t FramesDrawn() const { return framesDrawn_; }
    // The cursor shown: a ui::Cursor value, or one of the resize cursors below; -1 before any.
    int CursorShown() const { return cursorKind_; }

    enum : int {
        kCursorArrow = 0,  // the ui::Cursor values come first
        kCursorSizeNWSE = 5,
        kCursorSizeNESW = 6,
        kCursorSizeNS = 7,
        kCursorSizeWE = 8,
        kCursorCount = 9,
    };

    // Asks the window to close as the close command does. Any thread; before Create or after
    // the loop ended it does nothing.
    void RequestClose();

    app::MessageQueue& Queue() { return services_.Queue(); }
    AppServices& Services() { return services_; }
    ui::EditorScreen* Screen() { return editorScreen_.get(); }
    gfx::CairoRenderer* Renderer() { return renderer_.get(); }
    SDL_Window* Handle() { return window_; }
    // The application commands (project save and open, dialogs, import, export start).
    AppCommands* Commands() { return commands_.get(); }
    FileDialogs* Dialogs() { return dialogs_.get(); }
    // The preview's graph, synchronisation and video layer; null before Create.
    WindowPlayback* Playback() { return playback_.get(); }
    // Whether the platform's text input (and the input method) is on, and where the candidate
    // window was placed (window units).
    bool TextInputOn() const { return textInputOn_; }
    WindowRect TextInputArea() const { return textInputArea_; }

  private:
    struct Placement {
        bool valid = false;
        bool maximized = false;
        WindowRect rect;
    };

    // Creation steps.
    bool CreateDisplayResources();
    bool CreateTexture();
    void InstallWindowCallbacks();
    // SDL's hit test, which answers caption drags and resize edges on a left press.
    void InstallHitTest();
    void InstallServiceCallbacks();
    // The application commands and their dialogs (sdl_main_window_commands.cpp).
    void InstallCommands();
    // While a file dialog is open the editor takes no input.
    bool InputHeld(const SDL_Event& e) const;
    void UpdateScale();

    // Events.
    void Step(bool wait);
    void HandleEvent(const SDL_Event& e);
    void HandleWindowEvent(const SDL_WindowEvent& e);
    void HandleMouseMotion(const SDL_MouseMotionEvent& e);
    void HandleMouseButton(const SDL_MouseButtonEvent& e);
    void HandleWheel(const SDL_MouseWheelEvent& e);
    // A left press on the caption; true when it completes a double click.
    bool CaptionPress(ui::Pt windowPoint);
    void HandleKey(const SDL_KeyboardEvent& e);
    void HandleText(const SDL_TextInputEvent& e);
    // The input method's composition, for the focused text field.
    void HandleTextEditing(const char* text, int cursor);
    // Text input on exactly while a text field has the focus, with the candidate window there.
    void SyncTextInput();
    void HandleDrop(const SDL_DropEvent& e);
    void FinishDrop();
    void DrainWorkerMessages();
    void CaptureLost();
    void SendMouse(ui::MouseEventType type, ui::Pt dip, float wheelX = 0, float wheelY = 0);
    void SetMaxButtonState(bool hover, bool pressed);
    // The title bar panel when it is the real one (it answers the hit test with zone codes).
    ui::TitleBarWidget* TitleBar() const;

    // Geometry.
    ui::Pt ToDip(float windowX, float windowY) const;
    HitTestQuery MakeHitQuery(ui::Pt windowPoint) const;
    HitArea HitAt(ui::Pt windowPoint) const;
    void ApplyCursor(int kind);
    void UpdateCursor(ui::Pt windowPoint);
    // Xft.dpi of the X display the window is on; 0 elsewhere (Wayland, no resource set).
    static float ReadXftDpi(SDL_Window* window);
    WindowRect CurrentRect() const;
    WindowRect WorkArea() const;
    void SetMinimumSize(float wDips, float hDips);
    void NoteNormalRect();
    bool IsMaximized() const;

    // Frames.
    void OnResize();
    void Render();
    void UpdateCompactMode();
    bool Animating();
    bool RecreateDevice();
    void Destroy();
    // The one stop order of every background worker, for Destroy and the destructor: the file
    // dialogs, the playback, then the services (AppServices::Stop, which closes the queue).
    // Returns the messages freed.
    size_t StopWorkers();

    void Invalidate() { frameWanted_ = true; }
    double Now() const;

    // ---- members, released in the destructor in the order that keeps every user ahead of
    // what it uses ----
    SDL_Window* window_ = nullptr;
    float scale_ = 1;       // pixels per DIP
    float pixelRatio_ = 1;  // drawable pixels per window unit
    bool ready_ = false;    // set once the renderer exists; resizes wait for it
    bool maxButtonHover_ = false;
    bool maxButtonPressed_ = false;
    int cursorKind_ = -1;
    double lastFrameTime_ = 0;
    double lastPresentTime_ = 0;
    double minFrameInterval_ = 0;
    bool frameWanted_ = false;
    bool firstFrameLogged_ = false;
    uint64_t framesDrawn_ = 0;
    bool destroyed_ = false;
    bool sdlStarted_ = false;
    bool textInputOn_ = true;  // SDL starts with text input on
    WindowRect textInputArea_{};

    // Display resources.
    SDL_Renderer* sdlRenderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureW_ = 0;
    int textureH_ = 0;
    SDL_Cursor* cursors_[kCursorCount] = {};

    // Started first in Create: the fonts and the first screen's texts are made on its worker
    // while SDL starts and the window is made; the renderer waits for them at its first text.
    std::unique_ptr<gfx::TextWarmup> textWarmup_;
    std::unique_ptr<gfx::CairoRenderer> renderer_;
    ui::UIContext uiContext_;
    std::unique_ptr<ui::EditorScreen> editorScreen_;
    bool captureHeld_ = false;  // this window holds the system mouse capture
    ui::Pt lastMouse_{};        // window units
    double lastCaptionPress_ = -1;
    ui::Pt lastCaptionPoint_{};
    bool captionDoubleClick_ = false;   // the hit test let the second press of a pair through
    bool captionPressCounted_ = false;  // ... or a first press it already counted

    bool compactMode_ = false;
    Placement savedPlacement_;
    // The last geometry of the window while it was neither maximised, minimised nor compact:
    // what a restore brings back. A restore is carried out by the window manager later, so
    // the window's size right after asking for it is still the maximised one.
    WindowRect normalRect_;

    std::vector<std::string> dropPaths_;
    bool dropOpen_ = false;

    // The services and the worker message queue they post into (the queue outlives them).
    AppServices services_;
    std::atomic<uint32_t> wakeEvent_{0};   // SDL event type of a worker wake-up, 0 before init
    std::atomic<uint32_t> closeEvent_{0};  // SDL event type of a close request
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> closeRequested_{false};  // a close asked for before the loop could see it
    CompletionSound completionSound_;
    std::unique_ptr<WorkerDispatch> dispatch_;
    std::unique_ptr<FileDialogs> dialogs_;
    std::unique_ptr<AppCommands> commands_;
    std::function<ui::Rect()> pictureRect_;  // the player's, from InstallEditorPanels
    std::function<void(bool)> videoCovers_;  // ... and whether the video layer covers it
    std::unique_ptr<WindowPlayback> playback_;
    std::unique_ptr<WindowUpdate> update_;
    std::unique_ptr<DesktopFeedback> desktop_;
};

}  // namespace zx::platform
