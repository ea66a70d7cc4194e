#include "app/window/worker_dispatch.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/base/log.h"
#include "core/editor_state.h"
#include "core/text_table.h"
#include "media/keyframe_scanner.h"
#include "media/media_probe.h"

namespace zx::platform {

bool WorkerDispatch::Handle(app::Message& m) {
    switch (m.kind) {
        case app::kMsgProbeResult:
            return HandleProbeResult(m);
        case app::kMsgKeyframes:
            HandleKeyframes(m);
            return false;
        case app::kMsgThumbTile:
            if (hooks_.thumbTile) hooks_.thumbTile(m);
            return true;
        case app::kMsgPreviewFrame:
            if (hooks_.previewFrame) hooks_.previewFrame(m);
            return true;
        case app::kMsgExportProgress: {
            const auto* report = m.payload.As<exporting::ProgressReport>();
            LogProgress(static_cast<int>(m.wParam), report);
            if (hooks_.exportProgress) hooks_.exportProgress(static_cast<int>(m.wParam), report);
            return true;
        }
        case app::kMsgExportLog:
            if (const auto* line = m.payload.As<std::string>(); line && hooks_.exportLog) {
                hooks_.exportLog(*line);
            }
            return true;
        case app::kMsgExportDone:
            HandleExportDone(m);
            return true;
        case app::kMsgExportAnalysis:
            // Only the latest analysis counts; without an engine none does.
            if (const auto* a = m.payload.As<exporting::AnalysisResult>();
                a && hooks_.exportGeneration && a->generation == hooks_.exportGeneration() &&
                hooks_.exportAnalysis) {
                hooks_.exportAnalysis(*a);
            }
            return true;
        default:
            Log(app::kLogDebug, "알 수 없는 작업 메시지 %d 무시", m.kind);
            return false;
    }
}

void WorkerDispatch::LogProgress(int permille, const exporting::ProgressReport* report) {
    // Integer division truncates toward zero, so from the initial -1 the first line comes at
    // 100 per mille.
    if (permille / 100 == lastLoggedPermille_ / 100) return;
    lastLoggedPermille_ = permille;
    Log(app::kLogInfo, "내보내기 진행 %d.%d%% (구간 %d/%d, tl=%.2fs)", permille / 10, permille % 10,
        report ? report->segmentIndex + 1 : 0, report ? report->segmentCount : 0,
        report ? report->timelinePos : -1.0);
}

void WorkerDispatch::HandleExportDone(app::Message& m) {
    ResetProgressLog();
    const auto* r = m.payload.As<exporting::ExportResult>();
    if (!r) return;
    const bool dialogTookIt = hooks_.exportDone && hooks_.exportDone(*r);
    // The flag is read now: the progress dialog edits it while the job runs.
    if (r->ok && hooks_.soundOnComplete && *hooks_.soundOnComplete && hooks_.completionSound) {
        hooks_.completionSound();
    }
    if (dialogTookIt || !hooks_.editor) return;
    core::EditorState& ed = *hooks_.editor;
    if (r->canceled) {
        ed.SetStatus(core::Tr("내보내기가 중단되었습니다"));
    } else if (r->ok) {
        ed.SetStatus(std::string(core::Tr("출력 완료 — ")) + std::to_string(r->outputs.size()) +
                     std::string(core::Tr("개 파일 생성됨")));
    } else if (!r->reason.empty()) {
        ed.SetStatus(std::string(core::Tr("내보내기 실패 — ")) + r->reason);
    } else {
        ed.SetStatus(core::Tr("내보내기 실패 — 로그를 확인하세요"));
    }
}

bool WorkerDispatch::HandleProbeResult(app::Message& m) {
    auto* r = m.payload.As<media::ProbeResult>();
    if (!r || !hooks_.editor) return false;
    const int id = static_cast<int>(m.wParam);
    // A result of an earlier registration of this id (an undo, a redo or a project open came
    // in between) belongs to another file, or to none.
    if (hooks_.isCurrentProbe && !hooks_.isCurrentProbe(id, r->registration)) return false;
    core::EditorState& ed = *hooks_.editor;
    const core::MediaItem* entry = ed.FindMedia(id);
    if (!r->ok && entry && !entry->analyzing) {
        // An entry that came with its facts (a project whose file is missing now) stays in the
        // library with its ranges and clips; only a file being imported is dropped.
        Log(app::kLogWarn, "프로브 실패 — 항목 유지 (id=%d): %s", id, entry->path.c_str());
        if (hooks_.refreshSource) hooks_.refreshSource(id);
        if (hooks_.applyPendingCommandLine) hooks_.applyPendingCommandLine(id);
        return true;
    }
    ed.ApplyAnalysis(id, r->ok, r->duration, r->width, r->height, r->fps);
    if (r->ok) {
        if (hooks_.setThumbDuration) hooks_.setThumbDuration(id, r->duration);
        if (hooks_.refreshSource) hooks_.refreshSource(id);
        const core::MediaItem* item = ed.FindMedia(id);
        if (item && r->width > 0 && hooks_.requestKeyframes) {
            hooks_.requestKeyframes(id, item->path);
        }
        if (hooks_.putTile) {
            for (size_t i = 0; i < r->tiles.size(); ++i) {
                hooks_.putTile(id, static_cast<int>(i), std::move(r->tiles[i]));
            }
        }
    } else if (hooks_.refreshSource) {
        hooks_.refreshSource(id);
    }
    if (hooks_.applyPendingCommandLine) hooks_.applyPendingCommandLine(id);
    return true;
}

void WorkerDispatch::HandleKeyframes(app::Message& m) {
    auto* list = m.payload.As<media::KeyframeList>();
    if (!list || !hooks_.editor) return;
    core::MediaItem* item = hooks_.editor->FindMedia(static_cast<int>(m.wParam));
    // The id may have been given to another file since the scan started.
    if (!item || item->path != list->path) return;
    std::sort(list->times.begin(), list->times.end());
    item->keyframes = std::move(list->times);
}

}  // namespace zx::platform
