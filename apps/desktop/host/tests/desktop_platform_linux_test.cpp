// The Linux opener and keep-awake against the real system pieces: spawned settings tools,
// GIO's handler lookup, the X server's screen saver and a mocked session manager on D-Bus.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/linux/gio_opener.hpp"
#include "platform/linux/gtk_keep_awake.hpp"
#include "shell/keep_awake_hold.hpp"

// Xlib's macros last: they name common words (None, Status).
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#undef None
#undef Status

namespace velandro {
namespace {

namespace fs = std::filesystem;

// Polls until done() holds or the limit passes. The condition is tested before the clock, so one
// that already holds succeeds even with a limit of zero. The steady clock keeps the limit right
// when the system time is changed.
template <class Done>
bool wait_for(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // Runs the GLib events that are ready without blocking, so that callbacks a condition may
    // depend on get their turn between checks.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(GioOpener, SettingsPagesStartTheSettingsToolWithAFixedArgumentList) {
  EXPECT_EQ(desktop_settings_commands().bluetooth,
            (std::vector<std::string>{"gnome-control-center", "bluetooth"}));
  EXPECT_EQ(desktop_settings_commands().microphone,
            (std::vector<std::string>{"gnome-control-center", "microphone"}));

  std::string pattern = (fs::temp_directory_path() / "velandro-opener-XXXXXX").string();
  // mkdtemp replaces the six X characters inside the string's own buffer, which is why the pattern
  // is a modifiable string and not a literal.
  fs::path dir = ::mkdtemp(pattern.data());
  // Shell syntax in an argument stays part of the one argument: no shell reads it.
  fs::path marker = dir / "opened; touch injected";
  // The first list serves the Bluetooth page and the second the microphone page, whose program
  // does not exist, so that starting it has to fail.
  GioOpener opener({{"touch", marker.string()}, {"/nonexistent/velandro-settings"}});
  EXPECT_TRUE(opener.open_settings(SettingsPage::bluetooth));
  // The tool runs as a separate process and may create the file after open_settings() has
  // returned, hence the wait.
  EXPECT_TRUE(wait_for([&] { return fs::exists(marker); }));
  // A shell would have cut the argument at the semicolon and created this file in the working
  // directory.
  EXPECT_FALSE(fs::exists("injected"));
  EXPECT_FALSE(opener.open_settings(SettingsPage::microphone));
  EXPECT_FALSE(GioOpener({{}, {}}).open_settings(SettingsPage::bluetooth));
  fs::remove_all(dir);
}

TEST(GioOpener, AnAddressWithoutAHandlerIsAFailure) {
  GioOpener opener;
  EXPECT_FALSE(opener.open_url("velandro-no-such-scheme://page"));
}

// How long the X server waits before blanking, and whether it has blanked.
struct XScreenSaver {
  // Borrowed from GDK, which owns the connection, so it is not closed here.
  Display* x = nullptr;
  explicit XScreenSaver(Display* display) : x(display) {}
  // Asks the server anew on each call, so it can serve as a polled condition. The info block is
  // allocated by Xlib and must be returned with XFree, which is why the state is copied out first.
  int state() {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(x, DefaultRootWindow(x), info);
    int state = info->state;
    XFree(info);
    return state;
  }
};

TEST(GtkKeepAwake, WithoutASessionServiceTheXScreenSaverIsSuspended) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GdkDisplay* display = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(display)) GTEST_SKIP() << "not an X display";
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  XScreenSaver saver(x);
  // The saver starts after one idle second. The reset that follows restarts the idle count, and
  // XSync waits until the server has handled both requests.
  XSetScreenSaver(x, 1, 0, DontPreferBlanking, AllowExposures);
  XResetScreenSaver(x);
  XSync(x, False);

  // This callback offers no window, which leaves the X screen saver as what the hold has to act
  // on.
  GtkKeepAwake system([] { return nullptr; });
  KeepAwakeHold hold(system);
  ASSERT_TRUE(hold.set_keep_awake(true));
  // 2.5 seconds is well past the one second timeout, so without a working hold the saver would
  // already be on.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(saver.state(), ScreenSaverOff) << "held: the screen saver may not start";

  EXPECT_TRUE(hold.set_keep_awake(false));
  // The saver needs a fresh idle period after the release, so its state is polled and not read
  // once.
  EXPECT_TRUE(wait_for([&] { return saver.state() == ScreenSaverOn; }, std::chrono::seconds(5)))
      << "released: the screen saver runs again";
  // A timeout of 0 turns the saver off, so the display does not blank during later tests.
  XSetScreenSaver(x, 0, 0, DontPreferBlanking, AllowExposures);
  XSync(x, False);
}

