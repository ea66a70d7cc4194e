#include "app/window/desktop_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <gio/gio.h>

#include "app/base/log.h"

extern char** environ;

namespace zx::platform {

std::vector<std::string> XdgOpenArgv(const std::string& target) {
    if (!target.empty() && target[0] == '-') return {"xdg-open", "./" + target};
    return {"xdg-open", target};
}

bool OpenWithDesktop(const std::string& target) {
    if (target.empty()) return false;
    std::vector<std::string> args = XdgOpenArgv(target);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: closing the application does not take the opened program with it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log(app::kLogWarn, "xdg-open 실행 실패 (%s): %s", std::strerror(rc), target.c_str());
        return false;
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::string RevealFallbackFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

// True when the file manager took the request.
bool ShowItemsOverDbus(const std::string& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        Log(app::kLogDebug, "파일 URI 변환 실패: %s", error ? error->message : "?");
        if (error) g_error_free(error);
        return false;
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    bool ok = false;
    if (bus) {
        const gchar* uris[] = {uri, nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        ok = reply != nullptr;
        if (reply) g_variant_unref(reply);
        g_object_unref(bus);
    }
    if (!ok) Log(app::kLogDebug, "FileManager1.ShowItems 실패: %s", error ? error->message : "?");
    if (error) g_error_free(error);
    g_free(uri);
    return ok;
}

}  // namespace

void RevealInFileManager(const std::string& path, void (*done)(int rc, void* user), void* user) {
    // The bus call may wait for the file manager to start: never on the caller's thread.
    std::thread([path, done, user] {
        int rc = 2;
        if (!path.empty() && ShowItemsOverDbus(path)) {
            rc = 0;
        } else if (!path.empty() && OpenWithDesktop(RevealFallbackFolder(path))) {
            rc = 1;
        }
        Log(app::kLogInfo, "탐색기에서 파일 선택: %s (rc=%d)", path.c_str(), rc);
        if (done) done(rc, user);
    }).detach();
}

}  // namespace zx::platform
