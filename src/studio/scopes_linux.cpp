/*
 * Puts a running process into a transient systemd scope of the user's manager, and stops such a
 * scope, by calling systemd over D-Bus. Both entry points open a Session of their own, so no
 * connection outlives a call, and one Bounded limits connecting, calling and waiting together.
 * Starting has two stages: the manager first answers with a job path, then a JobRemoved signal
 * tells how that job ended. The signals are collected while Session::wait runs the private context
 * on the calling thread, so the list of finished jobs has no lock.
 */
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "studio/glib_linux.hpp"
#include "studio/platform_linux.hpp"

namespace quillora::studio {

namespace {

constexpr const char* kManager = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";

// The session bus's address without starting one: the variable, else the usual socket of the user's
// runtime folder.
std::optional<std::string> session_bus_address() {
  // An empty variable counts as unset. With XDG_RUNTIME_DIR at /run/user/1000 the fallback is
  // unix:path=/run/user/1000/bus, given only if a socket is there.
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return std::string(a);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || *runtime != '/') return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  return "unix:path=" + socket;
}

std::string error_text(GError* error) {
  if (!error) return "no reason given";
  // Cuts the "GDBus.Error:" prefix and the error name off in place, leaving the text the service
  // wrote.
  gio().g_dbus_error_strip_remote_error(error);
  return error->message;
}

// A private connection to the session bus whose signals arrive in a main context of its own, which
// `wait` runs. Everything is released on destruction.
class Session {
 public:
  explicit Session(const Bounded& bound) : context_(g_main_context_new()) {
    // A subscription delivers to the context that is thread default when it is made, so this comes
    // before watch_jobs. It happens even when no bus is found, which lets the destructor pop it
    // unconditionally, on the same thread.
    g_main_context_push_thread_default(context_);
    const auto address = session_bus_address();
    if (!address) return;
    ErrorHolder err;
    // A bare address needs both flags: the first authenticates as a client, the second says Hello
    // to the bus and gets a unique name. On failure connection_ stays null.
    connection_ = gio().g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, bound.get(), &err.error);
  }
  ~Session() {
    if (subscription_) gio().g_dbus_connection_signal_unsubscribe(connection_, subscription_);
    if (connection_) {
      gio().g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      gio().g_object_unref(connection_);
    }
    // Runs what is still queued, such as cleanup left by the unsubscribe and the close, before the
    // context goes.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  GDBusConnection* connection() const { return connection_; }

  // Whether the user manager owns its name on this bus.
  bool manager_present(const Bounded& bound) {
    if (!connection_) return false;
    GVariant* reply = gio().g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kManager), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, bound.get(), nullptr);
    // An error counts as no manager, so start_scope answers false instead of failing.
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  // Records every finished job of the manager from now on.
  void watch_jobs() {
    subscription_ = gio().g_dbus_connection_signal_subscribe(
        connection_, kManager, kManagerInterface, "JobRemoved", kManagerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer self) {
          guint32 id = 0;
          const gchar* job = nullptr;
          const gchar* unit = nullptr;
          const gchar* result = nullptr;
          // The & forms borrow from parameters; emplace_back copies the text into strings that
          // outlive the signal.
          g_variant_get(parameters, "(u&o&s&s)", &id, &job, &unit, &result);
          static_cast<Session*>(self)->finished_.emplace_back(job, result);
        },
        this, nullptr);
  }

  // The result of `job` ("done" when it succeeded); none when the bound passed first.
  std::optional<std::string> wait(const std::string& job, const Bounded& bound) {
    // The blocking iteration below would sleep past the bound if its cancellation were not a
    // source of this context. The callback has nothing to do, because the loop condition sees the
    // cancellation.
    GSource* cancelled = gio().g_cancellable_source_new(bound.get());
    g_source_set_callback(
        cancelled, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(cancelled, context_);
    std::optional<std::string> result;
    while (!result && !gio().g_cancellable_is_cancelled(bound.get())) {
      // Looks before it sleeps, as an earlier iteration may have recorded the job. Jobs of other
      // units land in the list too, hence the match by path.
      for (const auto& [path, outcome] : finished_)
        if (path == job) result = outcome;
      if (!result) g_main_context_iteration(context_, TRUE);
    }
    g_source_destroy(cancelled);
    g_source_unref(cancelled);
    return result;
  }

 private:
  GMainContext* context_;
  GDBusConnection* connection_ = nullptr;
  // Zero means not subscribed.
  guint subscription_ = 0;
  // Job path and result, in order of arrival.
  std::vector<std::pair<std::string, std::string>> finished_;
};

}  // namespace

Result<bool> SystemdUserScopes::start_scope(const std::string& unit, int pid) {
  if (!gio_library()) return fail(gio_library().error());
  Bounded bound(bound_);
  Session session(bound);
  if (!session.manager_present(bound)) return false;
  session.watch_jobs();  // before the call: the job may end before its reply is read

  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a(sv)"));
  g_variant_builder_add(&properties, "(sv)", "Description", g_variant_new_string(description_.c_str()));
  GVariantBuilder pids;
  g_variant_builder_init(&pids, G_VARIANT_TYPE("au"));
  g_variant_builder_add(&pids, "u", static_cast<guint32>(pid));
  g_variant_builder_add(&properties, "(sv)", "PIDs", g_variant_builder_end(&pids));
  // A stop kills the whole cgroup at once; an ended or failed scope does not stay loaded.
  g_variant_builder_add(&properties, "(sv)", "KillMode", g_variant_new_string("control-group"));
  g_variant_builder_add(&properties, "(sv)", "KillSignal", g_variant_new_int32(SIGKILL));
  g_variant_builder_add(&properties, "(sv)", "CollectMode", g_variant_new_string("inactive-or-failed"));
  // "fail" refuses the start if it conflicts with a queued job. The tuple takes over the builder's
  // content, the null stands for an empty list of auxiliary units, and the call consumes the
  // floating arguments, so nothing is freed here.
  GVariant* arguments = g_variant_new("(ssa(sv)a(sa(sv)))", unit.c_str(), "fail", &properties, nullptr);

  ErrorHolder err;
  GVariant* reply = gio().g_dbus_connection_call_sync(session.connection(), kManager, kManagerPath, kManagerInterface,
                                                      "StartTransientUnit", arguments, G_VARIANT_TYPE("(o)"),
                                                      G_DBUS_CALL_FLAGS_NONE, -1, bound.get(), &err.error);
  if (!reply) return fail(error_text(err.error));
  const gchar* job = nullptr;
  g_variant_get(reply, "(&o)", &job);
  // job points into reply, so it is copied before the unref.
  const std::string job_path = job;
  g_variant_unref(reply);
  const auto result = session.wait(job_path, bound);
  if (!result) return fail("its job did not finish in time");
  if (*result != "done") return fail("its job ended with \"" + *result + "\"");
  return true;
}

void SystemdUserScopes::stop_scope(const std::string& unit) {
  if (!gio_library()) return;
  Bounded bound(bound_);
  Session session(bound);
  if (!session.connection()) return;
  // Best effort: the reply only says that the stop was queued, and neither an error nor the end of
  // the job is waited for or reported. "replace" overrides a conflicting queued job, and
  // NO_AUTO_START keeps the call from launching a manager that is not running.
  GVariant* reply =
      gio().g_dbus_connection_call_sync(session.connection(), kManager, kManagerPath, kManagerInterface, "StopUnit",
                                        g_variant_new("(ss)", unit.c_str(), "replace"), G_VARIANT_TYPE("(o)"),
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, bound.get(), nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace quillora::studio
