/*
 * Defines the libcurl and libcrypto functions the program calls as forwarders to the real
 * libraries, which are opened at run time. On its first call a forwarder fills a static pointer
 * through Target, which gets the library handle from Open and looks the name up in it; later calls
 * use the pointer directly. If the library or the symbol is missing, the pointer stays null for
 * the rest of the process and the forwarder gives its fallback result.
 */
#include "update/net_library.h"

// Plain prototypes: the type-checking macros of curl.h would hide the definitions below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdarg>
#include <string>

#include "app/base/log.h"

namespace zx::update {
namespace {

enum Lib { kCurl, kCrypto };

// Lets ReleaseNetLibraries find out whether libcurl is loaded without calling Open, which would
// load it.
std::atomic<bool> g_curlOpened{false};

// Both handles are function-local statics, so each initialiser runs once even with concurrent
// callers, and a failed load is kept as null and not retried. The first call initialises both,
// whichever library is asked for.
void* Open(Lib lib) {
    static void* const curl = [] {
        void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* why = dlerror();
            app::Log(app::kLogError, "libcurl 로드 실패 (%s)", why ? why : "?");
            return h;
        }
        using Init = CURLcode (*)(long);
        // Runs inside the static's initialiser, so global initialisation has finished before a
        // caller can obtain the handle and reach another libcurl function.
        if (auto init = reinterpret_cast<Init>(dlsym(h, "curl_global_init"))) init(CURL_GLOBAL_ALL);
        g_curlOpened = true;
        return h;
    }();
    static void* const crypto = [] {
        // The major version comes from the headers used for the build, so the library loaded
        // matches the signatures compiled in: 3 gives "libcrypto.so.3".
        const std::string name = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);
        void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* why = dlerror();
            app::Log(app::kLogError, "%s 로드 실패 (%s)", name.c_str(), why ? why : "?");
        }
        return h;
    }();
    return lib == kCurl ? curl : crypto;
}

// dlsym searches the given handle, so it finds the library's function and not the forwarder of the
// same name in this program. F must be the exact function pointer type, as the cast checks
// nothing.
template <class F>
F Target(Lib lib, const char* name) {
    void* h = Open(lib);
    return h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}

}  // namespace

void ReleaseNetLibraries() {
    if (!g_curlOpened) return;
    using Cleanup = void (*)();
    if (auto cleanup = Target<Cleanup>(kCurl, "curl_global_cleanup")) cleanup();
}

}  // namespace zx::update

// The functions themselves; each looks its target up once.
#define ZX_NET(lib, ret, name, fallback, params, args)                                            \
    ret name params {                                                                             \
        static const auto target = zx::update::Target<decltype(&::name)>(zx::update::lib, #name); \
        return target ? target args : fallback;                                                   \
    }
// Needs no fallback value: without a target the call does nothing.
#define ZX_NET_VOID(lib, name, params, args)                                                      \
    void name params {                                                                            \
        static const auto target = zx::update::Target<decltype(&::name)>(zx::update::lib, #name); \
        if (target) target args;                                                                  \
    }

extern "C" {

// libcurl
ZX_NET(kCurl, CURL*, curl_easy_init, nullptr, (void), ())
ZX_NET(kCurl, CURLcode, curl_easy_perform, CURLE_FAILED_INIT, (CURL * curl), (curl))
ZX_NET_VOID(kCurl, curl_easy_cleanup, (CURL * curl), (curl))
ZX_NET(kCurl, const char*, curl_easy_strerror, "libcurl unavailable", (CURLcode code), (code))

// The value's type follows from the option's number range, as curl.h lays them out.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    static const auto target =
        zx::update::Target<decltype(&::curl_easy_setopt)>(zx::update::kCurl, "curl_easy_setopt");
    if (!target) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    // Variable arguments cannot be passed on as they are, so the value is read with its exact type
    // and handed over again. CURLOPT_TIMEOUT is 13 and is read as a long, CURLOPT_URL is 10002 and
    // is read as a pointer, CURLOPT_WRITEFUNCTION is 20011 and is read as a function pointer.
    // Callers must therefore write 1L, not 1, for a numeric option.
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = target(curl, option, va_arg(ap, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        rc = target(curl, option, va_arg(ap, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using Function = void (*)();
        rc = target(curl, option, va_arg(ap, Function));
    } else if (option < CURLOPTTYPE_BLOB) {
        rc = target(curl, option, va_arg(ap, curl_off_t));
    } else {
        rc = target(curl, option, va_arg(ap, void*));
    }
    va_end(ap);
    return rc;
}

// Every information item is read through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    static const auto target =
        zx::update::Target<decltype(&::curl_easy_getinfo)>(zx::update::kCurl, "curl_easy_getinfo");
    // The caller's variable is not written in this case and keeps its earlier value.
    if (!target) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    const CURLcode rc = target(curl, info, va_arg(ap, void*));
    va_end(ap);
    return rc;
}

// libcrypto
ZX_NET(kCrypto, EVP_MD_CTX*, EVP_MD_CTX_new, nullptr, (void), ())
ZX_NET_VOID(kCrypto, EVP_MD_CTX_free, (EVP_MD_CTX * ctx), (ctx))
ZX_NET(kCrypto, const EVP_MD*, EVP_sha256, nullptr, (void), ())
ZX_NET(kCrypto, int, EVP_DigestInit_ex, 0, (EVP_MD_CTX * ctx, const EVP_MD* type, ENGINE* impl),
       (ctx, type, impl))
ZX_NET(kCrypto, int, EVP_DigestUpdate, 0, (EVP_MD_CTX * ctx, const void* d, size_t cnt),
       (ctx, d, cnt))
ZX_NET(kCrypto, int, EVP_DigestFinal_ex, 0, (EVP_MD_CTX * ctx, unsigned char* md, unsigned int* s),
       (ctx, md, s))

}  // extern "C"
