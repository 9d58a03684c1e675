#pragma once

// The host's shared states and runtime as the desktop app and the headless harness compose
// them, built in this order: the Bluetooth central, the file store's slot, the runtime, the
// Bluetooth bridge, the backend's, the lobby's and the vault's slots, the command context and the
// dispatcher. The main-thread hand-over and the platform ports put into app() are built before and
// must outlive this.
//
// Teardown runs while everything the runtime's tasks serve is still alive: the bridge's owner
// session is closed (its links disconnected, its tasks stopped), the lobby's connection let go
// (its task closes within its bound), the backend's client stopped
// (its thread answers what is in flight), the runtime drained so no task or handler is left
// pending, and only then is the rest destroyed, in reverse order of building.
#include <memory>

#include "backend/backend.hpp"
#include "ble/ble_session.hpp"
#include "command/dispatcher.hpp"
#include "command/host_app.hpp"
#include "common/main_thread.hpp"
#include "common/runtime.hpp"
#include "lobby/lobby.hpp"
#include "platform/ble_central.hpp"
#include "store/store.hpp"
#include "vault/vault.hpp"

namespace velandro {

class DesktopServices {
 public:
  DesktopServices(std::unique_ptr<BleCentral> central, MainThread& main_thread,
                  BleTimeouts timeouts = {});
  ~DesktopServices();
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;

  // Closes the bridge's session and drains the runtime; once only. Call it after the event loop
  // ended and before the hand-over goes away (the destructor calls it too).
  void shut_down();

  HostApp& app() noexcept { return app_; }
  Dispatcher& dispatcher() noexcept { return dispatcher_; }
  BleBridge& ble() noexcept { return ble_; }
  Runtime& runtime() noexcept { return runtime_; }
  // Places the open file store; setup does it once the app folder is known.
  void place_store(std::unique_ptr<Store> store);
  // Places the backend client; setup does it once its settings are checked.
  void place_backend(std::unique_ptr<Backend> backend);
  // Places the lobby proxy with how its connection reaches the realtime service.
  void place_lobby(LobbyOptions options);
  // Places the vault over `credentials`, which must outlive this; its slow calls run on the
  // runtime's blocking pool.
  void place_vault(CredentialStore& credentials);

 private:
  std::unique_ptr<BleCentral> central_;  // outlives the bridge's tasks
  std::unique_ptr<Store> store_;         // outlives the runtime's tasks
  std::unique_ptr<Lobby> lobby_;         // outlives its connection's task
  Runtime runtime_;
  BleBridge ble_;
  std::unique_ptr<Backend> backend_;  // its client stops before the runtime drains
  std::unique_ptr<Vault> vault_;
  HostApp app_;
  Dispatcher dispatcher_;
  bool shut_down_ = false;
};

}  // namespace velandro
