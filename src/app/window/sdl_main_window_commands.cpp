// The main window's side of the application commands: creating them with the window's
// services, the command line, and holding editor input while a file dialog is open.
#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/base/log.h"
#include "app/window/sdl_main_window.h"
#include "export/export_engine.h"
#include "media/media_importer.h"

namespace zx::platform {
namespace {

// The portal's parent handle of an X11 window; Wayland would need an exported surface handle,
// so there the dialog comes without a parent.
std::string PortalParentOf(SDL_Window* window) {
    if (!window) return {};
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks the version the caller filled in and fails when it is left unset,
    // so this has to come before the call.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return {};
    if (info.subsystem != SDL_SYSWM_X11) return {};
    char buf[32];
    // The window id goes out in lower-case hex without a 0x prefix: id 0x3a00007 becomes
    // "x11:3a00007".
    std::snprintf(buf, sizeof buf, "x11:%lx", static_cast<unsigned long>(info.info.x11.window));
    return buf;
}

std::string CurrentFolder() {
    std::vector<char> buf(4096);
    // getcwd fails when the folder was removed or its path does not fit the buffer; the root then
    // still gives the command line an absolute base folder.
    if (::getcwd(buf.data(), buf.size()) == nullptr) return "/";
    return buf.data();
}

}  // namespace

void MainWindow::InstallCommands() {
    // The dialogs come first because the command services below take a raw pointer to them.
    dialogs_ = std::make_unique<FileDialogs>(&Queue());
    CommandServices s;
    s.screen = editorScreen_.get();
    s.engine = services_.Export();
    s.importFiles = [this](const std::vector<std::string>& paths) {
        // The importer is looked up on every call; with none, the caller gets an empty list.
        return services_.Importer() ? services_.Importer()->ImportPaths(paths) : std::vector<int>{};
    };
    s.dialogs = dialogs_.get();
    // Evaluated on each call, so the handle is that of the window as it is then.
    s.parentWindow = [this] { return PortalParentOf(window_); };
    s.exportStarted = [this] {
        if (dispatch_) dispatch_->ResetProgressLog();
    };
    s.openExportProgress = [this](const std::vector<core::ExportItem>& items,
                                  const std::string& folder) {
        editorScreen_->OpenExportProgress(items, folder);
    };
    commands_ = std::make_unique<AppCommands>(std::move(s));
    commands_->Install(uiContext_);
    if (dispatch_) {
        dispatch_->Hooks().applyPendingCommandLine = [this](int id) {
            if (commands_) commands_->ApplyPending(id);
        };
    }
}

void MainWindow::HandleCommandLine(int argc, char** argv) {
    if (!commands_) return;
    std::vector<std::string> args;
    // Entry 0 is skipped, and a null entry becomes an empty string because std::string must not be
    // built from null.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    commands_->HandleCommandLine(ParseCommandLine(args, CurrentFolder()));
    Invalidate();
}

bool MainWindow::InputHeld(const SDL_Event& e) const {
    if (!dialogs_ || !dialogs_->IsOpen()) return false;
    switch (e.type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPCOMPLETE:
            // SDL leaves the dropped string to the receiver. HandleDrop frees it for events it
            // handles; a held event is freed here, so ask only once per event.
            if ((e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) && e.drop.file) {
                SDL_free(e.drop.file);
            }
            return true;
        // Window, quit and worker wake-up events are not held back by an open dialog.
        default:
            return false;
    }
}

}  // namespace zx::platform
