#pragma once
// The window's icon, from the program's assets (icons/zolvex-128.png).
struct SDL_Window;

namespace zx::platform {

// Sets the icon window managers and task bars show; logs and leaves the default icon when the
// file is missing or unreadable. UI thread.
void SetWindowIcon(SDL_Window* window);

}  // namespace zx::platform
