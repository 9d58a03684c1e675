/*
 * Owns the host's services and publishes them through `app_`, the context the dispatcher is built
 * on. Each place call moves the service into its member first and only then exposes the raw
 * pointer.
 */
#include "main/desktop_services.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "ble/ble_teardown.hpp"
#include "main/command_table.hpp"
#include "store/read_store_bytes.hpp"

namespace velandro {

DesktopServices::DesktopServices(std::unique_ptr<BleCentral> central, MainThread& main_thread,
                                 BleTimeouts timeouts)
    : central_(std::move(central)), ble_(timeouts), dispatcher_(command_table(), app_) {
  app_.runtime = &runtime_;
  app_.main_thread = &main_thread;
  app_.ble_central = central_.get();
  app_.store_bytes = [this](std::string_view path) -> Result<std::vector<std::uint8_t>> {
    // Tested on each call, so the hook can be installed before place_store() and answers `storage`
    // until then.
    if (!store_) return HostError::storage;
    return read_store_bytes(*store_, path);
  };
}

DesktopServices::~DesktopServices() { shut_down(); }

void DesktopServices::place_store(std::unique_ptr<Store> store) {
  store_ = std::move(store);
  app_.store = store_.get();
}

void DesktopServices::place_backend(std::unique_ptr<Backend> backend) {
  backend_ = std::move(backend);
  app_.backend = backend_.get();
}

void DesktopServices::place_lobby(LobbyOptions options) {
  lobby_ = std::make_unique<Lobby>(std::move(options));
  app_.lobby = lobby_.get();
}

void DesktopServices::place_vault(CredentialStore& credentials) {
  vault_ = std::make_unique<Vault>(credentials, runtime_.blocking_executor());
  app_.vault = vault_.get();
}

void DesktopServices::shut_down() {
  if (std::exchange(shut_down_, true)) return;
  auto closing = close_current_session(ble_);
  // wait() holds the caller until the session is closed and, unlike get(), leaves an exception in
  // the future, so teardown goes on.
  boost::asio::co_spawn(runtime_.executor(), std::move(closing), boost::asio::use_future).wait();
  if (lobby_) {
    if (auto slot = lobby_->slot().lock()) (*slot)->reset();  // the task sees its queue close
  }
  // Cleared before the client is destroyed, so `app_` holds no dangling pointer to it.
  app_.backend = nullptr;
  backend_.reset();
  runtime_.drain();
}

}  // namespace velandro
