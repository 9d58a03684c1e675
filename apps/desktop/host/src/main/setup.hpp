#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command/host_app.hpp"
#include "common/result.hpp"
#include "platform/app_dirs.hpp"

namespace velandro {

// Setup failures whose text the host fixes; the cause behind them is not carried.
inline constexpr std::string_view kStorageFailure = "Cannot open Velandro storage";
inline constexpr std::string_view kServicesFailure = "Cannot initialize Velandro services";

// What the steps share while setup runs.
struct SetupEnv {
  HostApp& app;
  std::filesystem::path app_folder;
};

// One step of setup. Its error text is final: it is what the user sees.
struct SetupStep {
  std::string_view name;
  std::function<Status<std::string>(SetupEnv&)> run;
};

// Runs the steps in order; the first failure ends setup with its text.
Status<std::string> run_setup(std::span<const SetupStep> steps, HostApp& app);

// The effects setup reaches through, injected so tests drive setup with fakes.
struct SetupPorts {
  AppDirs* dirs = nullptr;
  std::string_view identifier;
  // Creates the application folder (owner only) with any missing ancestors.
  std::function<bool(const std::filesystem::path&)> create_folder;
  // Opens the local store in the application folder and places `Store`; false on any failure.
  std::function<bool(SetupEnv&)> place_store;
  // Places `BleBridge` with no current owner session.
  std::function<void(SetupEnv&)> place_ble;
  // Places `Backend` from the backend settings; false when they fail their checks or the
  // client cannot be built.
  std::function<bool(SetupEnv&)> place_backend;
  // Places `Vault` with no key cached and an empty session cache.
  std::function<void(SetupEnv&)> place_vault;
  // Creates the window `main` from its definition with the navigation and new-window rules.
  std::function<Status<std::string>()> create_window;
};

// The application's setup, in order: the folder, the shared states, then the window.
std::vector<SetupStep> app_setup_steps(const SetupPorts& ports);

// Creates `folder` readable by its owner only (its missing ancestors with the default mode).
// An existing folder is kept as it is. False when it cannot be created or is not a folder.
bool create_private_folder(const std::filesystem::path& folder);

}  // namespace velandro
