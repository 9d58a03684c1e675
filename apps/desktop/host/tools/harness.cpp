// Headless harness: the real dispatcher and command bodies without a window, over JSON lines.
//
// In (stdin), one JSON object per line:
//   {"id": 7, "cmd": "local_store", "args": {...}}   a command call; channels as {"__channel": n}
//   {"control": "reload"}                           ends the current page generation
// Out (stdout), one JSON object per line:
//   {"id": 7, "answer": {"ok": true, "value": ...}} the call's answer (ok false: error or message)
//   {"channel": n, "seq": k, "message": {...}}       a channel message, in order per channel
//   {"ready": true}                                  once the states are placed
//
// Options:
//   --data-dir DIR   opens the file store in DIR and places it, so local_store runs for real
//   --sim SCENARIO   (developer build) the Bluetooth bridge over the simulated trainer and
//                    strap; SCENARIO is a scenario name ("happy-ride", ...), a JSON scenario,
//                    or @path of a JSON file. Without it ble_open finds no adapter.
//   --backend FILE   (developer build) the gateway over the local backend: FILE is the
//                    settings file it writes. Without it the backend commands answer
//                    "network". The secret vault keeps its key in memory (a credential store
//                    of this process only).
//
// The harness has no desktop: opening a web page or a settings tool fails ("storage"), and
// no dialog or keep-awake facility is placed, so those commands answer as on a desktop that
// cannot show them.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "backend/backend.hpp"
#include "backend/local_backend_settings.hpp"
#include "ble/ble_session.hpp"
#include "command/dispatcher.hpp"
#include "command/page_channels.hpp"
#include "command/page_json.hpp"
#include "common/queue_main_thread.hpp"
#include "common/runtime.hpp"
#include "lobby/lobby.hpp"
#include "main/desktop_services.hpp"
#include "platform/opener.hpp"
#include "platform/statvfs_volume_info.hpp"
#include "platform/windows.hpp"
#ifdef VELANDRO_DEV_BUILD
#include "platform/sim/memory_credential_store.hpp"
#include "platform/sim/sim_central.hpp"
#else
#include "platform/linux/libsecret_credential_store.hpp"
#endif
#include "store/read_store_bytes.hpp"
#include "store/store.hpp"
#include "vault/vault.hpp"

namespace velandro {
namespace {

class LineWriter {
 public:
  void write(const nlohmann::json& line) {
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard<std::mutex> hold(mutex_);
    std::cout << text << '\n' << std::flush;
  }

 private:
  std::mutex mutex_;
};

// Answers go through the main thread's queue, as the app's do, so a call's answer and the
// channel messages sent before it come out in the order the page would see them.
class HarnessReply final : public ReplyPort {
 public:
  HarnessReply(LineWriter& out, MainThread& main_thread, nlohmann::json id)
      : out_(out), main_thread_(main_thread), id_(std::move(id)) {}
  void answer(Answer answer) override {
    nlohmann::json line = {{"id", id_}, {"answer", answer.envelope()}};
    LineWriter& out = out_;
    main_thread_.post([&out, line = std::move(line)] { out.write(line); });
  }

 private:
  LineWriter& out_;
  MainThread& main_thread_;
  nlohmann::json id_;
};

class NoWindows final : public Windows {
 public:
  std::shared_ptr<WindowOps> find(std::string_view) override { return nullptr; }
};

class NoDesktopOpener final : public Opener {
 public:
  bool open_url(std::string_view) override { return false; }
  bool open_settings(SettingsPage) override { return false; }
};

struct HarnessOptions {
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::string> sim;
  std::optional<std::filesystem::path> backend;
};

std::optional<HarnessOptions> parse_options(int argc, char** argv) {
  HarnessOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--data-dir" && i + 1 < argc) {
      options.data_dir = argv[++i];
    } else if (arg == "--sim" && i + 1 < argc) {
      options.sim = argv[++i];
    } else if (arg == "--backend" && i + 1 < argc) {
      options.backend = argv[++i];
    } else {
      std::cerr << "velandro-harness: unknown option " << arg << '\n';
      return std::nullopt;
    }
  }
  return options;
}

