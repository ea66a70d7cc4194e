// The desktop portal's FileChooser (org.freedesktop.portal.FileChooser) over the session bus.
// Each dialog opens a private bus connection with a main context of its own on the calling
// (dialog) thread, subscribes to the Response signal of its request object before calling
// OpenFile or SaveFile, and iterates that context until the answer comes or a stop is asked.
#include <gio/gio.h>

#include <atomic>
#include <string>

#include "app/base/log.h"
#include "app/window/file_dialogs.h"

namespace zx::platform {
namespace {

// These names are fixed by the portal's D-Bus interface: the calls go to the one desktop object,
// while the answer comes as a signal from a separate Request object made for each dialog.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr int kCallTimeoutMs = 30000;  // the portal may be started on demand

// Shared by every dialog thread, so it is atomic: two dialogs open at once still get different
// tokens and therefore different request paths.
std::atomic<unsigned> g_tokenCounter{0};

// Filled by OnResponse and read by Ask on the same thread. The response starts at 2, the portal's
// code for a dialog that ended in some other way, and results is an owned reference once set.
struct ResponseState {
    bool done = false;
    guint32 response = 2;
    GVariant* results = nullptr;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer user) {
    auto* st = static_cast<ResponseState*>(user);
    // Only the first well-formed answer counts. A second one would overwrite results and leak the
    // reference already held.
    if (st->done || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    // The @ format hands out a new reference to the dictionary, which outlives the signal's
    // parameters. Ask releases it.
    g_variant_get(parameters, "(u@a{sv})", &st->response, &st->results);
    st->done = true;
}

// Returns a floating reference, which the container it is added to takes over, so callers never
// unref it.
GVariant* FilterVariant(const DialogFilter& f) {
    GVariantBuilder patterns;
    g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
    for (const std::string& p : f.patterns) {
        // Kind 0 marks a glob pattern in the portal's filter format; a MIME type would be kind 1.
        g_variant_builder_add(&patterns, "(us)", 0u, CaseFreeGlob(p).c_str());
    }
    // Passing the builder for the array ends and clears it, so it needs no cleanup of its own.
    return g_variant_new("(sa(us))", f.label.c_str(), &patterns);
}

// Builds the options dictionary as a floating value that the method call's argument tuple
// consumes. The token must be the one used for the predicted request path in Ask.
GVariant* Options(const DialogRequest& r, const std::string& token) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&b, "{sv}", "modal", g_variant_new_boolean(TRUE));
    if (r.kind == DialogKind::OpenFiles) {
        g_variant_builder_add(&b, "{sv}", "multiple", g_variant_new_boolean(r.multiple));
    }
    if (r.kind == DialogKind::PickFolder) {
        // The portal has no folder method: a folder is picked through OpenFile with this option
        // set.
        g_variant_builder_add(&b, "{sv}", "directory", g_variant_new_boolean(TRUE));
    }
    if (r.kind == DialogKind::SaveFile && !r.currentName.empty()) {
        g_variant_builder_add(&b, "{sv}", "current_name",
                              g_variant_new_string(r.currentName.c_str()));
    }
    if (r.kind != DialogKind::PickFolder && !r.filters.empty()) {
        GVariantBuilder filters;
        g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
        for (const DialogFilter& f : r.filters)
            g_variant_builder_add_value(&filters, FilterVariant(f));
        g_variant_builder_add(&b, "{sv}", "filters", g_variant_builder_end(&filters));
        // The filter is built a second time because the first value already belongs to the list.
        // The portal expects the preselected filter to be equal to one of the listed ones, and
        // here it is the first.
        g_variant_builder_add(&b, "{sv}", "current_filter", FilterVariant(r.filters.front()));
    }
    return g_variant_builder_end(&b);
}

DialogPaths PathsOf(GVariant* results) {
    DialogPaths paths;
    if (!results) return paths;
    // Gives null both when the key is absent and when it has another type, so either case ends as
    // an empty list.
    GVariant* uris = g_variant_lookup_value(results, "uris", G_VARIANT_TYPE("as"));
    if (!uris) return paths;
    GVariantIter it;
    g_variant_iter_init(&it, uris);
    const gchar* uri = nullptr;
    // The & format borrows the string from uris, so it is not freed here and must not be used
    // after the unref below.
    while (g_variant_iter_next(&it, "&s", &uri)) {
        gchar* file = g_filename_from_uri(uri, nullptr, nullptr);
        if (file) {
            paths.emplace_back(file);
            g_free(file);
        } else {
            app::Log(app::kLogWarn, "포털: 로컬 파일이 아닌 주소 무시: %s", uri);
        }
    }
    g_variant_unref(uris);
    return paths;
}

// Does no work: its firing alone makes the blocking iteration in Ask return, so that the stop flag
// is read again.
gboolean WakeTick(gpointer) {
    return G_SOURCE_CONTINUE;
}

// One dialog on an open connection whose thread-default context is `ctx`.
DialogOutcome Ask(GDBusConnection* conn, GMainContext* ctx, const DialogRequest& r,
                  const std::atomic<bool>& stop, DialogPaths& out) {
    const std::string token = "zolvex" + std::to_string(++g_tokenCounter);
    std::string path = PortalRequestPath(g_dbus_connection_get_unique_name(conn), token);
    ResponseState st;
    // Subscribed before the call, since the answer could otherwise arrive before anyone listens.
    // The callback gets the address of a local, so every way out of this function must unsubscribe
    // first.
    guint sub = g_dbus_connection_signal_subscribe(conn, nullptr, kRequest, "Response",
                                                   path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                   OnResponse, &st, nullptr);
    const char* method = r.kind == DialogKind::SaveFile ? "SaveFile" : "OpenFile";
    GError* error = nullptr;
    // The timeout covers only the portal's reply with the request handle, not the time the user
    // spends in the dialog.
    GVariant* reply = g_dbus_connection_call_sync(
        conn, kPortalName, kPortalPath, kFileChooser, method,
        g_variant_new("(ss@a{sv})", r.parentWindow.c_str(), r.title.c_str(), Options(r, token)),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        app::Log(app::kLogDebug, "포털 FileChooser 없음: %s", error ? error->message : "?");
        g_clear_error(&error);
        g_dbus_connection_signal_unsubscribe(conn, sub);
        return DialogOutcome::Unavailable;
    }
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    if (handle && path != handle) {
        // An older portal chose its own object path.
        path = handle;
        g_dbus_connection_signal_unsubscribe(conn, sub);
        sub = g_dbus_connection_signal_subscribe(conn, nullptr, kRequest, "Response", path.c_str(),
                                                 nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &st,
                                                 nullptr);
    }
    // The handle points into the reply, so the reply is released only after the path has been
    // copied.
    g_variant_unref(reply);

    // A stop raised on another thread does not wake this context; the tick bounds the delay to
    // about 100 ms.
    GSource* tick = g_timeout_source_new(100);
    g_source_set_callback(tick, WakeTick, nullptr, nullptr);
    g_source_attach(tick, ctx);
    while (!st.done && !stop.load()) g_main_context_iteration(ctx, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
    g_dbus_connection_signal_unsubscribe(conn, sub);

    if (!st.done) {
        // Asks the portal to take the dialog off the screen. The wait is at most a second and a
        // failure is ignored, as the result is Cancelled either way.
        GVariant* closed =
            g_dbus_connection_call_sync(conn, kPortalName, path.c_str(), kRequest, "Close", nullptr,
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        if (closed) g_variant_unref(closed);
        return DialogOutcome::Cancelled;
    }
    DialogOutcome outcome = DialogOutcome::Cancelled;
    // Code 0 is success and 1 is the user's cancel; others are logged. A success without one local
    // path still counts as cancelled.
    if (st.response == 0) {
        out = PathsOf(st.results);
        if (!out.empty()) outcome = DialogOutcome::Chosen;
    } else if (st.response != 1) {
        app::Log(app::kLogWarn, "포털 대화상자 응답 %u — 취소로 처리", st.response);
    }
    if (st.results) g_variant_unref(st.results);
    return outcome;
}

}  // namespace

DialogOutcome RunPortalDialog(const DialogRequest& request, const std::atomic<bool>& stop,
                              DialogPaths& out) {
    out.clear();
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        app::Log(app::kLogDebug, "세션 버스 없음: %s", error ? error->message : "?");
        g_clear_error(&error);
        return DialogOutcome::Unavailable;
    }
    GMainContext* ctx = g_main_context_new();
    // Must come before the connection and the subscription: GDBus delivers signals to the context
    // that is the thread's default when subscribing, and Ask iterates only this one.
    g_main_context_push_thread_default(ctx);
    DialogOutcome outcome = DialogOutcome::Unavailable;
    // The message bus flag makes GDBus say Hello and receive the unique name from which Ask
    // derives the request path.
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (conn) {
        // With exit-on-close set, GDBus would end the whole process when the bus goes away.
        g_dbus_connection_set_exit_on_close(conn, FALSE);
        outcome = Ask(conn, ctx, request, stop, out);
        g_dbus_connection_close_sync(conn, nullptr, nullptr);
        g_object_unref(conn);
    } else {
        app::Log(app::kLogDebug, "세션 버스 연결 실패: %s", error ? error->message : "?");
        g_clear_error(&error);
    }
    // Let pending callbacks of the closed connection run before the context goes.
    while (g_main_context_iteration(ctx, FALSE)) {
    }
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
    g_free(address);
    return outcome;
}

}  // namespace zx::platform
