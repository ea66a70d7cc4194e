/*
 * Carries a project between the editor state and disk in two steps each way: saving serialises
 * state.doc and then writes the text, opening reads the text and then parses it. A step that fails
 * sets a status message and returns false before the state's document is replaced.
 */
#include "core/project_file.h"

#include <sys/stat.h>

#include <utility>

#include "app/base/file_util.h"
#include "app/base/log.h"
#include "app/base/text_util.h"
#include "core/project_reader.h"
#include "core/project_writer.h"
#include "core/text_table.h"

namespace zx::core {

bool SaveProjectToFile(EditorState& state, const std::string& path) {
    std::string text = WriteProject(state.doc);
    if (!app::WriteFileAtomic(path, text)) {
        state.SetStatus(Tr("저장 실패 — 경로/권한을 확인하세요"));
        return false;
    }
    app::Log(app::kLogInfo, "프로젝트 저장: %s (%zu바이트)", path.c_str(), text.size());
    state.ProjectSaved(app::PathStem(path), path);
    return true;
}

bool OpenProjectFromFile(EditorState& state, const std::string& path) {
    std::string text;
    if (!app::ReadWholeFile(path, text)) {
        // ReadWholeFile only reports that it failed, so stat tells an oversized regular file apart
        // from the other failures.
        struct stat st {};
        const bool tooLarge = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                              static_cast<unsigned long long>(st.st_size) > app::kMaxReadFileSize;
        if (tooLarge) {
            state.SetStatus(std::string(Tr("프로젝트 열기 실패 — ")) +
                            std::string(Tr(kProjectTooLarge)));
        } else {
            state.SetStatus(Tr("프로젝트 파일을 열 수 없습니다"));
        }
        return false;
    }
    EditorSnapshot snapshot;
    std::string error;
    if (!ReadProject(text, snapshot, error)) {
        app::Log(app::kLogWarn, "프로젝트 파싱 실패: %s — %s", path.c_str(), error.c_str());
        std::string message(Tr("프로젝트 열기 실패 — "));
        message += Tr(error);
        state.SetStatus(message);
        return false;
    }
    // The file's stem replaces any projectName the text held, so a renamed file opens under its
    // new name.
    snapshot.projectName = app::PathStem(path);
    snapshot.projectPath = path;
    app::Log(app::kLogInfo, "프로젝트 열기: %s (미디어 %zu, 클립 %zu)", path.c_str(),
             snapshot.media.size(), snapshot.clips.size());
    state.LoadDocument(std::move(snapshot));
    return true;
}

}  // namespace zx::core
