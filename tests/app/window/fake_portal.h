/*
 * Lets a test run portal clients apart from the real desktop. The bus starts its daemon in its
 * constructor and signals it to end in its destructor; the portal connects to that address on a
 * thread of its own. Calls arriving there are recorded and queued, and a 10 ms timer on the same
 * thread answers the queue. The test thread shares the answer and the recorded calls with it under
 * a mutex, and steers holding and stopping through atomics. Declare the bus before the portal, so
 * that the portal disconnects while the daemon still runs, and check Ok() on both.
 */
#pragma once
// A private session bus (dbus-daemon with a config of its own) and a fake desktop portal on it
// that answers FileChooser.OpenFile and SaveFile the way the real one does: it returns the
// request object path made of the caller's unique name and handle token, then sends
// Request.Response on that path. It records every call; the answer can be held back.
#include <gio/gio.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace zx::test {

class PrivateBus {
  public:
    explicit PrivateBus(const TempDir& dir) {
        // The socket is created under the test's temporary directory, and own="*" lets the fake
        // portal claim its well-known name without further setup.
        WriteFile(dir / "bus.conf",
                  "<busconfig><type>session</type><listen>unix:dir=" + dir.path() +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                      "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        const ProgramResult r = RunProgram({"dbus-daemon", "--config-file=" + dir / "bus.conf",
                                            "--fork", "--print-address=1", "--print-pid=1"});
        if (r.exitCode != 0) return;
        // The daemon prints its address on the first line and its pid on the second:
        // "unix:path=/tmp/x\n4711\n" gives that path as the address and 4711 as the pid. With no
        // newline both members keep their defaults and Ok() is false.
        const size_t nl = r.out.find('\n');
        if (nl == std::string::npos) return;
        address_ = r.out.substr(0, nl);
        pid_ = std::atoi(r.out.c_str() + nl + 1);
    }
    ~PrivateBus() {
        // The guard matters: pid_ starts at -1, and kill(-1, ...) would signal every process the
        // user may signal.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    bool Ok() const { return !address_.empty() && pid_ > 0; }
    const std::string& Address() const { return address_; }

  private:
    std::string address_;
    int pid_ = -1;
};

class FakePortal {
  public:
    struct Call {
        std::string method;
        std::string parent;
        std::string title;
        bool multiple = false;
        bool directory = false;
        std::string currentName;
        std::vector<std::string> filterLabels;
        std::vector<std::vector<std::string>> filterPatterns;
    };

