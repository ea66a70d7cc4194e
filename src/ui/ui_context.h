#pragma once
// UIContext: the one bundle of services and callbacks through which every widget reaches the
// rest of the application. Exactly one exists; the main window owns it, fills its callbacks and
// passes it by reference to every widget; the editor screen completes it (editor, showModal,
// closeModal, mediaSources).
//
// Any callback may be empty, and every caller tests it before calling: an empty callback makes
// the calling operation do nothing. Strings are UTF-8. UI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/widget.h"

namespace zx::core {
class EditorState;
struct ExportSettings;
enum class ExportControl : std::uint8_t;
}  // namespace zx::core

namespace zx::media {
class IMediaSource;
}  // namespace zx::media

namespace zx::ui {

// Open media sources by media id; owned by the editor screen.
using MediaSourceMap = std::map<int, std::unique_ptr<media::IMediaSource>>;

struct UIContext {
    // Request one repaint; may be called often (requests merge).
    std::function<void()> invalidate;
    // Seconds from a monotonic high-resolution counter; all UI timing goes through it, so tests
    // can drive tooltips and fades with a fake clock.
    std::function<double()> now;
    // Non-null: route every mouse event to that widget and capture the system mouse. Null:
    // release the capture (only if this window holds it). The implementation stores the
    // widget in `captured`.
    std::function<void(Widget*)> setCapture;
    // Show that cursor at once (drags, where it must change before the next cursor query).
    std::function<void(Cursor)> setCursor;
    std::function<void(WindowCommand)> windowCommand;
    bool maximized = false;      // true while the main window is maximised
    bool active = true;          // true while the main window is the active window
    Widget* captured = nullptr;  // the widget that holds the capture, set through setCapture

    core::EditorState* editor = nullptr;  // owned by the editor screen
    // Make the widget the modal; the root owns it from then on.
    std::function<void(std::unique_ptr<Widget>)> showModal;
    // Ask the root to close the current modal (retired after the current event).
    std::function<void()> closeModal;
    MediaSourceMap* mediaSources = nullptr;  // may be null: callers test it

    // Multi-select open dialog for media. The dialog answers later: `done` runs on the UI
    // thread with the chosen paths (empty when cancelled).
    std::function<void(std::function<void(std::vector<std::string>)> done)> pickMediaFiles;
    std::function<void(const std::vector<std::string>&)> importFiles;
    // Folder picker for the export folder; `done` runs later with the folder ("" when
    // cancelled).
    std::function<void(std::function<void(std::string)> done)> pickExportFolder;
    std::function<void(const core::ExportSettings&)> startExport;
    std::function<void(const std::string&)> openFolder;
    // Start the background analysis of the export items the editor screen holds.
    std::function<void()> analyzeExportItems;
    // Pause, resume or stop the running export.
    std::function<void(core::ExportControl)> controlExport;
    // Show the file selected in the file manager.
    std::function<void(const std::string&)> revealInExplorer;
    // Open the file with its associated program.
    std::function<void(const std::string&)> openFile;
    // The export folder to use when none is chosen.
    std::function<std::string()> defaultExportFolder;
    // Remember that the welcome guide must not open again.
    std::function<void()> hideWelcomeGuide;
    // A stored setting; empty when absent.
    std::function<std::string(const std::string& name)> readSetting;
    std::function<void(const std::string& name, const std::string& value)> writeSetting;
    // A user-initiated update check.
    std::function<void()> checkForUpdates;
    // Delete every stored setting and reset the UI language to the system default.
    std::function<void()> resetSettings;
    // Open a URL or document with the desktop's handler.
    std::function<void(const std::string&)> openUrl;
};

// The few calls nearly every widget makes, with the empty-callback rule applied.
inline void Invalidate(UIContext& c) {
    if (c.invalidate) c.invalidate();
}
inline double Now(const UIContext& c) {
    return c.now ? c.now() : 0.0;
}
inline void SetCapture(UIContext& c, Widget* w) {
    if (c.setCapture) c.setCapture(w);
}
inline void SetCursor(UIContext& c, Cursor cursor) {
    if (c.setCursor) c.setCursor(cursor);
}

}  // namespace zx::ui
