#include "main/setup.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace velandro {

Status<std::string> run_setup(std::span<const SetupStep> steps, HostApp& app) {
  SetupEnv env{app, {}};
  for (const auto& step : steps) {
    auto done = step.run(env);
    if (!done) return done.error();
  }
  return Unit{};
}

std::vector<SetupStep> app_setup_steps(const SetupPorts& ports) {
  std::vector<SetupStep> steps;
  steps.push_back({"app folder", [&ports](SetupEnv& env) -> Status<std::string> {
                     auto base = ports.dirs ? ports.dirs->local_data_dir() : std::nullopt;
                     if (!base)
                       return std::string("the local application data folder cannot be resolved");
                     env.app_folder = *base / std::string(ports.identifier);
                     return Unit{};
                   }});
  // The store lives in the folder; a folder that cannot be made is a store that cannot open.
  steps.push_back({"folder", [&ports](SetupEnv& env) -> Status<std::string> {
                     if (!ports.create_folder(env.app_folder)) return std::string(kStorageFailure);
                     return Unit{};
                   }});
  // Shared states, each placed once in this order before the window exists:
  //   Store      open the local store in env.app_folder; any failure -> kStorageFailure
  steps.push_back({"Store", [&ports](SetupEnv& env) -> Status<std::string> {
                     if (!ports.place_store(env)) return std::string(kStorageFailure);
                     return Unit{};
                   }});
  //   BleBridge  no current owner session
  steps.push_back({"BleBridge", [&ports](SetupEnv& env) -> Status<std::string> {
                     if (ports.place_ble) ports.place_ble(env);
                     return Unit{};
                   }});
  //   Lobby      the single connection slot vacant (joins here, in its place, when it is built)
  //   Backend    from the embedded backend settings; any failure -> kServicesFailure
  steps.push_back({"Backend", [&ports](SetupEnv& env) -> Status<std::string> {
                     if (ports.place_backend && !ports.place_backend(env))
                       return std::string(kServicesFailure);
                     return Unit{};
                   }});
  //   Vault      no key cached, empty session-handle cache
  steps.push_back({"Vault", [&ports](SetupEnv& env) -> Status<std::string> {
                     if (ports.place_vault) ports.place_vault(env);
                     return Unit{};
                   }});
  steps.push_back({"window", [&ports](SetupEnv&) { return ports.create_window(); }});
  return steps;
}

bool create_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return std::filesystem::is_directory(folder, error);
}

}  // namespace velandro
