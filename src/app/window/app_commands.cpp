// Sections: dialog requests, installation, projects, media and folders, export start, the
// command line and its deferred actions.
#include "app/window/app_commands.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/base/export_folder.h"
#include "app/base/log.h"
#include "app/base/settings_store.h"
#include "app/base/text_util.h"
#include "core/editor_state.h"
#include "core/project_file.h"
#include "core/text_table.h"
#include "export/export_engine.h"
#include "media/ffprobe_probe.h"
#include "ui/editor_screen.h"
#include "ui/ui_context.h"

namespace zx::platform {

// ---- dialog requests -----------------------------------------------------------------------

namespace {

// Used for both the combined filter and the video-only filter in MediaOpenRequest, so a new
// extension is added once, here.
const std::vector<std::string> kVideoGlobs = {"*.mp4", "*.mov", "*.mkv", "*.avi", "*.webm",
                                              "*.m4v", "*.ts",  "*.mts", "*.m2ts"};
const std::vector<std::string> kAudioGlobs = {"*.m4a",  "*.mp3", "*.wav",  "*.aac",
                                              "*.flac", "*.ogg", "*.opus", "*.wma"};

DialogFilter ProjectFilter() {
    return {"졸벡스 프로젝트", {"*.zxp"}};
}

}  // namespace

DialogRequest ProjectSaveRequest(const std::string& projectName) {
    DialogRequest r;
    r.kind = DialogKind::SaveFile;
    r.title = "프로젝트 저장";
    r.filters = {ProjectFilter()};
    r.currentName = projectName + ".zxp";
    return r;
}

DialogRequest ProjectOpenRequest() {
    DialogRequest r;
    r.kind = DialogKind::OpenFiles;
    r.title = "프로젝트 열기";
    r.filters = {ProjectFilter()};
    return r;
}

DialogRequest MediaOpenRequest() {
    DialogRequest r;
    r.kind = DialogKind::OpenFiles;
    r.title = "미디어 가져오기";
    r.multiple = true;
    std::vector<std::string> all = kVideoGlobs;
    all.insert(all.end(), kAudioGlobs.begin(), kAudioGlobs.end());
    r.filters = {{"미디어 파일", all},
                 {"동영상 파일", kVideoGlobs},
                 {"오디오 파일", kAudioGlobs},
                 {"모든 파일", {"*"}}};
    return r;
}

DialogRequest ExportFolderRequest() {
    DialogRequest r;
    r.kind = DialogKind::PickFolder;
    r.title = "저장 폴더 선택";
    return r;
}

// Looks at the file name alone, so a dot in a folder does not count as an extension: "/a.b/take"
// becomes "/a.b/take.zxp". A leading dot does not count either, so ".draft" becomes ".draft.zxp".
// A name that already has some extension comes back unchanged, whatever that extension is.
std::string WithProjectExtension(const std::string& path) {
    const std::string name = app::PathFileName(path);
    const size_t dot = name.rfind('.');
    if (name.empty() || dot == std::string::npos || dot == 0) return path + ".zxp";
    return path;
}

// ---- installation --------------------------------------------------------------------------

AppCommands::AppCommands(CommandServices services) : s_(std::move(services)) {
    // These two hooks get defaults, which lets the code below call them without a check. The
    // dialog, import, parent window and export notification services stay optional and are tested
    // where they are used.
    if (!s_.lastVideoFrame) s_.lastVideoFrame = media::ProbeLastVideoFrameTime;
    if (!s_.defaultExportFolder) s_.defaultExportFolder = app::DefaultExportFolder;
}

// Dereferences the screen without a check, so it must be set before Install or any command that
// reaches the editor runs.
core::EditorState& AppCommands::Editor() {
    return s_.screen->Editor();
}

// The callbacks installed here capture this, so the object has to outlive the context, the editor
// and the dialog service for as long as they can call back.
void AppCommands::Install(ui::UIContext& ctx) {
    if (s_.dialogs) {
        s_.dialogs->SetNoBackendHandler([this] {
            Editor().SetStatus(
                core::Tr("파일 선택 창을 열 수 없습니다 — zenity 또는 kdialog를 설치하세요"));
        });
    }
    ctx.pickMediaFiles = [this](std::function<void(std::vector<std::string>)> done) {
        PickMediaFiles(std::move(done));
    };
    ctx.importFiles = [this](const std::vector<std::string>& paths) { ImportFiles(paths); };
    ctx.pickExportFolder = [this](std::function<void(std::string)> done) {
        PickExportFolder(std::move(done));
    };
    ctx.defaultExportFolder = [this] { return s_.defaultExportFolder(); };
    ctx.startExport = [this](const core::ExportSettings& settings) { StartExport(settings); };

    core::EditorState& ed = Editor();
    ed.onSaveProject = [this](bool saveAs) { SaveProjectFile(saveAs); };
    ed.onOpenProject = [this] { OpenProjectDialog(); };
    // The handler already installed is moved into the new lambda and runs first, so earlier
    // listeners keep working. Assigning without this step would silently drop them. Pruning comes
    // afterwards, and the document hook below follows the same pattern.
    auto removed = std::move(ed.onMediaRemoved);
    ed.onMediaRemoved = [this, removed = std::move(removed)](int id) {
        if (removed) removed(id);
        PrunePending();
    };
    auto replaced = std::move(ed.onDocumentReplaced);
    ed.onDocumentReplaced = [this, replaced = std::move(replaced)] {
        if (replaced) replaced();
        PrunePending();
    };
}

// ---- projects ------------------------------------------------------------------------------

void AppCommands::SaveProjectFile(bool saveAs) {
    const std::string path = Editor().doc.projectPath;
    // A plain save with a known path writes straight away; "save as" and a project that has no
    // path yet both go through the dialog.
    if (!saveAs && !path.empty()) {
        SaveProjectTo(path);
        return;
    }
    if (!s_.dialogs) {
        app::Log(app::kLogWarn, "파일 대화상자 없음 — 저장 취소");
        return;
    }
    DialogRequest r = ProjectSaveRequest(Editor().doc.projectName);
    if (s_.parentWindow) r.parentWindow = s_.parentWindow();
    // The write happens later, inside the callback, and an empty path list leaves the project
    // unsaved.
    s_.dialogs->Show(std::move(r), [this](DialogPaths paths) {
        if (!paths.empty()) SaveProjectTo(WithProjectExtension(paths.front()));
    });
}

bool AppCommands::SaveProjectTo(const std::string& path) {
    return core::SaveProjectToFile(Editor(), path);
}

void AppCommands::OpenProjectDialog() {
    if (!s_.dialogs) {
        app::Log(app::kLogWarn, "파일 대화상자 없음 — 열기 취소");
        return;
    }
    DialogRequest r = ProjectOpenRequest();
    if (s_.parentWindow) r.parentWindow = s_.parentWindow();
    s_.dialogs->Show(std::move(r), [this](DialogPaths paths) {
        if (!paths.empty()) OpenProjectFile(paths.front());
    });
}

bool AppCommands::OpenProjectFile(const std::string& path) {
    // A failed open returns before the reset, so work still pending for the current document is
    // kept.
    if (!core::OpenProjectFromFile(Editor(), path)) return false;
    // What the command line asked for belonged to the media of the replaced document.
    pending_.Reset();
    return true;
}

void AppCommands::OpenDropped(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // Only a lone project file is opened as a project. With several paths, the whole list goes to
    // the importer, even if a project is among them.
    if (paths.size() == 1 && app::HasProjectExtension(paths[0])) {
        OpenProjectFile(paths[0]);
    } else {
        ImportFiles(paths);
    }
}

// ---- media and folders ---------------------------------------------------------------------

std::vector<int> AppCommands::ImportFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return {};
    // The empty result also tells HandleCommandLine that nothing started, so it queues no deferred
    // work.
    if (!s_.importFiles) {
        app::Log(app::kLogWarn, "미디어 가져오기 없음 — 파일 %zu개 무시", paths.size());
        return {};
    }
    return s_.importFiles(paths);
}

