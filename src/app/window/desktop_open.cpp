#include "app/window/desktop_open.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <gio/gio.h>

#include "app/base/log.h"
#include "app/base/subprocess.h"

namespace zx::platform {

std::vector<std::string> XdgOpenArgv(const std::string& target) {
    if (!target.empty() && target[0] == '-') return {"xdg-open", "./" + target};
    return {"xdg-open", target};
}

namespace {

// The owner of this file's background threads (the reapers of started programs and the
// file-manager calls): it joins them, at the latest when the program ends. A stop makes the
// reapers give up waiting (a program that outlives us is reaped by the system then) and
// cancels a pending bus call.
class DesktopTasks {
  public:
    static DesktopTasks& Get() {
        static DesktopTasks tasks;
        return tasks;
    }
    ~DesktopTasks() { Stop(); }

    void Start(std::function<void()> work) {
        std::lock_guard<std::mutex> hold(lock_);
        // Threads that have finished are joined here, so the list stays short.
        for (auto it = tasks_.begin(); it != tasks_.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = tasks_.erase(it);
            } else {
                ++it;
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        tasks_.push_back({std::thread([work = std::move(work), done] {
                              work();
                              done->store(true);
                          }),
                          done});
    }

    void Stop() {
        stopping_.store(true);
        g_cancellable_cancel(cancel_);
        std::vector<Task> tasks;
        {
            std::lock_guard<std::mutex> hold(lock_);
            tasks.swap(tasks_);
        }
        for (Task& t : tasks) t.thread.join();
        stopping_.store(false);
        g_object_unref(cancel_);
        cancel_ = g_cancellable_new();
    }

    bool Stopping() const { return stopping_.load(); }
    GCancellable* Cancellable() const { return cancel_; }

  private:
    DesktopTasks() : cancel_(g_cancellable_new()) {}
    struct Task {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex lock_;  // guards tasks_
    std::vector<Task> tasks_;
    std::atomic<bool> stopping_{false};
    GCancellable* cancel_;  // replaced only by Stop, after every task was joined
};

}  // namespace

bool OpenWithDesktop(const std::string& target) {
    if (target.empty()) return false;
    return StartDesktopProgram(XdgOpenArgv(target));
}

bool StartDesktopProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    app::SpawnOptions options;
    options.detached = true;  // closing the application does not take the started program along
    int error = 0;
    const pid_t pid = app::SpawnProcess(argv, options, &error);
    if (pid < 0) {
        Log(app::kLogWarn, "%s 실행 실패 (%s): %s", argv[0].c_str(), std::strerror(error),
            argv.size() > 1 ? argv.back().c_str() : "");
        return false;
    }
    DesktopTasks::Get().Start([pid] {
        DesktopTasks& tasks = DesktopTasks::Get();
        int status = 0;
        while (!tasks.Stopping()) {
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno != EINTR)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    return true;
}

void StopDesktopTasks() {
    DesktopTasks::Get().Stop();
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
    GDBusConnection* bus =
        g_bus_get_sync(G_BUS_TYPE_SESSION, DesktopTasks::Get().Cancellable(), &error);
    bool ok = false;
    if (bus) {
        const gchar* uris[] = {uri, nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, DesktopTasks::Get().Cancellable(), &error);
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
    DesktopTasks::Get().Start([path, done, user] {
        int rc = 2;
        if (!path.empty() && ShowItemsOverDbus(path)) {
            rc = 0;
        } else if (!path.empty() && OpenWithDesktop(RevealFallbackFolder(path))) {
            rc = 1;
        }
        Log(app::kLogInfo, "탐색기에서 파일 선택: %s (rc=%d)", path.c_str(), rc);
        if (done) done(rc, user);
    });
}

}  // namespace zx::platform
