#pragma once
// The widget base and the input records every widget sees. The tree is fixed and shallow: one
// root holds its panels as members and at most one modal; there is no child list, no z-order
// and no focus chain. Everything here lives on the UI thread.
//
// All coordinates are DIPs relative to the top-left corner of the main window's client area.
#include <cstdint>
#include <string>

#include "gfx/i_renderer.h"

namespace zx::ui {

struct UIContext;

// The renderer's geometry types are the UI's geometry types.
using gfx::Pt;
using gfx::Rect;

// Rect::Contains is the half-open hit test every widget uses (right and bottom edges outside).

enum class MouseEventType : uint8_t {
    LeftDown = 0,
    Move = 1,
    // Also synthesised when the system takes the mouse capture away mid-drag.
    LeftUp = 2,
    // The second press of a double click arrives as this instead of LeftDown.
    LeftDoubleClick = 3,
    RightDown = 4,
    Wheel = 5,
    // The pointer left the client area; the root also sends it to the panel it leaves.
    Leave = 6,
};

struct MouseEvent {
    MouseEventType type = MouseEventType::Move;
    Pt pos{};
    float wheelX = 0;  // notches (raw delta / 120); Wheel only
    float wheelY = 0;  // notches, positive away from the user; Wheel only
    bool shift = false;
    bool ctrl = false;
};

// Keys that produce events; every other key keeps the system's default handling. The main
// window maps the platform's key codes onto these.
enum class Key : uint8_t {
    Char = 0,  // a typed character (code point >= 32) in KeyEvent::ch; shift and ctrl false
    Space = 1,
    Enter = 2,
    Escape = 3,
    Tab = 4,
    Left = 5,
    Right = 6,
    Up = 7,
    Down = 8,
    Delete = 9,
    Backspace = 10,
    I = 11,
    O = 12,
    L = 13,
    S = 14,
    Z = 15,
    Y = 16,
    BracketLeft = 17,
    BracketRight = 18,
};

struct KeyEvent {
    Key key = Key::Char;
    bool shift = false;
    bool ctrl = false;
    uint32_t ch = 0;  // Unicode code point of a typed character; Char only
};

enum class Cursor : uint8_t {
    Arrow = 0,
    Hand = 1,
    SizeWE = 2,
    IBeam = 3,
    Cross = 4,
};

enum class WindowCommand : uint8_t {
    Minimize = 0,
    MaximizeRestore = 1,  // maximise, or restore when maximised
    Close = 2,            // a close request; the main window closes as usual (never asks)
};

// Abstract base of every UI element. Widgets are deleted through this type. A widget is never
// destroyed while one of its own handlers runs: the root retires modals and destroys them at a
// safe point afterwards.
class Widget {
  public:
    explicit Widget(UIContext& context) : ctx(&context) {}
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // Called by the owner right after it assigned `bounds`: computes the widget's own hit
    // rectangles and its children's bounds.
    virtual void Layout() {}
    // Draws inside `bounds`.
    virtual void Paint(gfx::IRenderer& r) = 0;
    // True when the event was consumed.
    virtual bool OnMouse(const MouseEvent& e) = 0;
    // True when the key was consumed.
    virtual bool OnKey(const KeyEvent&) { return false; }
    virtual Cursor CursorAt(Pt p) = 0;
    // UTF-8 tooltip text for that point; empty means none.
    virtual std::string TooltipAt(Pt) { return {}; }
    // True where a left press should move the main window as if on its caption.
    virtual bool IsDragArea(Pt) { return false; }
    // Asked of a modal: true makes the root give it the root's whole bounds and lay it out
    // again with the root; false keeps the bounds its creator gave it.
    virtual bool FillsScreen() { return false; }

    UIContext* const ctx;  // not owned
    Rect bounds{};         // all zero until the owner assigns it
};

}  // namespace zx::ui