void AppCommands::PickMediaFiles(std::function<void(std::vector<std::string>)> done) {
    DialogRequest r = MediaOpenRequest();
    if (s_.parentWindow) r.parentWindow = s_.parentWindow();
    // The callback is passed as a copy, because it is still needed here to answer with an empty
    // list when there is no dialog service or Show returns false.
    if (!s_.dialogs || !s_.dialogs->Show(std::move(r), done)) {
        if (done) done({});
    }
}

void AppCommands::PickExportFolder(std::function<void(std::string)> done) {
    DialogRequest r = ExportFolderRequest();
    if (s_.parentWindow) r.parentWindow = s_.parentWindow();
    // Shared by the dialog and the fallback below. The folder setting is written only for a
    // non-empty choice, so a dismissed dialog keeps the remembered one.
    auto finish = [done](DialogPaths paths) {
        std::string folder = paths.empty() ? std::string() : paths.front();
        if (!folder.empty()) app::WriteSetting("LastExportDir", folder);
        if (done) done(std::move(folder));
    };
    if (!s_.dialogs || !s_.dialogs->Show(std::move(r), finish)) finish({});
}

// ---- export start --------------------------------------------------------------------------

void AppCommands::StartExport(const core::ExportSettings& settings) {
    if (!s_.screen || !s_.engine) return;
    core::EditorState& ed = Editor();
    if (s_.engine->Running()) {
        ed.SetStatus(core::Tr("이미 내보내기가 진행 중입니다"));
        return;
    }
    // Items supplied by the screen take precedence; the timeline is turned into items only when
    // there are none.
    std::vector<core::ExportItem> items = s_.screen->ExportItems();
    if (items.empty()) items = exporting::BuildTimelineItems(ed.doc);
    if (items.empty()) {
        ed.SetStatus(core::Tr("내보낼 수 있는 구간이 없습니다"));
        return;
    }
    const std::string folder = exporting::PrepareOutputFolder(
        settings, items, [this] { return s_.defaultExportFolder(); });
    const std::vector<std::string> names = exporting::OutputNames(settings, items);
    // Runs before the result of Start is known, so it is also called for a start that is then
    // refused. The progress view opens only after success.
    if (s_.exportStarted) s_.exportStarted();
    if (s_.engine->Start(settings, items, folder, names)) {
        if (s_.openExportProgress) s_.openExportProgress(items, folder);
        app::Log(app::kLogInfo, "내보내기 시작: %s", folder.c_str());
        return;
    }
    const std::string& tool = s_.engine->MissingTool();
    if (!tool.empty()) {
        ed.SetStatus(
            tool + std::string(core::Tr(
                       " 을(를) 찾을 수 없습니다 — 프로그램 폴더 또는 ffmpeg 폴더에 넣어주세요")));
    } else {
        ed.SetStatus(core::Tr("내보내기를 시작할 수 없습니다"));
    }
}

