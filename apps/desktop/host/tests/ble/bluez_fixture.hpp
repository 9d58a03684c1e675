/*
 * Runs a D-Bus daemon and a Python BlueZ mock as child processes and lets a test steer and inspect
 * the mock over a connection of its own. The constructor writes the bus configuration, starts the
 * bus, reads its address from a pipe and starts the mock on that address; if a step fails, ready()
 * stays false. mock() changes what the fake radio does, and calls() returns what the mock was
 * asked, as text to search. The destructor closes the connection, then ends the mock, the bus and
 * finally the folder.
 */
#pragma once

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace velandro::testing {

// A private D-Bus daemon and a mocked BlueZ on it, started and stopped by process id.
class MockBluez {
 public:
  struct Options {
    bool start_mock = true;
    bool deny_bluez = false;  // the bus refuses every call to org.bluez
  };

  explicit MockBluez(Options options) {
    // The process id keeps parallel test processes apart, and the counter keeps several mocks
    // within one process apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("velandro-bluez-" + std::to_string(getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_);
    write_config(options.deny_bluez);
    if (!start_bus()) return;
    if (options.start_mock && !start_mock()) return;
    ready_ = true;
  }

  ~MockBluez() {
    if (connection_) g_object_unref(connection_);
    stop(mock_pid_);
    stop(bus_pid_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Needs both the Python module, tested by importing it, and the daemon at the fixed path that
  // start_bus() runs.
  static bool available() {
    return std::system("/usr/bin/python3 -c 'import dbusmock' >/dev/null 2>&1") == 0 &&
           std::filesystem::exists("/usr/bin/dbus-daemon");
  }

  bool ready() const { return ready_; }
  const std::string& address() const { return address_; }
  pid_t mock_pid() const { return mock_pid_; }

  // A call on the mock, answering its reply (null on error, with the error text in `error`).
  GVariant* call(const std::string& path, const char* interface, const char* method,
                 GVariant* parameters, std::string* error = nullptr) {
    GError* raw = nullptr;
    // Blocks for at most 5 s. A floating `parameters` is taken over by the call, while the reply
    // belongs to the caller, who must unref it.
    GVariant* reply = g_dbus_connection_call_sync(connection(), "org.bluez", path.c_str(),
                                                  interface, method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw);
    if (!reply) {
      if (error) *error = raw ? raw->message : "";
      if (raw) g_error_free(raw);
    }
    return reply;
  }

  // Calls on the mock's own interface; answers the string result when there is one.
  std::string mock(const char* method, GVariant* parameters, const std::string& path = "/") {
    std::string error;
    GVariant* reply = call(path, "org.bluez.Mock", method, parameters, &error);
    EXPECT_NE(reply, nullptr) << method << ": " << error;
    std::string out;
    // A reply of another type is no error; the result is then an empty string.
    if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) {
      const char* s = nullptr;
      // "&s" yields a pointer into the reply, so the text is copied before the reply is released.
      g_variant_get(reply, "(&s)", &s);
      out = s;
    }
    if (reply) g_variant_unref(reply);
    return out;
  }

  // The calls of `method` that the mock object at `path` saw, as printed GVariants.
  std::vector<std::string> calls(const std::string& path, const char* method) {
    std::vector<std::string> out;
    GVariant* reply =
        call(path, "org.freedesktop.DBus.Mock", "GetMethodCalls", g_variant_new("(s)", method));
    // A failed query looks the same as a method that was never called: both give an empty list.
    if (!reply) return out;
    GVariant* list = g_variant_get_child_value(reply, 0);
    for (gsize i = 0; i < g_variant_n_children(list); ++i) {
      GVariant* entry = g_variant_get_child_value(list, i);
      // Each entry holds a timestamp at index 0 and the list of arguments at index 1.
      GVariant* args = g_variant_get_child_value(entry, 1);
      out.push_back(print_args(args));
      g_variant_unref(args);
      g_variant_unref(entry);
    }
    g_variant_unref(list);
    g_variant_unref(reply);
    return out;
  }

 private:
  // The arguments, byte arrays as [n, n, ...] (GLib would print them as text).
  static std::string print_args(GVariant* args) {
    std::string out;
    for (gsize i = 0; i < g_variant_n_children(args); ++i) {
      GVariant* boxed = g_variant_get_child_value(args, i);
      // Unwraps one level of variant. Both branches return a reference of their own, so the two
      // unrefs at the end of the loop are right in either case.
      GVariant* arg = g_variant_is_of_type(boxed, G_VARIANT_TYPE_VARIANT)
                          ? g_variant_get_variant(boxed)
                          : g_variant_ref(boxed);
      if (i) out += ", ";
      if (g_variant_is_of_type(arg, G_VARIANT_TYPE_BYTESTRING)) {
        gsize n = 0;
        auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(arg, &n, 1));
        out += "[";
        // The bytes 5, 200, 0 become "[5, 200, 0]".
        for (gsize k = 0; k < n; ++k) out += (k ? ", " : "") + std::to_string(bytes[k]);
        out += "]";
      } else {
        gchar* text = g_variant_print(arg, FALSE);
        out += text;
        g_free(text);
      }
      g_variant_unref(arg);
      g_variant_unref(boxed);
    }
    return out;
  }

  static int& counter() {
    static int n = 0;
    return n;
  }

  // Connects on first use, because the address is known only after start_bus(). The message bus
  // flag makes GLib register with the daemon, which calls by bus name need. Null if connecting
  // fails; the next call then tries again.
  GDBusConnection* connection() {
    if (!connection_) {
      connection_ = g_dbus_connection_new_for_address_sync(
          address_.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
    }
    return connection_;
  }

  // In a D-Bus policy the last matching rule wins, so the deny line has to come after the general
  // allow rules.
  void write_config(bool deny) {
    std::ofstream config(dir_ / "bus.conf");
    config << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n  <listen>unix:path="
           << (dir_ / "bus").string()
           << "</listen>\n  <auth>EXTERNAL</auth>\n"
              "  <policy context=\"default\">\n"
              "    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n"
           << (deny ? "    <deny send_destination=\"org.bluez\"/>\n" : "")
           << "  </policy>\n</busconfig>\n";
  }

  bool start_bus() {
    int out[2];
    if (pipe(out) != 0) return false;
    bus_pid_ = fork();
    if (bus_pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a crashed test
      // The daemon prints its address to descriptor 1, which is now the pipe that the parent
      // reads.
      dup2(out[1], 1);
      close(out[0]);
      std::string config = "--config-file=" + (dir_ / "bus.conf").string();
      execl("/usr/bin/dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--print-address=1",
            static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit leaves out the exit handlers and buffers that the child
      // copied from the test process.
      _exit(127);
    }
    // While the parent held its own write end, the read below would never see the end of the pipe
    // if the daemon died. As it is, a daemon that prints nothing leaves the address empty and the
    // start fails.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    address_ = line;
    return !address_.empty();
  }

  bool start_mock() {
    std::string log = (dir_ / "mock.log").string();
    std::string tmpl =
        std::string(VELANDRO_SOURCE_DIR) + "/apps/desktop/host/tests/fixtures/bluez_gatt.py";
    mock_pid_ = fork();
    if (mock_pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // Makes the mock's "--system" mean the private bus instead of the machine's own.
      setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      execl("/usr/bin/python3", "python3", "-m", "dbusmock", "--system", "--template", tmpl.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once the mock owns its name.
    for (int i = 0; i < 200; ++i) {
      // Up to 200 tries with 25 ms pauses, so about 5 s plus the time of the calls. A failed query
      // counts as not yet owned.
      GVariant* reply = g_dbus_connection_call_sync(
          connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", "org.bluez"), G_VARIANT_TYPE("(b)"),
          G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
      gboolean owned = FALSE;
      if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
      }
      if (owned) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  static void stop(pid_t& pid) {
    if (pid <= 0) return;
    // A process stopped with SIGSTOP would not act on SIGTERM until it is resumed.
    kill(pid, SIGCONT);
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Zero means that the child is still running after about 2 s of polling. If the loop has
    // already reaped it, waitpid returns -1 and no SIGKILL is sent to a process id that may be in
    // use again.
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    // Written through the reference, so a second stop() on the same member does nothing.
    pid = -1;
  }

  std::filesystem::path dir_;
  std::string address_;
  pid_t bus_pid_ = -1;
  pid_t mock_pid_ = -1;
  bool ready_ = false;
  GDBusConnection* connection_ = nullptr;
};

}  // namespace velandro::testing
