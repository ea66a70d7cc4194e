#pragma once
// AppCommands: what the widgets' commands do on the application side. Project save and open
// (with their dialogs), the media and folder dialogs, media import from every source, the
// export folder and export start, and the command line with its actions that wait for the
// first analysis result.
//
// It reaches the window's services only through CommandServices, so it runs without a window
// (tests give it an editor screen, an export engine and dialogs of their own). Every
// operation runs on the UI thread; dialogs complete later, also on the UI thread, through the
// completion the operation passed to FileDialogs.
#include <functional>
#include <string>
#include <vector>

#include "app/window/command_line.h"
#include "app/window/file_dialogs.h"
#include "export/export_planning.h"
#include "export/export_settings.h"

namespace zx::core {
class EditorState;
}
namespace zx::exporting {
class ExportEngine;
}
namespace zx::ui {
class EditorScreen;
struct UIContext;
}  // namespace zx::ui

namespace zx::platform {

// Command-line actions waiting for an analysis result; all reset when a project is opened.
struct PendingCommandLine {
    int splitMode = 0;  // 1 equal parts, 2 interval
    double splitValue = 0;
    int splitMediaId = -1;
    double pos = -1;
    int posMediaId = -1;
    // Tells the playback hookup to open the player at the current source position.
    bool startAtPos = false;
    std::string message;  // option errors, shown once the awaited imports are analysed
    std::vector<int> messageIds;

    void Reset() { *this = PendingCommandLine{}; }
};

struct CommandServices {
    ui::EditorScreen* screen = nullptr;         // required
    exporting::ExportEngine* engine = nullptr;  // may be null: no export
    FileDialogs* dialogs = nullptr;             // may be null: every dialog is a cancel
    // The media import: the ids of the paths whose import started, in order. Empty: there is
    // no importer (paths are logged and dropped).
    std::function<std::vector<int>(const std::vector<std::string>& paths)> importFiles;
    // The time of the last video frame of a file, -1 when unknown (the --pos clamp).
    std::function<double(const std::string& path, double duration)> lastVideoFrame;
    // The portal's handle of the window dialogs belong to ("" when unknown).
    std::function<std::string()> parentWindow;
    // An export was started: progress logging begins again.
    std::function<void()> exportStarted;
    // Opens the export progress dialog for a started export.
    std::function<void(const std::vector<core::ExportItem>& items, const std::string& folder)>
        openExportProgress;
    // The export folder when none is chosen (default: app::DefaultExportFolder).
    std::function<std::string()> defaultExportFolder;
};

class AppCommands {
  public:
    explicit AppCommands(CommandServices services);

    // Fills the context's dialog, import and export callbacks and the editor's save and open
    // callbacks; chains onto onMediaRemoved and onDocumentReplaced (whatever was installed
    // there still runs first).
    void Install(ui::UIContext& ctx);

    // Save (to the project's path, or through the save dialog when there is none or `saveAs`).
    void SaveProjectFile(bool saveAs);
    // Writes the project to `path`; false (with the failure message shown) when it could not.
    bool SaveProjectTo(const std::string& path);
    // The open dialog, then OpenProjectFile with the chosen path.
    void OpenProjectDialog();
    // The one way a project is opened (open command, drops, command line): read and parse,
    // then the pending command-line actions are dropped and the document replaced. False with
    // the model untouched when the file could not be used.
    bool OpenProjectFile(const std::string& path);
    // Dropped files: one project file is opened, anything else is imported.
    void OpenDropped(const std::vector<std::string>& paths);
    std::vector<int> ImportFiles(const std::vector<std::string>& paths);

    void PickMediaFiles(std::function<void(std::vector<std::string>)> done);
    // The folder dialog; a chosen folder is remembered as "LastExportDir".
    void PickExportFolder(std::function<void(std::string)> done);
    void StartExport(const core::ExportSettings& settings);

    void HandleCommandLine(const CommandLine& c);
    // After the analysis result of `mediaId` was applied to the editor.
    void ApplyPending(int mediaId);
    // Keeps only the awaited ids still in the library; none left drops the message unseen.
    void PrunePending();

    PendingCommandLine& Pending() { return pending_; }
    // Wires in the media import (see CommandServices::importFiles).
    void SetImporter(std::function<std::vector<int>(const std::vector<std::string>&)> import) {
        s_.importFiles = std::move(import);
    }

  private:
    core::EditorState& Editor();

    CommandServices s_;
    PendingCommandLine pending_;
};

// The dialog requests the commands use.
DialogRequest ProjectSaveRequest(const std::string& projectName);
DialogRequest ProjectOpenRequest();
DialogRequest MediaOpenRequest();
DialogRequest ExportFolderRequest();
// A chosen save path without an extension gets ".zxp".
std::string WithProjectExtension(const std::string& path);

}  // namespace zx::platform