// ---- the command line ----------------------------------------------------------------------

void AppCommands::HandleCommandLine(const CommandLine& c) {
    // Split and position options apply to freshly imported media, so for a project they are logged
    // and dropped.
    if (IsProjectCommandLine(c)) {
        if (c.splitMode != 0) {
            app::Log(app::kLogWarn, "--split/--interval 은 .zxp 프로젝트에 적용되지 않음 — 무시");
        }
        if (c.pos >= 0) app::Log(app::kLogWarn, "--pos 는 .zxp 프로젝트에 적용되지 않음 — 무시");
        OpenProjectFile(c.paths.front());
        return;
    }
    if (c.paths.empty()) {
        if (!c.optionMessage.empty()) Editor().SetStatus(c.optionMessage);
        return;
    }
    // Import returns the ids it has started, while the options need analysed media, so they are
    // parked in pending_ for ApplyPending. Split and position go to the first id only; the message
    // waits for all of them. With ids 5, 6 and 7, the split and the seek belong to 5.
    const std::vector<int> started = ImportFiles(c.paths);
    if (!started.empty()) {
        if (c.splitMode != 0) {
            pending_.splitMode = c.splitMode;
            pending_.splitValue = c.splitValue;
            pending_.splitMediaId = started.front();
        }
        if (c.pos >= 0) {
            pending_.pos = c.pos;
            pending_.posMediaId = started.front();
        }
        if (!c.optionMessage.empty()) {
            pending_.message = c.optionMessage;
            pending_.messageIds = started;
        }
    }
    const char* mode = c.splitMode == 1 ? "균등" : c.splitMode == 2 ? "간격" : "없음";
    app::Log(app::kLogInfo,
             "명령행 열기: 경로 %zu개, 가져오기 시작 %zu개, 나누기 %s(%.1f), 위치 %.3f",
             c.paths.size(), started.size(), mode, c.splitValue, c.pos);
}

