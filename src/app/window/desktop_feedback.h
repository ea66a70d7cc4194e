#pragma once
// The buttons that open something on the desktop (an export's folder or file, a file shown in
// its folder, the product's web page) with a status message when the desktop has nothing to
// open it with: xdg-open missing, and for a file to be shown in its folder no file manager on
// the session bus either. Without it the click does nothing visible and only the log knows.
// UI thread, except that a reveal's failure is posted to the worker queue by the desktop's
// background thread and arrives through Handle.
#include <string_view>

#include "app/base/message_queue.h"
#include "ui/ui_context.h"

namespace zx::platform {

class DesktopFeedback {
  public:
    // `queue` carries a reveal's failure back; the window stops the desktop's background work
    // (StopDesktopTasks) before the queue closes.
    explicit DesktopFeedback(app::MessageQueue* queue) : queue_(queue) {}

    // Installs openFolder, openFile, openUrl and revealInExplorer; the messages go to
    // `ctx.editor` as it is when they are shown.
    void Install(ui::UIContext& ctx);
    // A reveal's failure: shows its message. False for messages of other kinds.
    bool Handle(const app::Message& m);

    // The Korean keys of the messages, for a folder (also a file shown in its folder), a file
    // and a web page.
    static constexpr std::string_view kFolderFailed =
        "폴더를 열 수 없습니다 — xdg-utils(xdg-open)를 설치하세요";
    static constexpr std::string_view kFileFailed =
        "파일을 열 수 없습니다 — xdg-utils(xdg-open)를 설치하세요";
    static constexpr std::string_view kPageFailed =
        "웹 페이지를 열 수 없습니다 — xdg-utils(xdg-open)를 설치하세요";

  private:
    void Show(std::string_view korean);

    app::MessageQueue* queue_;
    ui::UIContext* ctx_ = nullptr;
};

}  // namespace zx::platform