// A session manager mocked on the session bus, answering Inhibit with a cookie.
class MockSessionManager {
 public:
  // Starts the mock as a child process and teaches it three methods. Any step that fails leaves
  // ready_ false, which the test asserts on before it goes further.
  MockSessionManager() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus_ == nullptr) return;
    // Debian's interpreter, which has python3-dbusmock.
    const gchar* argv[] = {"/usr/bin/python3",
                           "-m",
                           "dbusmock",
                           "org.gnome.SessionManager",
                           "/org/gnome/SessionManager",
                           "org.gnome.SessionManager",
                           nullptr};
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status to the destructor's waitpid; the pid stays
    // valid until then.
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                   G_SPAWN_STDOUT_TO_DEV_NULL),
                       nullptr, nullptr, &pid_, &error)) {
      g_clear_error(&error);
      pid_ = 0;
      return;
    }
    // Methods can be added once the child owns its bus name, so the wait comes first, and the
    // chain stops at the first call that fails. The 42 returned by Inhibit is the cookie expected
    // back in Uninhibit.
    ready_ = wait_for([&] { return has_owner(); }, std::chrono::seconds(10)) &&
             mock_call("AddMethod", g_variant_new("(sssss)", "", "Inhibit", "susu", "u",
                                                  "ret = dbus.UInt32(42)")) &&
             mock_call("AddMethod", g_variant_new("(sssss)", "", "Uninhibit", "u", "", "")) &&
             mock_call("AddMethod", g_variant_new("(sssss)", "", "RegisterClient", "ss", "o",
                                                  "ret = '/org/gnome/SessionManager/Client1'"));
  }
  ~MockSessionManager() {
    // The test for a positive pid matters: kill() with 0 would signal this process's whole group.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
    if (bus_ != nullptr) g_object_unref(bus_);
  }
  bool ready() const { return ready_; }

  // The methods called so far with their first argument rendered as text.
  std::vector<std::string> calls() {
    std::vector<std::string> seen;
    GVariant* answer = call_sync("org.freedesktop.DBus.Mock", "GetCalls", nullptr);
    if (answer == nullptr) return seen;
    GVariantIter* iter = nullptr;
    g_variant_get(answer, "(a(tsav))", &iter);
    guint64 time = 0;
    const gchar* method = nullptr;
    GVariantIter* args = nullptr;
    // g_variant_iter_loop frees the previous round's values itself, so the body may use continue
    // but would leak them on a break. The method name is borrowed from the answer and is copied
    // before that is released.
    while (g_variant_iter_loop(iter, "(t&sav)", &time, &method, &args)) {
      // Registration comes from starting the application and not from a keep-awake request, so it
      // would disturb the expected count.
      if (std::string_view(method) == "RegisterClient") continue;
      std::string rendered = method;
      GVariant* arg = nullptr;
      while (g_variant_iter_loop(args, "v", &arg)) {
        // Printed without type annotations, a number is bare and a string is in single quotes,
        // which gives texts such as Uninhibit 42.
        gchar* text = g_variant_print(arg, FALSE);
        rendered += std::string(" ") + text;
        g_free(text);
      }
      seen.push_back(rendered);
    }
    g_variant_iter_free(iter);
    g_variant_unref(answer);
    return seen;
  }

 private:
  // Asks the bus itself and not the mock, so it can be polled while the child is still starting. A
  // failed call counts as no owner.
  bool has_owner() {
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.gnome.SessionManager"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (answer == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(answer, "(b)", &owned);
    g_variant_unref(answer);
    return owned;
  }
  // Returns null on an error or after five seconds; otherwise the caller owns the reply and must
  // unref it. A freshly built args value is floating, and the call takes it over.
  GVariant* call_sync(const char* interface, const char* method, GVariant* args) {
    return g_dbus_connection_call_sync(bus_, "org.gnome.SessionManager",
                                       "/org/gnome/SessionManager", interface, method, args,
                                       nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  }
  bool mock_call(const char* method, GVariant* args) {
    GVariant* answer = call_sync("org.freedesktop.DBus.Mock", method, args);
    if (answer == nullptr) return false;
    g_variant_unref(answer);
    return true;
  }

  GDBusConnection* bus_ = nullptr;
  GPid pid_ = 0;
  bool ready_ = false;
};

TEST(GtkKeepAwake, TheSessionInhibitServiceTakesTheRequestWhenThere) {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus";
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  MockSessionManager session;
  ASSERT_TRUE(session.ready()) << "python3-dbusmock could not mock the session manager";

  GtkApplication* app =
      gtk_application_new("com.velandro.desktop.keepawaketest", G_APPLICATION_NON_UNIQUE);
  // Registration runs the application's startup, which GTK requires before a window is added to
  // it.
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  GtkWidget* window = gtk_application_window_new(app);
  {
    // The block ends the hold, then the system it refers to, before the calls are read and the
    // window is destroyed.
    GtkKeepAwake system([window] { return GTK_WINDOW(window); });
    KeepAwakeHold hold(system);
    EXPECT_TRUE(hold.set_keep_awake(true));
    // The repeated request must not reach the service: the two calls counted below are one Inhibit
    // and one Uninhibit.
    EXPECT_TRUE(hold.set_keep_awake(true));
    EXPECT_TRUE(hold.set_keep_awake(false));
  }
  auto calls = session.calls();
  ASSERT_EQ(calls.size(), 2u);
  // Idle (8) and suspend (4), with the request's reason.
  EXPECT_EQ(calls[0].rfind("Inhibit 'com.velandro.desktop.keepawaketest' ", 0), 0u) << calls[0];
  // The window number between the application id and the reason varies from run to run, so the two
  // ends are matched separately.
  EXPECT_NE(calls[0].find("'Velandro ride' 12"), std::string::npos) << calls[0];
  EXPECT_EQ(calls[1], "Uninhibit 42");
  gtk_widget_destroy(window);
  g_object_unref(app);
}

}  // namespace
}  // namespace velandro
