#pragma once

// The desktop app composed on the Linux web host. The entry point runs it; so does the start-up
// benchmark, which watches for the first call the host answers.
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/backend.hpp"
#include "backend/local_backend_settings.hpp"
#include "ble/ble_session.hpp"
#include "build_settings.hpp"
#include "command/dispatcher.hpp"
#include "common/runtime.hpp"
#include "context/app_context.hpp"
#include "context/navigation_rule.hpp"
#include "main/command_table.hpp"
#include "main/context_thread.hpp"
#include "main/run_events.hpp"
#include "main/setup.hpp"
#include "main/single_instance.hpp"
#include "platform/linux/bluez_central.hpp"
#include "platform/linux/gio_opener.hpp"
#include "platform/linux/gtk_dialogs.hpp"
#include "platform/linux/gtk_keep_awake.hpp"
#include "platform/linux/gtk_web_host.hpp"
#include "platform/linux/libsecret_credential_store.hpp"
#include "platform/linux/xdg_app_dirs.hpp"
#include "platform/statvfs_volume_info.hpp"
#include "shell/keep_awake_hold.hpp"
#include "store/read_store_bytes.hpp"
#include "store/store.hpp"
#include "vault/vault.hpp"
#ifdef VELANDRO_DEV_BUILD
#include "platform/sim/sim_central.hpp"
#include "platform/sim/sim_scenario.hpp"
#endif

namespace velandro {

struct DesktopAppOptions {
  GtkWebHostOptions host;
  // Developer build: a simulated trainer and strap in place of the Bluetooth adapter (a scenario
  // name, a JSON text or "@" and a file).
  std::optional<std::string> simulated_trainer;
  // Called on the main thread after every answer the host gives the page.
  std::function<void(GtkWebHost&)> answered;
};

namespace desktop_app_detail {

// Passes an answer on, then tells the observer.
class ObservedReply final : public ReplyPort {
 public:
  ObservedReply(std::shared_ptr<ReplyPort> inner, std::function<void()> observer)
      : inner_(std::move(inner)), observer_(std::move(observer)) {}
  void answer(Answer answer) override {
    inner_->answer(std::move(answer));
    observer_();
  }

 private:
  std::shared_ptr<ReplyPort> inner_;
  std::function<void()> observer_;
};

}  // namespace desktop_app_detail

// Builds the context on its own thread, registers the single-instance hand-over, setup, the
// dispatcher and the run-event handler with the web host, and runs the event loop. Answers the
// process's exit status; failures are written to standard error.
inline int run_desktop_app(const DesktopAppOptions& options) {
  std::optional<AppContext> context;
  std::string context_failure = "the application context could not be built";
  auto started = run_on_own_thread(kContextStackBytes, [&] {
    try {
      context.emplace(build_app_context(embedded_assets()));
    } catch (const std::exception& e) {
      context_failure = e.what();
    }
  });
  if (!started) {
    std::cerr << started.error() << std::endl;
    return 1;
  }
  if (!context) {
    std::cerr << context_failure << std::endl;
    return 1;
  }

  std::unique_ptr<BleCentral> central;  // outlives the bridge's tasks
#ifdef VELANDRO_DEV_BUILD
  if (options.simulated_trainer) {
    std::string error;
    auto scenario = sim_scenario_from_spec(*options.simulated_trainer, error);
    if (!scenario) {
      std::cerr << "Velandro could not start: " << error << std::endl;
      return 1;
    }
    central = std::make_unique<SimCentral>(std::move(*scenario));
  }
#endif
  if (!central) central = std::make_unique<BluezCentral>();
  std::unique_ptr<Store> store;  // outlives the runtime's tasks
  BleBridge ble;
  Runtime runtime;
  std::unique_ptr<Backend> backend;  // its client stops before the runtime
  LibsecretCredentialStore credentials;
  std::unique_ptr<Vault> vault;
  StatvfsVolumeInfo volume_info;
  GtkWebHost host(options.host);
  XdgAppDirs dirs;
  auto main_window = [&host] { return host.gtk_windows().gtk_window_for("main"); };
  GtkDialogs dialogs(main_window);
  GioOpener opener;
  GtkKeepAwake keep_awake_system(main_window);
  KeepAwakeHold keep_awake(keep_awake_system);  // released on the main thread, GTK still alive
  HostApp app;
  app.runtime = &runtime;
  app.main_thread = &host.main_thread();
  app.windows = &host.windows();
  app.volume_info = &volume_info;
  app.dialogs = &dialogs;
  app.opener = &opener;
  app.keep_awake = &keep_awake;
  app.ble_central = central.get();
  app.store_bytes = [&store](std::string_view path) -> Result<std::vector<std::uint8_t>> {
    if (!store) return HostError::storage;
    return read_store_bytes(*store, path);
  };
  Dispatcher dispatcher(command_table(), app);

  const AssetOrigin origin = host.asset_origin();
  SetupPorts ports{
      .dirs = &dirs,
      .identifier = context->identity.identifier,
      .create_folder = create_private_folder,
      .place_store =
          [&store](SetupEnv& env) {
            auto opened = open_store(env.app_folder);
            if (!opened) return false;  // the opener's own error is not carried
            store = std::move(opened).value();
            env.app.store = store.get();
            return true;
          },
      .place_ble = [&ble](SetupEnv& env) { env.app.ble = &ble; },
      .place_backend =
          [&backend](SetupEnv& env) {
            auto loaded = load_backend_settings(
                build::kBackendProject, {build::kBackendDomainSuffix, build::kBackendKeyPrefix});
#ifdef VELANDRO_DEV_BUILD
            // The developer build talks to the local backend when its settings file is named.
            if (const char* file = std::getenv("VELANDRO_BACKEND_SETTINGS");
                file != nullptr && *file != '\0')
              loaded = load_local_backend(file);
#endif
            if (!loaded) return false;  // the failed check is not carried
            backend = std::move(loaded).value();
            env.app.backend = backend.get();
            return true;
          },
      .place_vault =
          [&](SetupEnv& env) {
            vault = std::make_unique<Vault>(credentials, runtime.blocking_executor());
            env.app.vault = vault.get();
          },
      .create_window =
          [&] {
            return host.create_window(context->windows.front(), [origin](std::string_view url) {
              return is_app_origin(url, origin);
            });
          },
  };
  const auto steps = app_setup_steps(ports);

  WebHostHooks hooks;
  hooks.second_launch = [&] { raise_main_window(host.windows()); };
  hooks.setup = [&] { return run_setup(steps, app); };
  hooks.command = [&](std::string_view text, std::shared_ptr<ReplyPort> reply,
                      std::shared_ptr<ChannelPort> channels) {
    if (options.answered) {
      reply = std::make_shared<desktop_app_detail::ObservedReply>(
          std::move(reply), [&] { host.main_thread().post([&] { options.answered(host); }); });
    }
    dispatcher.dispatch_message(text, std::move(reply), std::move(channels));
  };
  hooks.exit_request = [&](std::optional<std::int32_t> code) {
    return handle_exit_request(host.windows(), code);
  };

  if (auto built = host.build(*context, std::move(hooks)); !built) {
    std::cerr << build_failure_text(built.error()) << std::endl;
    return 1;
  }
  int status = host.run();
  runtime.shutdown();
  backend.reset();
  return status;
}

}  // namespace velandro
