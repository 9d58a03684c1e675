#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "ble/ble_session.hpp"
#include "command/dispatcher.hpp"
#include "command/page_channels.hpp"
#include "fuzz/fuzz_main_thread.hpp"
#include "fuzz/fuzz_ports.hpp"
#include "fuzz/runtime_idle.hpp"
#include "fuzz/spare_radio.hpp"
#include "platform/sim/sim_central.hpp"
#include "platform/statvfs_volume_info.hpp"
#include "shell/keep_awake_hold.hpp"
#include "store/store.hpp"
#include "vault/vault.hpp"

namespace velandro::fuzz {

// A private folder that goes with its owner.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The host as the developer build composes it, over the simulated platform: the simulated
// trainer and strap, a file store in a temporary folder, dialogs, opener and keep-awake that
// answer at once. Each page message runs to its answers; then the state is put back as it was
// before it, so that every input finds the same host.
class FuzzHost {
 public:
  FuzzHost();
  ~FuzzHost();
  FuzzHost(const FuzzHost&) = delete;
  FuzzHost& operator=(const FuzzHost&) = delete;

  // Delivers one page message, drains the runtime and resets the state. A call that is not
  // answered exactly once aborts.
  void deliver(std::string_view text);

  // The private folder of the store and the files the dialogs hand out.
  const std::filesystem::path& folder() const { return folder_.path(); }

  // The owner of the Bluetooth session every input finds open.
  static constexpr std::string_view kOwner = "8c1d3b3e-7f0a-4c55-9a43-2d1f0e6b7a10";
  // The simulated trainer, connected in that session on this link.
  static constexpr std::string_view kTrainerId =
      "b44685e69b9e8d0007f98d492199ff416bd2dcda90d6bec38b5a84179a9fe9fc";
  static constexpr std::string_view kLink = "11111111-1111-4111-8111-111111111111";

 private:
  void dispatch(std::string_view text, bool checked);
  void drain();
  void reset();
  bool ble_untouched();
  std::shared_ptr<BleOwnerSession> current_session();
  void reset_ble();
  void open_store_fresh();
  void clear_store();
  void reset_vault();

  TempFolder folder_;
  StatvfsVolumeInfo volume_;
  FuzzDialogs dialogs_;
  FuzzOpener opener_;
  FuzzKeepAwake keep_awake_system_;
  std::unique_ptr<Store> store_;
  std::int64_t store_changes_ = 0;
  bool ending_ = false;
  SpareRadio radios_;
  std::unique_ptr<SimCentral> sim_;
  // The open session every input finds, and how many radio calls the host had made by then.
  std::shared_ptr<BleOwnerSession> session_;
  std::size_t radio_calls_ = 0;
  std::unique_ptr<BleBridge> ble_;
  FuzzMainThread main_;
  Runtime runtime_;
  RuntimeIdle runtime_idle_;
  // A vault over a credential store of this process, emptied with the store's secrets.
  FuzzCredentials credentials_;
  std::unique_ptr<Vault> vault_;
  KeepAwakeHold keep_awake_;
  HostApp app_;
  Dispatcher dispatcher_;
  std::shared_ptr<PageChannels> channels_;
};

}  // namespace velandro::fuzz
