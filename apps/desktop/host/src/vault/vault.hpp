#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/strand.hpp>
#include <optional>

#include "common/poisonable_mutex.hpp"
#include "common/secret_text.hpp"
#include "vault/session_cache.hpp"

namespace velandro {

class CredentialStore;

// What the Vault lock guards: the vault key once read or created, and the session cache. The
// lock is held only for this in-memory work, never across a credential-store call, a statement
// or a network exchange; a poisoned lock answers "credential".
struct VaultState {
  std::optional<SecretText> key;
  SessionCache sessions;
};

// The shared state of the secret vault. The secret commands run one after another on their own
// serial queue (over the runtime's blocking pool), so a credential store that waits for an
// unlock prompt holds up only the secret commands: no thread waits on a lock for it, and the
// main thread's brief cache look-ups never wait behind it.
class Vault {
 public:
  Vault(CredentialStore& credentials, boost::asio::any_io_executor blocking)
      : credentials_(credentials),
        secret_commands_(boost::asio::make_strand(std::move(blocking))) {}

  PoisonableMutex<VaultState>& state() noexcept { return state_; }
  CredentialStore& credentials() noexcept { return credentials_; }
  boost::asio::strand<boost::asio::any_io_executor>& secret_commands() noexcept {
    return secret_commands_;
  }

 private:
  PoisonableMutex<VaultState> state_;
  CredentialStore& credentials_;
  boost::asio::strand<boost::asio::any_io_executor> secret_commands_;
};

}  // namespace velandro