    explicit FakePortal(const std::string& address) {
        // Started in the body, not the initialiser list: thread_ is the first member, so a thread
        // started there could use the mutex and flags before they exist. The address is captured
        // by copy.
        thread_ = std::thread([this, address] { Run(address); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits until the portal owns its name, so a client started next finds it. failed_ ends
        // the wait early; after 10 seconds the constructor returns anyway and Ok() tells the
        // result.
        while (!ready_ && !failed_ && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~FakePortal() {
        // The portal thread sees the flag at its next tick and quits its own loop, so loop_ is
        // never touched from here.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool Ok() const { return ready_; }

    // The next answers: response 0 with these URIs, or 1 (cancelled) / 2 (other).
    void Answer(unsigned response, std::vector<std::string> uris) {
        std::lock_guard<std::mutex> lock(mutex_);
        response_ = response;
        uris_ = std::move(uris);
    }
    // While held, calls are still recorded and get their request path; only the Response signal
    // waits.
    void Hold(bool hold) { hold_ = hold; }
    std::vector<Call> Calls() {
        // Returns a copy, because the portal thread may append while the test reads.
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

  private:
    struct Pending {
        std::string sender;
        std::string path;
    };

    // GDBus checks incoming calls against this description, so OnCall can unpack its three
    // arguments without testing their types.
    static constexpr const char* kXml =
        "<node><interface name='org.freedesktop.portal.FileChooser'>"
        "<method name='OpenFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
        "<method name='SaveFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
        "</interface></node>";

    static void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                       const gchar* method, GVariant* params, GDBusMethodInvocation* inv,
                       gpointer user) {
        auto* self = static_cast<FakePortal*>(user);
        const gchar* parent = nullptr;
        const gchar* title = nullptr;
        GVariant* options = nullptr;
        // The two strings point into params, while options is a new reference that has to be
        // released below.
        g_variant_get(params, "(&s&s@a{sv})", &parent, &title, &options);
        Call c;
        c.method = method;
        c.parent = parent;
        c.title = title;
        gboolean b = FALSE;
        // A missing key or one of another type makes the lookup fail, and the field keeps its
        // default.
        if (g_variant_lookup(options, "multiple", "b", &b)) c.multiple = b;
        if (g_variant_lookup(options, "directory", "b", &b)) c.directory = b;
        const gchar* s = nullptr;
        if (g_variant_lookup(options, "current_name", "&s", &s)) c.currentName = s;
        GVariant* filters = g_variant_lookup_value(options, "filters", G_VARIANT_TYPE("a(sa(us))"));
        if (filters) {
            GVariantIter it;
            g_variant_iter_init(&it, filters);
            const gchar* label = nullptr;
            GVariantIter* patterns = nullptr;
            // Each round allocates a new pattern iterator, which g_variant_iter_next leaves to the
            // caller to free.
            while (g_variant_iter_next(&it, "(&sa(us))", &label, &patterns)) {
                c.filterLabels.emplace_back(label);
                std::vector<std::string> list;
                guint32 kind = 0;
                const gchar* glob = nullptr;
                while (g_variant_iter_next(patterns, "(u&s)", &kind, &glob))
                    list.emplace_back(glob);
                c.filterPatterns.push_back(std::move(list));
                g_variant_iter_free(patterns);
            }
            g_variant_unref(filters);
        }
        std::string token = "t";
        if (g_variant_lookup(options, "handle_token", "&s", &s)) token = s;
        // Strings read with "&s" point into options, so they are copied into std::string before
        // this release.
        g_variant_unref(options);
        // The request path every portal client expects: the unique name without ':' and with
        // '_' for '.', then the token.
        std::string name = sender + 1;
        for (char& ch : name) ch = ch == '.' ? '_' : ch;
        // Sender ":1.42" with token "t7" gives /org/freedesktop/portal/desktop/request/1_42/t7.
        const std::string path = "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
        {
            // Recorded before the reply goes out, so a client that has its request path is already
            // in Calls(). OnTick runs on this same thread, so the Response cannot overtake the
            // reply.
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->calls_.push_back(std::move(c));
            self->pending_.push_back({sender, path});
        }
        g_dbus_method_invocation_return_value(inv, g_variant_new("(o)", path.c_str()));
    }

    static gboolean OnTick(gpointer user) {
        auto* self = static_cast<FakePortal*>(user);
        // Checked before hold_, so a held portal can still be shut down.
        if (self->stop_) {
            g_main_loop_quit(self->loop_);
            return G_SOURCE_REMOVE;
        }
        if (self->hold_) return G_SOURCE_CONTINUE;
        std::vector<Pending> due;
        unsigned response = 0;
        std::vector<std::string> uris;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            // Swapping empties the queue, so each request is answered once. The answer is copied
            // and stays set for later requests until Answer() changes it.
            due.swap(self->pending_);
            response = self->response_;
            uris = self->uris_;
        }
        for (const Pending& p : due) {
            GVariantBuilder results;
            g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
            // Only a success carries "uris"; a cancel or other ending sends an empty dictionary.
            if (response == 0) {
                GVariantBuilder list;
                g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
                for (const std::string& u : uris) g_variant_builder_add(&list, "s", u.c_str());
                g_variant_builder_add(&results, "{sv}", "uris", g_variant_builder_end(&list));
            }
            // Addressed to the caller's unique name rather than broadcast. g_variant_new consumes
            // the results builder.
            g_dbus_connection_emit_signal(self->conn_, p.sender.c_str(), p.path.c_str(),
                                          "org.freedesktop.portal.Request", "Response",
                                          g_variant_new("(ua{sv})", response, &results), nullptr);
        }
        return G_SOURCE_CONTINUE;
    }

    void Run(const std::string& address) {
        GMainContext* ctx = g_main_context_new();
        // GDBus delivers calls to the context that is the thread default at registration, so this
        // must come before registering the object.
        g_main_context_push_thread_default(ctx);
        conn_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = conn_ ? g_dbus_node_info_new_for_xml(kXml, nullptr) : nullptr;
        static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
        GVariant* owned = nullptr;
        if (node) {
            // The object is registered before the name is requested, so whoever sees the name also
            // finds the object.
            g_dbus_connection_register_object(conn_, "/org/freedesktop/portal/desktop",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
            owned = g_dbus_connection_call_sync(
                conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        }
        if (!owned) {
            failed_ = true;
        } else {
            g_variant_unref(owned);
            loop_ = g_main_loop_new(ctx, FALSE);
            GSource* tick = g_timeout_source_new(10);
            g_source_set_callback(tick, OnTick, this, nullptr);
            g_source_attach(tick, ctx);
            // Set only once the loop and its timer exist. A stop requested before the loop runs is
            // picked up by the first tick.
            ready_ = true;
            g_main_loop_run(loop_);
            g_source_destroy(tick);
            g_source_unref(tick);
            g_main_loop_unref(loop_);
        }
        if (node) g_dbus_node_info_unref(node);
        if (conn_) {
            g_dbus_connection_close_sync(conn_, nullptr, nullptr);
            g_object_unref(conn_);
        }
        // Dispatches what is still queued in the context, without blocking, before the context is
        // released.
        while (g_main_context_iteration(ctx, FALSE)) {
        }
        g_main_context_pop_thread_default(ctx);
        g_main_context_unref(ctx);
    }

    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> hold_{false};
    GDBusConnection* conn_ = nullptr;  // portal thread
    GMainLoop* loop_ = nullptr;        // portal thread
    std::mutex mutex_;                 // guards calls_, pending_, response_, uris_
    std::vector<Call> calls_;
    std::vector<Pending> pending_;
    unsigned response_ = 0;
    std::vector<std::string> uris_;
};

}  // namespace zx::test
