#pragma once
// Saving and opening project files on disk for the editor: the file work, logging and status
// messages around WriteProject and ReadProject. The main window adds the dialogs and its own
// bookkeeping around these. UI thread only.
#include <string>

#include "core/editor_state.h"

namespace zx::core {

// Writes the live snapshot to `path` atomically. On success logs the save, and
// ProjectSaved(stem of path, path) renames the project and clears `modified`. On failure
// shows "저장 실패 — 경로/권한을 확인하세요"; the project and any file at `path` stay as they
// were. Returns whether the file was written.
bool SaveProjectToFile(EditorState& state, const std::string& path);

// Reads and parses `path`. On success the snapshot takes the file's stem as its name and
// `path` as its path, and LoadDocument installs it. On failure the model is untouched and the
// status message says why ("프로젝트 파일을 열 수 없습니다", or "프로젝트 열기 실패 — " and the
// parser's error). Returns whether the project was replaced.
bool OpenProjectFromFile(EditorState& state, const std::string& path);

}  // namespace zx::core
