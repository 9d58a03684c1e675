#pragma once

namespace velandro {

class Runtime;
class MainThread;
class Windows;
class VolumeInfo;
class Store;

// Everything a command body may reach: the runtime, the main thread, the windows, the
// platform ports and the shared states. The composition root (the app, the harness or a
// test) owns each of them; HostApp only points at them.
struct HostApp {
  Runtime* runtime = nullptr;
  MainThread* main_thread = nullptr;
  Windows* windows = nullptr;

  // Platform ports.
  VolumeInfo* volume_info = nullptr;

  // Shared states, placed by setup in this order: Store, BleBridge, Lobby, Backend, Vault.
  Store* store = nullptr;
};

}  // namespace velandro
