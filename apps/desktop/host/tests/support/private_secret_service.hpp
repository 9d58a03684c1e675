#pragma once

// A private D-Bus session bus for one test process, optionally with gnome-keyring's Secret
// Service on it (an unlocked login keyring in a temporary home). The bus has no activatable
// services, so nothing starts on it unless the test starts it. Must be set up before the
// process first talks to the Secret Service: libsecret keeps its connection for the process.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace velandro::test_support {

class PrivateSecretService {
 public:
  explicit PrivateSecretService(bool with_keyring) {
    std::random_device random;
    home_ = std::filesystem::temp_directory_path() /
            ("velandro-keyring-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(home_ / "data");
    const auto config = home_ / "bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << home_.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    const std::string bus_command =
        "dbus-daemon --config-file=" + config.string() + " --fork --print-address=1 --print-pid=1";
    FILE* out = popen(bus_command.c_str(), "r");
    if (out == nullptr) throw std::runtime_error("dbus-daemon cannot start");
    char line[512] = {};
    std::string address;
    std::string pid;
    if (std::fgets(line, sizeof line, out) != nullptr) address = line;
    if (std::fgets(line, sizeof line, out) != nullptr) pid = line;
    pclose(out);
    while (!address.empty() && address.back() == '\n') address.pop_back();
    if (address.empty() || pid.empty()) throw std::runtime_error("dbus-daemon gave no address");
    bus_pid_ = std::stoi(pid);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (!with_keyring) return;

    const std::string keyring_command =
        "cd " + home_.string() + " && HOME=" + home_.string() +
        " XDG_DATA_HOME=" + (home_ / "data").string() + " XDG_RUNTIME_DIR=" + home_.string() +
        " sh -c 'printf test-password | gnome-keyring-daemon --foreground --unlock "
        "--components=secrets >/dev/null 2>&1 & echo $!'";
    FILE* keyring = popen(keyring_command.c_str(), "r");
    if (keyring == nullptr) throw std::runtime_error("gnome-keyring-daemon cannot start");
    if (std::fgets(line, sizeof line, keyring) != nullptr) keyring_pid_ = std::atoi(line);
    pclose(keyring);
    if (keyring_pid_ <= 0) throw std::runtime_error("gnome-keyring-daemon gave no pid");
    // Ready once it owns its name on the bus.
    for (int i = 0; i < 100; ++i) {
      const std::string probe =
          "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
          "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "
          "true";
      if (std::system(probe.c_str()) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the Secret Service did not appear");
  }

  ~PrivateSecretService() {
    if (keyring_pid_ > 0) ::kill(keyring_pid_, SIGTERM);
    if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

 private:
  std::filesystem::path home_;
  int bus_pid_ = 0;
  int keyring_pid_ = 0;
};

}  // namespace velandro::test_support
