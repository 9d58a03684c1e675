#include "main/desktop_app.hpp"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string_view>

#include "backend/backend.hpp"
#include "backend/local_backend_settings.hpp"
#include "build_settings.hpp"
#include "context/app_context.hpp"
#include "context/navigation_rule.hpp"
#include "main/context_thread.hpp"
#include "main/desktop_services.hpp"
#include "main/run_events.hpp"
#include "main/setup.hpp"
#include "main/single_instance.hpp"
#include "platform/linux/bluez_central.hpp"
#include "platform/linux/gio_opener.hpp"
#include "platform/linux/gtk_dialogs.hpp"
#include "platform/linux/gtk_keep_awake.hpp"
#include "platform/linux/libsecret_credential_store.hpp"
#include "platform/linux/xdg_app_dirs.hpp"
#include "platform/statvfs_volume_info.hpp"
#include "shell/keep_awake_hold.hpp"
#include "store/store.hpp"
#ifdef VELANDRO_DEV_BUILD
#include "platform/sim/sim_central.hpp"
#include "platform/sim/sim_scenario.hpp"
#endif

namespace velandro {
namespace {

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

// The simulated trainer of the developer build, or the platform's Bluetooth; nothing (with
// `error` set) when the scenario cannot be read.
std::unique_ptr<BleCentral> make_central(const DesktopAppOptions& options, std::string& error) {
#ifdef VELANDRO_DEV_BUILD
  if (options.simulated_trainer) {
    auto scenario = sim_scenario_from_spec(*options.simulated_trainer, error);
    if (!scenario) return nullptr;
    return std::make_unique<SimCentral>(std::move(*scenario));
  }
#endif
  (void)options;
  (void)error;
  return std::make_unique<BluezCentral>();
}

}  // namespace

int run_desktop_app(const DesktopAppOptions& options) {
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
  std::string central_failure;
  std::unique_ptr<BleCentral> central = make_central(options, central_failure);
  if (!central) {
    std::cerr << "Velandro could not start: " << central_failure << std::endl;
    return 1;
  }

  // Built in the order they are needed and torn down in reverse: the web host and its main
  // thread first, the platform ports, then the states and the runtime that serve the page.
  GtkWebHost host(options.host);
  XdgAppDirs dirs;
  auto main_window = [&host] { return host.gtk_windows().gtk_window_for("main"); };
  GtkDialogs dialogs(main_window);
  GioOpener opener;
  GtkKeepAwake keep_awake_system(main_window);
  KeepAwakeHold keep_awake(keep_awake_system);  // released on the main thread, GTK still alive
  StatvfsVolumeInfo volume_info;
  LibsecretCredentialStore credentials;
  DesktopServices services(std::move(central), host.main_thread());
  HostApp& app = services.app();
  app.windows = &host.windows();
  app.volume_info = &volume_info;
  app.dialogs = &dialogs;
  app.opener = &opener;
  app.keep_awake = &keep_awake;

  const AssetOrigin origin = host.asset_origin();
  SetupPorts ports{
      .dirs = &dirs,
      .identifier = context->identity.identifier,
      .create_folder = create_private_folder,
      .place_store =
          [&services](SetupEnv& env) {
            auto opened = open_store(env.app_folder);
            if (!opened) return false;  // the opener's own error is not carried
            services.place_store(std::move(opened).value());
            (void)env;
            return true;
          },
      .place_ble = [&services](SetupEnv& env) { env.app.ble = &services.ble(); },
      .place_lobby = [&services](SetupEnv&) { services.place_lobby({}); },
      .place_backend =
          [&services](SetupEnv&) {
            auto loaded = load_backend_settings(
                build::kBackendProject, {build::kBackendDomainSuffix, build::kBackendKeyPrefix});
#ifdef VELANDRO_DEV_BUILD
            // The developer build talks to the local backend when its settings file is named;
            // its realtime connection trusts the same authority. No page has run yet, so the
            // lobby placed a step earlier holds no connection and can be placed anew.
            if (const char* file = std::getenv("VELANDRO_BACKEND_SETTINGS");
                file != nullptr && *file != '\0') {
              HttpEngineOptions connection;
              loaded = load_local_backend(file, &connection);
              if (loaded) services.place_lobby({connection.ca_file, connection.resolve, {}});
            }
#endif
            if (!loaded) return false;  // the failed check is not carried
            services.place_backend(std::move(loaded).value());
            return true;
          },
      .place_vault = [&](SetupEnv&) { services.place_vault(credentials); },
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
      reply = std::make_shared<ObservedReply>(
          std::move(reply), [&] { host.main_thread().post([&] { options.answered(host); }); });
    }
    services.dispatcher().dispatch_message(text, std::move(reply), std::move(channels));
  };
  hooks.exit_request = [&](std::optional<std::int32_t> code) {
    return handle_exit_request(host.windows(), code);
  };

  if (auto built = host.build(*context, std::move(hooks)); !built) {
    std::cerr << build_failure_text(built.error()) << std::endl;
    return 1;
  }
  int status = host.run();
  services.shut_down();  // while the host and the ports its tasks reach are alive
  return status;
}

}  // namespace velandro