#ifdef VELANDRO_DEV_BUILD
std::unique_ptr<SimCentral> make_sim(const std::string& spec) {
  std::string error;
  auto scenario = sim_scenario_from_spec(spec, error);
  if (!scenario) {
    std::cerr << "velandro-harness: " << error << "\n";
    return nullptr;
  }
  return std::make_unique<SimCentral>(std::move(*scenario));
}
#endif

int run(const HarnessOptions& options) {
  StatvfsVolumeInfo volume_info;
  std::unique_ptr<Store> store;
  if (options.data_dir) {
    auto opened = open_store(*options.data_dir);
    if (!opened) {
      std::cerr << "Cannot open Velandro storage\n";
      return 1;
    }
    store = std::move(opened).value();
  }
  std::unique_ptr<BleCentral> central;
#ifdef VELANDRO_DEV_BUILD
  if (options.sim) {
    central = make_sim(*options.sim);
    if (!central) return 2;
  }
#else
  if (options.sim) {
    std::cerr << "velandro-harness: --sim needs the developer build\n";
    return 2;
  }
#endif

#ifdef VELANDRO_DEV_BUILD
  MemoryCredentialStore credentials;  // outlives the vault
#else
  LibsecretCredentialStore credentials;  // outlives the vault
#endif
  std::unique_ptr<Backend> backend;
  LobbyOptions lobby_options;  // the realtime connection trusts what the backend client trusts
  if (options.backend) {
#ifdef VELANDRO_DEV_BUILD
    HttpEngineOptions connection;
    auto loaded = load_local_backend(*options.backend, &connection);
    lobby_options.ca_file = connection.ca_file;
    lobby_options.resolve = connection.resolve;
    if (!loaded) {
      std::cerr << "Cannot initialize Velandro services\n";
      return 2;
    }
    backend = std::move(loaded).value();
#else
    std::cerr << "velandro-harness: --backend needs the developer build\n";
    return 2;
#endif
  }

  // Composed as the app composes itself: the main thread and the ports first, then the states
  // and the runtime, torn down in reverse once the runtime is drained.
  LineWriter out;
  QueueMainThread main_thread;
  NoWindows windows;
  NoDesktopOpener opener;
  DesktopServices services(std::move(central), main_thread);
  HostApp& app = services.app();
  app.windows = &windows;
  app.volume_info = &volume_info;
  app.opener = &opener;
  app.ble = &services.ble();
  if (store) services.place_store(std::move(store));
  if (backend) services.place_backend(std::move(backend));
  services.place_lobby(std::move(lobby_options));
  services.place_vault(credentials);
  Dispatcher& dispatcher = services.dispatcher();
  // One page generation at a time; a reload ends it and every later send on its channels fails.
  auto channels = PageChannels::create(
      main_thread, [&out](std::uint64_t channel, std::uint64_t seq, const nlohmann::json& message) {
        out.write({{"channel", channel}, {"seq", seq}, {"message", message}});
      });

  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      // Read like the dispatcher reads it: a page line nested too deep keeps nothing below the
      // limit, so the id copied into the answer is always shallow.
      PageJson read = read_page_json(line);
      const nlohmann::json& message = read.value;
      if (message.is_object() && message.contains("control")) {
        if (message.at("control") == "reload") {
          main_thread.post([&] { channels->begin_generation(); });
        }
        continue;
      }
      nlohmann::json id =
          message.is_object() && message.contains("id") && read.notes.too_deep != "id"
              ? message.at("id")
              : nlohmann::json();
      main_thread.post([&, line, id] {
        dispatcher.dispatch_message(line, std::make_shared<HarnessReply>(out, main_thread, id),
                                    channels->port());
      });
    }
    // The page is gone: once every call read so far is dispatched, the running ones still
    // answer (the main thread keeps writing meanwhile), then the main thread ends.
    std::promise<void> dispatched;
    main_thread.post([&] { dispatched.set_value(); });
    dispatched.get_future().wait();
    services.shut_down();
    main_thread.post([&] { main_thread.stop(); });
  });

  out.write({{"ready", true}});
  main_thread.run();
  reader.join();
  return 0;
}

}  // namespace
}  // namespace velandro

int main(int argc, char** argv) {
  auto options = velandro::parse_options(argc, argv);
  if (!options) return 2;
  return velandro::run(*options);
}
