/*
 * Turns failed desktop launches into a status line in the editor. The three open callbacks get the
 * result as a return value and report it at once. A reveal finishes on a background thread, so its
 * failure is posted to the queue and comes back through Handle.
 */
#include "app/window/desktop_feedback.h"

#include <string>

#include "app/window/desktop_open.h"
#include "core/editor_state.h"
#include "core/text_table.h"

namespace zx::platform {

void DesktopFeedback::Install(ui::UIContext& ctx) {
    ctx_ = &ctx;
    // The callbacks capture this object, so it must outlive every call made through the context.
    ctx.openFolder = [this](const std::string& path) {
        if (!OpenWithDesktop(path)) Show(kFolderFailed);
    };
    ctx.openFile = [this](const std::string& path) {
        if (!OpenWithDesktop(path)) Show(kFileFailed);
    };
    ctx.openUrl = [this](const std::string& url) {
        if (!OpenWithDesktop(url)) Show(kPageFailed);
    };
    ctx.revealInExplorer = [this](const std::string& path) {
        RevealInFileManager(
            path,
            [](int rc, void* queue) {
                // rc 2: neither the file manager nor xdg-open could be started.
                if (rc == 2)
                    static_cast<app::MessageQueue*>(queue)->Post(app::kMsgDesktopFailed, 0, 0);
            },
            queue_);
    };
}

bool DesktopFeedback::Handle(const app::Message& m) {
    if (m.kind != app::kMsgDesktopFailed) return false;
    Show(kFolderFailed);
    return true;
}

void DesktopFeedback::Show(std::string_view korean) {
    // Before Install, or while the context has no editor, the message is dropped.
    if (ctx_ && ctx_->editor) ctx_->editor->SetStatus(core::Tr(korean));
}

}  // namespace zx::platform
