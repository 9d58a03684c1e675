#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace velandro {

class Runtime;
class MainThread;
class Windows;
class BleCentral;
class BleBridge;
class VolumeInfo;
class Store;
class Dialogs;
class Opener;
class KeepAwakeHold;
class Backend;
class Vault;

// Reads the bytes of one file of the file store by its path; any failure is "storage".
using StoreBytesReader = std::function<Result<std::vector<std::uint8_t>>(std::string_view path)>;

// Everything a command body may reach: the runtime, the main thread, the windows, the
// platform ports and the shared states. The composition root (the app, the harness or a
// test) owns each of them; HostApp only points at them.
struct HostApp {
  Runtime* runtime = nullptr;
  MainThread* main_thread = nullptr;
  Windows* windows = nullptr;

  // Platform ports.
  VolumeInfo* volume_info = nullptr;
  Dialogs* dialogs = nullptr;  // used on the main thread only
  Opener* opener = nullptr;
  BleCentral* ble_central = nullptr;

  // The main thread's keep-awake request (main thread only).
  KeepAwakeHold* keep_awake = nullptr;

  // Shared states, placed by setup in this order: Store, BleBridge, Lobby, Backend, Vault.
  Store* store = nullptr;
  BleBridge* ble = nullptr;
  Backend* backend = nullptr;
  Vault* vault = nullptr;

  // The file store's byte reader (read_store_bytes over `store`), for saving a ride's FIT file.
  StoreBytesReader store_bytes;
};

}  // namespace velandro
