#pragma once
// The window's side of the update check: it owns the check, shows the check's message boxes
// through the desktop's dialog program, or else on the UI thread (SDL's boxes belong to the
// window's thread), and hands downloaded packages to the desktop's opener. UI thread, but for the
// hooks the check calls on its own thread.
#include <memory>

#include "app/base/message_queue.h"
#include "update/update_check.h"

struct SDL_Window;

namespace zx::platform {

class WindowUpdate {
  public:
    WindowUpdate(app::MessageQueue* queue, SDL_Window* window);
    ~WindowUpdate();  // Stop()
    WindowUpdate(const WindowUpdate&) = delete;
    WindowUpdate& operator=(const WindowUpdate&) = delete;

    // The silent check at start-up, unless switched off by the AutoCheckUpdates setting.
    void StartAutomatic();
    // The user's check (the settings dialog's button).
    void StartByUser();
    // Aborts and joins a running check; a box still waiting for the UI thread is answered No.
    void Stop();
    // Shows a box the check asked for; false for any other message.
    bool Handle(app::Message& m);

  private:
    app::MessageQueue* queue_;
    SDL_Window* window_;
    std::unique_ptr<update::UpdateCheck> check_;
};

}  // namespace zx::platform
