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
//                    "network". The secret vault keeps
//                    its key in memory (a credential store of this process only).
//
// The harness has no desktop: opening a web page or a settings tool fails ("storage"), and
// no dialog or keep-awake facility is placed, so those commands answer as on a desktop that
// cannot show them.
#include <atomic>
#include <filesystem>
#include <fstream>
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
#include "main/command_table.hpp"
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

class HarnessReply final : public ReplyPort {
 public:
  HarnessReply(LineWriter& out, nlohmann::json id) : out_(out), id_(std::move(id)) {}
  void answer(Answer answer) override { out_.write({{"id", id_}, {"answer", answer.envelope()}}); }

 private:
  LineWriter& out_;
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

  LineWriter out;
  QueueMainThread main_thread;
  Runtime runtime;
  NoWindows windows;
  HostApp app;
  app.runtime = &runtime;
  app.main_thread = &main_thread;
  app.windows = &windows;
  app.volume_info = &volume_info;
  app.store = store.get();
  NoDesktopOpener opener;
  app.opener = &opener;
  BleBridge ble;
  app.ble = &ble;
  std::unique_ptr<Backend> backend;  // stops after the runtime
#ifdef VELANDRO_DEV_BUILD
  MemoryCredentialStore credentials;
  if (options.backend) {
    auto loaded = load_local_backend(*options.backend);
    if (!loaded) {
      std::cerr << "Cannot initialize Velandro services\n";
      return 2;
    }
    backend = std::move(loaded).value();
  }
#else
  LibsecretCredentialStore credentials;
  if (options.backend) {
    std::cerr << "velandro-harness: --backend needs the developer build\n";
    return 2;
  }
#endif
  app.backend = backend.get();
  Vault vault(credentials, runtime.blocking_executor());
  app.vault = &vault;
#ifdef VELANDRO_DEV_BUILD
  std::unique_ptr<SimCentral> sim;
  if (options.sim) {
    sim = make_sim(*options.sim);
    if (!sim) return 2;
    app.ble_central = sim.get();
  }
#else
  if (options.sim) {
    std::cerr << "velandro-harness: --sim needs the developer build\n";
    return 2;
  }
#endif
  if (store) {
    app.store_bytes = [&store](std::string_view path) { return read_store_bytes(*store, path); };
  }

  Dispatcher dispatcher(command_table(), app);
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
        dispatcher.dispatch_message(line, std::make_shared<HarnessReply>(out, id),
                                    channels->port());
      });
    }
    main_thread.stop();
  });

  out.write({{"ready", true}});
  main_thread.run();
  reader.join();
  runtime.shutdown();
  return 0;
}

}  // namespace
}  // namespace velandro

int main(int argc, char** argv) {
  auto options = velandro::parse_options(argc, argv);
  if (!options) return 2;
  return velandro::run(*options);
}