// Handles the deferred work for one media id. Each of the three parts compares m with its own
// stored id and clears its request whether or not the media is ready, so a request is applied at
// most once and a failed import discards it. The split runs before the seek.
void AppCommands::ApplyPending(int m) {
    core::EditorState& ed = Editor();
    // A failed analysis removes the entry from the library.
    const core::MediaItem* item = ed.FindMedia(m);
    const bool ok = item && core::IsReady(*item);

    if (m == pending_.splitMediaId) {
        pending_.splitMediaId = -1;
        if (ok) {
            if (pending_.splitMode == 1) {
                // In equal mode the value is a number of parts, cut to a whole number (4.9 gives
                // 4); interval mode passes it on with its fraction.
                ed.SplitEqual(m, static_cast<int>(pending_.splitValue));
            } else if (pending_.splitMode == 2) {
                ed.SplitInterval(m, pending_.splitValue);
            }
        }
        pending_.splitMode = 0;
    }

    if (m == pending_.posMediaId) {
        pending_.posMediaId = -1;
        // Looked up again because the split goes through the editor and could leave the earlier
        // pointer stale. The same holds after SelectMedia below.
        item = ed.FindMedia(m);
        if (ok && item && item->dur > 0) {
            if (ed.doc.activeId != m) ed.SelectMedia(m);
            item = ed.FindMedia(m);
            const double dur = item->dur;
            double lastFrame = -1;
            // The probe runs only for media with a picture and a position in the last three
            // seconds: at a length of 60, 57.5 is probed and 57 is not. Otherwise lastFrame stays
            // -1, meaning unknown.
            if (item->w > 0 && pending_.pos > dur - 3)
                lastFrame = s_.lastVideoFrame(item->path, dur);
            // A rate of 1 or less is treated as unusable: media with a picture falls back to 30,
            // and media without one gets 0, which turns off the frame margin below.
            const double f = item->fps > 1 ? item->fps : (item->w > 0 ? 30.0 : 0.0);
            double target = pending_.pos;
            if (lastFrame >= 0) {
                // A target past the last frame lands half a frame before it: at 30 fps with the
                // last frame at 9.9, a request for 10 becomes about 9.883. Earlier targets are
                // untouched.
                if (lastFrame < target) target = lastFrame - 0.5 / (f > 1 ? f : 30.0);
            } else {
                double limit = dur;
                // With no probed frame, the limit is one and a half frames before the end: 10
                // seconds at 30 fps gives 9.95. Media without a picture may go up to its full
                // length.
                if (f > 1) limit = std::max(0.0, dur - 1.5 / f);
                target = std::min(target, limit);
            }
            // The half-frame step can go below zero when the last frame is at or near 0, hence the
            // clamp.
            ed.SeekSource(std::max(0.0, target));
            pending_.startAtPos = true;
            app::Log(
                app::kLogInfo,
                "명령행 --pos 적용 (id=%d): %.3f초 (요청 %.3f, 길이 %.3f, 영상 끝 프레임 %.3f)", m,
                ed.doc.sourcePos, pending_.pos, dur, lastFrame);
        }
        // Back to the value that means no position was requested.
        pending_.pos = -1;
    }

    auto it = std::find(pending_.messageIds.begin(), pending_.messageIds.end(), m);
    if (it != pending_.messageIds.end()) {
        pending_.messageIds.erase(it);
        // The message is held until the last awaited id arrives, so it appears once rather than
        // per file, and only if that last item is ready.
        if (pending_.messageIds.empty()) {
            if (ok) ed.SetStatus(pending_.message);
            pending_.message.clear();
        }
    }
}

// Forgets awaited ids that are no longer in the library; otherwise the list might never empty and
// the message would linger. When none remain, the message is discarded without being shown.
void AppCommands::PrunePending() {
    if (pending_.messageIds.empty()) return;
    core::EditorState& ed = Editor();
    std::erase_if(pending_.messageIds, [&ed](int id) { return ed.FindMedia(id) == nullptr; });
    if (pending_.messageIds.empty()) pending_.message.clear();
}

}  // namespace zx::platform
