/*
 * Defines libmpv's C functions as thin wrappers, so the program calls them as usual without being
 * linked to the library. The first call makes Library open the shared object; Symbol then looks
 * the wanted name up in it, and each wrapper keeps the resulting pointer in a static of its own. A
 * null pointer makes the wrapper return a fixed fallback or do nothing.
 */
#include "playback/mpv_library.h"

#include <dlfcn.h>
#include <mpv/client.h>
#include <mpv/render.h>

#include <string>

#include "app/base/log.h"

namespace zx::playback {
namespace {

void* Library() {
    // A local static is initialised once even when threads race for it. A null handle is kept too,
    // so a failed load is neither retried nor logged again.
    static void* const handle = [] {
        // The upper 16 bits of the version macro are the major number: 0x20001 (2.1) gives 2,
        // hence libmpv.so.2. The name follows the headers compiled against, so the signatures
        // match.
        const std::string name = "libmpv.so." + std::to_string(MPV_CLIENT_API_VERSION >> 16);
        // RTLD_NOW makes unresolved symbols fail here, where it can be logged, rather than in a
        // later call. RTLD_LOCAL keeps the library's symbols from resolving references in
        // libraries loaded afterwards.
        void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            // dlerror clears its message when read, so it is read once and kept; it may be null.
            const char* why = dlerror();
            app::Log(app::kLogError, "PlaybackGraph: %s 로드 실패 (%s)", name.c_str(),
                     why ? why : "?");
        }
        return h;
    }();
    return handle;
}

template <class F>
F Symbol(const char* name) {
    void* h = Library();
    // The lookup goes through the library's own handle: a search of the global scope could find
    // the wrapper of the same name and make it call itself. Null means no library or no such
    // function in it.
    return h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}

}  // namespace

bool MpvLibraryAvailable() {
    return Library() != nullptr;
}

}  // namespace zx::playback

// The functions themselves. Each looks its target up once.
#define ZX_MPV_TARGET(name) \
    static const auto target = zx::playback::Symbol<decltype(&::name)>(#name)

extern "C" {

unsigned long mpv_client_api_version(void) {
    ZX_MPV_TARGET(mpv_client_api_version);
    return target ? target() : 0;
}

const char* mpv_error_string(int error) {
    ZX_MPV_TARGET(mpv_error_string);
    // A literal, like libmpv's own error strings: the caller must not free it.
    return target ? target(error) : "libmpv unavailable";
}

void mpv_free(void* data) {
    // Memory from libmpv has to go back to libmpv's own free function, so this never falls back to
    // free().
    ZX_MPV_TARGET(mpv_free);
    if (target) target(data);
}

mpv_handle* mpv_create(void) {
    ZX_MPV_TARGET(mpv_create);
    return target ? target() : nullptr;
}

int mpv_initialize(mpv_handle* ctx) {
    ZX_MPV_TARGET(mpv_initialize);
    // The error code is negative, so a caller's rc < 0 test catches it like an error from the
    // library.
    return target ? target(ctx) : MPV_ERROR_UNINITIALIZED;
}

void mpv_terminate_destroy(mpv_handle* ctx) {
    ZX_MPV_TARGET(mpv_terminate_destroy);
    if (target) target(ctx);
}

int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
    ZX_MPV_TARGET(mpv_set_option_string);
    return target ? target(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command(mpv_handle* ctx, const char** args) {
    ZX_MPV_TARGET(mpv_command);
    return target ? target(ctx, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
    ZX_MPV_TARGET(mpv_set_property);
    return target ? target(ctx, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data) {
    ZX_MPV_TARGET(mpv_set_property_string);
    return target ? target(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
    ZX_MPV_TARGET(mpv_get_property);
    // On the fallback, data stays unwritten; callers must test the result before using it.
    return target ? target(ctx, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

char* mpv_get_property_string(mpv_handle* ctx, const char* name) {
    ZX_MPV_TARGET(mpv_get_property_string);
    return target ? target(ctx, name) : nullptr;
}

int mpv_command_async(mpv_handle* ctx, uint64_t reply_userdata, const char** args) {
    ZX_MPV_TARGET(mpv_command_async);
    return target ? target(ctx, reply_userdata, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_async(mpv_handle* ctx, uint64_t reply_userdata, const char* name,
                           mpv_format format, void* data) {
    ZX_MPV_TARGET(mpv_set_property_async);
    return target ? target(ctx, reply_userdata, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_get_property_async(mpv_handle* ctx, uint64_t reply_userdata, const char* name,
                           mpv_format format) {
    ZX_MPV_TARGET(mpv_get_property_async);
    return target ? target(ctx, reply_userdata, name, format) : MPV_ERROR_UNINITIALIZED;
}

int mpv_observe_property(mpv_handle* mpv, uint64_t reply_userdata, const char* name,
                         mpv_format format) {
    ZX_MPV_TARGET(mpv_observe_property);
    return target ? target(mpv, reply_userdata, name, format) : MPV_ERROR_UNINITIALIZED;
}

int mpv_request_log_messages(mpv_handle* ctx, const char* min_level) {
    ZX_MPV_TARGET(mpv_request_log_messages);
    return target ? target(ctx, min_level) : MPV_ERROR_UNINITIALIZED;
}

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) {
    ZX_MPV_TARGET(mpv_wait_event);
    // The real function returns an event even when there is none (MPV_EVENT_NONE), but the
    // fallback is null, so event loops must test the pointer first.
    return target ? target(ctx, timeout) : nullptr;
}

void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) {
    ZX_MPV_TARGET(mpv_set_wakeup_callback);
    if (target) target(ctx, cb, d);
}

int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params) {
    ZX_MPV_TARGET(mpv_render_context_create);
    // The fallback leaves *res untouched.
    return target ? target(res, mpv, params) : MPV_ERROR_UNINITIALIZED;
}

int mpv_render_context_get_info(mpv_render_context* ctx, mpv_render_param param) {
    ZX_MPV_TARGET(mpv_render_context_get_info);
    return target ? target(ctx, param) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback,
                                            void* callback_ctx) {
    ZX_MPV_TARGET(mpv_render_context_set_update_callback);
    if (target) target(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context* ctx) {
    ZX_MPV_TARGET(mpv_render_context_update);
    // With no bits set, MPV_RENDER_UPDATE_FRAME is clear and TryRender stops before it renders.
    return target ? target(ctx) : 0;
}

int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params) {
    ZX_MPV_TARGET(mpv_render_context_render);
    return target ? target(ctx, params) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_free(mpv_render_context* ctx) {
    ZX_MPV_TARGET(mpv_render_context_free);
    if (target) target(ctx);
}

}  // extern "C"
