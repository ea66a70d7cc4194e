// The main window's input: SDL events to MouseEvent/KeyEvent, capture, drops, hit test, cursors.
#include "app/window/sdl_main_window.h"

#include <SDL.h>

#include <cmath>

#include "app/base/log.h"
#include "app/base/text_util.h"
#include "app/window/key_map.h"
#include "core/project_file.h"
#include "ui/modal_host.h"
#include "ui/title_bar.h"

namespace zx::platform {
namespace {

// Two presses on the caption closer than this (seconds, window units) toggle maximise.
constexpr double kDoubleClickTime = 0.5;
constexpr float kDoubleClickSlop = 4;

}  // namespace

// ---- mouse and keys ------------------------------------------------------------------------

void MainWindow::SendMouse(ui::MouseEventType type, ui::Pt dip, float wheelX, float wheelY) {
    if (!editorScreen_) return;
    // The modifiers are those held now, when the event is handled, because SDL's mouse events
    // carry none.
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
    // Without this early return every mouse movement would ask for a frame, since
    // HandleMouseMotion calls here each time.
    if (hover == maxButtonHover_ && pressed == maxButtonPressed_) return;
    maxButtonHover_ = hover;
    maxButtonPressed_ = pressed;
    if (ui::TitleBarWidget* bar = TitleBar()) bar->SetMaximizeState(hover, pressed);
    Invalidate();
}

void MainWindow::HandleMouseMotion(const SDL_MouseMotionEvent& e) {
    lastMouse_ = {static_cast<float>(e.x), static_cast<float>(e.y)};
    // During a capture the pointer belongs to the holder, so dragging across the maximise button
    // does not light it up.
    if (!uiContext_.captured) {
        const bool overMax = HitAt(lastMouse_) == HitArea::MaximizeButton;
        // Leaving the button drops its pressed state for good: press, move off, move back and
        // release does nothing, because the release then finds maxButtonPressed_ false.
        SetMaxButtonState(overMax, overMax && maxButtonPressed_);
    }
    SendMouse(ui::MouseEventType::Move, ToDip(lastMouse_.x, lastMouse_.y));
    UpdateCursor(lastMouse_);
}

void MainWindow::HandleMouseButton(const SDL_MouseButtonEvent& e) {
    lastMouse_ = {static_cast<float>(e.x), static_cast<float>(e.y)};
    const ui::Pt dip = ToDip(lastMouse_.x, lastMouse_.y);
    // A captured pointer counts as client area wherever it is, so a drag released over the caption
    // or the maximise button still reaches its widget as LeftUp.
    const HitArea area = uiContext_.captured ? HitArea::Client : HitAt(lastMouse_);
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    if (e.button == SDL_BUTTON_LEFT) {
        if (area == HitArea::MaximizeButton) {
            if (down) {
                SetMaxButtonState(true, true);
            } else {
                // Read before the reset on the next line, which clears it. Only a release that
                // follows a press on the button toggles the window.
                const bool wasPressed = maxButtonPressed_;
                SetMaxButtonState(false, false);
                if (wasPressed) uiContext_.windowCommand(ui::WindowCommand::MaximizeRestore);
            }
            return;
        }
        // Nothing outside the client area is sent to the editor as a left press or release; resize
        // edges end here without any action.
        if (area != HitArea::Client) {
            // The second press of a caption double click comes here (the hit test let it
            // through); so do caption presses on backends without a hit test.
            if (down && area == HitArea::Caption) {
                // A press the hit test let through has been counted there already.
                const bool counted = captionPressCounted_;
                // The mark is valid for one press only, so it is cleared whether or not this press
                // toggles.
                captionPressCounted_ = false;
                // Calling CaptionPress again for a counted press would pair the press with itself:
                // recorded by the hit test at 10.00 s and seen here at 10.02 s, it would pass for
                // a double click. The order of the tests prevents that.
                if (captionDoubleClick_ || (!counted && CaptionPress(lastMouse_))) {
                    captionDoubleClick_ = false;
                    uiContext_.windowCommand(ui::WindowCommand::MaximizeRestore);
                }
            }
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
        // The client area reacts to the right press, the caption to the right release. A right
        // release in the client area is not passed on.
        if (area == HitArea::Client && down) {
            SendMouse(ui::MouseEventType::RightDown, dip);
        } else if (area == HitArea::Caption && !down && editorScreen_) {
            editorScreen_->OpenAppMenu(dip);
            Invalidate();
        }
    }
}

// Each physical press must come through here exactly once, either from the hit test or from
// HandleMouseButton, because the call records the press as well as testing it.
bool MainWindow::CaptionPress(ui::Pt windowPoint) {
    // The window manager moves the window; a quick second press on the caption maximises or
    // restores it, as a caption double click does on every desktop. That second press must not
    // start another move, or the window manager would end it with the old geometry.
    const double t = Now();
    // A negative time means no first press is waiting. The distance is tested per axis: after a
    // press at (100, 10), one at (104, 14) within 0.5 s completes the pair, while one at (105, 10)
    // starts a new one.
    if (lastCaptionPress_ >= 0 && t - lastCaptionPress_ <= kDoubleClickTime &&
        std::fabs(windowPoint.x - lastCaptionPoint_.x) <= kDoubleClickSlop &&
        std::fabs(windowPoint.y - lastCaptionPoint_.y) <= kDoubleClickSlop) {
        // Forgetting the pair makes a third quick press a first press again, so three clicks
        // toggle once and not twice.
        lastCaptionPress_ = -1;
        return true;
    }
    lastCaptionPress_ = t;
    lastCaptionPoint_ = windowPoint;
    return false;
}

void MainWindow::HandleWheel(const SDL_MouseWheelEvent& e) {
    float wx = e.preciseX;
    float wy = e.preciseY;
    // With a flipped direction SDL reports both axes with the opposite sign; negating them gives
    // the editor one convention.
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED) {
        wx = -wx;
        wy = -wy;
    }
    lastMouse_ = {static_cast<float>(e.mouseX), static_cast<float>(e.mouseY)};
    SendMouse(ui::MouseEventType::Wheel, ToDip(lastMouse_.x, lastMouse_.y), wx, wy);
}

void MainWindow::HandleKey(const SDL_KeyboardEvent& e) {
    if (!editorScreen_) return;
    // A key without a mapping yields an empty result and is dropped.
    if (const auto k = MapKeyDown(e.keysym)) editorScreen_->OnKey(*k);
}

void MainWindow::HandleText(const SDL_TextInputEvent& e) {
    if (!editorScreen_) return;
    // One text event can carry several characters, for example a committed composition, so it may
    // become several key events, sent in order.
    for (const ui::KeyEvent& k : MapTextInput(e.text)) editorScreen_->OnKey(k);
}

void MainWindow::HandleTextEditing(const char* text, int cursor) {
    if (!editorScreen_) return;
    const auto focus = editorScreen_->TextInputFocus();
    // A composition that arrives when no text field has the focus is dropped.
    if (!focus || !focus->field) return;
    focus->field->SetComposition(text ? text : "", cursor);
    Invalidate();
}

void MainWindow::SyncTextInput() {
    // A destroyed window counts as having no focus, so the branch below switches text input off.
    const auto focus = editorScreen_ && !destroyed_ ? editorScreen_->TextInputFocus()
                                                    : std::optional<ui::RootWidget::TextFocus>();
    if (!focus) {
        if (textInputOn_) SDL_StopTextInput();
        textInputOn_ = false;
        return;
    }
    // DIPs to window units: the inverse of ToDip.
    const float f = scale_ / pixelRatio_;
    // With scale_ 2 and pixelRatio_ 1 a field at DIP 100 lies at window unit 200; with both at 2
    // it lies at 100.
    const ui::Rect& r = focus->rect;
    const WindowRect area{
        static_cast<int>(std::lround(r.x * f)), static_cast<int>(std::lround(r.y * f)),
        static_cast<int>(std::lround(r.w * f)), static_cast<int>(std::lround(r.h * f))};
    // The comparison uses rounded window units, so a shift too small to change them makes no SDL
    // call.
    const bool moved = area.x != textInputArea_.x || area.y != textInputArea_.y ||
                       area.w != textInputArea_.w || area.h != textInputArea_.h;
    // The rectangle is set before text input starts, so the input method already knows the place
    // when it is switched on.
    if (moved || !textInputOn_) {
        SDL_Rect rect{area.x, area.y, area.w, area.h};
        SDL_SetTextInputRect(&rect);
        textInputArea_ = area;
    }
    if (!textInputOn_) SDL_StartTextInput();
    textInputOn_ = true;
}

void MainWindow::CaptureLost() {
    // The root clears `captured` and sends the holder its LeftUp.
    if (captureHeld_) {
        SDL_CaptureMouse(SDL_FALSE);
        captureHeld_ = false;
    }
    // No event brings a position here, so it is worked out from the desktop pointer and the
    // window's origin: pointer 700 and window 500 give 200. The result can be negative or lie
    // beyond the window.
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
    // Cleared only after OnCaptureLost, which still needs to know the holder; doing it here as
    // well covers the case without an editor screen.
    uiContext_.captured = nullptr;
}

// ---- drops ---------------------------------------------------------------------------------

void MainWindow::HandleDrop(const SDL_DropEvent& e) {
    switch (e.type) {
        case SDL_DROPBEGIN:
            // Discards paths left from a drop that never completed, so they do not join this one.
            dropPaths_.clear();
            dropOpen_ = true;
            break;
        case SDL_DROPFILE:
            // The path is copied, which allows the string to be freed at the end of the function.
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
    // Runs for every event type, so dropped text, which is otherwise ignored, is released too.
    if (e.file) SDL_free(e.file);
}

void MainWindow::FinishDrop() {
    dropOpen_ = false;
    // The list is taken out of the member before the commands run, and the clear puts the
    // moved-from vector into a known empty state for the next drop.
    std::vector<std::string> paths = std::move(dropPaths_);
    dropPaths_.clear();
    // A drop without files, such as dropped text, ends here.
    if (paths.empty() || !editorScreen_) return;
    Log(app::kLogInfo, "파일 드롭 %zu개", paths.size());
    if (commands_) commands_->OpenDropped(paths);
    Invalidate();
}

// ---- the hit test and cursors --------------------------------------------------------------

ui::Pt MainWindow::ToDip(float windowX, float windowY) const {
    // Window units to pixels, then pixels to DIPs: with pixelRatio_ 1 and scale_ 1.5, window unit
    // 300 becomes DIP 200.
    const float f = pixelRatio_ / scale_;
    return {windowX * f, windowY * f};
}

HitTestQuery MainWindow::MakeHitQuery(ui::Pt windowPoint) const {
    HitTestQuery q;
    // The query works in drawable pixels, like the texture size below, and not in the window units
    // SDL reports for the mouse.
    q.pixel = {windowPoint.x * pixelRatio_, windowPoint.y * pixelRatio_};
    q.scale = scale_;
    q.widthPx = textureW_;
    q.heightPx = textureH_;
    q.maximized = IsMaximized();
    q.borderPx = ResizeBorderPixels(scale_);
    q.compactMode = compactMode_;
    if (!editorScreen_) return q;
    ui::Widget* modal = editorScreen_->ActiveModal();
    // In compact mode the query describes only the dialog; the editor's title bar and panels are
    // left out because they are hidden.
    if (compactMode_) {
        if (auto* dialog = dynamic_cast<ui::ModalHost*>(modal)) {
            q.dialogOnTop = dialog->FillsScreen() && dialog->HidesEditor();
            q.dialogFrame = dialog->Frame();
            q.dialogButtons[0] = dialog->CloseButton();
            q.dialogButtons[1] = dialog->MinimizeButton();
            // The callbacks in this query hold raw widget pointers, so a query must be used at
            // once and not stored. HitAt builds a new one for each test.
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
        ui::Widget* panel = screen->PanelAt(p);
        return panel && panel->IsDragArea(p);
    };
    return q;
}

ui::TitleBarWidget* MainWindow::TitleBar() const {
    if (!editorScreen_) return nullptr;
    // Gives null when the slot is empty or holds another kind of widget; callers then go without
    // zone codes or button highlights.
    return dynamic_cast<ui::TitleBarWidget*>(editorScreen_->Panel(ui::PanelSlot::TitleBar));
}

HitArea MainWindow::HitAt(ui::Pt windowPoint) const {
    return ClassifyHit(MakeHitQuery(windowPoint));
}

void MainWindow::InstallHitTest() {
    // SDL takes a plain C function pointer, so the lambda captures nothing and receives the window
    // through the user data pointer.
    auto answer = [](SDL_Window*, const SDL_Point* p, void* self) -> SDL_HitTestResult {
        auto* w = static_cast<MainWindow*>(self);
        // During a capture the press must reach the widget that holds it, so no move or resize may
        // start.
        if (!w->ready_ || w->destroyed_ || w->uiContext_.captured) return SDL_HITTEST_NORMAL;
        // Called on a left press only.
        const ui::Pt point{static_cast<float>(p->x), static_cast<float>(p->y)};
        const HitArea area = w->HitAt(point);
        // The area is tested first, so only caption presses are recorded. A press that completes a
        // pair is handed on as a normal event, and HandleMouseButton toggles maximise when it sees
        // the flag.
        if (area == HitArea::Caption && w->CaptionPress(point)) {
            w->captionDoubleClick_ = true;
            return SDL_HITTEST_NORMAL;
        }
        // A busy UI thread may see the press only after its release: a move or resize the
        // window manager started now would hold the pointer until the next release and
        // swallow the next press (the second of a double click). The press stays a click.
        if ((SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0) {
            // CaptionPress above has already recorded this press. The mark tells HandleMouseButton
            // not to count it a second time; for other areas nothing was recorded.
            w->captionPressCounted_ = area == HitArea::Caption;
            return SDL_HITTEST_NORMAL;
        }
        switch (area) {
            case HitArea::Caption:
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
            // The client area and the maximise button get ordinary button events, which
            // HandleMouseButton deals with.
            default:
                return SDL_HITTEST_NORMAL;
        }
    };
    // A failure is only logged: caption presses then arrive as button events, and
    // HandleMouseButton still finds the double click.
    if (SDL_SetWindowHitTest(window_, answer, this) != 0) {
        Log(app::kLogWarn, "SDL_SetWindowHitTest 실패 (%s)", SDL_GetError());
    }
}

void MainWindow::ApplyCursor(int kind) {
    // Keeps the index inside the cursor tables; an unknown kind shows the arrow.
    if (kind < 0 || kind >= kCursorCount) kind = kCursorArrow;
    if (kind == cursorKind_) return;
    // The order must follow the kinds: entries 0 to 4 are the ui::Cursor values, 5 to 8 the
    // kCursorSize constants. The horizontal resize shape appears twice, at 2 and 8.
    static constexpr SDL_SystemCursor kSystem[kCursorCount] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_SIZENWSE,
        SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,    SDL_SYSTEM_CURSOR_SIZEWE,
    };
    // Each cursor is made at its first use and kept for later. If that fails, the old shape stays
    // but the kind is still recorded, so the next attempt comes only after a change to another
    // kind.
    if (!cursors_[kind]) cursors_[kind] = SDL_CreateSystemCursor(kSystem[kind]);
    if (cursors_[kind]) SDL_SetCursor(cursors_[kind]);
    cursorKind_ = kind;
}

void MainWindow::UpdateCursor(ui::Pt windowPoint) {
    // While a widget holds the capture it chooses the cursor itself (setCursor).
    if (uiContext_.captured || !editorScreen_) return;
    // The same classification decides what a press does, so the cursor shown matches the action.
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
            // Everywhere else the editor chooses, and it takes the position in DIPs.
            ApplyCursor(
                static_cast<int>(editorScreen_->CursorAt(ToDip(windowPoint.x, windowPoint.y))));
            break;
    }
}

}  // namespace zx::platform
