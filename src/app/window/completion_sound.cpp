// The desktop's "complete" event sound for a finished export, through libcanberra when the
// system has it (loaded at run time, so it is no build or package dependency); without it the
// export ends silently.
#include "app/window/completion_sound.h"

#include <dlfcn.h>

#include <cstdint>

#include "app/base/log.h"

namespace zx::platform {
namespace {

// libcanberra's C interface, the three calls used here.
using CaContextCreate = int (*)(void** context);
using CaContextPlay = int (*)(void* context, uint32_t id, ...);
using CaContextDestroy = int (*)(void* context);

}  // namespace

CompletionSound::~CompletionSound() {
    if (context_ && destroy_) reinterpret_cast<CaContextDestroy>(destroy_)(context_);
    if (library_) dlclose(library_);
}

void CompletionSound::Play() {
    if (!tried_) {
        tried_ = true;
        library_ = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library_) {
            Log(app::kLogDebug, "libcanberra 없음 — 완료음 생략");
            return;
        }
        auto create = reinterpret_cast<CaContextCreate>(dlsym(library_, "ca_context_create"));
        play_ = dlsym(library_, "ca_context_play");
        destroy_ = dlsym(library_, "ca_context_destroy");
        if (!create || !play_ || !destroy_ || create(&context_) != 0) {
            Log(app::kLogWarn, "libcanberra 초기화 실패 — 완료음 생략");
            context_ = nullptr;
            return;
        }
    }
    if (!context_) return;
    const int rc = reinterpret_cast<CaContextPlay>(play_)(
        context_, 0, "event.id", "complete", "event.description", "Export complete", nullptr);
    if (rc != 0) Log(app::kLogDebug, "완료음 재생 실패 (%d)", rc);
}

}  // namespace zx::platform
