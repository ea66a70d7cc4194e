// The editor screen's export hooks: the timeline's and the selection's export requests open
// the setup dialog, and the analysis of its items reaches it here.
#include <utility>

#include "core/text_table.h"
#include "ui/editor_screen.h"
#include "ui/export_setup_modal.h"

namespace zx::ui {

void EditorScreen::InstallExportHooks() {
    editor_.onOpenExport = [this] {
        std::vector<core::ExportItem> items = exporting::BuildTimelineItems(editor_.doc);
        if (items.empty()) {
            editor_.SetStatus(core::Tr("내보낼 수 있는 구간이 없습니다"));
            return;
        }
        OpenExportSetup(std::move(items));
    };
    editor_.onExportSelection = [this] {
        std::vector<core::ExportItem> items = exporting::BuildRangeItems(editor_.doc);
        if (items.empty()) {
            editor_.SetStatus(core::Tr("먼저 구간을 지정하세요"));
            return;
        }
        OpenExportSetup(std::move(items));
    };
}

void EditorScreen::OpenExportSetup(std::vector<core::ExportItem> items) {
    if (editor_.doc.playMode != core::PlayMode::Stopped) {
        editor_.doc.playMode = core::PlayMode::Stopped;
        if (editor_.onChanged) editor_.onChanged();
    }
    exportItems_ = std::move(items);
    if (exportSettings_.outputDir.empty() && ctx->defaultExportFolder) {
        exportSettings_.outputDir = ctx->defaultExportFolder();
    }
    auto dialog = std::make_unique<ExportSetupModal>(*ctx, exportSettings_, exportItems_);
    setupDialog_ = dialog.get();
    ShowModal(std::move(dialog));
    if (ctx->analyzeExportItems) ctx->analyzeExportItems();
}

ExportSetupModal* EditorScreen::SetupDialog() const {
    // The remembered pointer is only compared, never followed, until the slot confirms that
    // the open modal is that very dialog.
    auto* open = dynamic_cast<ExportSetupModal*>(ActiveModal());
    return open && open == setupDialog_ ? open : nullptr;
}

bool EditorScreen::DeliverExportAnalysis(std::vector<std::uint8_t> onKeyframe,
                                         std::vector<std::string> videoCodecNames,
                                         std::vector<std::string> audioCodecNames) {
    ExportSetupModal* dialog = SetupDialog();
    if (!dialog) return false;
    dialog->DeliverAnalysis(std::move(onKeyframe), std::move(videoCodecNames),
                            std::move(audioCodecNames));
    return true;
}

}  // namespace zx::ui
