#pragma once
// Showing a window without waiting for ever on the window manager.
//
// SDL 2.26 on X11 shows a window by asking for the map once and then waiting, without a time
// limit, for the window's MapNotify. Under a window manager the request goes to the manager,
// and one that is itself starting can hold it: openbox 3.6 reads events into a queue of its
// own while it starts and then sleeps on the connection until the next event arrives, so a
// map requested in that moment waits for an unrelated event (the main window stayed unmapped,
// and the application blocked, until anything else reached the manager). A slow start hides
// this; a fast one meets it.
//
// Under X11 the window is therefore mapped here first: the request is repeated every 100 ms
// (a second request also wakes a manager that holds the first; a manager that has mapped the
// window ignores it) for at most `limitMs`. SDL_ShowWindow then finds the window mapped and
// does not wait. When the limit passes the window is left to the manager; SDL marks it shown
// when the map arrives, and its first expose asks for a frame. Other video drivers: plain
// SDL_ShowWindow.
//
// Threads: the UI thread (the one that made the window).
struct SDL_Window;

namespace zx::platform {

// Returns false when the window was not mapped within the limit (logged as a warning).
bool ShowWindowBounded(SDL_Window* window, int limitMs = 2000);

}  // namespace zx::platform
