// Keep-awake holds logind's "sleep:idle" lock, checked against python3-dbusmock's logind on a
// private bus given as the system bus; with nothing to take the request it is refused.
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/gtk_keep_awake.hpp"
#include "shell/keep_awake_hold.hpp"

namespace velandro {
namespace {

using namespace std::chrono_literals;

// Polls on the calling thread every 20 ms. The condition is tested before the deadline, so it runs
// at least once and one that turns true during the last sleep still counts. A condition that
// blocks can overrun the limit.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A private bus daemon, made this process's system bus, with logind mocked on it.
class MockSystemBus {
 public:
  // Each early return leaves ready_ false with whatever was started so far still recorded, so the
  // test must check ready() before using the bus and the destructor cleans up a partial start.
  MockSystemBus() {
    // --nofork keeps the daemon as the direct child, so bus_pid_ is the process to signal and wait
    // for. The address is printed to stdout, which is the pipe read below.
    const gchar* daemon[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    gint out = -1;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(daemon), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                  nullptr, nullptr, &bus_pid_, nullptr, &out, nullptr, nullptr))
      return;
    // Read byte by byte up to the newline, because the daemon stays running and waiting for end of
    // file would block. A daemon that exits without printing leaves the address empty.
    std::string address;
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') address.push_back(c);
    ::close(out);
    if (address.empty()) return;
    // Before anything in this process asks for the system bus: GIO keeps the first one.
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), TRUE);
    // A connection of the fixture's own, apart from GIO's shared system bus connection. The
    // message bus flag makes it register with the daemon, which is needed before calls to named
    // services.
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ready_ = bus_ != nullptr && start_logind();
  }
  // logind goes first, since waiting for its name to vanish asks the daemon over bus_. The daemon
  // is stopped last.
  ~MockSystemBus() {
    stop_logind();
    if (bus_ != nullptr) g_object_unref(bus_);
    stop(bus_pid_);
  }
  bool ready() const { return ready_; }

  bool start_logind() {
    const gchar* argv[] = {"/usr/bin/python3", "-m",     "dbusmock", "--system",
                           "--template",       "logind", nullptr};
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                       GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                       nullptr, &logind_pid_, nullptr))
      return false;
    // The spawn returns before Python has claimed the name, so success means the name has an
    // owner, not merely that the process started.
    return wait_for([&] { return has_logind(); });
  }
  // Returns once the bus no longer lists the name or the wait runs out, so that a later request
  // finds nobody to take it. It may be called twice, as the test and then the destructor do: the
  // second time the pid is 0 and nothing is signalled.
  void stop_logind() {
    stop(logind_pid_);
    logind_pid_ = 0;
    wait_for([&] { return !has_logind(); });
  }

  // logind's inhibitors as (what, who, why, mode).
  std::vector<std::vector<std::string>> inhibitors() {
    std::vector<std::vector<std::string>> out;
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "ListInhibitors", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    // A failed call gives the same empty list as a logind holding no locks.
    if (answer == nullptr) return out;
    GVariantIter* iter = nullptr;
    // The format unwraps the outer tuple and allocates an iterator, which has to be freed
    // separately from the answer.
    g_variant_get(answer, "(a(ssssuu))", &iter);
    const gchar *what, *who, *why, *mode;
    guint32 uid, pid;
    // The "&s" strings point into the answer, so they are copied into std::string before it is
    // released. The uid and pid are read only to match the tuple's shape.
    while (g_variant_iter_loop(iter, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid))
      out.push_back({what, who, why, mode});
    g_variant_iter_free(iter);
    g_variant_unref(answer);
    return out;
  }

 private:
  // Signals, then blocks until the child has exited and is reaped, which works because both spawns
  // ask GLib not to reap. Clearing the caller's pid keeps a reused process id from being signalled
  // later.
  static void stop(GPid& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
    pid = 0;
  }
  // The question goes to the bus daemon, not to logind, so it can be answered while logind is
  // down. A failed call counts as no owner.
  bool has_logind() {
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.login1"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (answer == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(answer, "(b)", &owned);
    g_variant_unref(answer);
    return owned;
  }

  GPid bus_pid_ = 0;
  GPid logind_pid_ = 0;
  GDBusConnection* bus_ = nullptr;
  bool ready_ = false;
};

TEST(LogindSleepLock, ARideHoldsTheSystemOutOfSleepAndOnlyNothingToAskIsBusy) {
  MockSystemBus bus;
  ASSERT_TRUE(bus.ready()) << "python3-dbusmock could not mock logind";
  // No session service and no display in this process: logind is all there is to ask.
  GtkKeepAwake system([] { return nullptr; });
  KeepAwakeHold hold(system);

  ASSERT_TRUE(hold.set_keep_awake(true));
  // The whole list is compared, so a second lock or a different mode also fails.
  EXPECT_EQ(bus.inhibitors(), (std::vector<std::vector<std::string>>{
                                  {"sleep:idle", "Velandro", "Velandro ride", "block"}}));
  EXPECT_TRUE(hold.set_keep_awake(true));  // requests do not nest
  EXPECT_EQ(bus.inhibitors().size(), 1u);
  EXPECT_TRUE(hold.set_keep_awake(false));
  // Polled because logind may notice the release only after set_keep_awake has returned.
  EXPECT_TRUE(wait_for([&] { return bus.inhibitors().empty(); })) << "released with the ride";

  // The refusal below holds only where no display exists. The skip comes this late so that the
  // lock checks above still run on a desktop.
  if (gdk_display_get_default() != nullptr) GTEST_SKIP() << "a display could take the request";
  bus.stop_logind();
  EXPECT_FALSE(hold.set_keep_awake(true)) << "nothing could take it: busy";
  // Letting go succeeds even though the request before it was refused and nothing is held.
  EXPECT_TRUE(hold.set_keep_awake(false));
}

}  // namespace
}  // namespace velandro
