/*
 * Carries the update check's questions from its own thread to the user and brings the answers
 * back. The showBox hook tries a desktop dialog program first; failing that, it posts a BoxRequest
 * to the message queue and waits on a future. Handle, on the UI thread, shows SDL's box and
 * fulfils the promise. The UI thread must therefore keep handling messages while a check runs, or
 * abort the check through Stop.
 */
#include "app/window/window_update.h"

#include <SDL.h>

#include <chrono>
#include <future>

#include "app/base/log.h"
#include "app/window/desktop_open.h"
#include "app/window/message_box_programs.h"
#include "core/text_table.h"

namespace zx::platform {
namespace {

// A box on its way to the UI thread; the check waits on the answer.
struct BoxRequest {
    update::UpdateBox box;
    // Shared, because the waiting hook may give up on abort while the message is still queued;
    // Handle can then still set a value that nobody reads.
    std::shared_ptr<std::promise<bool>> answer;
};

}  // namespace

WindowUpdate::WindowUpdate(app::MessageQueue* queue, SDL_Window* window)
    : queue_(queue), window_(window) {
    update::UpdateHooks hooks;
    // Captures the queue pointer rather than `this`; the queue must outlive the check.
    hooks.showBox = [queue](const update::UpdateBox& box, const std::atomic<bool>& abort) {
        // The desktop's dialog program first, on the check's own thread: SDL's box on the UI
        // thread is the fallback, its text drawn with fonts that may lack Hangul.
        const BoxLabels labels{std::string(core::Tr("예")), std::string(core::Tr("아니요")),
                               std::string(core::Tr("확인"))};
        const BoxAnswer shown = ShowBoxWithProgram(box, labels, abort);
        // Only Unavailable leads on to SDL's box; any other answer is final, and just Yes counts
        // as true.
        if (shown != BoxAnswer::Unavailable) return shown == BoxAnswer::Yes;
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> result = answer->get_future();
        // A refused post means no one will answer, so it counts as No at once.
        if (!queue->Post(app::kMsgUpdateBox, 0, BoxRequest{box, answer})) return false;
        // Waits in slices of 100 ms so that an abort is noticed. Stop joins the check on the UI
        // thread, the same thread that would have to answer, so an unbounded wait would lock both.
        // A message that is never handled also ends only by abort, since `answer` here keeps the
        // promise alive.
        while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            if (abort.load()) return false;
        }
        return result.get();
    };
    hooks.openPackage = [](const std::string& path) { return OpenWithDesktop(path); };
    hooks.startProgram = [](const std::vector<std::string>& argv) {
        return StartDesktopProgram(argv);
    };
    check_ = std::make_unique<update::UpdateCheck>(std::move(hooks));
}

WindowUpdate::~WindowUpdate() {
    Stop();
}

void WindowUpdate::StartAutomatic() {
    if (update::AutoCheckEnabled()) check_->Start(true, "A");
}

void WindowUpdate::StartByUser() {
    check_->Start(false, "U");
}

void WindowUpdate::Stop() {
    if (check_) check_->Stop();
}

bool WindowUpdate::Handle(app::Message& m) {
    if (m.kind != app::kMsgUpdateBox) return false;
    BoxRequest* request = m.payload.As<BoxRequest>();
    // A message of this kind is consumed even when its payload is not a BoxRequest.
    if (!request) return true;
    const update::UpdateBox& box = request->box;
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (box.kind == update::BoxKind::Warning) flags = SDL_MESSAGEBOX_WARNING;
    if (box.kind == update::BoxKind::Error) flags = SDL_MESSAGEBOX_ERROR;
    const std::string yes(core::Tr("예"));
    const std::string no(core::Tr("아니요"));
    const std::string ok(core::Tr("확인"));
    SDL_MessageBoxButtonData question[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, yes.c_str()},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, no.c_str()},
    };
    // Return and Escape both press the one button, whose id 1 is reported as true.
    SDL_MessageBoxButtonData single[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1,
         ok.c_str()},
    };
    const bool asks = box.kind == update::BoxKind::Question;
    const SDL_MessageBoxData data{flags,
                                  window_,
                                  box.caption.c_str(),
                                  box.text.c_str(),
                                  asks ? 2 : 1,
                                  asks ? question : single,
                                  nullptr};
    int button = 0;
    // Blocks the UI thread until the box is closed.
    if (SDL_ShowMessageBox(&data, &button) != 0) {
        app::Log(app::kLogWarn, "UpdateCheck: 메시지 상자 실패 (%s)", SDL_GetError());
        button = 0;
    }
    // Closing the box without a button, or a failure to show it, gives an id other than 1 and so
    // No. A promise takes one value and throws on a second, so each request must be handled once.
    request->answer->set_value(button == 1);
    return true;
}

}  // namespace zx::platform
