#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/result.hpp"
#include "common/secret_text.hpp"

namespace velandro {

// The operating system's credential store: generic secrets addressed by a service and an
// account name, holding raw bytes. Calls may wait (an unlock prompt) and are made from the
// secret commands' serial queue only, never from the main thread.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The secret's bytes; nothing when the entry does not exist; "credential" on any other
  // failure (no store reachable, a locked store, a refused read).
  virtual Result<std::optional<SecretText>> read(std::string_view service,
                                                 std::string_view account) = 0;
  // Creates or replaces the entry; "credential" on any failure.
  virtual Status<> write(std::string_view service, std::string_view account,
                         std::span<const std::uint8_t> secret) = 0;
};

}  // namespace velandro
